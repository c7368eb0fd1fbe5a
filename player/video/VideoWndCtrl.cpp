/*
 * Keeps one process-wide surface factory in an atomic pointer, without owning it.
 */
#include "VideoWndCtrl.h"

#include <atomic>

namespace {
std::atomic<IVideoSurfaceFactory*> g_factory {nullptr};
}

void SetVideoSurfaceFactory(IVideoSurfaceFactory* factory)
{
    g_factory.store(factory);
}

IVideoSurfaceFactory* GetVideoSurfaceFactory()
{
    return g_factory.load();
}

/*
 * Keeps one factory pointer for the whole program, null at first; each install replaces it.
 */
#include "PaneFactory.h"

namespace {
IPaneFactory*& Installed()
{
    static IPaneFactory* factory = nullptr;
    return factory;
}
} // namespace

void InstallPaneFactory(IPaneFactory* factory)
{
    Installed() = factory;
}

IPaneFactory* InstalledPaneFactory()
{
    return Installed();
}

#include "WorkPlayState.h"

#include "IntermReusFile.h"

namespace {
IWorkPlayback* g_playback = nullptr;
} // namespace

CWorkPlayState::CWorkPlayState() = default;
CWorkPlayState::~CWorkPlayState() = default;

void SetWorkPlayback(IWorkPlayback* playback)
{
    g_playback = playback;
}

IWorkPlayback* GetWorkPlayback()
{
    return g_playback;
}

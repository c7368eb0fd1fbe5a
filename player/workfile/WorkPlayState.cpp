/*
 * Holds a play's per-stream key-frame flags and the one process-wide playback pointer, which is
 * not owned here and is null until set.
 */
#include "WorkPlayState.h"

#include "IntermReusFile.h"

namespace {
IWorkPlayback* g_playback = nullptr;
} // namespace

// Defaulted here, where CIntermReusFile is complete, because the unique_ptr members must delete
// it.
CWorkPlayState::CWorkPlayState() = default;
CWorkPlayState::~CWorkPlayState() = default;

void CWorkPlayState::ClearVideoMarks()
{
    for (size_t i = 0; i < videoBlanked.size(); ++i)
        videoBlanked[i] = videoKeySeen[i] = false;
}

void CWorkPlayState::MarkVideoBlanked(size_t stream)
{
    if (stream >= videoBlanked.size())
        return;
    videoBlanked[stream] = true;
    videoKeySeen[stream] = false;
}

void SetWorkPlayback(IWorkPlayback* playback)
{
    g_playback = playback;
}

IWorkPlayback* GetWorkPlayback()
{
    return g_playback;
}

/*
 * Starts and stops a stream's video object and keeps the program-wide audio clock and video
 * factory. One mutex covers the clock's three values, so a reader gets them from the same update.
 */
#include "VPlayProc.h"

namespace {
std::mutex g_csAVSync;
CVPlayProc::SyncPos g_sync;
std::atomic<VPlayVideoFactory> g_factory {nullptr};
} // namespace

int CVPlayProc::InitPlay(const VPlayBufPrm& prm)
{
    const int r = pVideo ? pVideo->InitPlay(prm) : 1;
    // Any nonzero result marks the slot active, even without a video object.
    if (r)
        bActive = true;
    return r;
}

void CVPlayProc::StopPlay()
{
    if (!bActive)
        return;
    if (pVideo) {
        pVideo->StopPlay();
        pVideo->Stop();
    }
    bActive = false;
}

void CVPlayProc::SetSyncPos(double audioSec, double videoSec, double blockSec)
{
    std::lock_guard lock(g_csAVSync);
    g_sync = {audioSec, videoSec, blockSec};
}

void CVPlayProc::AddSyncPos(double sec, double blockSec)
{
    std::lock_guard lock(g_csAVSync);
    // The block length is replaced, not added: {2, 2, 0.1} advanced by (0.5, 0.2) becomes {2.5,
    // 2.5, 0.2}.
    g_sync.dAudio += sec, g_sync.dVideo += sec, g_sync.dBlock = blockSec;
}

CVPlayProc::SyncPos CVPlayProc::GetSyncPos()
{
    std::lock_guard lock(g_csAVSync);
    return g_sync;
}

void SetVPlayVideoFactory(VPlayVideoFactory f)
{
    g_factory = f;
}

VPlayVideoFactory GetVPlayVideoFactory()
{
    return g_factory.load();
}

// Seeking and area skipping: a new play position (absolute, from the end, relative, or at a
// channel's next activity) and the move past a sealed area a reader met. Both run on the UI
// thread and change queued output through the hold protocol.
#include "MainOpt.h"
#include "MessError.h"
#include "SealArea.h"
#include "SpeechPlay.h"
#include "VPlayClock.h"
#include "WorkServices.h"
#include "WorkFile.h"
#include "WorkPlay.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

void CWorkPlay::RestartVideoRates()
{
    for (size_t i = 0; i < m_wf.videoRate.size(); ++i) {
        auto& r = m_wf.videoRate[i];
        const auto& slot = m_wf.videoPlay[i];
        if (!r || !slot || !slot->bActive)
            continue;
        r->bMeasuring = false;
        r->bStartMeasure = true;
        r->nFrames = r->nKeyFrames = 0;
        r->dElapsed = 0;
    }
}

void CWorkPlay::RefreshPausedVideo()
{
    std::vector<IWorkVideoOut*> refreshed;
    for (IWorkVideoOut* out : m_wf.videoOut)
        if (out && out->HasGraph() && out->BeginBlackRefresh())
            refreshed.push_back(out);
    if (refreshed.empty())
        return;
    // The presenters' time to show the black picture, for all of them together.
    (m_videoWait ? *m_videoWait : CSteadyVPlayClock::Instance()).SleepMs(50);
    for (IWorkVideoOut* out : refreshed)
        out->EndBlackRefresh();
}

void CWorkPlay::BlankVideoOuts()
{
    for (size_t i = 0; i < m_wf.videoOut.size(); ++i) {
        if (IWorkVideoOut* out = m_wf.videoOut[i])
            out->ShowBlank();
        m_ps.MarkVideoBlanked(i);
    }
}

bool CWorkPlay::ReachEnd(double& pos)
{
    double end = m_wf.GetEndSec(true);
    if (!(pos > end))
        return true;
    if (m_wf.bOnline) {
        // The tables of a recording in progress are read up to the position while the play
        // loop holds. A hold that a pause or reset made stays theirs.
        const bool held = m_ps.bHold;
        if (!held)
            HoldAndWait();
        const bool network = m_wf.pIFile != nullptr;
        if (network)
            ++m_nBusy;
        const bool ok = m_wf.FillTablPos(&pos, nullptr);
        if (network)
            --m_nBusy;
        if (!held) {
            m_ps.bHoldAck = false;
            m_ps.bHold = false;
        }
        if (!ok) {
            g_MessErr.AddPoint("VGPCWB6WBLM5IHC");
            return false;
        }
        end = m_wf.GetEndSec(true);
    }
    pos = std::min(pos, end);
    return true;
}

bool CWorkPlay::ActivityJumpAt(int chnl, double& pos, bool* done)
{
    double found = -1;
    const int r = activityJump ? activityJump(chnl, pos, &found) : 1;
    if (r < 0) {
        g_MessErr.AddPoint("X7VE274O7ST4RM7");
        m_wf.PlayStopPost();
        return false;
    }
    if (r == 0 || found < 0) {
        Log(r == 0 ? "CadProc: Cancel\r\n" : "CadProc: Not Found\r\n");
        m_wf.PlayStopPost();
        *done = true;
        return true;
    }
    pos = found;
    return true;
}

bool CWorkPlay::SetWCurrPos(int kind, double value, int chnl)
{
    // A network look-up is running the event loop: the command is refused.
    if (IsBusy())
        return true;
    const bool online = m_wf.bOnline;
    const double cur = m_ps.dCurSec;
    double pos = cur;
    if (std::isfinite(value)) {
        if (kind == 0)
            pos = value;
        else if (kind == 1)
            pos = online ? m_wf.GetEndSec(true) : m_wf.GetEndSec(true) - value;
        else if (kind == 2)
            pos = cur + value;
    }
    Log("SetWCurrPos>>(point=%d step=%.2f newpos=%.2f)\r\n", kind, value, pos);
    pos = std::max(0.0, pos);
    if (!ReachEnd(pos))
        return false;
    if (kind == 1 && online && std::isfinite(value))
        pos = std::max(0.0, pos - value);
    if (pos == cur && !online && chnl < 0)
        return true;
    if (m_wf.pIFile)
        m_wf.pIFile->SetOnline(true);
    // Without video in pause a paused play shows no still frame of the new position: its
    // windows go black instead of keeping a picture of the old one. The output is emptied
    // either way.
    if (m_ps.bPlaying && m_ps.bPaused && !m_ps.bStopping && !m_wf.Opts().GetOptBool("PlayVideoInPause"))
        RefreshPausedVideo();
    PlayReset();
    if (chnl >= 0) {
        bool done = false;
        if (!ActivityJumpAt(chnl, pos, &done))
            return false;
        if (done)
            return true;
    }
    m_ps.dCurSec = pos;
    m_wf.PostToView(WMUSER_BookScroll);
    RestartVideoRates();
    if (m_ps.bPlaying && !m_ps.bStopping) {
        {
            std::lock_guard lock(m_ps.csSkip);
            m_ps.nTrackedSkipEnd = -1;
            m_ps.nTrackedKind = 0;
        }
        const bool edge = m_ps.bBackwards ? pos <= 0 : pos >= m_wf.GetEndSec(true);
        if (m_ps.bPaused && !edge) {
            PlayVideoStoped();
        } else if (!PlayContinue(-1)) {
            g_MessErr.AddPoint("QQNQJALCK1APV86");
            return false;
        }
    }
    Log("SetWCurrPos<<\r\n");
    return true;
}

void CWorkPlay::SkipPlayArea(int dir)
{
    int64_t xpos = -1;
    {
        std::lock_guard lock(m_ps.csSkip);
        xpos = m_ps.nSkipXPos;
    }
    if (xpos < 0)
        return;
    if (m_wf.pIFile)
        m_wf.pIFile->SetOnline(true);
    PlayReset();
    const bool back = dir == 0;
    const double old = m_ps.dCurSec;
    double sec = old;
    int64_t edge = -1;
    int32_t state = 0;
    // An area no longer in the map (the recording was unlocked meanwhile) is not skipped.
    if (m_wf.book.GetCutAtPos(uint64_t(xpos), &state)) {
        const uint64_t e = std::min(m_wf.book.GetCutEdge(uint64_t(xpos), back), m_wf.GetEndXPos(true));
        if (m_wf.XPosToSec(e, &sec))
            edge = int64_t(e);
        else
            sec = old;
    }
    Log("Skip play area: %0.3f-%0.3f\r\n", old, sec);
    m_ps.dCurSec = sec;
    m_ps.bNoPreRoll = true;
    m_wf.PostToView(WMUSER_BookScroll);
    {
        std::lock_guard lock(m_ps.csSkip);
        m_ps.nSkipXPos = -1;
        m_ps.bSkipPending = m_ps.bSkipPosted = false;
        m_ps.bSkipHandled = true;
        if (dir == 1 && edge >= 0)
            m_ps.nTrackedSkipEnd = edge;
    }
    if (!back && pSpeech)
        pSpeech->Speech_SetRelease1();
    // Past an area of a locked recording the pictures start again at a key frame; until then
    // the windows show black, not the last picture before the area.
    if (dir == -1)
        BlankVideoOuts();
    const bool atEdge = back ? sec <= 0 : sec >= m_wf.GetEndSec(true);
    if (atEdge || !m_ps.bPaused)
        PlayContinue(dir == 1 || edge < 0 ? -1 : edge);
    else if (sec != old)
        PlayVideoStoped();
    std::lock_guard lock(m_ps.csSkip);
    m_ps.nTrackedKind = 0;
}

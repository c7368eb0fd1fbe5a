// Pause, continue and output reset: the hold protocol with the play loop, the start positions
// of a continue, the still-frame step and the re-creation of one stream's frame buffer.
#include "MainOpt.h"
#include "MessError.h"
#include "SpeechPlay.h"
#include "VPlayClock.h"
#include "VPlayProc.h"
#include "VidDecDelay.h"
#include "WorkFile.h"
#include "WorkPlay.h"
#include "WorkWnd.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

void PauseSleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

constexpr const char* kMirrorLocked = "The mirroring file is locked because there has been a change in the sealed "
                                      "sections of the recording. Repeat your attempt soon.";

} // namespace

void CWorkPlay::HoldAndWait()
{
    m_ps.bHold = true;
    while (!m_ps.bHoldAck && m_ps.bLoopActive)
        PauseSleep(10);
}

bool CWorkPlay::StepBack(int kind)
{
    CMainOpt& o = m_wf.Opts();
    double step = 0;
    if (kind == 0 && o.GetOptBool("PlayStepBackUse"))
        step = o.GetOptDouble("PlayStepBackSize");
    else if (kind == 1 && m_wf.bAPauseUse)
        step = o.GetOptDouble("PlayAPauseStep");
    if (step == 0)
        return true;
    if (!SetWCurrPos(2, -step, -1)) {
        g_MessErr.AddPoint("CY8RS8VIABWDP2H");
        return false;
    }
    return true;
}

void CWorkPlay::PlayPause(int kind)
{
    if (IsBusy())
        return;
    const bool paused = !m_ps.bPaused;
    m_ps.bPaused = paused;
    m_wf.PlayAPauseOff();
    bool ok = true;
    if (paused) {
        if (CWorkWnd* w = m_wf.GetWnd())
            w->KillTimer(1);
        PlayReset();
        ok = StepBack(kind);
    } else {
        ok = PlayContinue(-1) != 0;
    }
    if (!ok)
        m_wf.PlayStopPost();
    m_wf.PostToView(WMUSER_PlayPause);
}

void CWorkPlay::SetVideoWaitClock(IVPlayClock* clock)
{
    m_videoWait = clock;
}

void CWorkPlay::PauseVideoSlots()
{
    IVPlayClock& clock = m_videoWait ? *m_videoWait : CSteadyVPlayClock::Instance();
    for (auto& p : m_wf.videoPlay) {
        if (!p || !p->bActive)
            continue;
        p->bPauseReq = true;
        while (!p->bPaused && !p->bIdle)
            clock.SleepMs(10);
        if (p->pVideo)
            p->pVideo->PauseGraph(true);
    }
}

void CWorkPlay::ResumeVideoSlots()
{
    for (auto& p : m_wf.videoPlay) {
        if (!p)
            continue;
        if (p->bActive && p->pVideo) {
            p->pVideo->PauseDecoders(false);
            p->pVideo->PauseGraph(false);
        }
        p->bPauseReq = false;
        p->bPaused = false;
    }
}

void CWorkPlay::PlayReset()
{
    if (!m_ps.bPlaying || m_ps.bStopping || IsBusy())
        return;
    Log("WFILE: PlayReset>>\r\n");
    HoldAndWait();
    if (m_ps.bVideoPlay)
        PauseVideoSlots();
    m_ps.bResetting = true;
    if (m_dev) {
        Log("WFILE: WaveOutResetPlay_proc>> waveOutReset\r\n");
        const uint32_t limit = WaitStopMs();
        if (!m_dev->Reset(std::chrono::milliseconds(limit)))
            Log("WFILE: Terminate (timeout=%u)\r\n", limit);
        Log("WFILE: WaveOutResetPlay_proc<<\r\n");
    }
    m_ps.bResetting = false;
    {
        std::lock_guard lock(m_ps.csPlayOut);
        m_ps.nQueuedBlocks = 0, m_ps.nQueuedBytes = 0, m_ps.nQueuedBlocksPoll = 0;
    }
    Log("WFILE: PlayReset<<\r\n");
}

bool CWorkPlay::LookUpXPos(double sec, bool network, uint64_t* dataPos, uint64_t* keyPos, const char* site,
    const char* netSite, bool* cancelled)
{
    if (!network) {
        if (sec == m_ps.dCurSec ? m_wf.GetCurXPos(dataPos, keyPos) : m_wf.GetXPos(sec, dataPos, nullptr, keyPos, 0))
            return true;
        g_MessErr.AddPoint(site);
        return false;
    }
    // The work file is busy while the look-up's wait runs the event loop: play commands that
    // arrive meanwhile are refused.
    ++m_nBusy;
    const int r = m_wf.GetXPosB(sec, dataPos, keyPos);
    --m_nBusy;
    // A stop that came during the wait ends what the look-up was for.
    if (r == 0 || !m_ps.bPlaying || m_ps.bStopping) {
        *cancelled = true;
        return false;
    }
    if (r > 0)
        return true;
    g_MessErr.AddPoint(netSite);
    return false;
}

void CWorkPlay::ContinueSpeech(int64_t xpos, bool network)
{
    if (!pSpeech)
        return;
    const double cur = m_ps.dCurSec;
    const bool online = m_wf.bOnline;
    const bool inside = online
        || (uint64_t(m_ps.nPlayAPos) < m_wf.GetEndPos(true) && uint64_t(m_ps.nPlayXPos) < m_wf.GetEndXPos(true));
    if (!inside) {
        pSpeech->Speech_SetRelease1();
        return;
    }
    pSpeech->Speech_SetPos(cur);
    if (xpos >= 0 || m_ps.bNoPreRoll)
        return;
    CMainOpt& o = m_wf.Opts();
    double pre = SpeechBackSec(o);
    if (pre <= 0)
        return;
    if (pSpeech->Speech_KeepFound(cur, 1.5 * 0.03)) {
        Log("PlayStartPos_Cont2(CurrPos=%.2fs, KeepPos)\r\n", cur);
        return;
    }
    pSpeech->Speech_SetRelease1();
    const double start = std::max(0.0, cur - pre);
    pSpeech->Speech_SetPos(start);
    uint64_t data = 0, key = 0;
    bool cancelled = false;
    if (!LookUpXPos(start, network, &data, &key, "MS9PZMRNSE87NEZ", "KXTQ1Z875ZP4JBK", &cancelled))
        return;
    m_ps.dPreRoll = cur - start;
    m_ps.nPlayAPos = int64_t(m_wf.SecToPos(start));
    m_ps.nAToCodec = int64_t(data);
    m_ps.nPlayXPos = std::min({m_ps.nPlayXPos, m_ps.nAToCodec, m_ps.nVToCodec});
    Log("PlayStartPos_Cont2(CurrPos=%.2fs, PlayXPos=%lldbt, PlayAPos=%lldbt)\r\n", cur, (long long)m_ps.nPlayXPos,
        (long long)m_ps.nPlayAPos);
}

bool CWorkPlay::ContinueForward(int64_t xpos, bool network, bool* cancelled)
{
    if (network)
        m_wf.pIFile->SetOnline(true);
    const double cur = m_ps.dCurSec;
    m_ps.nPlayAPos = int64_t(m_wf.GetCurPos());
    if (xpos < 0) {
        uint64_t data = 0, key = 0;
        if (!LookUpXPos(cur, network, &data, &key, "L8F5GNTNVCBW7IC", "JZNFTE37G0N5H0C", cancelled))
            return false;
        m_ps.nAToCodec = int64_t(data), m_ps.nPlayXPos = int64_t(key);
        m_ps.nVToCodec = m_ps.nPlayXPos, m_ps.nVToDevice = m_ps.nAToCodec;
    } else {
        m_ps.nAToCodec = m_ps.nPlayXPos = m_ps.nVToCodec = m_ps.nVToDevice = xpos;
    }
    m_ps.dPreRoll = 0;
    Log("PlayStartPos_Cont(CurrPos=%.2fs, PlayXPos=%lldbt, PlayAPos=%lldbt)\r\n", cur, (long long)m_ps.nPlayXPos,
        (long long)m_ps.nPlayAPos);
    ContinueSpeech(xpos, network);
    return true;
}

bool CWorkPlay::ContinueBackward(int64_t xpos, bool network, bool* cancelled)
{
    const double cur = m_ps.dCurSec;
    m_ps.nPlayAPos = int64_t(m_wf.GetCurPos());
    if (xpos >= 0) {
        m_ps.nPlayXPos = xpos;
    } else {
        uint64_t data = 0, key = 0;
        if (!LookUpXPos(cur, network, &data, &key, "VMDG2AC3RND8EBL", "2OUEV1F8VXK4KD7", cancelled))
            return false;
        m_ps.nPlayXPos = int64_t(data);
    }
    Log("PlayStartPos_Cont(CurrPos=%.2fs, PlayXPos=%lldbt, PlayAPos=%lldbt)\r\n", cur, (long long)m_ps.nPlayXPos,
        (long long)m_ps.nPlayAPos);
    return true;
}

int CWorkPlay::ContinueFailed(bool cancelled)
{
    if (m_wf.pIFile)
        m_wf.pIFile->SetOnline(false);
    if (cancelled) {
        g_MessErr.Clear();
        if (stopPlay)
            stopPlay();
        else
            m_wf.PlayStopPost();
    } else {
        const uint32_t code = g_MessErr.GetCode();
        if (m_wf.IsProtected() && m_wf.bLocked && (code == 6 || code == 33 || code == 59)) {
            g_MessErr.SetText(std::string(kMirrorLocked) + "\r\n\r\n" + g_MessErr.GetText());
            g_MessErr.SetMsgType(0x30);
        }
        m_wf.PlayStopPost();
    }
    Log("PlayContinue<<\r\n");
    return 0;
}

int CWorkPlay::PlayContinue(int64_t xpos)
{
    if (!m_ps.bPlaying || m_ps.bStopping)
        return 1;
    if (IsBusy())
        return 0;
    Log("PlayContinue>>(PlayXPos=%lld)\r\n", (long long)xpos);
    m_ps.nPlayAPos = m_ps.nPlayXPos = m_ps.nAToCodec = m_ps.nVToCodec = m_ps.nVToDevice = 0;
    m_ps.dPreRoll = 0;
    if (m_wf.IsProtected() && m_wf.bLocked) {
        uint64_t size = 0;
        if (!m_wf.GetFileSize(&size)) {
            g_MessErr.AddPoint("KGUL2VAP686H4CJ");
            return ContinueFailed(false);
        }
        if (size < m_wf.nDataOffset + m_wf.GetDataEnd(true))
            m_ps.bWaitForData = true;
    }
    const bool network = m_wf.pIFile != nullptr;
    bool cancelled = false;
    const bool ok
        = m_ps.bBackwards ? ContinueBackward(xpos, network, &cancelled) : ContinueForward(xpos, network, &cancelled);
    if (!ok)
        return ContinueFailed(cancelled);
    m_ps.nLastBookCheck = m_ps.nPlayAPos;
    if (network)
        m_wf.pIFile->SetOnline(false);
    if (m_ps.bVideoPlay) {
        const double cur = m_ps.dCurSec;
        CVPlayProc::SetSyncPos(cur, cur, 0);
        CVidDecDelay::SetPlayTime(cur);
        ResumeVideoSlots();
    }
    for (auto& w : m_ps.chnls)
        if (w)
            w->SetPause(false);
    m_ps.bNoPreRoll = false;
    m_ps.bHoldAck = false;
    m_ps.bHold = false;
    Log("PlayContinue<<\r\n");
    return 1;
}

int CWorkPlay::PlayVideoStoped()
{
    if (!m_ps.bVideoPlay || !m_ps.bHoldAck || !m_wf.Opts().GetOptBool("PlayVideoInPause"))
        return 1;
    Log("PlayVideoInPause>>\r\n");
    const double kept = m_ps.dCurSec;
    for (auto& p : m_wf.videoPlay)
        if (p && p->bActive)
            p->bStillReq = true;
    m_ps.bStillFrame = true;
    PlayContinue(-1);
    int result = 1;
    // One deadline for every stream together: a silent output costs 8 s once, not per stream.
    IVPlayClock& clock = m_videoWait ? *m_videoWait : CSteadyVPlayClock::Instance();
    const double deadline = clock.NowSec() + 8.0;
    for (auto& p : m_wf.videoPlay) {
        if (!p || !p->bActive)
            continue;
        while (p->bStillReq) {
            if (p->bIdle) {
                Log("PlayVideoStoped: Point %s\r\n", "J1QGV2JLP7RCG2L");
                break;
            }
            {
                std::lock_guard lock(m_ps.csSkip);
                if (m_ps.bSkipPosted)
                    break;
            }
            if (clock.NowSec() >= deadline) {
                Log("PlayVideoInPause err: Point %s\r\n", "PW7BWTB1WRPXB6D");
                result = 0;
                break;
            }
            clock.SleepMs(8);
        }
        p->bStillReq = false;
    }
    PlayReset();
    HoldAndWait();
    m_ps.bStillFrame = false;
    m_ps.dCurSec = kept;
    Log("PlayVideoInPause<<\r\n");
    return result;
}

int CWorkPlay::RestartVideoPlay(int index)
{
    if (!m_ps.bPlaying || m_ps.bStopping || m_wf.GetVideoCnt() == 0)
        return 1;
    if (index < 0 || index >= m_wf.GetVideoCnt() || index >= 32)
        return 0;
    if (!m_wf.videoPlay[size_t(index)])
        m_wf.CreateVideoSlot(index);
    if (!m_wf.videoPlay[size_t(index)])
        return 0;
    if (m_wf.videoPlay[size_t(index)]->bActive)
        return 1;
    const bool paused = m_ps.bPaused;
    if (!paused)
        PlayReset();
    if (InitVPlayBuf(index))
        m_ps.bVideoPlay = true;
    if (!paused)
        PlayContinue(-1);
    return 1;
}

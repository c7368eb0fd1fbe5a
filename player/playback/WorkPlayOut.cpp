// Wave output: the record table, the device, the played-block accounting and what played
// positions bring about (automatic pause, selection stop, skips, the notification tone).
#include "MainOpt.h"
#include "MessError.h"
#include "STLHelper.h"
#include "VPlayProc.h"
#include "VidDecDelay.h"
#include "WorkFile.h"
#include "WorkPlay.h"
#include "WorkWnd.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

using namespace hvk::platform;

namespace {

CWorkPlay::WaveOutOpener& Opener()
{
    static CWorkPlay::WaveOutOpener opener;
    return opener;
}

// Tables a timed-out close left to a writer that may still touch them: never freed.
std::mutex g_abandonedMx;
std::vector<std::unique_ptr<void, void (*)(void*)>>& Abandoned()
{
    static auto* v = new std::vector<std::unique_ptr<void, void (*)(void*)>>();
    return *v;
}

// A played position this close to an area's edge has reached it (block lengths summed).
constexpr double kSkipReachSec = 0.001;

constexpr const char* kBusyText = "The \"%s\" audio driver is busy - another application is playing audio.";

} // namespace

void CWorkPlay::SetWaveOutOpener(WaveOutOpener opener)
{
    Opener() = std::move(opener);
}

uint32_t CWorkPlay::WaitStopMs() const
{
    return uint32_t(std::max(0, m_wf.Opts().GetOptInt("PlayWaitStop")));
}

bool CWorkPlay::AllocBufTable()
{
    if (!m_bufs)
        m_bufs = std::make_unique<PlayBufTable>(m_ps.nBufCount);
    const size_t size = size_t(m_ps.nMaxOutBlock) * Sides();
    const size_t chnls = size_t(std::max(m_wf.nDecCnt, 0));
    for (size_t i = 0; i < m_bufs->recs.size(); ++i) {
        DescPlayBuf& b = m_bufs->recs[i];
        try {
            b.data.assign(size, 0);
            b.levels.assign(chnls, 0);
        } catch (const std::bad_alloc&) {
            g_MessErr.SetError("9BY464A6TBX8HSZ", 8, {}, FormatStr("n=%zu, cnt=%zu", i, m_bufs->recs.size()));
            return false;
        }
        b.bInUse = false;
        b.nSrcBytes = 0;
        b.hdr = {b.data.data(), uint32_t(size), &b};
    }
    return true;
}

void CWorkPlay::FreeBufData()
{
    if (!m_bufs)
        return;
    for (DescPlayBuf& b : m_bufs->recs) {
        std::vector<uint8_t>().swap(b.data);
        std::vector<int>().swap(b.levels);
        b.hdr = {};
        b.bInUse = false;
    }
}

void CWorkPlay::AbandonBufTable()
{
    if (!m_bufs)
        return;
    std::lock_guard lock(g_abandonedMx);
    Abandoned().emplace_back(m_bufs.release(), [](void*) {});
}

int CWorkPlay::OpenWaveOut()
{
    m_ps.nFirstWriteTick = 0;
    m_ps.bFirstPlayed = false;
    if (!m_playFmt) {
        g_MessErr.SetError("DPPZMLGB7YU2HF9", 11, "no play format");
        return 0;
    }
    if (!AllocBufTable())
        return 0;
    WaveOutFormat fmt;
    fmt.channels = m_playFmt->nChannels;
    fmt.rate = m_playFmt->nSamplesPerSec;
    fmt.bits = m_playFmt->wBitsPerSample;
    WaveOutError err;
    auto done = [this](WaveHdr* hdr, bool played) {
        if (hdr && hdr->user)
            PlayBlockDone(*static_cast<DescPlayBuf*>(hdr->user), played);
    };
    const unsigned id = unsigned(std::max(m_ps.dev.nDevId, 0));
    m_dev = Opener() ? Opener()(id, fmt, done, err) : CWaveOut::Open(id, fmt, done, err);
    if (!m_dev) {
        if (err.kind == WaveOutErrKind::Busy)
            g_MessErr.SetError("DPPZMLGB7YU2HF9", 4, FormatStr(kBusyText, m_ps.dev.strName.c_str()), err.text, 0x30);
        else
            g_MessErr.SetError("DPPZMLGB7YU2HF9", err.code > 0 ? uint32_t(err.code) : 1,
                err.text.empty() ? std::string("unspecified device error") : err.text, m_ps.dev.strName, 0x10);
        return 0;
    }
    m_dev->SetBatchDone([this] { EndPlayedBatch(); });
    if (CWorkWnd* w = m_wf.GetWnd())
        w->SetTimer(4, 500);
    return 1;
}

void CWorkPlay::CloseWaveOut()
{
    if (CWorkWnd* w = m_wf.GetWnd())
        w->KillTimer(4);
    if (m_dev) {
        const uint32_t limit = WaitStopMs();
        Log("WFILE: WaveOutStopPlay_proc>> waveOutReset\r\n");
        WaveOutError err;
        if (!m_dev->Close(std::chrono::milliseconds(limit), &err)) {
            Log("WFILE: Terminate (timeout=%u)\r\n", limit);
            // The user hears that the device hangs; the stop reports it.
            g_MessErr.SetError("K7RW2NQ9ZT4XMV3", 1460,
                FormatStr("The sound device \"%s\" did not stop within %u ms.", m_ps.dev.strName.c_str(), limit),
                err.text);
            if (!m_dev->IsUsable()) {
                // The writer may still hold records of the table: it is left to it.
                AbandonBufTable();
                Log("WFILE: Terminated\r\n");
            }
        }
        Log("WFILE: WaveOutStopPlay_proc<<\r\n");
        m_dev.reset();
        std::lock_guard lock(m_ps.csPlayOut);
        m_ps.nQueuedBlocks = 0, m_ps.nQueuedBytes = 0, m_ps.nQueuedBlocksPoll = 0;
    }
    m_ps.nFirstWriteTick = 0;
    m_ps.bFirstPlayed = false;
    FreeBufData();
}

int CWorkPlay::GetBufsInUse() const
{
    std::lock_guard lock(m_ps.csBufTable);
    if (!m_bufs)
        return 0;
    return int(
        std::count_if(m_bufs->recs.begin(), m_bufs->recs.end(), [](const DescPlayBuf& b) { return b.bInUse.load(); }));
}

DescPlayBuf* CWorkPlay::TakeFreeBuf()
{
    if (!m_bufs)
        return nullptr;
    for (DescPlayBuf& b : m_bufs->recs)
        if (!b.bInUse && !b.data.empty())
            return &b;
    return nullptr;
}

int CWorkPlay::WritePlayBlock(const uint8_t* data, uint32_t len, uint32_t srcBytes, const int* levels, const char* site)
{
    for (;;) {
        if (m_ps.bStopRequested || m_ps.bPlayThreadStop || m_ps.bHold)
            return 0;
        std::unique_lock lock(m_ps.csBufTable);
        DescPlayBuf* b = m_dev ? TakeFreeBuf() : nullptr;
        if (!b) {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        len = std::min<uint32_t>(len, uint32_t(b->data.size()));
        b->bInUse = true;
        std::copy(data, data + len, b->data.begin());
        b->hdr.length = len;
        b->nSrcBytes = srcBytes;
        for (size_t i = 0; i < b->levels.size(); ++i)
            b->levels[i] = levels ? levels[i] : 0;
        {
            // Counted before the device has it: a record may come back at once.
            std::lock_guard q(m_ps.csPlayOut);
            ++m_ps.nQueuedBlocks, m_ps.nQueuedBytes += srcBytes;
            m_ps.nQueuedBlocksPoll = m_ps.nQueuedBlocks;
        }
        if (m_ps.nFirstWriteTick == 0)
            m_ps.nFirstWriteTick = std::max<uint64_t>(m_dev->Ticks(), 1);
        WaveOutError err;
        if (m_dev->Write(&b->hdr, &err))
            return 1;
        {
            std::lock_guard q(m_ps.csPlayOut);
            --m_ps.nQueuedBlocks, m_ps.nQueuedBytes -= srcBytes;
            m_ps.nQueuedBlocksPoll = m_ps.nQueuedBlocks;
        }
        b->bInUse = false;
        g_MessErr.SetError(site, err.code > 0 ? uint32_t(err.code) : 1, err.text,
            FormatStr("n=%td, buf=%p, dev=%p", b - m_bufs->recs.data(), static_cast<void*>(b),
                static_cast<void*>(m_dev.get())));
        return -1;
    }
}

void CWorkPlay::PlayBlockDone(DescPlayBuf& buf, bool played)
{
    if (played && !m_ps.bFirstPlayed.exchange(true))
        Log("WFILE: First Played\r\n");
    int32_t queued = 0;
    {
        std::lock_guard q(m_ps.csPlayOut);
        --m_ps.nQueuedBlocks, m_ps.nQueuedBytes -= buf.nSrcBytes;
        queued = m_ps.nQueuedBlocks;
    }
    std::lock_guard stop(m_ps.csStopState);
    // The polled count moves last: whoever sees it drop finds the block accounted. It is the
    // count as it is then, not as it was above: a block written meanwhile has raised it, and
    // an older value would let the play loop end the play before that block is accounted.
    struct PollLast {
        CWorkPlayState& ps;
        ~PollLast()
        {
            std::lock_guard q(ps.csPlayOut);
            ps.nQueuedBlocksPoll = ps.nQueuedBlocks;
        }
    } pollLast {m_ps};
    if (!played || !m_ps.bPlaying || m_ps.bStopping || m_ps.bResetting || m_ps.bStopRequested) {
        buf.bInUse = false;
        return;
    }
    if (queued <= 0) {
        m_ps.bUnderrun = true;
        m_ps.nUnderrunTick = WaveOutTicks();
    }
    uint32_t level = 0;
    if (buf.nSrcBytes != 0 && m_playFmt) {
        PcmLevels lv;
        PcmLevelStats(buf.data.data(), buf.hdr.length, m_playFmt.get(), lv, PCM_LEVEL_PEAK);
        level = lv.peak;
    }
    m_ps.nLastLevel = level;
    const uint32_t src = buf.nSrcBytes / uint32_t(Sides()), out = buf.hdr.length / uint32_t(Sides());
    {
        std::lock_guard l(m_ps.csLevels);
        m_wf.playLevels.assign(buf.levels.begin(), buf.levels.end());
    }
    buf.bInUse = false;
    AdvancePlayPos(src, out);
    PostPlayedPos(src, out);
}

void CWorkPlay::AdvancePlayPos(uint32_t srcBytes, uint32_t outBytes)
{
    const double sec = WFmtBytesToSec(m_convOut.get(), srcBytes, -1);
    const double prev = m_ps.dCurSec;
    const bool still = m_ps.bStillFrame;
    if (m_ps.bBackwards) {
        m_ps.dCurSec = std::max(0.0, prev - sec);
    } else if (!still) {
        double cur = prev + sec;
        if (m_wf.bOnline) {
            // The end moves in the work file's lock order: the models' lock before the
            // positions' (the open and the footer reader take them so).
            std::lock_guard models(m_wf.csModels);
            std::lock_guard lock(m_wf.csPos);
            auto fmt = WFmtFromBytes(m_wf.pWaveFmt.data(), m_wf.pWaveFmt.size());
            const uint64_t at = WFmtSecToBytes(fmt.get(), cur, 1);
            if (at > m_wf.GetEndPos(true))
                m_wf.SetEndPos(at);
            if (m_wf.nOnlineAudioEnd && m_wf.GetEndPos(true) > m_wf.nOnlineAudioEnd)
                m_wf.SetEndPos(m_wf.nOnlineAudioEnd);
        } else {
            cur = std::min(cur, m_wf.GetEndSec(true));
        }
        m_ps.dCurSec = cur;
    }
    if (!m_ps.bVideoPlay)
        return;
    const double outSec = WFmtBytesToSec(m_playFmt.get(), outBytes, -1);
    if (still) {
        CVPlayProc::AddSyncPos(sec, outSec);
        CVidDecDelay::AddPlayTime(sec);
    } else {
        CVPlayProc::SetSyncPos(prev + sec, sec + m_ps.dCurSec, outSec);
        CVidDecDelay::SetPlayTime(prev + sec);
    }
}

// ---- played positions on the UI thread ----------------------------------------------------

bool CWorkPlay::SelectionCrossed(double blockStart, double cur, double edge) const
{
    return m_ps.bBackwards ? blockStart > edge && edge >= cur : blockStart < edge && edge <= cur;
}

void CWorkPlay::SelectionStop(double blockStart, double cur)
{
    if (!m_wf.bPlaySel)
        return;
    if (m_wf.Opts().GetOptBool("PlaySelectStop")) {
        if (SelectionCrossed(blockStart, cur, m_wf.dPlaySelBgn)) {
            if (m_ps.bSelBgnSeen)
                m_wf.PlayStopPost();
        } else if (SelectionCrossed(blockStart, cur, m_wf.dPlaySelEnd) && m_ps.bSelEndSeen) {
            m_wf.PlayStopPost();
        }
    }
    m_ps.bSelBgnSeen = m_ps.bSelEndSeen = true;
}

void CWorkPlay::SkipAreaCheck(double cur)
{
    bool post = false;
    int kind = -1;
    {
        std::lock_guard lock(m_ps.csSkip);
        if (!m_ps.bSkipPending)
            return;
        // Posted once the play has reached the area: the audio before it is all heard (the
        // skip's reset empties the output).
        const double at = m_ps.dSkipSec;
        if (m_ps.bBackwards ? !(at >= cur - kSkipReachSec) : !(at <= cur + kSkipReachSec))
            return;
        m_ps.bSkipPending = false;
        m_ps.bSkipPosted = true;
        post = !m_ps.bSkipHandled;
        kind = m_ps.nSkipKind;
    }
    if (post)
        PostWorkMsg(m_wf.GetWnd(), WMUSER_SkipArea, kind, 0, m_ps.nPlayNo);
}

void CWorkPlay::OnPlayedPos(uint32_t srcBytes, uint32_t outBytes)
{
    (void)outBytes;
    if (!m_ps.bPlaying || m_ps.bStopping)
        return;
    const double sec = WFmtBytesToSec(m_convOut.get(), srcBytes, -1);
    const double cur = m_ps.dCurSec;
    const double blockStart = m_ps.bBackwards ? cur + sec : cur - sec;
    CMainOpt& o = m_wf.Opts();
    if (m_wf.bAPauseUse) {
        m_wf.dAPausePlayed += sec;
        // Summed block lengths carry rounding errors far below a microsecond.
        if (o.GetOptDouble("PlayAPausePlay") <= m_wf.dAPausePlayed + 0.049 + 1e-6) {
            PlayPause(1);
            if (CWorkWnd* w = m_wf.GetWnd())
                w->SetTimer(1, int(o.GetOptDouble("PlayAPauseSize") * 1000));
        }
    }
    m_wf.PostToView(WMUSER_BookScroll);
    SelectionStop(blockStart, cur);
    SkipAreaCheck(cur);
}

int CWorkPlay::WriteNotifyBeep(int force)
{
    const WAVEFORMATEX* fmt = m_convOut.get();
    if (!fmt || m_tone.empty())
        return 0;
    if (force == 0) {
        int64_t queued = 0;
        {
            std::lock_guard lock(m_ps.csBufTable);
            if (m_bufs)
                for (const DescPlayBuf& b : m_bufs->recs)
                    if (b.bInUse)
                        queued += b.nSrcBytes / uint32_t(Sides());
        }
        int64_t end = int64_t(fmt->nAvgBytesPerSec * m_ps.dCurSec + 0.49);
        end = m_ps.bBackwards ? std::max<int64_t>(0, end - queued) : end + queued;
        const int64_t pos = int64_t(m_wf.SecToPos(WFmtBytesToSec(fmt, end, -1)));
        const int64_t last = m_ps.nLastBookCheck;
        if (m_ps.bBackwards ? pos >= last : pos <= last)
            return 0;
        const int64_t half = int64_t(m_wf.SecToPos(0.5));
        const uint64_t audioEnd = m_wf.bOnline ? std::numeric_limits<uint64_t>::max() : m_wf.GetEndPos(true);
        if (pos < half || (audioEnd >= uint64_t(half) && uint64_t(pos) > audioEnd - uint64_t(half)))
            return 0;
        m_ps.nLastBookCheck = pos;
        const int64_t lo = std::min(last, pos), hi = std::max(last, pos);
        if (!m_wf.book.HasItemInRange(lo, hi))
            return 0;
    } else {
        if (m_ps.nLastBookCheck == -1)
            return 0;
        m_ps.nLastBookCheck = -1;
    }
    const uint32_t step = std::max<uint32_t>(m_ps.nMaxOutBlock, 1);
    for (size_t at = 0; at < m_tone.size(); at += step) {
        const uint32_t n = uint32_t(std::min<size_t>(step, m_tone.size() - at));
        // A failed write is the loop's failure; a stop or hold only ends the tone.
        const int r = WritePlayBlock(m_tone.data() + at, n, 0, nullptr, "VF84854NS97ZZ43");
        if (r != 1)
            return r;
    }
    return 1;
}

uint64_t CWorkPlay::FirstWriteWaitMs() const
{
    // The wait is measured on the device's own clock, which the first write was noted by.
    std::lock_guard lock(m_ps.csBufTable);
    const uint64_t first = m_ps.nFirstWriteTick;
    if (!m_dev || first == 0)
        return 0;
    const uint64_t now = m_dev->Ticks();
    return now > first ? now - first : 0;
}

void CWorkPlay::PlayCheckPlayed()
{
    // Not from inside a continue's network look-up: the restart holds the buffer table.
    if (m_ps.nFirstWriteTick == 0 || IsBusy())
        return;
    if (m_ps.bFirstPlayed) {
        if (CWorkWnd* w = m_wf.GetWnd())
            w->KillTimer(4);
        return;
    }
    const uint64_t limit = uint64_t(std::max(30, m_wf.Opts().GetOptInt("PlayCheckPlayed")));
    if (!m_ps.bPlaying || m_ps.bStopping || FirstWriteWaitMs() <= limit)
        return;
    Log("WFILE: Re-start play (time wait first buff=%llu)\r\n", (unsigned long long)limit);
    const bool paused = m_ps.bPaused;
    if (!paused)
        PlayReset();
    std::lock_guard lock(m_ps.csBufTable);
    CloseWaveOut();
    if (!OpenWaveOut())
        g_MessErr.AddPoint("ZYWE6YJ1H27UMT6");
    if (!paused)
        PlayContinue(-1);
}

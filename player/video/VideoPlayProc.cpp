/*
 * Plays a stream's pictures against the audio position. The decoder's sink stores each picture in
 * a block file and queues a descriptor; the play loop picks the descriptors that are due, reads
 * their bytes back and shows them through the owner. Flags in the slot steer the loop: bStop and
 * bBreak end it, bPauseReq holds it with an empty queue. Where both locks are needed, m_decodeLock
 * is taken before m_queueLock, and new code must keep that order.
 */
#include "VideoPlayProc.h"

#include "FileException.h"
#include "IntermReusFile.h"
#include "MessError.h"
#include "STLHelper.h"
#include "VideoLog.h"
#include "WorkPtc.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

constexpr double kSkipBehindSec = 0.5;   // forwards: older pictures are dropped
constexpr double kDropAheadSec = 0.4;    // backwards: later pictures are dropped
constexpr double kSameStampSec = 0.0001; // pictures this close share one time stamp
constexpr int kNapStepMs = 2;
constexpr int kPassMs = 3, kPausedPassMs = 10, kStepMs = 50;

std::string AddressText(const void* p)
{
    const auto v = uint64_t(reinterpret_cast<uintptr_t>(p));
    return FormatStr("0x%X.%08X", unsigned(v >> 32), unsigned(v & 0xFFFFFFFFu));
}

} // namespace

CVideoPlayProc::CVideoPlayProc(CVPlayProc& slot, IVPlayOwner& owner, IVPlayClock& clock, bool ownThread)
    : m_slot(slot), m_owner(owner), m_clock(clock), m_ownThread(ownThread)
{
    m_slot.bIdle = true;
}

CVideoPlayProc::~CVideoPlayProc()
{
    // Besides releasing the decoder this joins the thread; destroying a joinable std::thread would
    // terminate the program.
    StopPlay();
}

void CVideoPlayProc::Prot(const std::string& text, bool deferred) const
{
    VideoLog(FormatStr("VPLAP[%d]: %s", m_owner.StreamIndex(), text.c_str()), deferred);
}

int CVideoPlayProc::InitPlay(const VPlayBufPrm& prm)
{
    m_pEnd = prm.pEndCallback, m_pEndCtx = prm.pEndCtx;
    // A second call while playing changes the end callback and nothing else.
    if (m_bStarted)
        return 1;
    // Assigning a new thread to a joinable std::thread would terminate the program.
    if (m_thread.joinable())
        return 0;
    try {
        // Set before anything can fail, because StopPlay returns at once when it is false and the
        // error paths below rely on its cleanup.
        m_bStarted = true;
        m_bBackwards = prm.bBackwards;
        m_dBlockSec = prm.dBlockSec;
        m_buf.clear();
        m_buf.shrink_to_fit();
        Prot(
            FormatStr("ReusFile[?] bef play>> size=%d*%d (inMem=%d)", int(prm.nAreaSize), prm.nAreas, prm.nAreasInMem));
        auto file = std::make_unique<CIntermReusFile>(prm.nAreaSize, std::max(prm.nAreas, 1),
            CIntermReusFile::flagBounded | CIntermReusFile::flagNoSpare, std::max(prm.nAreasInMem, 1));
        Prot(FormatStr("ReusFile[%s] bef play<<", AddressText(file.get()).c_str()));
        {
            std::lock_guard dlock(m_decodeLock);
            std::lock_guard qlock(m_queueLock);
            m_pFile = std::move(file);
            m_queue.clear();
            m_queue.reserve(100);
            m_nRevIndex = 0;
        }
        structDecDelayPrm delay;
        delay.nMinDelayMs = uint32_t(std::max(prm.nDecDelayMs, 0));
        delay.nDeltaMs = uint32_t(std::max(prm.nDelta, 0));
        delay.nCheckIntervalSec = uint32_t(std::max(prm.nCheckFps, 0));
        delay.nBufferedFrames = uint32_t(std::max(prm.nFramesAhead, 0));
        // The file and queue are in place by now, since the sink may deliver as soon as decoding
        // starts. The sink gets this object's address, so the object must stay put until
        // StopDecode.
        if (!m_owner.StartDecode(delay, &CVideoPlayProc::AddFrameSink, this)) {
            g_MessErr.AddPoint("RUTNEKCMKM8TU3X");
            StopPlay();
            return 0;
        }
        m_owner.ShowFrame(nullptr, 0, true);
        // The flags are reset before the thread starts; a bStop left from the last run would end
        // the loop in its first pass.
        m_slot.bStop = false, m_slot.bBreak = false, m_slot.bPauseReq = false, m_slot.bPaused = false;
        m_slot.bIdle = false;
        if (m_ownThread)
            m_thread = std::thread([this] { ThreadBody(); });
        return 1;
    } catch (...) {
        g_MessErr.SetFromException("3ZRJWCXC9X211FL");
        StopPlay();
        return 0;
    }
}

// Ends the loop first, then the decoder, and releases the storage last, as both use it. It must
// not run on the play thread, which cannot join itself.
void CVideoPlayProc::StopPlay()
{
    if (!m_bStarted)
        return;
    // The loop tests the stop flag in every pass and every nap, and the pause wait is
    // bounded: this join ends.
    m_slot.bStop = true;
    if (m_thread.joinable())
        m_thread.join();
    // Called without the locks, because a sink call under way needs them to finish.
    m_owner.StopDecode();
    m_bStarted = false;
    m_slot.bIdle = true;
    std::lock_guard dlock(m_decodeLock);
    std::lock_guard qlock(m_queueLock);
    m_pFile.reset();
    m_queue.clear();
    m_buf.clear();
}

bool CVideoPlayProc::DecodeFrame(const VPlayFrame& f)
{
    structVidFrame rec;
    rec.pData = f.pData, rec.nSize = f.nSize, rec.dTime = f.dTime;
    rec.bKey = f.bKey ? 1 : 0, rec.bDeliver = f.bDeliver ? 1 : 0, rec.nFilePos = f.nFilePos;
    return m_owner.DecodeFrame(rec);
}

int CVideoPlayProc::AddFrameSink(const structVidFrame* frame, void* ctx, CMessError* err)
{
    return static_cast<CVideoPlayProc*>(ctx)->AddFrame(frame, err) ? 1 : 0;
}

bool CVideoPlayProc::AddFrame(const structVidFrame* frame, CMessError* err)
{
    std::lock_guard dlock(m_decodeLock);
    if (!frame)
        return false;
    // Without a file there is nowhere to store the picture; it is dropped and reported as handled.
    if (!m_pFile)
        return true;
    if (frame->bAbort) {
        CallEnd();
        return true;
    }
    // A frame without data becomes a descriptor of size 0: it uses no block and is shown as a
    // black picture.
    DescPlayVideoBlk b {0, frame->pData ? frame->nSize : 0, frame->dTime, frame->nFilePos};
    if (b.nSize) {
        try {
            b.nId = m_pFile->WriteBlk(frame->pData, b.nSize);
        } catch (...) {
            (err ? err : &g_MessErr)->SetFromException("IX8GWE2FYHZS5E2");
            (err ? err : &g_MessErr)->AddTextExt(FormatStr("time=%a, size=0x%X", frame->dTime, b.nSize));
            return false;
        }
        // A full file costs this one picture; the decoder is still told success, so decoding goes
        // on.
        if (b.nId == CIntermReusFile::kNoRoom) {
            Prot(FormatStr("ReusFile[%s] WriteVPlay (size=%d, pos=%0.3f)-no memory", AddressText(m_pFile.get()).c_str(),
                     int(b.nSize), frame->dTime),
                true);
            return true;
        }
    }
    std::lock_guard qlock(m_queueLock);
    if (!m_bBackwards) {
        m_queue.push_back(b);
        return true;
    }
    // Backwards, each key frame starts a new group at the front and its followers line up behind
    // it. Key 10.0, 10.2, then key 8.0, 8.2 gives 8.0, 8.2, 10.0, 10.2, and the loop takes from
    // the back. The minimum is needed because the loop may have shortened the queue since the last
    // insertion.
    m_nRevIndex = frame->bKey ? 0 : std::min(m_nRevIndex, m_queue.size());
    m_queue.insert(m_queue.begin() + ptrdiff_t(m_nRevIndex), b);
    ++m_nRevIndex;
    return true;
}

size_t CVideoPlayProc::QueueLength() const
{
    std::lock_guard lock(m_queueLock);
    return m_queue.size();
}

std::vector<CVideoPlayProc::DescPlayVideoBlk> CVideoPlayProc::QueueCopy() const
{
    std::lock_guard lock(m_queueLock);
    return m_queue;
}

// ---- the play loop ----------------------------------------------------------------------

bool CVideoPlayProc::Interrupted() const
{
    return m_slot.bStop || m_slot.bBreak || m_slot.bPauseReq;
}

// Sleeps in steps of at most 2 ms, so that a stop, break or pause request cuts the wait short: 5
// ms becomes 2, 2 and 1.
void CVideoPlayProc::Nap(double ms)
{
    if (!std::isfinite(ms) || ms <= 0)
        return;
    int left = int(std::min(ms, m_dNapLimitMs.load()));
    while (left > 0 && !Interrupted()) {
        const int step = std::min(left, kNapStepMs);
        m_clock.SleepMs(step);
        left -= step;
    }
}

// Stream seconds played per real second. With audio at 10.0, video at 10.4 and a block of 0.2 s
// the speed is 2. A zero block or an unusable quotient counts as normal speed, so the result can
// be divided by.
double CVideoPlayProc::SpeedOf(const CVPlayProc::SyncPos& s)
{
    if (s.dBlock == 0)
        return 1;
    const double speed = (s.dVideo - s.dAudio) / s.dBlock;
    return std::isfinite(speed) && speed > 0 ? speed : 1;
}

// One round of the loop; false ends it. The sync position is read once, so all steps of the pass
// judge the queue by the same clock values.
bool CVideoPlayProc::PlayPass(LoopState& st)
{
    if (m_slot.bBreak || m_slot.bStop) {
        m_slot.bIdle = true;
        return false;
    }
    if (m_slot.bPauseReq) {
        PausePass(st);
        return true;
    }
    const CVPlayProc::SyncPos s = CVPlayProc::GetSyncPos();
    // Each nap is bounded by the real duration of one audio block: the clock moves on then.
    m_dNapLimitMs = s.dBlock > 0 && std::isfinite(s.dBlock) ? std::min(1000.0, s.dBlock * 1000) : 1000.0;
    // After a pause (0) or a clearing (-1) there is no last picture, so the audio position stands
    // in for its time.
    if (st.dLast < 0.0001)
        st.dLast = s.dAudio;
    const double speed = SpeedOf(s);
    {
        std::unique_lock lock(m_queueLock);
        while (!m_queue.empty() && !Interrupted()) {
            if (!st.bFirstLogged) {
                st.bFirstLogged = true;
                Prot(FormatStr("first frame: aud=%0.3f, vid=%0.3f", s.dAudio, m_queue.front().dTime), true);
            }
            // True means the queue changed and is worth another look; false means nothing is due
            // yet or a request came in.
            if (!(m_bBackwards ? BackwardStep(lock, st, s) : ForwardStep(lock, st, s, speed)))
                break;
        }
    }
    UpdateActivityText(st, s);
    ClearWhenIdle(st, s);
    m_clock.SleepMs(kPassMs);
    return true;
}

// The work is done once, on entry. The decoder must flush before the queue is freed, or its late
// pictures would fill it again. bPaused is set last, when the queue has been dealt with.
void CVideoPlayProc::PausePass(LoopState& st)
{
    if (!m_slot.bPaused) {
        m_owner.SetPauseDec(true);
        WaitDecoderPause();
        FreeQueue();
        st.dLast = 0;
        st.dShownBack = -1;
        st.bFirstLogged = false;
        m_slot.bPaused = true;
    }
    m_clock.SleepMs(kPausedPassMs);
}

// Polls every millisecond and reports no result: the caller goes on with the pause after a flush,
// a time-out, a stop or a dead decoder alike.
void CVideoPlayProc::WaitDecoderPause()
{
    const double deadline = m_clock.NowSec() + kPauseWaitSec;
    while (!m_owner.IsDecPauseDone()) {
        if (m_slot.bStop || m_slot.bBreak || !m_owner.IsDecoderAlive())
            return;
        if (m_clock.NowSec() > deadline) {
            Prot("pause: the decoder did not flush within 2 s", true);
            return;
        }
        m_clock.SleepMs(1);
    }
}

// Blocks and descriptors go under one lock, so that no descriptor is left naming a freed block.
void CVideoPlayProc::FreeQueue()
{
    std::lock_guard lock(m_queueLock);
    if (m_pFile)
        m_pFile->FreeAll();
    m_queue.clear();
    m_nRevIndex = 0;
}

// Spaces pictures i to j evenly over one block, beginning at the first one's time. Four pictures
// at 5.0 with a block of 0.2 s become 5.0, 5.05, 5.1 and 5.15.
void CVideoPlayProc::SpreadRun(size_t i, size_t j)
{
    const double t0 = m_queue[i].dTime, n = double(j - i + 1);
    for (size_t k = i + 1; k <= j; ++k)
        m_queue[k].dTime = t0 + double(k - i) * m_dBlockSec / n;
}

// Counts the pictures from the front that are due up to the horizon, rewriting their times on the
// way. With floor 10.0, horizon 10.3 and a 0.2 s block, pictures at 9.9 and 9.95 are both late:
// they form a run and become 10.0 and 10.1. The caller must hold m_queueLock.
int CVideoPlayProc::CountDue(double floor, double horizon)
{
    int due = 0;
    for (size_t i = 0; i < m_queue.size();) {
        DescPlayVideoBlk& b = m_queue[i];
        // Empty pictures have no time to wait for and are due as soon as they are reached.
        if (b.nSize == 0) {
            ++due, ++i;
            continue;
        }
        b.dTime = std::max(b.dTime, floor);
        if (b.dTime > horizon)
            break;
        size_t j = i;
        while (j + 1 < m_queue.size() && m_queue[j + 1].nSize && m_queue[j + 1].dTime <= b.dTime + kSameStampSec)
            ++j;
        SpreadRun(i, j);
        for (size_t k = i; k <= j; ++k) {
            if (m_queue[k].dTime > horizon)
                return due;
            ++due;
            // Raising the floor keeps the times from running backwards from one run to the next.
            floor = m_queue[k].dTime;
        }
        i = j + 1;
    }
    return due;
}

// Needs m_queueLock held and a queue that is not empty. The descriptor is copied before the erase,
// and its block is freed after the bytes are in m_buf, where they stay until the next picture is
// taken.
CVideoPlayProc::DescPlayVideoBlk CVideoPlayProc::TakePicture(bool back)
{
    const auto it = back ? m_queue.end() - 1 : m_queue.begin();
    const DescPlayVideoBlk b = *it;
    m_queue.erase(it);
    if (b.nSize) {
        if (m_buf.size() < b.nSize)
            m_buf.resize(b.nSize);
        m_pFile->ReadBlk(b.nId, m_buf.data(), b.nSize);
        m_pFile->FreeBlk(b.nId);
    }
    return b;
}

void CVideoPlayProc::ShowPicture(const DescPlayVideoBlk& b)
{
    m_owner.ShowFrame(b.nSize ? m_buf.data() : nullptr, b.nSize, true);
}

// Turns a single-step request into a pause once a picture has been shown. bPauseReq is set before
// bStillReq is cleared, so at no moment are both off.
bool CVideoPlayProc::StepDone()
{
    if (!m_slot.bStillReq)
        return false;
    Nap(kStepMs);
    m_slot.bPauseReq = true;
    m_slot.bStillReq = false;
    return true;
}

bool CVideoPlayProc::ForwardStep(
    std::unique_lock<std::mutex>& lock, LoopState& st, const CVPlayProc::SyncPos& s, double speed)
{
    const DescPlayVideoBlk& front = m_queue.front();
    // With audio at 10.0 a picture at 9.4 is dropped and one at 9.6 stays. Returning true makes
    // the loop test the next one.
    if (front.nSize && front.dTime < s.dAudio - kSkipBehindSec) {
        Prot(FormatStr("skip play aud=%0.3f, vid=%03f, queue=%d", s.dAudio, front.dTime, 1), true);
        m_pFile->FreeBlk(front.nId);
        m_queue.erase(m_queue.begin());
        return true;
    }
    const int due = CountDue(std::max(st.dLast, s.dAudio), s.dVideo);
    if (due == 0)
        return false;
    double prev = st.dLast;
    for (int n = 0; n < due && !m_queue.empty(); ++n) {
        DescPlayVideoBlk b = TakePicture(false);
        const double t = b.nSize ? b.dTime : prev;
        // The first picture is shown at once, later ones after their distance in time: 0.1 s at
        // speed 2 is a nap of 50 ms. The lock is released meanwhile so that the decoder can
        // append, which leaves the counted pictures at the front untouched.
        if (n > 0 && t > prev) {
            lock.unlock();
            Nap((t - prev) / speed * 1000);
            lock.lock();
            if (Interrupted())
                return false;
        }
        ShowPicture(b);
        st.dLast = prev = t;
        if (StepDone())
            return false;
    }
    return true;
}

bool CVideoPlayProc::BackwardStep(std::unique_lock<std::mutex>& lock, LoopState& st, const CVPlayProc::SyncPos& s)
{
    const DescPlayVideoBlk& back = m_queue.back();
    const auto outOfOrder
        = [&st](const DescPlayVideoBlk& b) { return b.nSize && st.dShownBack >= 0 && b.dTime > st.dShownBack; };
    // Going backwards, a picture later than the last one shown would make the motion jump
    // forwards, so it is dropped like one too far ahead of the audio.
    if (back.nSize && (back.dTime > s.dAudio + kDropAheadSec || outOfOrder(back))) {
        m_pFile->FreeBlk(back.nId);
        m_queue.pop_back();
        return true;
    }
    size_t n = 0;
    for (auto it = m_queue.rbegin(); it != m_queue.rend() && (it->dTime >= s.dAudio || it->nSize == 0); ++it)
        ++n;
    if (n == 0)
        return false;
    // The pictures share the real time of one block: four in 0.2 s are shown 50 ms apart.
    const int interval = int(s.dBlock / double(n) * 1000);
    for (size_t k = 0; k < n && !m_queue.empty(); ++k) {
        // Tested again for each picture, because the decoder may have inserted while the lock was
        // released.
        if (outOfOrder(m_queue.back())) {
            m_pFile->FreeBlk(m_queue.back().nId);
            m_queue.pop_back();
            continue;
        }
        DescPlayVideoBlk b = TakePicture(true);
        if (b.dTime > 0)
            st.dLast = b.dTime - interval * double(k) / 1000;
        if (b.nSize)
            st.dShownBack = b.dTime;
        lock.unlock();
        ShowPicture(b);
        Nap(interval);
        lock.lock();
        if (Interrupted())
            return false;
    }
    return true;
}

// Sets or clears the notice when activity and shown text disagree, so an unchanged state costs no
// call. nTextState is also the gap in seconds that ClearWhenIdle allows.
void CVideoPlayProc::UpdateActivityText(LoopState& st, const CVPlayProc::SyncPos& s)
{
    if (!m_owner.ActivityFlag() || !m_slot.pPtc || !m_owner.HasGraph())
        return;
    int32_t mask = 0;
    const bool active
        = m_slot.pPtc->IsVideoActiveAtSec(m_owner.StreamIndex(), m_bBackwards ? s.dVideo : s.dAudio, &mask);
    const bool textOn = m_owner.IsLayerTextOn();
    if (!active && !textOn) {
        CPtcItem item;
        const std::string name = m_slot.pPtc->FindItem(mask, &item, false) ? item.strName : std::string();
        std::string text = FormatStr("%s\r\nis not active", name.c_str());
        // The cast to unsigned char matters: toupper is undefined for negative values other than
        // EOF.
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        m_owner.SetLayerText(text);
        st.nTextState = kInactiveText;
    } else if (active && textOn) {
        m_owner.SetLayerText({});
        st.nTextState = kNoText;
    }
}

void CVideoPlayProc::ClearWhenIdle(LoopState& st, const CVPlayProc::SyncPos& s)
{
    if (st.dLast == -1 && st.nTextState != kInactiveText)
        return;
    const double gap = m_bBackwards ? st.dLast - s.dAudio : s.dVideo - st.dLast;
    // Written as a negation so that a gap that is not a number also leaves the picture alone.
    if (!(gap > st.nTextState))
        return;
    m_owner.ShowFrame(nullptr, 0, true);
    if (st.nTextState == kNoText) {
        st.dLast = -1;
        return;
    }
    // Restarts the gap, so black pictures keep coming while the notice is up and its text has
    // something to be drawn into.
    st.dLast = s.dAudio;
    StepDone();
}

// Runs on the play thread or inside AddFrame with m_decodeLock held; the callback must therefore
// not call StopPlay directly.
void CVideoPlayProc::CallEnd()
{
    if (m_pEnd)
        m_pEnd(m_pEndCtx);
}

// An exception leaving a thread function would terminate the program, so failures are recorded,
// reported through the end callback and leave the slot idle. On a normal end PlayPass has already
// set bIdle.
void CVideoPlayProc::ThreadBody()
{
    try {
        LoopState st;
        while (PlayPass(st)) { }
        return;
    } catch (CFileException* e) {
        g_MessErr.SetFileError("7XG6MS4UZRCHLWJ", e);
        // The file exception is thrown as a pointer, and this handler owns it.
        delete e;
    } catch (...) {
        g_MessErr.SetFromException("ZH1F1OF0NCE1UME");
    }
    CallEnd();
    m_slot.bIdle = true;
}

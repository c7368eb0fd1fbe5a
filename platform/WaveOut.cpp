#include "WaveOut.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace hvk::platform {

namespace {

enum Cmd { kCmdNone = 0, kCmdReset, kCmdPause, kCmdRestart, kCmdClose };

// A device that plays at once: its writer is woken for this many periods queued.
constexpr uint32_t kAtOnceBatchPeriods = 16;
constexpr std::chrono::milliseconds kRestMs(200);

struct Item {
    WaveHdr* hdr;
    uint64_t endFrame; // frames queued up to and including this record
};

} // namespace

// Everything the writer thread touches. It holds its own reference, so a writer that is left
// behind by a timed-out close never sees freed state.
struct CWaveOut::Shared {
    std::unique_ptr<IWaveSink> sink;
    WaveOutFormat fmt;
    uint32_t frameBytes = 1;
    uint32_t periodMs = 30;
    bool atOnce = false; // the sink plays at once (fixed at the open)
    WaveOutDone done;

    mutable std::mutex m;
    std::condition_variable acked;
    std::deque<Item> queue;
    size_t fedIndex = 0;      // first record of the queue not completely handed to the device
    uint32_t fedOffset = 0;   // bytes of that record already handed over
    uint64_t queuedTotal = 0; // frames of every record taken since the open or reset
    uint64_t written = 0;     // frames handed to the device since the open or reset
    int cmd = kCmdNone;
    uint64_t cmdSeq = 0;
    uint64_t ackSeq = 0;
    bool paused = false;   // the device clock is held
    bool feedHeld = false; // paused by not feeding (the device cannot pause)
    bool finished = false; // the writer has ended
    bool resting = false;  // the writer waits with nothing queued and nothing gone through lately
    bool wakeSent = false; // a write has woken the writer since its last pass took the records (at-once devices)
    WaveOutError lost;     // set when the device failed for good
    std::shared_ptr<const std::function<void()>> batchDone;

    std::atomic<uint64_t> played {0};
    std::atomic<uint32_t> queued {0};
    std::atomic<bool> usable {true};
    std::atomic<bool> abandoned {false};
    std::thread thread;

    void Run();
    bool Feed();
    // True when it returned records.
    bool Account();
    void ReturnAll();
    void HandleCmd(int c);
    // active: the pass just ended fed or returned records.
    std::chrono::milliseconds NextWait(bool active, bool& forRoom);
    // Whether a write of that many frames wakes the writer; under m.
    bool WakeForWrite(uint64_t frames);
    uint64_t PeriodFrames() const { return uint64_t(periodMs) * fmt.rate / 1000; }
    void Fire(std::vector<WaveHdr*>& list, bool playedFlag);
};

void CWaveOut::Shared::Fire(std::vector<WaveHdr*>& list, bool playedFlag)
{
    for (WaveHdr* h : list) {
        if (abandoned.load())
            break;
        queued.fetch_sub(1);
        if (done)
            done(h, playedFlag);
    }
    list.clear();
}

// Hands queued data to the device until it is full; true when it took anything.
bool CWaveOut::Shared::Feed()
{
    bool any = false;
    for (;;) {
        const uint8_t* p = nullptr;
        uint32_t frames = 0;
        {
            std::lock_guard<std::mutex> g(m);
            if (paused || feedHeld || lost.IsError())
                return any;
            while (fedIndex < queue.size()) {
                const WaveHdr* h = queue[fedIndex].hdr;
                const uint32_t whole = h->length / frameBytes * frameBytes;
                if (fedOffset < whole) {
                    p = h->data + fedOffset;
                    frames = (whole - fedOffset) / frameBytes;
                    break;
                }
                ++fedIndex;
                fedOffset = 0;
            }
        }
        if (!p)
            return any;
        const long n = sink->WriteFrames(p, frames);
        if (n < 0) {
            if (!sink->Recover(static_cast<int>(n))) {
                std::lock_guard<std::mutex> g(m);
                lost.Set(WaveOutErrKind::Alsa, static_cast<int>(n), "the device stopped taking data");
                return any;
            }
            continue;
        }
        if (n == 0)
            return any;
        any = true;
        std::lock_guard<std::mutex> g(m);
        fedOffset += static_cast<uint32_t>(n) * frameBytes;
        written += static_cast<uint64_t>(n);
    }
}

// Played frames = written - the device's delay, never backwards; records played are returned.
bool CWaveOut::Shared::Account()
{
    const int64_t delay = sink->DelayFrames();
    std::vector<WaveHdr*> doneList;
    {
        std::lock_guard<std::mutex> g(m);
        uint64_t now = written;
        if (delay > 0)
            now = static_cast<uint64_t>(delay) >= written ? 0 : written - static_cast<uint64_t>(delay);
        now = std::max(now, played.load());
        now = std::min(now, written);
        played.store(now);
        while (!queue.empty() && queue.front().endFrame <= now) {
            doneList.push_back(queue.front().hdr);
            queue.pop_front();
            if (fedIndex > 0)
                --fedIndex;
            else
                fedOffset = 0;
        }
    }
    const bool any = !doneList.empty();
    Fire(doneList, true);
    std::shared_ptr<const std::function<void()>> batch;
    if (any) {
        std::lock_guard<std::mutex> g(m);
        batch = batchDone;
    }
    if (batch && *batch && !abandoned.load())
        (*batch)();
    return any;
}

// Drops the device's data and returns every queued record, not played.
void CWaveOut::Shared::ReturnAll()
{
    sink->Drop();
    std::vector<WaveHdr*> list;
    {
        std::lock_guard<std::mutex> g(m);
        for (const Item& it : queue)
            list.push_back(it.hdr);
        queue.clear();
        fedIndex = 0;
        fedOffset = 0;
        queuedTotal = 0;
        written = 0;
        played.store(0);
    }
    Fire(list, false);
}

void CWaveOut::Shared::HandleCmd(int c)
{
    switch (c) {
    case kCmdReset:
    case kCmdClose: ReturnAll(); break;
    case kCmdPause: {
        const bool real = sink->Pause(true);
        std::lock_guard<std::mutex> g(m);
        paused = real;
        feedHeld = !real;
        break;
    }
    case kCmdRestart: {
        bool wasPaused;
        {
            std::lock_guard<std::mutex> g(m);
            wasPaused = paused;
            paused = false;
            feedHeld = false;
        }
        if (wasPaused)
            sink->Pause(false);
        break;
    }
    default: break;
    }
}

// How long the writer may sleep: until the first queued record should have played, at most
// half a period; a long rest when there is nothing to do (a write or command wakes it). A
// device that plays at once first lingers for half a period after records went through, so
// that the writes of a stream find its writer not resting and wake it only for a batch.
std::chrono::milliseconds CWaveOut::Shared::NextWait(bool active, bool& forRoom)
{
    std::lock_guard<std::mutex> g(m);
    // The pass has taken what was written: a later write may wake the writer again. Writes
    // during the pass are measured from what it accounted, not from the pass before, which
    // would count the batch that woke it once more.
    wakeSent = false;
    forRoom = !paused && !feedHeld && !lost.IsError() && fedIndex < queue.size();
    if (queue.empty() && atOnce && active)
        return std::chrono::milliseconds(std::max<uint32_t>(periodMs / 2, 1));
    if (queue.empty()) {
        resting = true;
        return kRestMs;
    }
    const uint64_t have = played.load();
    const uint64_t end = queue.front().endFrame;
    uint64_t ms = end > have ? (end - have) * 1000 / std::max<uint32_t>(fmt.rate, 1) : 0;
    ms = std::clamp<uint64_t>(ms, 1, std::max<uint32_t>(periodMs / 2, 1));
    return std::chrono::milliseconds(ms);
}

void CWaveOut::Shared::Run()
{
    for (;;) {
        int c = kCmdNone;
        uint64_t seq = 0;
        {
            std::lock_guard<std::mutex> g(m);
            c = cmd;
            seq = cmdSeq;
            cmd = kCmdNone;
            resting = false;
        }
        if (c != kCmdNone) {
            HandleCmd(c);
            if (c == kCmdClose) {
                sink->Close();
                std::lock_guard<std::mutex> g(m);
                finished = true;
                ackSeq = seq;
                acked.notify_all();
                return;
            }
            std::lock_guard<std::mutex> g(m);
            ackSeq = seq;
            acked.notify_all();
        }
        const bool fed = Feed();
        const bool returned = Account();
        bool forRoom = false;
        const std::chrono::milliseconds wait = NextWait(fed || returned, forRoom);
        {
            std::lock_guard<std::mutex> g(m);
            if (cmd != kCmdNone)
                continue;
        }
        sink->Wait(wait, forRoom);
    }
}

std::unique_ptr<CWaveOut> CWaveOut::OpenSink(
    std::unique_ptr<IWaveSink> sink, const WaveOutFormat& fmt, WaveOutDone done, WaveOutError& err)
{
    err = {};
    if (!sink) {
        err.Set(WaveOutErrKind::Closed, 0, "no device");
        return nullptr;
    }
    if (!fmt.IsPlayable()) {
        err.Set(WaveOutErrKind::BadFormat, 0, "the device plays only 8- and 16-bit PCM");
        return nullptr;
    }
    uint32_t bufferFrames = 0;
    if (!sink->Open(fmt, bufferFrames, err))
        return nullptr;
    auto s = std::make_shared<Shared>();
    s->sink = std::move(sink);
    s->fmt = fmt;
    s->frameBytes = fmt.FrameBytes();
    s->atOnce = s->sink->PlaysAtOnce();
    s->done = std::move(done);
    std::unique_ptr<CWaveOut> out(new CWaveOut(s, fmt));
    s->thread = std::thread([s] { s->Run(); });
    return out;
}

std::unique_ptr<CWaveOut> CWaveOut::Open(
    unsigned deviceId, const WaveOutFormat& fmt, WaveOutDone done, WaveOutError& err)
{
    const char* env = std::getenv("HVK_WAVE_OUT");
    const std::string choice = env ? env : "";
    std::unique_ptr<IWaveSink> sink;
    if (choice == "null")
        sink = MakeWaveSinkNull(WaveOutPaceFromEnv());
    else if (choice.rfind("file:", 0) == 0)
        sink = MakeWaveSinkFile(choice.substr(5), WaveOutPaceFromEnv());
    else {
        const std::string pcm = WaveOutPcmName(deviceId);
        if (pcm.empty()) {
            err.Set(WaveOutErrKind::Alsa, -19, "there is no output device " + std::to_string(deviceId));
            return nullptr;
        }
        sink = MakeWaveSinkAlsa(pcm);
    }
    return OpenSink(std::move(sink), fmt, std::move(done), err);
}

CWaveOut::~CWaveOut()
{
    Close(std::chrono::milliseconds(1000));
}

bool CWaveOut::Write(WaveHdr* hdr, WaveOutError* err)
{
    WaveOutError e;
    bool wake = true;
    if (!hdr)
        e.Set(WaveOutErrKind::Closed, 0, "no record");
    else if (!m_s->usable.load())
        e.Set(WaveOutErrKind::Unusable, 0, "the device did not answer in time and is no longer used");
    {
        std::lock_guard<std::mutex> g(m_s->m);
        if (!e.IsError() && m_s->finished)
            e.Set(WaveOutErrKind::Closed, 0, "the device is closed");
        if (!e.IsError() && m_s->lost.IsError())
            e = m_s->lost;
        if (!e.IsError()) {
            wake = m_s->WakeForWrite(hdr->length / m_s->frameBytes);
            m_s->queuedTotal += hdr->length / m_s->frameBytes;
            m_s->queue.push_back({hdr, m_s->queuedTotal});
            m_s->queued.fetch_add(1);
        }
    }
    if (e.IsError()) {
        if (err)
            *err = e;
        return false;
    }
    if (wake)
        m_s->sink->Wake();
    return true;
}

void CWaveOut::SetBatchDone(std::function<void()> batchDone)
{
    auto f = std::make_shared<const std::function<void()>>(std::move(batchDone));
    std::lock_guard<std::mutex> g(m_s->m);
    m_s->batchDone = std::move(f);
}

bool CWaveOut::Shared::WakeForWrite(uint64_t frames)
{
    const uint64_t ahead = queuedTotal - std::min(queuedTotal, played.load());
    if (!atOnce) {
        // While two periods or more are queued and not played, the writer comes by within
        // half a period (NextWait) or when the device has room, and the device plays on
        // meanwhile: it is woken only when the device could run short, once a period rather
        // than once a record.
        return ahead < 2 * PeriodFrames();
    }
    // What a device that plays at once takes waits for the writer at most half a period
    // while it lingers: it is woken once it rests, or once a batch has come since it last
    // came by; once per pass.
    const bool wake = !wakeSent && (resting || ahead + frames >= kAtOnceBatchPeriods * PeriodFrames());
    wakeSent = wakeSent || wake;
    return wake;
}

bool CWaveOut::Command(int c, std::chrono::milliseconds limit, WaveOutError* err)
{
    auto fail = [err](WaveOutErrKind k, const char* text) {
        if (err)
            err->Set(k, 0, text);
        return false;
    };
    if (!m_s->usable.load())
        return fail(WaveOutErrKind::Unusable, "the device did not answer in time and is no longer used");
    uint64_t seq;
    {
        std::lock_guard<std::mutex> g(m_s->m);
        if (m_s->finished)
            return fail(WaveOutErrKind::Closed, "the device is closed");
        m_s->cmd = c;
        seq = ++m_s->cmdSeq;
    }
    m_s->sink->Wake();
    std::unique_lock<std::mutex> lk(m_s->m);
    if (!m_s->acked.wait_for(lk, limit, [&] { return m_s->ackSeq >= seq; })) {
        m_s->usable.store(false);
        return fail(WaveOutErrKind::Unusable, "the device did not answer in time and is no longer used");
    }
    return true;
}

bool CWaveOut::Reset(std::chrono::milliseconds limit, WaveOutError* err)
{
    return Command(kCmdReset, limit, err);
}

bool CWaveOut::Pause(std::chrono::milliseconds limit, WaveOutError* err)
{
    return Command(kCmdPause, limit, err);
}

bool CWaveOut::Restart(std::chrono::milliseconds limit, WaveOutError* err)
{
    return Command(kCmdRestart, limit, err);
}

bool CWaveOut::Close(std::chrono::milliseconds limit, WaveOutError* err)
{
    if (!m_s->thread.joinable())
        return m_s->usable.load();
    const bool wasUsable = m_s->usable.load();
    bool ok = wasUsable && Command(kCmdClose, limit, err);
    if (ok) {
        m_s->thread.join();
        return true;
    }
    // The writer hangs in the device: it keeps its own reference to the state and is left to
    // end by itself; it starts no further callback.
    m_s->usable.store(false);
    m_s->abandoned.store(true);
    m_s->thread.detach();
    if (err && !err->IsError())
        err->Set(WaveOutErrKind::Unusable, 0, "the device did not answer in time and is no longer used");
    return false;
}

uint64_t CWaveOut::GetPosition() const
{
    return m_s->played.load();
}

uint32_t CWaveOut::QueuedRecords() const
{
    return m_s->queued.load();
}

uint64_t CWaveOut::Ticks() const
{
    return m_s->sink->Ticks();
}

uint64_t IWaveSink::Ticks()
{
    return WaveOutTicks();
}

bool CWaveOut::IsUsable() const
{
    return m_s->usable.load();
}

double WaveOutPaceFromEnv()
{
    const char* env = std::getenv("HVK_WAVE_PACE");
    if (!env || !*env)
        return 1.0;
    char* end = nullptr;
    const double v = std::strtod(env, &end);
    if (end == env || *end != '\0' || !(v >= 0.0))
        return 1.0;
    return v;
}

uint64_t WaveOutTicks()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace hvk::platform

#include "WaveOut.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

using namespace hvk::platform;
using namespace std::chrono_literals;

namespace {

const WaveOutFormat kMono16 {1, 8000, 16};

// Collects the returned records; waits on a condition, never a fixed sleep.
struct DoneLog {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::pair<WaveHdr*, bool>> got;

    WaveOutDone Callback()
    {
        return [this](WaveHdr* h, bool played) {
            std::lock_guard<std::mutex> g(m);
            got.emplace_back(h, played);
            cv.notify_all();
        };
    }
    bool WaitFor(size_t n, std::chrono::milliseconds limit = 5s)
    {
        std::unique_lock<std::mutex> lk(m);
        return cv.wait_for(lk, limit, [&] { return got.size() >= n; });
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> g(m);
        return got.size();
    }
};

struct Records {
    std::vector<std::vector<uint8_t>> data;
    std::vector<WaveHdr> hdrs;
    Records(int n, uint32_t bytes) : data(n, std::vector<uint8_t>(bytes, 0)), hdrs(n)
    {
        for (int i = 0; i < n; ++i)
            hdrs[i] = {data[i].data(), bytes, nullptr};
    }
};

} // namespace

TEST(WaveOutNull, RecordsComeBackPlayedInOrder)
{
    DoneLog log;
    WaveOutError err;
    auto dev = CWaveOut::OpenSink(MakeWaveSinkNull(0.0), kMono16, log.Callback(), err);
    ASSERT_TRUE(dev) << err.text;
    Records r(5, 480);
    for (auto& h : r.hdrs)
        ASSERT_TRUE(dev->Write(&h));
    ASSERT_TRUE(log.WaitFor(5));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(log.got[i].first, &r.hdrs[i]);
        EXPECT_TRUE(log.got[i].second);
    }
    EXPECT_EQ(dev->GetPosition(), 5u * 240);
    EXPECT_EQ(dev->QueuedRecords(), 0u);
    EXPECT_TRUE(dev->Close(1s));
}

TEST(WaveOutNull, ResetReturnsEveryQueuedRecordOnce)
{
    DoneLog log;
    WaveOutError err;
    // Real-time clock: 20 records of 30 ms cannot have played when the reset comes.
    auto dev = CWaveOut::OpenSink(MakeWaveSinkNull(1.0), kMono16, log.Callback(), err);
    ASSERT_TRUE(dev);
    Records r(20, 480);
    for (auto& h : r.hdrs)
        ASSERT_TRUE(dev->Write(&h));
    ASSERT_TRUE(dev->Reset(2s));
    ASSERT_EQ(log.Count(), 20u);
    std::set<WaveHdr*> seen;
    int notPlayed = 0;
    for (auto& [h, played] : log.got) {
        EXPECT_TRUE(seen.insert(h).second) << "returned twice";
        notPlayed += played ? 0 : 1;
    }
    EXPECT_GT(notPlayed, 10);
    EXPECT_EQ(dev->QueuedRecords(), 0u);
    EXPECT_EQ(dev->GetPosition(), 0u);
    // The device goes on after a reset.
    ASSERT_TRUE(dev->Write(&r.hdrs[0]));
    EXPECT_TRUE(dev->Close(1s));
    EXPECT_EQ(log.Count(), 21u);
}

TEST(WaveOutNull, PlayedPositionKeepsToTheClock)
{
    DoneLog log;
    WaveOutError err;
    auto dev = CWaveOut::OpenSink(MakeWaveSinkNull(4.0), kMono16, log.Callback(), err);
    ASSERT_TRUE(dev);
    Records r(20, 480); // 0.6 s of sound, 0.15 s at four times the pace
    const auto start = std::chrono::steady_clock::now();
    for (auto& h : r.hdrs)
        ASSERT_TRUE(dev->Write(&h));
    ASSERT_TRUE(log.WaitFor(10));
    const double half = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(log.WaitFor(20));
    const double all = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(half, 0.3 / 4 - 0.005);
    EXPECT_GE(all, 0.6 / 4 - 0.005);
    EXPECT_LT(all, 0.6 / 4 + 0.5);
    EXPECT_EQ(dev->GetPosition(), 20u * 240);
    dev->Close(1s);
}

TEST(WaveOutNull, PauseHoldsTheClock)
{
    DoneLog log;
    WaveOutError err;
    auto dev = CWaveOut::OpenSink(MakeWaveSinkNull(1.0), kMono16, log.Callback(), err);
    ASSERT_TRUE(dev);
    Records r(4, 480);
    ASSERT_TRUE(dev->Pause(1s));
    for (auto& h : r.hdrs)
        ASSERT_TRUE(dev->Write(&h));
    EXPECT_FALSE(log.WaitFor(1, 150ms));
    EXPECT_EQ(dev->GetPosition(), 0u);
    ASSERT_TRUE(dev->Restart(1s));
    EXPECT_TRUE(log.WaitFor(4));
    dev->Close(1s);
}

namespace {

// A device whose writes never come back until released.
class CHangingSink : public IWaveSink {
public:
    struct Flags {
        std::atomic<bool> release {false};
        std::atomic<bool> entered {false};
        std::atomic<bool> closed {false};
    };
    explicit CHangingSink(std::shared_ptr<Flags> flags) : m_flags(std::move(flags)) { }
    bool Open(const WaveOutFormat&, uint32_t& frames, WaveOutError&) override
    {
        frames = 4800;
        return true;
    }
    long WriteFrames(const uint8_t*, uint32_t frames) override
    {
        m_flags->entered.store(true);
        while (!m_flags->release.load())
            std::this_thread::sleep_for(1ms);
        return static_cast<long>(frames);
    }
    int64_t DelayFrames() override { return 0; }
    void Wait(std::chrono::milliseconds most, bool) override { std::this_thread::sleep_for(std::min(most, 5ms)); }
    void Wake() override { }
    void Drop() override { }
    bool Pause(bool) override { return false; }
    bool Recover(int) override { return false; }
    void Close() override { m_flags->closed.store(true); }

private:
    std::shared_ptr<Flags> m_flags;
};

} // namespace

TEST(WaveOutCore, HangingWriterIsLeftBehindWithinTheLimit)
{
    auto flags = std::make_shared<CHangingSink::Flags>();
    auto calls = std::make_shared<std::atomic<int>>(0);
    WaveOutError err;
    auto dev = CWaveOut::OpenSink(
        std::make_unique<CHangingSink>(flags), kMono16, [calls](WaveHdr*, bool) { calls->fetch_add(1); }, err);
    ASSERT_TRUE(dev);
    static Records r(3, 480); // outlives the abandoned writer
    for (auto& h : r.hdrs)
        ASSERT_TRUE(dev->Write(&h));
    while (!flags->entered.load())
        std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    WaveOutError closeErr;
    EXPECT_FALSE(dev->Close(200ms, &closeErr));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(closeErr.kind, WaveOutErrKind::Unusable);
    EXPECT_FALSE(dev->IsUsable());
    WaveOutError writeErr;
    EXPECT_FALSE(dev->Write(&r.hdrs[0], &writeErr));
    EXPECT_EQ(writeErr.kind, WaveOutErrKind::Unusable);
    dev.reset(); // the owner lets go; the writer keeps what it uses
    flags->release.store(true);
    // The abandoned writer ends by itself (it closes the device last) and starts no callback.
    while (!flags->closed.load())
        std::this_thread::yield();
    EXPECT_EQ(calls->load(), 0);
}

TEST(WaveOutAlsa, NullPcmOpensWritesResetsAndCloses)
{
    DoneLog log;
    WaveOutError err;
    auto dev = CWaveOut::OpenSink(MakeWaveSinkAlsa("null"), WaveOutFormat {2, 44100, 16}, log.Callback(), err);
    ASSERT_TRUE(dev) << err.text;
    Records r(10, 44100 * 4 * 30 / 1000);
    for (auto& h : r.hdrs)
        ASSERT_TRUE(dev->Write(&h));
    ASSERT_TRUE(log.WaitFor(10));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(dev->Write(&r.hdrs[i]));
    ASSERT_TRUE(dev->Reset(2s));
    EXPECT_EQ(log.Count(), 15u);
    EXPECT_TRUE(dev->Close(2s));
}

TEST(WaveOutAlsa, MissingPcmFailsAtOpen)
{
    WaveOutError err;
    auto dev = CWaveOut::OpenSink(MakeWaveSinkAlsa("hvk_no_such_pcm"), kMono16, nullptr, err);
    EXPECT_FALSE(dev);
    EXPECT_EQ(err.kind, WaveOutErrKind::Alsa);
    EXPECT_NE(err.text.find("hvk_no_such_pcm"), std::string::npos);
}

TEST(WaveOutAlsa, FormatQueryOfTheNullPcm)
{
    EXPECT_TRUE(WaveOutQueryFormatPcm("null", WaveOutFormat {1, 8000, 16}));
    EXPECT_FALSE(WaveOutQueryFormatPcm("null", WaveOutFormat {1, 8000, 24}));
    EXPECT_FALSE(WaveOutQueryFormatPcm("hvk_no_such_pcm", WaveOutFormat {1, 8000, 16}));
}

TEST(WaveOutFile, UnwritablePathFailsAtOpen)
{
    WaveOutError err;
    auto dev = CWaveOut::OpenSink(MakeWaveSinkFile("/nonexistent-dir/x.wav", 0), kMono16, nullptr, err);
    EXPECT_FALSE(dev);
    EXPECT_EQ(err.kind, WaveOutErrKind::System);
    EXPECT_EQ(err.code, 2); // not found
    EXPECT_NE(err.text.find("/nonexistent-dir/x.wav"), std::string::npos);
}

TEST(WaveOutDevices, DeviceIdsFollowTheListAndTheQueryUsesThem)
{
    const std::vector<WaveOutPcmDev> devs = WaveOutDevices();
    size_t nullId = devs.size();
    for (size_t i = 0; i < devs.size(); ++i)
        if (devs[i].pcm == "null")
            nullId = i;
    ASSERT_LT(nullId, devs.size()) << "ALSA always has its null PCM";
    EXPECT_EQ(WaveOutPcmName(static_cast<unsigned>(nullId)), "null");
    EXPECT_EQ(WaveOutPcmName(static_cast<unsigned>(devs.size())), "");

    const std::string saved = std::getenv("HVK_WAVE_OUT") ? std::getenv("HVK_WAVE_OUT") : "";
    ::unsetenv("HVK_WAVE_OUT");
    EXPECT_TRUE(WaveOutQueryFormat(static_cast<unsigned>(nullId), WaveOutFormat {2, 48000, 16}));
    EXPECT_FALSE(WaveOutQueryFormat(static_cast<unsigned>(devs.size()), WaveOutFormat {2, 48000, 16}));
    WaveOutError err;
    EXPECT_FALSE(CWaveOut::Open(static_cast<unsigned>(devs.size()), kMono16, nullptr, err));
    EXPECT_TRUE(err.IsError());
    // Our own devices take any playable layout, whatever the id.
    ::setenv("HVK_WAVE_OUT", "null", 1);
    EXPECT_TRUE(WaveOutQueryFormat(99, WaveOutFormat {1, 11025, 8}));
    EXPECT_FALSE(WaveOutQueryFormat(99, WaveOutFormat {1, 11025, 24}));
    auto dev = CWaveOut::Open(99, kMono16, nullptr, err);
    EXPECT_TRUE(dev) << err.text;
    if (saved.empty())
        ::unsetenv("HVK_WAVE_OUT");
    else
        ::setenv("HVK_WAVE_OUT", saved.c_str(), 1);
}

namespace {

// A device that takes everything and plays nothing: its delay is all it was given. Counts the
// writer's wake-ups and the frames taken.
class CHoldingSink : public IWaveSink {
public:
    struct Counts {
        std::mutex m;
        std::condition_variable cv;
        uint64_t frames = 0;
        int wakes = 0;
    };
    explicit CHoldingSink(std::shared_ptr<Counts> c) : m_c(std::move(c)) { }
    bool Open(const WaveOutFormat&, uint32_t& frames, WaveOutError&) override
    {
        frames = 1u << 20;
        return true;
    }
    long WriteFrames(const uint8_t*, uint32_t frames) override
    {
        std::lock_guard<std::mutex> g(m_c->m);
        m_c->frames += frames;
        m_c->cv.notify_all();
        return static_cast<long>(frames);
    }
    int64_t DelayFrames() override
    {
        std::lock_guard<std::mutex> g(m_c->m);
        return static_cast<int64_t>(m_c->frames);
    }
    void Wait(std::chrono::milliseconds most, bool) override
    {
        std::unique_lock<std::mutex> g(m_c->m);
        m_c->cv.wait_for(g, most);
    }
    void Wake() override
    {
        std::lock_guard<std::mutex> g(m_c->m);
        ++m_c->wakes;
        m_c->cv.notify_all();
    }
    void Drop() override { }
    bool Pause(bool) override { return true; }
    bool Recover(int) override { return true; }
    void Close() override { }

private:
    std::shared_ptr<Counts> m_c;
};

} // namespace

// While two periods are queued and not played the writer comes by on its own: records written
// then wake it no more, and every one of them still reaches the device.
TEST(WaveOutCore, WritesWakeTheWriterOnlyWhileTheDeviceCouldRunShort)
{
    auto c = std::make_shared<CHoldingSink::Counts>();
    WaveOutError err;
    auto dev = CWaveOut::OpenSink(std::make_unique<CHoldingSink>(c), kMono16, nullptr, err);
    ASSERT_TRUE(dev);
    Records r(20, 480); // 30 ms each
    for (auto& h : r.hdrs)
        ASSERT_TRUE(dev->Write(&h));
    {
        std::unique_lock<std::mutex> g(c->m);
        EXPECT_TRUE(c->cv.wait_for(g, 5s, [&] { return c->frames == 20u * 240; }));
        // The first two records find less than two periods queued.
        EXPECT_EQ(c->wakes, 2);
    }
    EXPECT_TRUE(dev->Close(1s));
}

namespace {

// A device that plays at once, whose clock the test drives: the writer's waits last until the
// test lets one pass (a timed wait running out) or a write wakes it. Counts the wakes.
class CDrivenAtOnceSink : public IWaveSink {
public:
    struct State {
        std::mutex m;
        std::condition_variable cv;
        int wakes = 0;
        bool woken = false;
        bool waiting = false;
        std::chrono::milliseconds waitMost {0}; // of the wait the writer is in
        bool pass = false;                      // the test lets the wait run out
        int waits = 0;                          // waits begun
    };
    explicit CDrivenAtOnceSink(std::shared_ptr<State> st) : m_st(std::move(st)) { }
    bool Open(const WaveOutFormat&, uint32_t& frames, WaveOutError&) override
    {
        frames = 1u << 20;
        return true;
    }
    long WriteFrames(const uint8_t*, uint32_t frames) override { return static_cast<long>(frames); }
    int64_t DelayFrames() override { return 0; }
    void Wait(std::chrono::milliseconds most, bool) override
    {
        std::unique_lock<std::mutex> g(m_st->m);
        m_st->waiting = true;
        ++m_st->waits;
        m_st->waitMost = most;
        m_st->cv.notify_all();
        m_st->cv.wait(g, [&] { return m_st->woken || m_st->pass; });
        m_st->woken = m_st->pass = m_st->waiting = false;
    }
    void Wake() override
    {
        std::lock_guard<std::mutex> g(m_st->m);
        ++m_st->wakes;
        m_st->woken = true;
        m_st->cv.notify_all();
    }
    void Drop() override { }
    bool Pause(bool) override { return true; }
    bool Recover(int) override { return true; }
    void Close() override { }
    bool PlaysAtOnce() const override { return true; }

private:
    std::shared_ptr<State> m_st;
};

} // namespace

// A device that plays at once never runs short: while records go through, its writer lingers
// for half a period and writes wake it once a batch of sixteen periods has come; a writer that
// rests is woken by the next write. Every record comes back played, in order.
TEST(WaveOutCore, AnAtOnceDeviceIsWokenForABatchOfRecordsNotForEach)
{
    auto st = std::make_shared<CDrivenAtOnceSink::State>();
    DoneLog log;
    WaveOutError err;
    auto dev = CWaveOut::OpenSink(std::make_unique<CDrivenAtOnceSink>(st), kMono16, log.Callback(), err);
    ASSERT_TRUE(dev);
    const auto waitsFor = [&](std::chrono::milliseconds most) {
        std::unique_lock<std::mutex> g(st->m);
        return st->cv.wait_for(g, 5s, [&] { return st->waiting && st->waitMost == most; });
    };
    const auto wakes = [&] {
        std::lock_guard<std::mutex> g(st->m);
        return st->wakes;
    };
    // Lets the writer's timed waits run out, one at a time, until n records are back and it
    // waits the given time.
    const auto passUntil = [&](size_t n, std::chrono::milliseconds most) {
        for (int i = 0; i < 100; ++i) {
            std::unique_lock<std::mutex> g(st->m);
            if (!st->cv.wait_for(g, 5s, [&] { return st->waiting; }))
                return false;
            if (log.Count() >= n && st->waitMost == most)
                return true;
            const int waits = st->waits;
            st->pass = true;
            st->cv.notify_all();
            st->cv.wait_for(g, 5s, [&] { return st->waits != waits; });
        }
        return false;
    };
    Records r(40, 480);           // 30 ms each
    ASSERT_TRUE(waitsFor(200ms)); // resting: nothing queued yet
    ASSERT_TRUE(dev->Write(&r.hdrs[0]));
    ASSERT_TRUE(log.WaitFor(1));
    ASSERT_TRUE(waitsFor(15ms)); // lingering after a record went through
    EXPECT_EQ(wakes(), 1);
    for (int i = 1; i < 16; ++i)
        ASSERT_TRUE(dev->Write(&r.hdrs[size_t(i)]));
    EXPECT_EQ(wakes(), 1) << "fifteen periods are less than a batch";
    for (int i = 16; i < 30; ++i)
        ASSERT_TRUE(dev->Write(&r.hdrs[size_t(i)]));
    EXPECT_EQ(wakes(), 2) << "the sixteenth period wakes it, once";
    // It comes by within half a period for the rest, then rests; the next write wakes it.
    ASSERT_TRUE(passUntil(30, 200ms));
    EXPECT_EQ(wakes(), 2);
    for (int i = 30; i < 40; ++i)
        ASSERT_TRUE(dev->Write(&r.hdrs[size_t(i)]));
    EXPECT_EQ(wakes(), 3);
    ASSERT_TRUE(passUntil(40, 200ms));
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(log.got[size_t(i)].first, &r.hdrs[size_t(i)]);
        EXPECT_TRUE(log.got[size_t(i)].second);
    }
    EXPECT_TRUE(dev->Close(1s));
}

// The owner hears once a pass has handed back its played records: after every one of them
// went through the done callback, and once for them all.
TEST(WaveOutCore, TheBatchEndFollowsTheDoneCallbacksOfItsRecords)
{
    auto st = std::make_shared<CDrivenAtOnceSink::State>();
    DoneLog log;
    WaveOutError err;
    auto dev = CWaveOut::OpenSink(std::make_unique<CDrivenAtOnceSink>(st), kMono16, log.Callback(), err);
    ASSERT_TRUE(dev);
    std::mutex m;
    std::condition_variable cv;
    std::vector<size_t> doneAtEnd;
    dev->SetBatchDone([&] {
        const size_t n = log.Count();
        std::lock_guard<std::mutex> g(m);
        doneAtEnd.push_back(n);
        cv.notify_all();
    });
    Records r(20, 480);
    // Held while they are written: one pass takes them all after the restart.
    ASSERT_TRUE(dev->Pause(1s));
    for (auto& h : r.hdrs)
        ASSERT_TRUE(dev->Write(&h));
    ASSERT_TRUE(dev->Restart(1s));
    {
        std::unique_lock<std::mutex> g(m);
        ASSERT_TRUE(cv.wait_for(g, 5s, [&] { return !doneAtEnd.empty(); }));
        EXPECT_EQ(doneAtEnd, std::vector<size_t> {20});
    }
    EXPECT_TRUE(dev->Close(1s));
    std::lock_guard<std::mutex> g(m);
    EXPECT_EQ(doneAtEnd.size(), 1u) << "a pass that hands back nothing is not reported";
}

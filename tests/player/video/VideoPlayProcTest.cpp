/*
 * Drives the video play loop one pass at a time on the test's own thread, with a scripted clock
 * and a fake owner in place of real time, decoders and screen. A test usually queues tagged
 * pictures, sets the audio position, calls PlayPass and compares the tags that reached ShowFrame
 * with those still queued. The loop's memory between passes lies in LoopState and the requests and
 * answers in the slot's flags, so consecutive passes in one test build on each other. The sync
 * position is set through static functions and belongs to no single fixture, so set it before a
 * pass whose result depends on it. One test runs the real thread and clock instead, to time a
 * stop.
 */
#include "VideoPlayProc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Time moves only when the play thread sleeps; a hook lets the audio side move with it.
class ScriptClock : public IVPlayClock {
public:
    double NowSec() override { return now; }
    // The hook runs after both counters have moved, so a hook that reads slept already sees the
    // current nap included.
    void SleepMs(int ms) override
    {
        now = now + ms / 1000.0;
        slept += ms;
        if (onSleep)
            onSleep(ms);
    }
    std::atomic<double> now {100.0};
    std::atomic<long> slept {0};
    std::function<void(int)> onSleep;
};

class FakeOwner : public IVPlayOwner {
public:
    int StreamIndex() const override { return 3; }
    bool StartDecode(const structDecDelayPrm&, VidFrameCallback, void*) override { return startOk; }
    bool StopDecode() override { return true; }
    bool DecodeFrame(const structVidFrame&) override { return true; }
    void SetPauseDec(bool p) override { calls.push_back(p ? "pauseDec" : "runDec"); }
    void SetPauseGraph(bool p) override { calls.push_back(p ? "pauseGraph" : "runGraph"); }
    bool IsDecPauseDone() const override
    {
        ++pauseAsks;
        return pauseDone;
    }
    bool IsDecoderAlive() const override { return alive; }
    // Picture and audio position are appended under one lock, so equal indexes in the two vectors
    // belong together. A null pointer or a size of 0 is noted as -1, which no data byte (0 to 255)
    // can equal.
    void ShowFrame(const uint8_t* data, uint32_t size, bool) override
    {
        std::lock_guard lock(m);
        shown.push_back(data && size ? int(data[0]) : -1);
        shownAtA.push_back(CVPlayProc::GetSyncPos().dAudio);
    }
    int ActivityFlag() const override { return 0; }
    bool HasGraph() const override { return true; }
    bool IsLayerTextOn() const override { return false; }
    void SetLayerText(const std::string&) override { }

    std::vector<int> Shown()
    {
        std::lock_guard lock(m);
        return shown;
    }

    bool startOk = true;
    std::atomic<bool> pauseDone {false}, alive {true};
    mutable std::atomic<int> pauseAsks {0}; // the pause wait asks the decoder
    std::vector<std::string> calls;
    std::mutex m;
    std::vector<int> shown; // first data byte of each picture, -1 for black
    std::vector<double> shownAtA;
};

class VPlayTest : public ::testing::Test {
protected:
    // The end callback counts into ends through the context pointer. Anything recorded during
    // InitPlay is cleared, so expectations on shown pictures count from here.
    void Start(bool backwards = false, double blockSec = 0.3)
    {
        VPlayBufPrm prm;
        prm.nAreaSize = 64 * 1024, prm.nAreas = 4, prm.nAreasInMem = 4;
        prm.bBackwards = backwards;
        prm.dBlockSec = blockSec;
        prm.pEndCallback = [](void* ctx) { ++*static_cast<int*>(ctx); };
        prm.pEndCtx = &ends;
        ASSERT_EQ(proc.InitPlay(prm), 1);
        owner.shown.clear(), owner.shownAtA.clear();
    }
    // The data lives on this function's stack, yet the tag is expected in ShowFrame much later, so
    // the tests rely on AddFrame having taken the bytes before it returns. The tag is the first
    // byte, the one FakeOwner records.
    void Add(double t, uint8_t tag, bool key = false)
    {
        const uint8_t data[4] = {tag, 1, 2, 3};
        structVidFrame f;
        f.pData = data, f.nSize = 4, f.dTime = t, f.bKey = key;
        ASSERT_TRUE(proc.AddFrame(&f, nullptr));
    }
    // Gives the queued times in queue order, including any the loop has rewritten since they were
    // added.
    std::vector<double> Times()
    {
        std::vector<double> t;
        for (const auto& b : proc.QueueCopy())
            t.push_back(b.dTime);
        return t;
    }

    CVPlayProc slot;
    FakeOwner owner;
    ScriptClock clock;
    // With false as the last argument the tests call PlayPass themselves; proc comes after slot,
    // owner and clock because it is built on them and must be destroyed first.
    CVideoPlayProc proc {slot, owner, clock, false};
    CVideoPlayProc::LoopState st;
    int ends = 0;
};

} // namespace

TEST_F(VPlayTest, OldPictureIsSkippedAndALateOneShownAtOnceAtTheAudioPosition)
{
    Start();
    // The three values give the play speed as (second - first) / third, here 0.03 / 0.03 = 1. The
    // second is also the horizon: pictures stamped later than it stay queued in forward play.
    CVPlayProc::SetSyncPos(10.0, 10.03, 0.03);
    Add(9.4, 1); // 0.6 s behind
    Add(9.6, 2); // 0.4 s behind
    ASSERT_TRUE(proc.PlayPass(st));
    EXPECT_EQ(owner.Shown(), std::vector<int>({2}));
    EXPECT_DOUBLE_EQ(st.dLast, 10.0) << "its time was raised to A";
    EXPECT_EQ(proc.QueueLength(), 0u);
}

TEST_F(VPlayTest, PicturesSharingOneStampAreSpreadOverTheBlock)
{
    Start(false, 0.3);
    CVPlayProc::SetSyncPos(9.0, 9.03, 0.03); // not due yet: the times stay queued
    Add(10.0, 1), Add(10.0, 2), Add(10.0, 3), Add(11.0, 4);
    CVPlayProc::SetSyncPos(10.0, 10.25, 0.25);
    clock.onSleep = nullptr;
    // Count without showing: horizon before the first picture.
    CVPlayProc::SetSyncPos(9.9, 9.95, 0.05);
    ASSERT_TRUE(proc.PlayPass(st));
    EXPECT_TRUE(owner.Shown().empty());
    // The horizon of 10.5 now covers the whole run but not 11.0. Three equal stamps share the 0.3
    // s block, so they step by 0.3 / 3 = 0.1 s.
    CVPlayProc::SetSyncPos(10.0, 10.5, 0.5);
    ASSERT_TRUE(proc.PlayPass(st));
    EXPECT_EQ(owner.Shown(), std::vector<int>({1, 2, 3}));
    EXPECT_EQ(Times(), std::vector<double>({11.0}));
    // 10.0 -> 10.1 -> 10.2 at speed 1: two naps of 100 ms.
    EXPECT_GE(clock.slept.load(), 200);
}

TEST_F(VPlayTest, SpreadTimesOfEqualStamps)
{
    Start(false, 0.3);
    Add(10.0, 1), Add(10.0, 2), Add(10.0, 3);
    CVPlayProc::SetSyncPos(10.0, 10.01, 0.01); // only the first is due; the run is spread
    ASSERT_TRUE(proc.PlayPass(st));
    EXPECT_EQ(owner.Shown(), std::vector<int>({1}));
    const auto t = Times();
    // The first picture keeps 10.0, and the other two are rewritten in the queue to 10.1 and 10.2,
    // beyond the horizon of 10.01, so they wait for a later pass. The sums of 0.1 are not exact in
    // binary, hence the tolerance.
    ASSERT_EQ(t.size(), 2u);
    EXPECT_NEAR(t[0], 10.1, 1e-9);
    EXPECT_NEAR(t[1], 10.2, 1e-9);
}

TEST_F(VPlayTest, ReverseDropsAPictureTooFarAhead)
{
    Start(true);
    CVPlayProc::SetSyncPos(10.0, 10.03, 0.03);
    Add(9.9, 1, true);
    Add(10.5, 2); // inserted after the key frame: the end of the queue, 0.5 s ahead
    // Backward play takes from the end of the queue, so 10.5 is met first and dropped unshown. Had
    // it stayed, it would stand in front of 9.9.
    ASSERT_TRUE(proc.PlayPass(st));
    EXPECT_EQ(owner.Shown(), std::vector<int>()) << "9.9 is behind A and waits";
    EXPECT_EQ(Times(), std::vector<double>({9.9}));
}

// A run that comes late (a loaded machine) with pictures later than one already shown: they
// are dropped, the order of the pictures stays descending; a pause (every seek's reset)
// starts the order anew.
TEST_F(VPlayTest, ReverseNeverShowsAPictureLaterThanOneShown)
{
    Start(true);
    Add(10.0, 1, true), Add(10.1, 2);
    CVPlayProc::SetSyncPos(10.0, 10.03, 0.03);
    ASSERT_TRUE(proc.PlayPass(st));
    ASSERT_EQ(owner.Shown(), std::vector<int>({2, 1}));
    Add(9.8, 3, true), Add(10.2, 4); // 10.2 is within reach of the audio, but behind 10.0
    CVPlayProc::SetSyncPos(9.8, 9.83, 0.03);
    // 10.2 is 0.4 s ahead of 9.8, less than the 0.5 s that gets a picture dropped for distance, so
    // what rejects it here is the 10.0 shown in the earlier pass.
    ASSERT_TRUE(proc.PlayPass(st));
    EXPECT_EQ(owner.Shown(), std::vector<int>({2, 1, 3}));
    // The decoder reports its pause as done beforehand, so this pass does not use up the pause
    // wait. Clearing both flags afterwards plays the part of a resume.
    owner.pauseDone = true;
    slot.bPauseReq = true;
    ASSERT_TRUE(proc.PlayPass(st));
    slot.bPauseReq = false, slot.bPaused = false;
    Add(10.2, 5, true);
    CVPlayProc::SetSyncPos(10.2, 10.23, 0.03);
    ASSERT_TRUE(proc.PlayPass(st));
    EXPECT_EQ(owner.Shown(), std::vector<int>({2, 1, 3, 5}));
}

TEST_F(VPlayTest, ReverseShowsFromTheEndOfTheQueue)
{
    // A run arrives in forward order after its key frame, and the loop turns it round: 10.2, then
    // 10.1, then 10.0.
    Start(true);
    Add(10.0, 1, true), Add(10.1, 2), Add(10.2, 3);
    CVPlayProc::SetSyncPos(10.0, 10.03, 0.03);
    ASSERT_TRUE(proc.PlayPass(st));
    EXPECT_EQ(owner.Shown(), std::vector<int>({3, 2, 1}));
}

TEST_F(VPlayTest, IdleBlackAfterFiveSeconds)
{
    Start();
    CVPlayProc::SetSyncPos(10.0, 10.03, 0.03);
    Add(10.0, 1);
    ASSERT_TRUE(proc.PlayPass(st));
    ASSERT_EQ(owner.Shown(), std::vector<int>({1}));
    // Idle time is measured in audio position, not on the clock. 14.9 - 10.0 = 4.9 s keeps the
    // picture, while 15.0 - 10.0 = 5.0 s already brings black, so the limit itself counts as
    // reached. After that dLast is -1 and no longer a time.
    CVPlayProc::SetSyncPos(14.9, 14.93, 0.03);
    ASSERT_TRUE(proc.PlayPass(st));
    EXPECT_EQ(owner.Shown().size(), 1u);
    CVPlayProc::SetSyncPos(15.0, 15.03, 0.03);
    ASSERT_TRUE(proc.PlayPass(st));
    EXPECT_EQ(owner.Shown(), std::vector<int>({1, -1}));
    EXPECT_EQ(st.dLast, -1);
}

TEST_F(VPlayTest, IdleBlackEverySecondWhileNotActive)
{
    Start();
    st.nTextState = CVideoPlayProc::kInactiveText;
    // No picture is needed: dLast alone sets the start of the interval. 11.0 - 10.0 = 1 s brings
    // black, and dLast moves on to 11.0 instead of -1, so the next second is counted from there.
    st.dLast = 10.0;
    CVPlayProc::SetSyncPos(11.0, 11.03, 0.03);
    ASSERT_TRUE(proc.PlayPass(st));
    EXPECT_EQ(owner.Shown(), std::vector<int>({-1}));
    EXPECT_DOUBLE_EQ(st.dLast, 11.0);
}

TEST_F(VPlayTest, AStepShowsExactlyOnePictureThenPauses)
{
    Start();
    Add(10.0, 1), Add(10.04, 2), Add(10.08, 3);
    slot.bStillReq = true;
    // The horizon of 10.2 makes all three pictures due, so it is the still request that stops the
    // pass after one. The pass itself then trades that request for a pause request.
    CVPlayProc::SetSyncPos(10.0, 10.2, 0.2);
    ASSERT_TRUE(proc.PlayPass(st));
    EXPECT_EQ(owner.Shown(), std::vector<int>({1}));
    EXPECT_TRUE(slot.bPauseReq);
    EXPECT_FALSE(slot.bStillReq);
}

TEST_F(VPlayTest, PauseEmptiesTheQueueDecodersFirst)
{
    Start();
    Add(20.0, 1), Add(20.04, 2);
    owner.pauseDone = true;
    slot.bPauseReq = true;
    ASSERT_TRUE(proc.PlayPass(st));
    EXPECT_TRUE(slot.bPaused);
    EXPECT_EQ(proc.QueueLength(), 0u);
    // The list is compared whole: this pass pauses the decoders and makes no call on the graph.
    EXPECT_EQ(owner.calls, std::vector<std::string>({"pauseDec"}));
}

// The pause wait ends when the decoder is dead, on stop, and after 2 s at the latest.
TEST_F(VPlayTest, PauseWaitIsBounded)
{
    Start();
    owner.pauseDone = false;
    slot.bPauseReq = true;
    const double t0 = clock.now;
    ASSERT_TRUE(proc.PlayPass(st));
    EXPECT_TRUE(slot.bPaused);
    // The upper bound leaves 0.05 s for the last nap to overshoot the limit.
    EXPECT_LE(clock.now - t0, CVideoPlayProc::kPauseWaitSec + 0.05);
    EXPECT_GE(clock.now - t0, CVideoPlayProc::kPauseWaitSec);

    // The pause request is still set, so clearing bPaused is enough to send the next pass into the
    // wait again.
    slot.bPaused = false;
    owner.alive = false;
    const double t1 = clock.now;
    ASSERT_TRUE(proc.PlayPass(st));
    EXPECT_TRUE(slot.bPaused);
    EXPECT_LT(clock.now - t1, 0.05) << "a dead decoder sends no flush";
}

TEST_F(VPlayTest, StopEndsAThreadThatWaitsForAPausingDecoder)
{
    CVPlayProc s2;
    FakeOwner o2;
    o2.pauseDone = false;
    CVideoPlayProc p2(s2, o2, CSteadyVPlayClock::Instance());
    VPlayBufPrm prm;
    prm.nAreaSize = 64 * 1024, prm.nAreas = 2, prm.nAreasInMem = 2;
    ASSERT_EQ(p2.InitPlay(prm), 1);
    s2.bPauseReq = true;
    // The play thread has entered the pause wait once it asks the decoder.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (o2.pauseAsks == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_GT(o2.pauseAsks, 0);
    const auto t0 = std::chrono::steady_clock::now();
    p2.StopPlay();
    // The pause wait may last 2 s by itself, so returning within 0.5 s shows that the stop ended
    // it and not the timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    EXPECT_TRUE(s2.bIdle);
}

// A speed of 0 (B = A with M set) or a non-finite one plays at 1; naps stay bounded.
TEST_F(VPlayTest, DegenerateSpeedDoesNotHang)
{
    Start(false, 0.3);
    Add(10.0, 1), Add(10.0, 2);
    CVPlayProc::SetSyncPos(10.0, 10.0, 0.03);
    ASSERT_TRUE(proc.PlayPass(st));
    // The run is spread over 0.3 / 2 = 0.15 s, which puts the second picture at 10.15, past the
    // horizon of 10.0. The next position reaches to 10.5 and lets it out.
    EXPECT_EQ(owner.Shown(), std::vector<int>({1}));
    EXPECT_LE(clock.slept.load(), 1100);

    CVPlayProc::SetSyncPos(10.0, 10.5, std::nan("")); // M not a number
    ASSERT_TRUE(proc.PlayPass(st));
    EXPECT_EQ(owner.Shown(), std::vector<int>({1, 2}));
    // slept adds up over both passes, so this allows about 1.1 s for each.
    EXPECT_LE(clock.slept.load(), 2200);
}

TEST_F(VPlayTest, NapEndsAtOnceOnPause)
{
    Start(false, 0.3);
    Add(10.0, 1), Add(10.5, 2);
    // At speed 1 the gap from 10.0 to 10.5 asks for a 500 ms nap. The request comes once more than
    // 30 ms have passed, and a total below 60 ms means that the nap is taken in short slices with
    // the flag checked between them.
    clock.onSleep = [this](int) {
        if (clock.slept > 30)
            slot.bPauseReq = true;
    };
    CVPlayProc::SetSyncPos(10.0, 11.0, 1.0);
    ASSERT_TRUE(proc.PlayPass(st));
    EXPECT_EQ(owner.Shown(), std::vector<int>({1})) << "the second is not shown into the pause";
    EXPECT_LT(clock.slept.load(), 60);
}

TEST_F(VPlayTest, AbortRecordEndsThePlay)
{
    Start();
    structVidFrame f;
    f.bAbort = 1;
    EXPECT_TRUE(proc.AddFrame(&f, nullptr));
    // The end callback has run by the time AddFrame returns, with no pass of the loop in between.
    EXPECT_EQ(ends, 1);
}

TEST_F(VPlayTest, BreakEndsTheLoop)
{
    Start();
    slot.bBreak = true;
    EXPECT_FALSE(proc.PlayPass(st));
    // A false result tells the caller to leave the loop, and bIdle is already set by then.
    EXPECT_TRUE(slot.bIdle);
}

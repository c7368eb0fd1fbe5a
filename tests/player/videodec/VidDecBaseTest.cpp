// The decode delay and the decode-loop skeleton every decoder kind runs, on a pass-through
// kind whose "decoding" hands each frame on.
#include "VidDecBase.h"
#include "VidDecTestUtil.h"

#include <gtest/gtest.h>

#include <thread>

using namespace viddectest;
using namespace std::chrono_literals;

namespace {

// The tests depend on these strings: the first is the error point expected when the temporary
// folder cannot be used, and the two key-frame formats produce the log lines looked for below,
// where %.03f turns 0.2 into 0.200.
const CVidDecBase::Traits kTraits
    = {"TMPFILE00000001", "UNEXPECTED00001", "PUTFILE00000001", "PASSREFUSED0001", "LOOP00000000001",
        "first key frame: pos=%.03f, before cnt=%d", "second key frame: pos=%.03f, before cnt=%d", "", false, 0};

class HandOnDec : public CVidDecBase {
public:
    explicit HandOnDec(CMessError* err) : CVidDecBase(err, 7, kTraits) { }
    // Stops the worker while this class's overrides, log and logLock still exist; in the base
    // destructor they would already be gone.
    ~HandOnDec() override { StopDecode(); }

    void Prot(const std::string& text, int) override
    {
        std::lock_guard lock(logLock);
        log.push_back(text);
    }
    bool Logged(const std::string& text)
    {
        std::lock_guard lock(logLock);
        // Compares whole lines, so the expected text needs the exact line end: the delay message
        // is looked for with \r\n, the key-frame messages without.
        return std::find(log.begin(), log.end(), text) != log.end();
    }

    std::mutex logLock;
    std::vector<std::string> log;
    // Set it before StartDecode, because the worker reads it without a lock; -1.0 matches no frame
    // used here.
    double failAt = -1.0;

protected:
    bool SpecificStart() override { return true; }
    // Nothing is held back outside the input queue, so emptying that is the whole flush.
    void SpecificFlush() override { DropInput(); }
    bool SpecificDecode(const structVidFrame& rec) override
    {
        // The exact comparison works because the frame and failAt are given the same literal.
        if (rec.dTime == failAt) {
            m_err->SetError("DECODEFAILED001", 13);
            return false;
        }
        // A record not marked for delivery succeeds without a callback; otherwise a consumer
        // result of 0 becomes a failed decode.
        return !rec.bDeliver || CallConsumer(rec) != 0;
    }
    void SpecificEnd(bool) override { }
};

// The data is static, so the pointer stays valid after the return; size may be at most 8, and 0
// gives a null pointer, which makes the record a gap.
structVidFrame Frame(double time, bool key, uint32_t size = 4)
{
    static const uint8_t kData[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    structVidFrame f;
    f.pData = size ? kData : nullptr;
    f.nSize = size;
    f.dTime = time;
    f.bKey = key;
    f.bDeliver = 1;
    return f;
}

template<class Pred> bool WaitUntil(Pred pred, std::chrono::milliseconds limit = 10s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so it is tried at least once even with a limit
    // of 0.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

std::vector<double> Times(FrameSink& sink)
{
    std::lock_guard lock(sink.m);
    std::vector<double> t;
    for (const auto& g : sink.frames)
        t.push_back(g.time);
    return t;
}

} // namespace

// Buffered 10 frames, 2 s interval, 50 frames counted, delta 50: 10 x 2 x 1000 / 50 - 50 ms.
TEST(VidDecDelay, DelayFollowsTheMeasuredFrameRate)
{
    // The formula gives 350 ms for the first two rows and 400 - 1000 = -600 ms for the third. The
    // minimum wins in rows two and three, so the delay stays as it was and no change is logged.
    struct Case {
        uint32_t minDelay, delta;
        int expectMs;
        bool logged;
    } cases[] = {{100, 50, 350, true}, {400, 50, 400, false}, {100, 1000, 100, false}};
    for (const Case& c : cases) {
        CMessError err;
        HandOnDec dec(&err);
        dec.SetDecDelayPrm({c.minDelay, c.delta, 2, 10});
        dec.ResetDelay();
        dec.CheckDelay(1.0, 0); // stores the time only
        // The last of these is at 1 + 49/32 = 2.53125 s, well inside the interval.
        for (int i = 1; i <= 49; ++i)
            dec.CheckDelay(1.0 + i / 32.0, 0);
        dec.CheckDelay(3.0, 0); // exactly one interval later: still counted (the 50th)
        EXPECT_EQ(dec.GetDecodeDelay(), c.minDelay / 1000.0);
        // At 2.5 s after the stored time the interval is over, so this call works out the new
        // delay; its 7 is the queue length in the log line.
        dec.CheckDelay(3.5, 7);
        // Adding 0.5 rounds to the nearest millisecond, so that a product just below 350 is not
        // cut to 349.
        EXPECT_EQ(int(dec.GetDecodeDelay() * 1000 + 0.5), c.expectMs) << c.minDelay << "/" << c.delta;
        EXPECT_EQ(dec.Logged("dec_delay_ms old/new=100/350, queue=7\r\n"), c.logged);
        if (c.delta == 1000) {
            EXPECT_TRUE(dec.log.empty()); // the minimum again, never a wrapped huge value
        }
    }
}

TEST(VidDecDelay, InTimeUpToTheDecodeDelayAheadOfThePlayTime)
{
    CMessError err;
    HandOnDec dec(&err);
    EXPECT_TRUE(dec.IsInTime(1e12)); // a minimum of 0 switches the delay off
    dec.SetDecDelayPrm({500, 0, 2, 10});
    dec.ResetDelay();
    // At the large base a double still resolves the 0.1 ms by which the second check is late.
    for (double base : {10.0, 4.0e9}) {
        CVidDecDelay::SetPlayTime(base);
        EXPECT_TRUE(dec.IsInTime(base + 0.5)) << base;
        EXPECT_FALSE(dec.IsInTime(base + 0.5001)) << base;
        EXPECT_TRUE(dec.IsInTime(base - 100.0));
    }
    // The play time is static and outlives this decoder, so it is put back for the tests that
    // follow.
    CVidDecDelay::SetPlayTime(0.0);
}

TEST(VidDecBase, FramesBeforeTheFirstKeyFrameAreDroppedAndCounted)
{
    CMessError err;
    HandOnDec dec(&err);
    FrameSink sink;
    ASSERT_TRUE(dec.StartDecode(&FrameSink::Callback, &sink, TempFolder(), 1));
    // The frames at 0.0 and 0.1 are dropped, giving the first count of 2; only 0.3 lies between
    // the key frames, giving the second count of 1.
    for (auto f : {Frame(0.0, false), Frame(0.1, false), Frame(0.2, true), Frame(0.3, false), Frame(0.4, true)})
        ASSERT_TRUE(dec.PutFrame(&f));
    ASSERT_TRUE(sink.WaitFor([&] { return sink.frames.size() == 3; }));
    EXPECT_EQ(Times(sink), (std::vector<double> {0.2, 0.3, 0.4}));
    EXPECT_TRUE(dec.Logged("first key frame: pos=0.200, before cnt=2"));
    EXPECT_TRUE(dec.Logged("second key frame: pos=0.400, before cnt=1"));
    EXPECT_TRUE(dec.StopDecode());
    EXPECT_TRUE(dec.StopDecode()); // the second does nothing
}

TEST(VidDecBase, AGapIsPassedOnAndTheNextPictureWaitsForAKeyFrame)
{
    CMessError err;
    HandOnDec dec(&err);
    FrameSink sink;
    ASSERT_TRUE(dec.StartDecode(&FrameSink::Callback, &sink, TempFolder(), 1));
    // The record of size 0 at 1.1 goes out without data, 1.2 is dropped because it is no key
    // frame, and 1.3 starts the pictures again.
    for (auto f : {Frame(1.0, true), Frame(1.1, false, 0), Frame(1.2, false), Frame(1.3, true)})
        ASSERT_TRUE(dec.PutFrame(&f));
    ASSERT_TRUE(sink.WaitFor([&] { return sink.frames.size() == 3; }));
    EXPECT_EQ(Times(sink), (std::vector<double> {1.0, 1.1, 1.3}));
    std::lock_guard lock(sink.m);
    EXPECT_FALSE(sink.frames[1].hasData);
}

TEST(VidDecBase, PauseFlushesAndFramesWhilePausedAreLost)
{
    CMessError err;
    HandOnDec dec(&err);
    FrameSink sink;
    dec.SetDecDelayPrm({100, 0, 2, 10});
    CVidDecDelay::SetPlayTime(0.0);
    ASSERT_TRUE(dec.StartDecode(&FrameSink::Callback, &sink, TempFolder(), 1));
    auto ahead = Frame(5.0, true); // far ahead of the play time: stays queued
    ASSERT_TRUE(dec.PutFrame(&ahead));
    EXPECT_FALSE(sink.WaitFor([&] { return !sink.frames.empty(); }, 100ms));
    EXPECT_EQ(dec.GetQueuedCnt(), 1);

    dec.SetPause(true);
    // SetPause only asks for the pause; the queue can be checked once the worker reports it done.
    ASSERT_TRUE(WaitUntil([&] { return dec.IsPauseDone(); }));
    EXPECT_EQ(dec.GetQueuedCnt(), 0);
    // With a play time of 0 and a delay of 0.1 s this frame would be due at once, so only the
    // pause can keep it from the sink.
    auto lost = Frame(0.01, true);
    EXPECT_TRUE(dec.PutFrame(&lost));
    EXPECT_EQ(dec.GetQueuedCnt(), 0);

    dec.SetPause(false);
    EXPECT_FALSE(dec.IsPauseDone());
    // The pause also brings back the wait for a key frame: 5.1 is dropped and 5.2 is the first to
    // come out.
    for (auto f : {Frame(5.1, false), Frame(5.2, true)})
        ASSERT_TRUE(dec.PutFrame(&f));
    EXPECT_FALSE(sink.WaitFor([&] { return !sink.frames.empty(); }, 50ms));
    // 5.15 plus the delay of 0.1 s reaches 5.25, which makes the frame at 5.2 due.
    CVidDecDelay::SetPlayTime(5.15); // the play time moving wakes the worker
    ASSERT_TRUE(sink.WaitFor([&] { return sink.frames.size() == 1; }));
    EXPECT_EQ(Times(sink), (std::vector<double> {5.2}));
    CVidDecDelay::SetPlayTime(0.0);
}

TEST(VidDecBase, AFailedWorkerSendsTheEndRecordAndNeverHoldsUpAPause)
{
    CMessError err;
    HandOnDec dec(&err);
    EXPECT_TRUE(dec.IsPauseDone()); // never started
    FrameSink sink;
    dec.failAt = 2.1;
    ASSERT_TRUE(dec.StartDecode(&FrameSink::Callback, &sink, TempFolder(), 1));
    for (auto f : {Frame(2.0, true), Frame(2.1, false), Frame(2.2, false)})
        ASSERT_TRUE(dec.PutFrame(&f));
    ASSERT_TRUE(sink.WaitFor([&] { return sink.aborts == 1; }));
    EXPECT_EQ(Times(sink), (std::vector<double> {2.0}));
    EXPECT_EQ(err.GetCode(), 13u);
    EXPECT_TRUE(dec.IsEnded());
    dec.SetPause(true);
    EXPECT_TRUE(WaitUntil([&] { return dec.IsPauseDone(); }));
    // The count is compared with itself, not with 0, so the check holds whatever the failure left
    // queued.
    const int queued = dec.GetQueuedCnt();
    auto later = Frame(2.3, true);
    EXPECT_TRUE(dec.PutFrame(&later)); // dropped: the decoder has ended
    EXPECT_EQ(dec.GetQueuedCnt(), queued);
}

TEST(VidDecBase, AConsumerThatRefusesEndsDecoding)
{
    CMessError err;
    HandOnDec dec(&err);
    FrameSink sink;
    sink.refuse = true;
    ASSERT_TRUE(dec.StartDecode(&FrameSink::Callback, &sink, TempFolder(), 1));
    auto f = Frame(3.0, true);
    ASSERT_TRUE(dec.PutFrame(&f));
    ASSERT_TRUE(sink.WaitFor([&] { return sink.aborts == 1; }));
}

TEST(VidDecBase, SignalEndWithoutConsumerOnlyEnds)
{
    CMessError err;
    HandOnDec dec(&err);
    dec.SignalEnd();
    EXPECT_TRUE(dec.IsEnded());
    EXPECT_TRUE(dec.StopDecode());
}

TEST(VidDecBase, AnUnusableTemporaryFolderFailsTheStart)
{
    CMessError err;
    HandOnDec dec(&err);
    FrameSink sink;
    EXPECT_FALSE(dec.StartDecode(&FrameSink::Callback, &sink, "/nonexistent/folder", 1));
    // Only the 15 characters of the marker are compared; anything after them in the point is
    // ignored.
    EXPECT_EQ(err.GetPoint().substr(0, 15), "TMPFILE00000001");
    EXPECT_FALSE(dec.HasWorker());
}

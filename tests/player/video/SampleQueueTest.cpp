/*
 * Tests the queue between picture writers and the streaming side, and the rule for retrying failed
 * deliveries. The kind given to SampleQueue decides its limit and how times are stamped. Samples
 * are kept only between StartStreaming and StopStreaming. DeliveryRetry gets the time as an
 * argument, so its tests need no waiting.
 */
#include "DeliveryRetry.h"
#include "SampleQueue.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(SampleQueue, AcceptsAndDropsBeforeStreaming)
{
    SampleQueue q(0);
    const uint8_t b[4] = {1, 2, 3, 4};
    // Dropping still returns true, so the writer doesn't take it for a full queue and retry.
    EXPECT_TRUE(q.AddSample(b, 4, 0, 0, true));
    EXPECT_EQ(q.GetQueueCount(), 0);
}

TEST(SampleQueue, LimitsPerKind)
{
    const uint8_t b[4] = {1, 2, 3, 4};
    struct Case {
        int kind;
        int pushes;
        int kept;
    };
    // Playback and audio sources let 101 wait and drop the 102nd; the general and decoder
    // sources have no limit.
    for (Case c : {Case {0, 102, 101}, Case {4, 150, 101}, Case {3, 150, 150}, Case {5, 150, 150}}) {
        SampleQueue q(c.kind);
        q.StartStreaming();
        for (int i = 0; i < c.pushes; ++i)
            EXPECT_TRUE(q.AddSample(b, 4, 0, 0, false));
        EXPECT_EQ(q.GetQueueCount(), c.kept) << "kind " << c.kind;
    }
    SampleQueue w(1);
    w.StartStreaming();
    EXPECT_TRUE(w.AddSample(b, 4, 0, 0, false));
    EXPECT_FALSE(w.AddSample(b, 4, 0, 0, false)); // one at a time: the writer retries
}

TEST(SampleQueue, StampsPerKind)
{
    const uint8_t b[4] = {1, 2, 3, 4};
    SampleQueue play(0);
    play.StartStreaming();
    // The end, 0, is before the start, 1.5, so the picture goes out without times.
    play.AddSample(b, 4, 1.5, 0, true);
    play.AddSample(b, 4, 1.0, 2.0, true);
    auto s = play.Take(0ms);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->bHasTime);
    EXPECT_FALSE(s->bHasMediaTime);
    s = play.Take(0ms);
    ASSERT_TRUE(s);
    // Seconds become units of 100 ns: 1.0 gives 10000000.
    EXPECT_EQ(s->tStart, 10000000);
    EXPECT_EQ(s->tEnd, 20000000);
    EXPECT_EQ(s->mStart, 0); // the counter did not move for the unstamped picture
    EXPECT_EQ(s->mEnd, 1);

    SampleQueue dec(5);
    dec.StartStreaming();
    // This kind doesn't scale its times: 41.0 stays 41 and 41.5 becomes 42.
    dec.AddSample(b, 4, 41.0, 41.5, true);
    s = dec.Take(0ms);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->tStart, 41);
    EXPECT_EQ(s->tEnd, 42);
}

TEST(SampleQueue, BufferSizeOfYuy2WithoutImageSize)
{
    SampleQueue q(0);
    q.SetSource(CBitmapInfo::Create(kFourCcYuy2Code, 640, 480, 16), 25);
    BmiBytes f = CBitmapInfo::Create(kFourCcYuy2Code, 640, 480, 16);
    // Bytes 20 to 23 of the header hold biSizeImage; with 0 there the queue has to work out the
    // size itself, here 640 * 480 * 4.
    f[20] = f[21] = f[22] = f[23] = 0;
    q.SetSource(f, 25);
    EXPECT_EQ(q.GetBufferSize(), 1228800u);
    const CMediaType mt = q.GetMediaType();
    EXPECT_EQ(mt.subtype, MediaSubtype::YUY2);
    EXPECT_FALSE(mt.bFixedSizeSamples);
    ASSERT_TRUE(q.GetVideoFormat());
    EXPECT_EQ(q.GetVideoFormat()->biWidth, 640);
}

TEST(SampleQueue, StopEmptiesAndWakesTheTaker)
{
    const uint8_t b[4] = {1, 2, 3, 4};
    SampleQueue q(0);
    q.StartStreaming();
    q.AddSample(b, 4, 0, 0, false);
    q.StopStreaming();
    EXPECT_EQ(q.GetQueueCount(), 0);
    EXPECT_FALSE(q.Take(1000ms)); // woken, not timed out
}

TEST(DeliveryRetry, RetryWindowAndNinthFailure)
{
    DeliveryRetry r(true);
    uint32_t now = 5000;
    for (int i = 1; i <= 8; ++i) {
        ASSERT_TRUE(r.OnResult(false, now)) << i;
        // Still refused 999 ms after a failure, allowed again at exactly 1000.
        EXPECT_FALSE(r.ShouldDeliver(now + 999));
        now += 1000;
        EXPECT_TRUE(r.ShouldDeliver(now));
    }
    EXPECT_FALSE(r.OnResult(false, now)); // the ninth stops

    DeliveryRetry again(true);
    // Eight failures are the most it survives, so without the reset the failure at 3000 would be
    // the ninth and return false.
    for (int i = 0; i < 8; ++i)
        again.OnResult(false, 0);
    EXPECT_TRUE(again.OnResult(true, 2000)); // a success resets the count
    EXPECT_TRUE(again.OnResult(false, 3000));

    // Built with false, it gives up at the first failure.
    DeliveryRetry once(false);
    EXPECT_FALSE(once.OnResult(false, 0));
}

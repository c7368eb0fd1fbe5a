#include "VRePaintFltr.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<VideoSample> Pic(size_t size, uint8_t value)
{
    auto s = std::make_shared<VideoSample>();
    s->data.assign(size, value);
    return s;
}

} // namespace

TEST(RePaintFltr, PausedPictureReplacesSameSizeArrivals)
{
    bool paused = false;
    CVRePaintFltr f([&] { return paused; }, -1);
    f.Run();
    auto first = Pic(16, 1);
    f.Receive(first);
    paused = true;
    auto same = Pic(16, 2);
    f.Receive(same);
    EXPECT_EQ(same->data, std::vector<uint8_t>(16, 1));
    auto other = Pic(8, 3);
    f.Receive(other);
    EXPECT_EQ(other->data, std::vector<uint8_t>(8, 3)); // another size passes unchanged
}

TEST(RePaintFltr, RepaintOnlyWhileRunning)
{
    CVRePaintFltr f([] { return false; }, -1);
    auto p = Pic(4, 9);
    p->bHasTime = true;
    f.Run();
    f.Receive(p);
    auto k = f.GetRepaintSample();
    ASSERT_TRUE(k);
    EXPECT_FALSE(k->bHasTime);
    f.Pause();
    EXPECT_FALSE(f.GetRepaintSample());
    f.Stop();
    EXPECT_FALSE(f.HasKeptSample());
}

TEST(RePaintFltr, RateAtSecondBoundariesAndAfterPictureStop)
{
    uint32_t now = 0;
    CVRePaintFltr f([] { return false; }, 5, [&] { return now; });
    f.Run();
    auto deliver = [&](uint32_t at) {
        now = at;
        auto p = Pic(4, 0);
        f.Receive(p);
    };
    for (uint32_t t = 0; t <= 960; t += 40)
        deliver(t); // 25 pictures in the first second
    EXPECT_EQ(f.GetRate(), 0);
    deliver(976); // at 976 ms a second with at least the previous count ends
    EXPECT_EQ(f.GetRate(), 25);
    EXPECT_EQ(CVRePaintFltr::GetPublishedRate(5), 25);
    for (uint32_t t = 1000; t <= 1900; t += 100)
        deliver(t); // 1 + 10 pictures, fewer than before
    deliver(1976);  // fewer: not ended at 976 ms
    EXPECT_EQ(f.GetRate(), 25);
    deliver(2025);
    EXPECT_EQ(f.GetRate(), 25);
    deliver(2026); // past 1025 ms it ends whatever the count
    EXPECT_EQ(f.GetRate(), 13);

    now = 3400;
    f.OnFpsTimer(); // 1400 ms since the second began: nothing yet
    EXPECT_EQ(f.GetRate(), 13);
    now = 3501;
    f.OnFpsTimer(); // the unfinished second's count once
    EXPECT_EQ(f.GetRate(), 1);
    now = 5002;
    f.OnFpsTimer();
    EXPECT_EQ(f.GetRate(), 0);
    EXPECT_EQ(CVRePaintFltr::GetPublishedRate(5), 0);
}

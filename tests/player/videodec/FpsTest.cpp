// The export's frame-rate meter and frame-rate restriction over scripted time stamps.
#include "FpsMeterInterpolate.h"
#include "VFpsRestrict.h"

#include <gtest/gtest.h>

namespace {

// Feeds frames of one stream at the rate from `from` to `to` seconds, each in the middle of
// its frame time, so that no frame falls on a whole second.
void Feed(CFpsMeterInterpolate& m, uint32_t stream, double fps, double from, double to)
{
    for (int i = 0; from + (i + 0.5) / fps < to; ++i)
        m.AddFrame(stream, from + (i + 0.5) / fps);
}

std::vector<bool> Passes(VFpsRestrict& r, std::vector<uint64_t> times)
{
    std::vector<bool> v;
    for (uint64_t t : times)
        v.push_back(r.Accept(t));
    return v;
}

} // namespace

TEST(FpsMeter, KeepsTheHighestRateAfterTheFirstFiveSeconds)
{
    CFpsMeterInterpolate m;
    m.Init(2);
    Feed(m, 0, 25, 0.0, 8.0);
    EXPECT_EQ(m.GetFps(0), 25u);
    Feed(m, 0, 5, 8.0, 20.0); // a drop of the rate does not lower it
    EXPECT_EQ(m.GetFps(0), 25u);
    Feed(m, 1, 10, 0.0, 8.0);
    EXPECT_EQ(m.GetFps(1), 10u);
    EXPECT_EQ(m.GetMaxFps(), 25u);
    EXPECT_EQ(m.GetFps(2), 0u); // an index equal to the count
}

TEST(FpsMeter, FollowsTheAverageWhileBelowFiveSecondsAndRoundsUp)
{
    CFpsMeterInterpolate m;
    m.Init(1);
    Feed(m, 0, 30, 0.0, 2.5);
    EXPECT_EQ(m.GetFps(0), 30u);
    Feed(m, 0, 10, 2.5, 4.5); // not yet five seconds: the rate may fall
    EXPECT_LT(m.GetFps(0), 30u);

    // 24, 24, 24, 24 and 25 frames in the first five seconds: 24.2 per second, reported as 25.
    CFpsMeterInterpolate r;
    r.Init(1);
    for (int s = 0; s < 5; ++s)
        Feed(r, 0, s == 4 ? 25 : 24, s, s + 1);
    EXPECT_EQ(r.GetFps(0), 24u);
    r.AddFrame(0, 5.5);
    EXPECT_EQ(r.GetFps(0), 25u);
    CFpsMeterInterpolate none;
    EXPECT_EQ(none.GetMaxFps(), 0u);
}

TEST(VFpsRestrict, TwoOfFiveFramesPassFromTwentyFiveToTen)
{
    VFpsRestrict r(10);
    EXPECT_EQ(
        Passes(r, {400000, 800000, 1200000, 1600000, 2000000, 2400000, 2800000, 3200000, 3600000, 4000000, 4400000}),
        (std::vector<bool> {true, false, false, true, false, true, false, false, true, false, true}));
}

TEST(VFpsRestrict, EdgeCases)
{
    VFpsRestrict all(0);
    EXPECT_EQ(Passes(all, {1, 2, 3, 4}), (std::vector<bool>(4, true)));
    VFpsRestrict same(25);
    EXPECT_EQ(Passes(same, {400000, 800000, 1200000, 1600000}), (std::vector<bool>(4, true)));
    VFpsRestrict zero(10);
    EXPECT_EQ(Passes(zero, {0, 400000, 800000}), (std::vector<bool> {true, true, false}));
    VFpsRestrict jumps(10);
    const uint64_t big = 0x7000000000000000ull;
    EXPECT_EQ(Passes(jumps, {big, big + 400000, big + 400000 + 50000000, big - 10, big}),
        (std::vector<bool> {true, false, true, true, false}));
    jumps.Reset();
    EXPECT_TRUE(jumps.Accept(big + 1));
    VFpsRestrict sec(10);
    EXPECT_TRUE(sec.AcceptSec(-3.0)); // counts as time 0: no frame yet
    EXPECT_TRUE(sec.AcceptSec(0.04));
    EXPECT_FALSE(sec.AcceptSec(0.08));
}

#include "SndImgZoom.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace SndImgZoom;

namespace {
constexpr double kEps = 1e-9;
}

TEST(SndImgZoom, StepsStayOnTheTenthTimesPowerOfTwoGrid)
{
    struct Case {
        double s, in, out;
    } cases[] = {
        {0.2, 0.1, 0.4},
        {0.1, 0.1, 0.2},
        {0.3, 0.2, 0.4},
        {1.6, 0.8, 3.2},
        // Off the grid by less than the rounding: treated as on it.
        {0.400004, 0.2, 0.8},
        {0.05, 0.1, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_NEAR(ZoomInStep(c.s), c.in, kEps);
        EXPECT_NEAR(ZoomOutStep(c.s), c.out, kEps);
    }
}

TEST(SndImgZoom, NarrowDetailsNeitherDivideByZeroNorSearchForever)
{
    struct Case {
        double L;
        int w;
        double fit, limit;
    } cases[] = {
        // W below 21 counts as 21: one usable column for the fit, none for the limit.
        {100, 1, 100, 204.8},
        {100, 20, 100, 204.8},
        {100, 21, 100, 204.8},
        {100, 1920, 0.1, 0.2},
        {1000, 1920, 0.526, 1.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        EXPECT_NEAR(FitStep(c.L, c.w), c.fit, kEps);
        EXPECT_NEAR(ZoomOutLimit(c.L, c.w), c.limit, kEps);
    }
    // A length no step of the search reaches ends at the search's last step.
    EXPECT_NEAR(ZoomOutLimit(1e300, 1920), 0.2 * std::ldexp(1.0, kMaxDoublings), 1e-3);
    EXPECT_TRUE(std::isfinite(FitStep(1e300, 0)));
}

TEST(SndImgZoom, ZoomKeepsTheTimeAtAQuarterOfTheDetail)
{
    // Default: at 0.4 s/px and start 10 the quarter of 400 columns shows 50 s.
    const double b = DefaultStart(400, 0.4, 10);
    EXPECT_NEAR(b, 30, kEps);
    EXPECT_NEAR(b + 100 * kDefaultStep, 50, kEps);
    // In from 0.2 to 0.1 at start 0: the quarter showed 20 s and still does.
    EXPECT_NEAR(RezoomStart(400, 0.2, 0, 0.1), 10, kEps);
    // Out full: the recording with a margin on the left.
    EXPECT_NEAR(FullStart(100, 1920, 0.1), -23, kEps);
}

TEST(SndImgZoom, LevelZoomDoublesHalvesAndStopsAtOne)
{
    EXPECT_NEAR(LevelIn(1), 2, kEps);
    EXPECT_NEAR(LevelIn(1.234), 2.47, kEps);
    EXPECT_NEAR(LevelOut(3), 1.5, kEps);
    EXPECT_NEAR(LevelOut(1.5), 1, kEps);
    EXPECT_NEAR(LevelOut(1), 1, kEps);
    EXPECT_NEAR(LevelFull(0.25), 4, kEps);
    EXPECT_NEAR(LevelFull(0), 1, kEps);
}

TEST(SndImgZoom, StoredZoomOutsideItsRangeGivesTheDefaultsOrTheLimits)
{
    struct Case {
        double L, s, z, wantS, wantZ;
    } cases[] = {
        {100, 0, 0, 0.2, 1},             // missing
        {100, 0.05, 0.5, 0.2, 1},        // too small
        {1000, 50, 1e9, 1.6, kLevelMax}, // beyond the limits of the recording
        {0, 50, 1e9, 50, 1e9},           // no recording: no limits
        {100, NAN, NAN, 0.2, 1},
    };
    for (const Case& c : cases) {
        double s = c.s, z = c.z;
        LimitStored(c.L, 1920, &s, &z);
        EXPECT_NEAR(s, c.wantS, kEps) << c.s;
        EXPECT_NEAR(z, c.wantZ, kEps) << c.z;
    }
}

TEST(SndImgZoom, ScrollMappingPlacesAndMovesTheDetail)
{
    const ScrollMap m = MakeScroll(100, 400, 0.2);
    EXPECT_EQ(m.maximum, 900);
    EXPECT_EQ(m.page, 400);
    EXPECT_EQ(MakeScroll(0, 400, 0.2).page, 401);
    // Following the play position: it stands at a quarter of the width.
    EXPECT_NEAR(PlaceStart(true, 50, 0, 100, 400, 0.2), 30, kEps);
    // Otherwise the start is kept within a quarter of the detail around the recording.
    EXPECT_NEAR(PlaceStart(false, 0, -1000, 100, 400, 0.2), -20.2, kEps);
    EXPECT_NEAR(PlaceStart(false, 0, 1000, 100, 400, 0.2), 80.2, kEps);
    EXPECT_EQ(ScrollPosOf(m, 30, 400, 0.2), 250);

    struct Case {
        ScrollAct act;
        int p, want;
    } cases[] = {
        {kLineLeft, 250, 170},
        {kLineRight, 250, 330},
        {kPageLeft, 250, 50},
        {kPageRight, 250, 450},
        {kPageLeft, 100, 0},
        {kPageRight, 800, 900},
        {kLeftEnd, 250, 0},
        {kRightEnd, 250, 900},
        {kEndScroll, 250, 250},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrollTarget(m, c.act, c.p, 0, 400, 0.2), c.want) << c.act;
    EXPECT_EQ(ScrollTarget(m, kThumb, 250, 2000, 400, 0.2), 900);

    EXPECT_NEAR(ScrolledStart(m, 250, 170, 30, 100, 400, 0.2), 14, kEps);
    // Far left: the recording's start may stand in the middle of the detail, no further.
    EXPECT_NEAR(ScrolledStart(m, 250, 0, -30, 100, 400, 0.2), -40, kEps);
}

TEST(SndImgZoom, RedrawsWhilePlayingAreSpacedByTheirCost)
{
    struct Case {
        int64_t duration, next;
    } cases[] = {{0, 1000}, {99, 1000}, {100, 1200}, {250, 1400}};
    for (const Case& c : cases)
        EXPECT_EQ(NextRedrawTick(1000, c.duration), c.next) << c.duration;
    EXPECT_TRUE(RedrawDue(false, 0, 5000));
    EXPECT_FALSE(RedrawDue(true, 999, 1000));
    EXPECT_TRUE(RedrawDue(true, 1000, 1000));
}

TEST(SndImgZoom, EnableRulesOfTheZoomCommands)
{
    const int cmds[] = {kShowCurPos, kTimeDefault, kTimeIn, kTimeOut, kTimeOutFull, kLevelIn, kLevelOut, kLevelOutFull};
    struct Case {
        const char* name;
        State st;
        const char* want; // one character per command above
    } cases[] = {
        {"no recording", {0, 1920, 0.3, 2, 0.5}, "00000000"},
        {"defaults, short recording", {100, 1920, 0.2, 1, 0}, "10101100"},
        {"zoomed in, level at the peak's", {1000, 1920, 0.1, 2, 0.5}, "11011110"},
        {"level at its limit", {1000, 1920, 0.4, kLevelMax, 0}, "11111011"},
        {"at the zoom-out limit, louder peak", {1000, 1920, 1.6, 4, 0.5}, "11101111"},
    };
    for (const Case& c : cases) {
        std::string got;
        for (int cmd : cmds)
            got += IsEnabled(cmd, c.st) ? '1' : '0';
        EXPECT_EQ(got, c.want) << c.name;
    }
}

// The rulers: which steps a zoom uses, tick spacing and lengths, the time labels' threshold and
// the level labels' choice, texts and stride, with the fixed-width fake font.
#include "DrawTestUtil.h"
#include "FakeLabelStrip.h"
#include "SndImgDrawMath.h"
#include "SndImgWnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace drawtest;
using Elem = SndImgWnd::ScaleElem;

namespace {

std::vector<Elem> TimeTicks(double perPixel, int w, int h = 20, CBitmapFromPoints* out = nullptr)
{
    CBitmapFromPoints pic;
    pic.FitToWindow(true, w, h, 0xFFFFFF);
    SndImgWnd::ScaleArgs a;
    a.steps = SndImgWnd::kTimeSteps;
    a.count = 12;
    a.p0 = 0;
    a.p1 = w - 1;
    a.perPixel = perPixel;
    a.minSpacing = 6;
    std::vector<Elem> ticks;
    SndImgWnd::MakeScale(pic, a, ticks);
    if (out)
        out->CopyFrom(pic);
    return ticks;
}

Elem Tick(int level, int position, double value = 1, int width = 12)
{
    Elem e;
    e.level = level;
    e.position = position;
    e.value = value;
    e.textWidth = width;
    return e;
}

} // namespace

TEST(TimeRuler, StepsChosenForTheZoomAtMostSixAtLeastSixPixelsApart)
{
    struct Case {
        double perPixel;
        double finest;
    } cases[] = {{0.01, 1}, {0.2, 5}, {1, 10}, {10, 60}, {1000, 18000}, {1e6, 180000}};
    for (const Case& c : cases) {
        const auto ticks = TimeTicks(c.perPixel, 3000);
        ASSERT_FALSE(ticks.empty()) << c.perPixel;
        std::set<double> steps;
        int lastFinest = -1000;
        for (const Elem& t : ticks) {
            steps.insert(t.step);
            EXPECT_GE(t.step, c.finest) << c.perPixel;
            EXPECT_EQ(std::fmod(t.value, t.step), 0) << "a multiple of its step";
            EXPECT_EQ(t.level,
                int(std::find(std::begin(SndImgWnd::kTimeSteps), std::end(SndImgWnd::kTimeSteps), t.step)
                    - std::find(std::begin(SndImgWnd::kTimeSteps), std::end(SndImgWnd::kTimeSteps), c.finest)));
            // Beyond the coarsest step every column carries a tick of it.
            if (t.position > 0 && c.finest / c.perPixel >= 6) {
                EXPECT_GE(t.position - lastFinest, 6) << c.perPixel;
                lastFinest = t.position;
            }
        }
        EXPECT_LE(steps.size(), 6u) << c.perPixel;
    }
}

TEST(TimeRuler, TheCoarsestStepWinsAColumnAndTicksStandOnOneBaseline)
{
    CBitmapFromPoints pic;
    const auto ticks = TimeTicks(0.1, 120, 20, &pic);
    // 1 s = 10 px: steps 1 .. 300 s in use, the longest tick 9 px; column 0 is 0 s of every step.
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_EQ(ticks[0].position, 0);
    EXPECT_EQ(ticks[0].step, 300);
    EXPECT_EQ(ticks[0].level, 5);
    EXPECT_EQ(ticks[1].position, 10);
    EXPECT_EQ(ticks[1].level, 0);
    EXPECT_EQ(ticks[5].position, 50);
    EXPECT_EQ(ticks[5].step, 5);
    EXPECT_EQ(ticks[5].level, 1);
    auto black = [&](int x, int r) { return pic.Pixel(x, r) == 0; };
    // Baseline 9 px below the top edge (rows 11 ..): 4 px for 1 s, 7 px for 5 s, 9 px for 0 s.
    for (int r = 0; r < 20; ++r) {
        EXPECT_EQ(black(10, r), r >= 11 && r <= 14) << r;
        EXPECT_EQ(black(50, r), r >= 11 && r <= 17) << r;
        EXPECT_EQ(black(0, r), r >= 11) << r;
        EXPECT_FALSE(black(5, r));
    }
}

TEST(LevelRuler, StepsAtLeastFivePixelsApart)
{
    // The last: 1e-6 % steps at the highest zoom, whose counts pass 32 bits.
    for (auto [zoom, h] : {std::pair {1.0, 200}, {4.0, 200}, {100.0, 200}, {50000.0, 200}, {671088.0, 1000}}) {
        CBitmapFromPoints pic;
        pic.FitToWindow(true, 50, h, 0xFFFFFF);
        SndImgWnd::ScaleArgs a;
        a.steps = SndImgWnd::kLevelSteps;
        a.count = 16;
        a.p0 = 3;
        a.p1 = h - 2;
        a.perPixel = 100 / SndImgDraw::Rnd(h * zoom);
        a.minSpacing = 5;
        a.dir = SndImgWnd::AlongRows;
        std::vector<Elem> ticks;
        SndImgWnd::MakeScale(pic, a, ticks);
        ASSERT_GE(ticks.size(), 2u) << zoom;
        EXPECT_LE(ticks.size(), size_t(h / 5)) << zoom;
        std::set<double> steps;
        for (size_t i = 1; i < ticks.size(); ++i)
            EXPECT_GE(ticks[i].position - ticks[i - 1].position, 5) << zoom;
        for (const Elem& t : ticks)
            steps.insert(t.step);
        EXPECT_LE(steps.size(), 6u);
    }
}

TEST(TimeLabels, ThresholdIsTheFirstLevelWhoseLabelsStay30PixelsApart)
{
    struct Case {
        std::vector<Elem> ticks;
        int threshold;
    } cases[] = {
        {{Tick(1, 0), Tick(0, 50), Tick(1, 100)}, 0},
        {{Tick(1, 0), Tick(0, 30), Tick(1, 60)}, 1},
        {{Tick(2, 0), Tick(1, 10), Tick(2, 20)}, 2}, // collide at every level: the coarsest
        {{Tick(3, 0)}, 3},
        {{}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SndImgWnd::TimeLabelThreshold(c.ticks), c.threshold);
}

TEST(TimeLabels, OverlappingLabelsAreDroppedOnTheOverview)
{
    CSndImgFixedHost host;
    UseFakeLabels(host);
    CSndImgBufferSurface surface(200, 40);
    SndImgWnd wnd;
    wnd.Init(&surface, SndImgWnd::Overview, &host);
    wnd.Draw(true, Slots(2000, Slot(0, 0)), nullptr, 200, -1, 0, 1, 1);
    // 1 s a pixel: ticks every 10 s; only the minutes (level 2) keep 30 pixels between labels.
    bool minute = false;
    for (const Elem& t : wnd.TimeTicks())
        if (t.position == 60) {
            EXPECT_EQ(t.text, "1:00");
            EXPECT_EQ(t.level, 2);
            minute = true;
        }
    EXPECT_TRUE(minute);
    const auto& p = wnd.Picture();
    // Label rows are 7 .. 12 below the top edge: rows 32 .. 27.
    for (int r = 27; r <= 32; ++r) {
        EXPECT_EQ(p.Pixel(54, r), 0u) << "'1:00' starts at 60 - 6";
        EXPECT_EQ(p.Pixel(114, r), 0u) << "'2:00'";
        EXPECT_NE(p.Pixel(24, r), 0u) << "'0:30' is dropped";
        EXPECT_EQ(p.Pixel(0, r), 0u) << "'0:00' is cut at the left edge";
    }
    EXPECT_NE(p.Pixel(54, 26), 0u);
    EXPECT_NE(p.Pixel(54, 33), 0u);
}

TEST(TimeLabels, NoFrameNoLabels)
{
    CSndImgFixedHost host;
    UseFakeLabels(host);
    host.hasFrame = false;
    CSndImgBufferSurface surface(200, 40);
    SndImgWnd wnd;
    wnd.Init(&surface, SndImgWnd::Overview, &host);
    wnd.Draw(true, Slots(2000, Slot(0, 0)), nullptr, 200, -1, 0, 1, 1);
    EXPECT_FALSE(wnd.TimeTicks().empty());
    for (int r = 27; r <= 32; ++r)
        EXPECT_NE(wnd.Picture().Pixel(54, r), 0u);
}

TEST(LevelLabels, WhichTicksAreLabelledAndTheirTexts)
{
    // One tick of the top level on a wave ruler: the first and last of the next level join.
    std::vector<Elem> wave = {Tick(0, 10, -50), Tick(0, 20, -25), Tick(1, 30, 0), Tick(0, 40, 25), Tick(0, 50, 50)};
    auto labels = SndImgWnd::LevelLabelsOf(wave, true, 1, 100);
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].text, "50");
    EXPECT_EQ(labels[0].position, 50) << "rows counted from the top, last tick first";
    EXPECT_EQ(labels[1].text, "0");
    EXPECT_EQ(labels[2].text, "-50");
    // The same on a percent ruler: only the top level.
    EXPECT_EQ(SndImgWnd::LevelLabelsOf(wave, false, 1, 100).size(), 1u);
    // Ticks of the level below the top 24 rows or more apart are labelled too; decimals follow
    // the finest labelled value in a field of decimals + 4.
    std::vector<Elem> fine = {Tick(0, 10, 0.5), Tick(1, 40, 1), Tick(0, 70, 1.5), Tick(1, 100, 2)};
    labels = SndImgWnd::LevelLabelsOf(fine, false, 1, 200);
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(labels[3].text, "  0.5");
    EXPECT_EQ(labels[0].text, "  2.0");
    std::vector<Elem> close = {Tick(0, 10, 0.5), Tick(1, 30, 1), Tick(0, 50, 1.5), Tick(1, 70, 2)};
    labels = SndImgWnd::LevelLabelsOf(close, false, 1, 200);
    ASSERT_EQ(labels.size(), 2u) << "20 rows apart: only the top level";
    EXPECT_EQ(labels[0].text, "2");
    // Wave labels at a high zoom take the decimals of 100 / zoom.
    std::vector<Elem> zoomed = {Tick(0, 10, 0), Tick(1, 20, 0)};
    labels = SndImgWnd::LevelLabelsOf(zoomed, true, 400, 100);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels[0].text, "  0.0") << "100 / 400 = 0.25: one decimal";
}

TEST(LevelLabels, StrideSkipsOverlapsAndZeroIsAlwaysDrawn)
{
    auto label = [](int pos, double value, const char* text) {
        Elem e;
        e.position = pos;
        e.value = value;
        e.text = text;
        return e;
    };
    FakeLabelStrip strip;
    strip.Create(40, 40, 0x0000FF, 0xFFFFFF, 0);
    // Text 6 rows high: labels 4 rows apart overlap.
    std::vector<Elem> labels
        = {label(10, 30, "30"), label(14, 20, "20"), label(18, 10, "10"), label(22, 0, "0"), label(26, -10, "-10")};
    int widest = 0;
    const auto drawn = SndImgWnd::LayOutLevelLabels(strip, labels, widest);
    EXPECT_EQ(drawn, (std::vector<int> {3, 0}));
    EXPECT_EQ(widest, 6) << "only the labels the walk visited are measured ('-10' is not)";
    // "0" right-aligned at column 6, rows 19 .. 24 from the top.
    EXPECT_EQ(strip.Pixels().Pixel(3, 40 - 1 - 19), 0u);
    EXPECT_EQ(strip.Pixels().Pixel(3, 40 - 1 - 25), 0x0000FFu);
    EXPECT_EQ(strip.Pixels().Pixel(0, 40 - 1 - 7), 0u) << "'30' from column 0";
    EXPECT_EQ(strip.Pixels().Pixel(0, 40 - 1 - 14), 0x0000FFu) << "'20' skipped";
}

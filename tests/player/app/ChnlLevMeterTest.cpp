/*
 * Renders CChnlLevMeter into images and checks single pixels against the bar colours and the
 * application palette. The fixture sets up a 100 by 40 meter with two rows for each test, so row k
 * starts at y = k * 20, and Columns reads a row back as its list of lit colours. Tests fill the
 * levels array, call Render and probe the image. The last test does without the fixture because it
 * needs a meter on which Init has not yet run.
 */
#include "AppTestApp.h"
#include "ChnlLevMeter.h"
#include "ImageSet.h"
#include "MessError.h"

#include <gtest/gtest.h>

#include <QPalette>

namespace {

constexpr uint32_t kGreen = 0x00FF00, kYellow = 0xFFFF00, kRed = 0xFF0000;

// Drops the alpha byte, as Role does, so that pixels and palette colours compare by RGB alone.
uint32_t At(const QImage& img, int x, int y)
{
    return img.pixel(x, y) & 0xFFFFFFu;
}
uint32_t Role(QPalette::ColorRole r)
{
    return QApplication::palette().color(r).rgb() & 0xFFFFFFu;
}

class ChnlLevMeterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppTestApp();
        InstallImageSetIcons();
        g_MessErr.Clear();
        ASSERT_TRUE(meter.Init(100, 40, 2));
        marker = 10; // the small marker at the offscreen screen's level
        // With a marker of 10 this gives 85, where Columns ends its scan, short of the marker area
        // that starts at x = 87.
        length = 100 - marker - 5;
    }
    // The colours of row k's lit columns, left to right.
    std::vector<uint32_t> Columns(const QImage& img, int k)
    {
        std::vector<uint32_t> out;
        // Lit columns sit on even x, so the step of 2 passes over the dark gaps between them.
        for (int x = 2; x < length; x += 2)
            if (At(img, x, k * 20 + 5) != Role(QPalette::Dark))
                out.push_back(At(img, x, k * 20 + 5));
        return out;
    }
    CChnlLevMeter meter;
    int marker = 0, length = 0;
    int levels[32] = {};
};

TEST_F(ChnlLevMeterTest, BarsTurnGreenYellowRedAndHalfScaleIsGreenOnly)
{
    EXPECT_EQ(meter.GetRowPitch(), 20);
    levels[0] = 65535;
    levels[1] = 32768;
    const QImage img = meter.Render(0, 0x3, levels, 0, false);
    ASSERT_FALSE(img.isNull());
    const auto full = Columns(img, 0);
    // The scan visits x = 2, 4 and so on to 84; (85 - 2 + 1) / 2 = 42 requires every one of them
    // to be lit.
    ASSERT_EQ(full.size(), size_t((length - 2 + 1) / 2));
    EXPECT_EQ(full.front(), kGreen);
    EXPECT_EQ(full.back(), kRed);
    EXPECT_NE(std::find(full.begin(), full.end(), kYellow), full.end());
    EXPECT_EQ(At(img, 3, 5), Role(QPalette::Dark)) << "lit columns alternate with unlit ones";
    const auto half = Columns(img, 1);
    EXPECT_FALSE(half.empty());
    EXPECT_TRUE(std::all_of(half.begin(), half.end(), [](uint32_t c) { return c == kGreen; }));
    // The separator between the rows, and nothing painted for a level of 0.
    EXPECT_EQ(At(img, 2, 19), Role(QPalette::Button));
    EXPECT_EQ(At(img, 96, 19), Role(QPalette::Button));
    EXPECT_EQ(At(img, 97, 19), Role(QPalette::Dark));
    levels[0] = 0;
    EXPECT_TRUE(Columns(meter.Render(0, 0x3, levels, 0, false), 0).empty());
}

TEST_F(ChnlLevMeterTest, ATextReplacesTheBarAndTheMarkerMarksPlayingChannels)
{
    levels[0] = levels[1] = 65535;
    QString texts[32];
    texts[1] = "not active";
    const QImage img = meter.Render(0, 0x3, levels, 0x1, false, texts);
    EXPECT_FALSE(Columns(img, 0).empty());
    const auto withText = Columns(img, 1);
    // The text's own pixels may differ from the background, so the row need not read as empty; the
    // absence of green shows that no bar was drawn.
    EXPECT_TRUE(std::none_of(withText.begin(), withText.end(), [](uint32_t c) { return c == kGreen; }));
    // The marker sits at the right end of row 0 only.
    const int x0 = 100 - marker - 3;
    bool markerSeen = false, markerInRow1 = false;
    for (int x = x0; x < x0 + marker; ++x) {
        markerSeen = markerSeen || At(img, x, 10) != Role(QPalette::Dark);
        markerInRow1 = markerInRow1 || At(img, x, 30) != Role(QPalette::Dark);
    }
    EXPECT_TRUE(markerSeen);
    EXPECT_FALSE(markerInRow1);
}

TEST_F(ChnlLevMeterTest, PitchGrowsToTheMarkerAndRowsStayWithinTheChannels)
{
    // 30 / 8 gives 3, which is raised to 10; eight such rows need 80 pixels in a picture 30 high.
    ASSERT_TRUE(meter.Init(100, 30, 8));
    EXPECT_EQ(meter.GetRowPitch(), marker) << "the computed pitch 3 is below the marker";
    std::fill(std::begin(levels), std::end(levels), 65535);
    EXPECT_FALSE(meter.Render(0, 0xFF, levels, 0xFF, false).isNull()) << "rows below the picture are skipped";
    // From channel 30 on only two rows exist.
    EXPECT_FALSE(meter.Render(30, 0xFFFFFFFFu, levels, 0xFFFFFFFFu, false).isNull());

    ASSERT_TRUE(meter.Init(60, 20, 1));
    EXPECT_EQ(meter.GetRowPitch(), 20);
    const QImage one = meter.Render(0, 0, levels, 0, false);
    EXPECT_EQ(At(one, 10, 19), Role(QPalette::Dark)) << "one row: no separator";
}

TEST_F(ChnlLevMeterTest, APaletteChangeShowsAfterOnSysColorChangeOnly)
{
    const QPalette saved = QApplication::palette();
    QPalette changed = saved;
    changed.setColor(QPalette::Dark, QColor(0x12, 0x34, 0x56));
    QApplication::setPalette(changed);
    // The meter keeps the colours it already has, so a new palette alone must not show.
    EXPECT_NE(At(meter.Render(0, 0, nullptr, 0, false), 50, 5), 0x123456u);
    meter.OnSysColorChange();
    EXPECT_EQ(At(meter.Render(0, 0, nullptr, 0, false), 50, 5), 0x123456u);
    // The palette belongs to the whole application, so later tests would otherwise inherit the
    // changed one.
    QApplication::setPalette(saved);
}

TEST(ChnlLevMeter, BadSizesAndRenderingBeforeInitRecordTheirSites)
{
    AppTestApp();
    g_MessErr.Clear();
    CChnlLevMeter meter;
    EXPECT_TRUE(meter.Render(0, 1, nullptr, 0, false).isNull());
    EXPECT_NE(g_MessErr.GetPoint().find("N2MD4UDVKBY44CC"), std::string::npos);
    // Cleared so that the next checks can only match what the failing Init records.
    g_MessErr.Clear();
    EXPECT_FALSE(meter.Init(0, 10, 2));
    EXPECT_EQ(g_MessErr.GetCode(), 87u);
    EXPECT_NE(g_MessErr.GetPoint().find("BC94IN87Y88D32K"), std::string::npos);
    EXPECT_FALSE(meter.IsReady());
}

} // namespace

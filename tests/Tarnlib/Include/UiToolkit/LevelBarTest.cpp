#include "LevelBar.h"
#include "UiTestApp.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

TEST(LevelBar, SegmentLengthsFillTheBarExactly)
{
    const std::vector<int> l = CLevelBar::SegmentLengths(100, 15);
    ASSERT_EQ(l.size(), 15u);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(l[i], i < 9 ? 6 : 5) << i;
    EXPECT_TRUE(CLevelBar::SegmentLengths(20, 15).empty()); // no line left per segment
}

TEST(LevelBar, RangesBecomeSegmentsAndLevelsPickTheirPicture)
{
    TestApp();
    CLevelBar bar;
    ASSERT_EQ(bar.Create(QSize(10, 100), true, CLevelBar::kOutputLevel, 3), 1);
    const auto& s = bar.Segments();
    ASSERT_EQ(s.size(), 15u);
    EXPECT_EQ(s[0].lower, 0u);
    EXPECT_EQ(s[0].upper, 5118u); // step 40959 / 8 = 5119
    EXPECT_EQ(s[7].upper, 40959u);
    EXPECT_EQ(s[8].lower, 40960u);
    EXPECT_EQ(s[14].upper, 65535u);
    EXPECT_EQ(s[14].rgb, 0xFF0000u);

    const QPixmap* background = bar.GetBitmap(0);
    ASSERT_NE(background, nullptr);
    EXPECT_NE(background, bar.GetBitmap(1)); // 0 is unlit though it lies in the first segment
    EXPECT_EQ(bar.GetBitmap(65535), bar.GetBitmap(70000));

    // Lit up to the yellow range: bottom segment green, first yellow lit, red unlit.
    const QImage img = bar.GetBitmap(41000)->toImage();
    ASSERT_EQ(img.size(), QSize(10, 100));
    const QRgb face = img.pixel(0, 50);
    EXPECT_EQ(img.pixel(0, 98), face); // edge across the thickness
    EXPECT_EQ(img.pixel(5, 99), face); // first separator
    EXPECT_EQ(img.pixel(5, 98) & 0xFFFFFF, 0x00FF00u);
    const int yellowLine = 1 + 8 * 7; // after 8 green segments of 6 lines and their gaps
    EXPECT_EQ(img.pixel(5, 99 - yellowLine) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(img.pixel(5, 0 + 1), face); // the red top is unlit
}

TEST(LevelBar, BadRangesAreRejected)
{
    TestApp();
    CLevelBar bar;
    const LevelRange gap[] = {{0xFF, 2, 0, 9}, {0xFF00, 2, 11, 20}};
    EXPECT_EQ(bar.Create(QSize(10, 100), true, gap, 2), 0);
    EXPECT_EQ(bar.GetBitmap(5), nullptr);
    const LevelRange empty[] = {{0xFF, 0, 0, 9}};
    EXPECT_EQ(bar.Create(QSize(10, 100), true, empty, 1), 0);
    const LevelRange ok[] = {{0xFF, 2, 5, 9}};
    ASSERT_EQ(bar.Create(QSize(40, 8), false, ok, 1), 1);
    EXPECT_EQ(bar.GetBitmap(3), nullptr); // below the first segment
    EXPECT_NE(bar.GetBitmap(6), nullptr);
}

} // namespace

// The exact arithmetic under the pictures: rounding, level bytes, level tables, density colours
// and the pixel buffer's blends, each against values worked out by hand.
#include "DrawTestUtil.h"
#include "FakeLabelStrip.h"
#include "SndImgDrawMath.h"

#include <gtest/gtest.h>

using namespace SndImgDraw;
using namespace drawtest;

// An exact half goes towards zero on either side, and the value has to pass it by a little over
// 1e-6 to move outwards: 0.5 gives 0, 0.5000011 gives 1.
TEST(DrawRounding, RndAndSnapAtHalves)
{
    struct Case {
        double v, rnd;
    } cases[] = {{0.5, 0}, {0.5000011, 1}, {-0.5, 0}, {-0.5000011, -1}, {1.5, 1}, {2.5000011, 3}, {-1.5, -1},
        {0.4999, 0}, {7.9, 8}, {-7.9, -8}};
    for (const Case& c : cases)
        EXPECT_EQ(Rnd(c.v), c.rnd) << c.v;
    // 0.25 / 0.5 is exactly half a step and falls to 0; 0.26 / 0.5 = 0.52 reaches the next
    // multiple.
    EXPECT_EQ(Snap(0.25, 0.5), 0);
    EXPECT_EQ(Snap(0.26, 0.5), 0.5);
    EXPECT_EQ(Snap(-0.26, 0.5), -0.5);
    // Casting a double outside the range of int, or a NaN, is undefined in C++, so both need a
    // fixed result.
    EXPECT_EQ(RndI(1e300), 1000000000) << "limited, never undefined";
    EXPECT_EQ(RndI(std::nan("")), 0);
}

TEST(DrawLevels, LevelByteOfASlot)
{
    // The larger magnitude, times 65535 and rounded, loses its low 8 bits. The half in the second
    // case decides the byte: 32768 would give 128, not 127.
    struct Case {
        float lo, hi;
        int channels, byte;
    } cases[] = {
        {0, 0, 1, 0}, {-0.5f, 0.25f, 1, 127},            // 32767.5 rounds down: 32767
        {0, 1, 1, 255}, {-1, 0, 1, 255}, {0, 2, 1, 255}, // limited to full scale
        {-0.25f, -0.1f, 1, 64},                          // |min| is larger: 16383.75 -> 16384
        {0, 0.0038f, 1, 0},                              // 249
        {0, 0.0039063f, 1, 1},                           // 256
        {-1, 1, 0, 0},                                   // no plain PCM format: no channel
    };
    for (const Case& c : cases)
        EXPECT_EQ(LevelByte(Slot(c.lo, c.hi), c.channels), c.byte) << c.lo << " " << c.hi;
}

TEST(DrawLevels, LogAndLinearTablesAt12And1000Rows)
{
    const auto log12 = LogLevelTable(12), log1000 = LogLevelTable(1000);
    EXPECT_EQ((std::vector<int> {log12[0], log12[1], log12[127], log12[128], log12[255]}),
        (std::vector<int> {0, 0, 8, 8, 11}));
    EXPECT_EQ((std::vector<int> {log1000[0], log1000[127], log1000[255]}), (std::vector<int> {0, 735, 999}));
    // Byte 127 is 127 / 255 of the top row: 11 * 0.498 = 5.48 gives row 5, and 999 * 0.498 = 497.5
    // gives 498. The log table lifts the same byte to rows 8 and 735.
    const auto lin12 = LinearLevelTable(12), lin1000 = LinearLevelTable(1000);
    EXPECT_EQ((std::vector<int> {lin12[0], lin12[1], lin12[127], lin12[255]}), (std::vector<int> {0, 0, 5, 11}));
    EXPECT_EQ((std::vector<int> {lin1000[127], lin1000[255]}), (std::vector<int> {498, 999}));
}

TEST(DrawLevels, DensityForCountsAndWidths)
{
    // The figures fit a share of (count / n) to the power e, with e = ln 2 / ln W. One slot in W
    // therefore gets half the signal colour at any width, as 1 of 2 at W = 2 and 1 of 1000 at W =
    // 1000 show.
    struct Case {
        int count, n, w;
        uint32_t colour;
    } cases[] = {
        {2, 2, 24, 0x008000}, // every slot: the signal colour
        {1, 2, 24, 0x239123}, // D = 56342
        {1, 2, 2, 0x7FBF7F},  // e = 1: D = 32769
        {1, 2, 1, 0x7FBF7F},  // a width of 1 counts as 2 (ln 1 = 0)
        {1, 1000, 1000, 0x7FBF7F},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DensityColour(c.count, c.n, DensityExponent(c.w)), c.colour) << c.count << "/" << c.n << " W " << c.w;
}

TEST(PixelBuffer, FillAndFrameBlendAndKeepTheKeepColour)
{
    CBitmapFromPoints p;
    p.FitToWindow(true, 5, 4, 0xFFFFFF);
    p.SetPixel(2, 1, 0x000000);
    // The weight 3 is that of the old pixel: blue becomes (3 * 255 + 128) / 4 = 223 = 0xDF.
    p.FillRect(-3, 2, 1, 9, 0x000080, 0x000000, 3); // columns 0..2, rows 1..3
    EXPECT_EQ(p.Pixel(0, 1), 0xBFBFDFu);
    EXPECT_EQ(p.Pixel(2, 1), 0x000000u) << "kept";
    EXPECT_EQ(p.Pixel(3, 1), 0xFFFFFFu);
    EXPECT_EQ(p.Pixel(0, 0), 0xFFFFFFu);
    CBitmapFromPoints f;
    f.FitToWindow(true, 4, 3, 0xFFFFFF);
    // Two parts old to one part red: 2 * 255 / 3 = 170 = 0xAA. A corner belongs to a row and a
    // column, so it blends again: 2 * 170 / 3 = 113 = 0x71.
    f.FrameRect(1, 9, -5, 1, 0xFF0000, 0x000000, 2); // limited: columns 1..3, rows 0..1
    EXPECT_EQ(f.Pixel(2, 0), 0xFFAAAAu) << "edge";
    EXPECT_EQ(f.Pixel(1, 0), 0xFF7171u) << "corner, twice";
    EXPECT_EQ(f.Pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(f.Pixel(2, 2), 0xFFFFFFu);
}

TEST(PixelBuffer, FitWithoutASizeIsOnePixelAndCopyTakesTheSize)
{
    CBitmapFromPoints p;
    p.FitToWindow(false, 30, 30, 0x123456);
    ASSERT_EQ(p.Width(), 1);
    ASSERT_EQ(p.Height(), 1);
    EXPECT_EQ(p.Pixel(0, 0), 0x123456u);
    CBitmapFromPoints q;
    q.FitToWindow(true, 3, 2, 0x00FF00);
    // The target is still 1 x 1 here, so the copy has to resize it as well as fill it.
    p.CopyFrom(q);
    EXPECT_EQ(p.Width(), 3);
    EXPECT_EQ(p.Pixels(), q.Pixels());
}

TEST(LabelStripCopy, KeyLeftOutBackgroundBlendedTextCopiedAndClippedAtTheEdge)
{
    FakeLabelStrip strip;
    strip.Create(30, 6, 0x0000FF, 0xFFFFFF, 0x000000);
    strip.DrawText(18, 0, "abcd"); // cells 18..29, wider than the picture
    CBitmapFromPoints pic;
    pic.FitToWindow(true, 24, 6, 0x008000);
    // Zero for the last two arguments sets no limit; the picture's own width cuts the text after
    // column 23.
    strip.CopyTo(pic, 0, 0, 0, 0);
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(pic.Pixel(17, r), 0x008000u) << "key pixels leave the picture";
        EXPECT_EQ(pic.Pixel(18, r), 0x000000u);
        EXPECT_EQ(pic.Pixel(19, r), 0xBFDFBFu) << "background 3 : 1 over green";
        EXPECT_EQ(pic.Pixel(21, r), 0x000000u);
    }
    // Columns and rows limited: only the first 19 columns, 2 rows.
    CBitmapFromPoints small;
    small.FitToWindow(true, 24, 6, 0x008000);
    // Strip column 18, the first text column, lands on 18 + 2 = 20 and is the last of the 19
    // copied. The row offset counts from the bottom, so rows 1 and 2 are written and row 3 stays
    // green.
    strip.CopyTo(small, 2, 1, 19, 2);
    EXPECT_EQ(small.Pixel(20, 1), 0x000000u);
    EXPECT_EQ(small.Pixel(21, 1), 0x008000u);
    EXPECT_EQ(small.Pixel(20, 3), 0x008000u);
}

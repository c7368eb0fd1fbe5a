#include "FrameText.h"
#include "MessError.h"
#include "VideoTestApp.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include <algorithm>

class FrameTextTest : public ::testing::Test {
protected:
    void SetUp() override { VideoTestApp(); }
};

TEST_F(FrameTextTest, Rgb24DrawsWithoutConversionInTheLowerPart)
{
    CFrameText t;
    ASSERT_TRUE(t.Init(2, nullptr, CBitmapInfo::Create(0, 320, 240, 24)));
    EXPECT_EQ(t.GetSrcFrameSize(), 230400u);
    std::vector<uint8_t> pic(230400, 0);
    t.SetFrame(pic.data(), false);
    t.DrawText(QStringLiteral("Stream 1 is not active"));
    EXPECT_TRUE(std::all_of(pic.begin(), pic.end(), [](uint8_t b) { return b == 0; })); // only after GetFrame
    t.GetFrame();
    // Bottom-up rows: the text lies in the lower two thirds of the picture, so in the first
    // 160 rows of memory, never in the top third (the last 80 rows).
    auto litRows = [&](int from, int to) {
        int n = 0;
        for (int y = from; y < to; ++y)
            n += std::any_of(pic.begin() + y * 960, pic.begin() + (y + 1) * 960, [](uint8_t b) { return b > 128; });
        return n;
    };
    EXPECT_GT(litRows(0, 160), 0);
    EXPECT_EQ(litRows(160, 240), 0);
}

// A top-down picture (negative height) is painted as it is: its first rows in memory are the
// top of the picture, where the text never goes, and the text lies in the rows after them.
TEST_F(FrameTextTest, TopDownRgb24IsNotTurnedOver)
{
    CFrameText t;
    ASSERT_TRUE(t.Init(2, nullptr, CBitmapInfo::Create(0, 320, -240, 24)));
    std::vector<uint8_t> pic(230400, 0);
    t.SetFrame(pic.data(), false);
    t.DrawText(QStringLiteral("Stream 1 is not active"));
    t.GetFrame();
    auto litRows = [&](int from, int to) {
        int n = 0;
        for (int y = from; y < to; ++y)
            n += std::any_of(pic.begin() + y * 960, pic.begin() + (y + 1) * 960, [](uint8_t b) { return b > 128; });
        return n;
    };
    EXPECT_EQ(litRows(0, 80), 0);
    EXPECT_GT(litRows(80, 240), 0);
}

TEST_F(FrameTextTest, DrawRectangleOf640By480)
{
    CFrameText t;
    ASSERT_TRUE(t.Init(2, nullptr, CBitmapInfo::Create(0, 640, 480, 24)));
    const QRect r = t.GetDrawTextRect();
    EXPECT_EQ(r.left(), 5);
    EXPECT_EQ(r.top(), 160);
    EXPECT_EQ(r.right(), 635);
    EXPECT_EQ(r.bottom(), 480);
}

TEST_F(FrameTextTest, PlacementsAndFonts)
{
    CFrameText t;
    ASSERT_TRUE(t.Init(3, nullptr, CBitmapInfo::Create(0, 320, 240, 24)));
    EXPECT_EQ(t.GetFont().pixelSize(), 16);
    EXPECT_EQ(CFrameText::FontPixelSize(4), 22);
    EXPECT_EQ(CFrameText::FontPixelSize(7), 11);
    const QString text = QStringLiteral("12:00:01");
    const CFrameText::Margins m {10, 20, 30, 40};
    const int tw = QFontMetrics(t.GetFont()).horizontalAdvance(text);
    QPoint p;
    int th = 0;
    ASSERT_TRUE(t.GetTextPos(2, text, &p, m, &th));
    EXPECT_EQ(p, QPoint(15, 25));
    ASSERT_TRUE(t.GetTextPos(0, text, &p, m, &th));
    EXPECT_EQ(p, QPoint(15, 240 - th - 40 - 5));
    ASSERT_TRUE(t.GetTextPos(1, text, &p, m, &th));
    EXPECT_EQ(p, QPoint(320 - 30 - tw - 5, 240 - th - 45));
    ASSERT_TRUE(t.GetTextPos(3, text, &p, m, &th));
    EXPECT_EQ(p, QPoint(320 - 30 - tw - 5, 25));
    ASSERT_TRUE(t.GetTextPos(4, text, &p, m, &th));
    EXPECT_EQ(p, QPoint((320 - tw) / 2, 120 - th - 5));
    ASSERT_TRUE(t.GetTextPos(4, QString(80, QChar('W')), &p, m, &th));
    EXPECT_EQ(p.x(), 5); // wider than the picture less 10 pixels
    ASSERT_TRUE(t.GetTextPos(9, text, &p, m, &th));
    EXPECT_EQ(p, QPoint(0, 0));
}

TEST_F(FrameTextTest, RefusedFormatsAndClearing)
{
    CFrameText t;
    CMessError err;
    BmiBytes i420 = CBitmapInfo::Create(0x30323449, 320, 240, 12);
    EXPECT_FALSE(t.Init(2, &err, i420));
    EXPECT_EQ(err.GetCode(), 13u);
    EXPECT_EQ(err.GetPoint().substr(0, 15), "8IUOUY8TLNGTUM2");
    // Not ready: a cleared frame is still blanked; nothing is drawn.
    std::vector<uint8_t> pic(320 * 240 * 3 / 2, 9);
    t.SetFrame(pic.data(), true);
    EXPECT_EQ(std::count(pic.begin(), pic.end(), 0), 320 * 240 * 3 / 2);
}

TEST_F(FrameTextTest, Yuy2IsDrawnThroughRgb24AndBack)
{
    CFrameText t;
    ASSERT_TRUE(t.Init(2, nullptr, CBitmapInfo::Create(kFourCcYuy2Code, 320, 240, 16)));
    std::vector<uint8_t> pic(320 * 240 * 2);
    for (size_t i = 0; i < pic.size(); ++i)
        pic[i] = i % 2 ? 128 : 16; // black
    const std::vector<uint8_t> before = pic;
    t.SetFrame(pic.data(), false);
    t.GetFrame();
    EXPECT_EQ(pic, before); // black survives the round trip exactly
    t.SetFrame(pic.data(), false);
    t.DrawText(QStringLiteral("not active"));
    t.GetFrame();
    // YUY2 is top-down: the text is in the lower rows, luma well above black.
    int bright = 0, brightTop = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool lit = pic[size_t(y * 640 + 2 * x)] > 128;
            bright += lit;
            brightTop += lit && y < 80;
        }
    EXPECT_GT(bright, 0);
    EXPECT_EQ(brightTop, 0);
}

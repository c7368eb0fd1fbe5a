// Golden pictures of small strips: every pixel worked out by hand from the drawing rules (the
// level tables, the columns of each draw type, the ruler ticks and labels, the marks).
#include "DrawTestUtil.h"
#include "FakeLabelStrip.h"
#include "SndImgFixedHost.h"
#include "SndImgWnd.h"

#include <gtest/gtest.h>

using namespace drawtest;

namespace {

const std::map<uint32_t, char> kLegend = {
    {0xFFFFFF, '.'}, // background
    {0x008000, 'G'}, // signal
    {0xF0FFF0, 'u'}, // not computed
    {0x0000FF, 'B'}, // bookmark
    {0x000000, '#'}, // ticks, label text
    {0xA7CFFF, 'g'}, // guide line over the background
    {0x28507F, 'k'}, // guide line over a tick
    {0x2850FF, 'b'}, // guide line over a bookmark
    {0xE9F3FF, 'l'}, // label background over the guide line
    {0x239123, 'd'}, // density of one slot in two (W = 24)
};

std::string Dots(int n)
{
    return std::string(size_t(n), '.');
}

struct Strip {
    CSndImgFixedHost host;
    CSndImgBufferSurface surface;
    SndImgWnd wnd;
    WAVEFORMATEX fmt = MonoPcm();
    Strip(SndImgWnd::Kind kind, int w, int h) : surface(w, h)
    {
        host.hasFrame = false;
        UseFakeLabels(host);
        wnd.Init(&surface, kind, &host);
    }
};

} // namespace

TEST(OverviewPicture, ComputedUncomputedAndBookmarkColumnsWithTheRuler)
{
    Strip s(SndImgWnd::Overview, 24, 12);
    s.host.booksOnOverview = true;
    Slots slots(12, Slot(0, 0));
    slots[1] = Slot(-0.5f, 0.25f);      // level 32767: byte 127, row 8
    slots[2] = Slot(0, 0, false);       // not computed
    slots[3] = Slot(-1, 1, true, true); // full scale with a bookmark
    s.wnd.Draw(true, slots, &s.fmt, 1.2, 0.6, 0, 1, 0.1);
    const std::string mid = "#...uu.B" + Dots(12) + "#...";
    const std::vector<std::string> want = {
        "#...uuGB" + Dots(16),
        "#...uu.B" + Dots(16),
        "#...uu.." + Dots(16),
        "#.GGuu.." + Dots(16),
        "#...uu.." + Dots(16),
        mid,
        mid,
        mid,
        mid,
        "....uu.B" + Dots(16),
        "....uu.B" + Dots(16),
        "GG..uu.B" + std::string(16, 'G'),
    };
    EXPECT_EQ(Art(s.wnd.Picture(), kLegend), want);
}

TEST(OverviewPicture, MarksBandsAndLinesOnTheCopy)
{
    Strip detail(SndImgWnd::Detail, 24, 12);
    Slots dslots(24, Slot(0, 0));
    detail.wnd.Draw(true, dslots, &detail.fmt, 1.2, 0, 0.88, 1, 0.01);

    Strip s(SndImgWnd::Overview, 24, 12);
    s.host.detail = &detail.wnd;
    s.host.selection = {true, 0.2, 0.4};
    s.wnd.SetPointer(1.15);
    Slots slots(12, Slot(0, 0));
    slots[2] = Slot(0, 0, false);
    s.wnd.Draw(true, slots, &s.fmt, 1.2, 0.6, 0, 1, 0.01);
    const CBitmapFromPoints& p = s.surface.last;
    ASSERT_EQ(p.Width(), 24);
    // Position line at 0.6 s: column 12, red blended half over green and white.
    EXPECT_EQ(p.Pixel(12, 0), 0x7F4000u);
    for (int r = 1; r < 12; ++r)
        EXPECT_EQ(p.Pixel(12, r), 0xFF7F7Fu) << r;
    // Selection 0.2 .. 0.4 s: columns 4..8, rows 7..11 (g = -1), filled 1:3 and outlined 1:2.
    EXPECT_EQ(p.Pixel(6, 9), 0xBFBFDFu);
    EXPECT_EQ(p.Pixel(6, 7), 0x7F7FBFu);
    EXPECT_EQ(p.Pixel(4, 7), 0x5054A5u) << "a corner over an uncomputed column, outlined twice";
    EXPECT_EQ(p.Pixel(6, 6), 0xFFFFFFu);
    EXPECT_EQ(p.Pixel(9, 9), 0xFFFFFFu);
    // The detail range (0.88 + 0.12 s centred, 0.24 s wide): columns 18..22, rows 2..8; the
    // tick pixels of column 20 are kept.
    EXPECT_EQ(p.Pixel(19, 4), 0xFFCCCCu);
    EXPECT_EQ(p.Pixel(19, 2), 0xFF8888u);
    EXPECT_EQ(p.Pixel(20, 8), 0xFF8888u);
    EXPECT_EQ(p.Pixel(22, 5), 0xFF8888u);
    EXPECT_EQ(p.Pixel(18, 2), 0xFF5A5Au);
    for (int r = 3; r <= 6; ++r)
        EXPECT_EQ(p.Pixel(20, r), 0x000000u) << r;
    EXPECT_EQ(p.Pixel(18, 0), 0x008000u);
    EXPECT_EQ(p.Pixel(17, 4), 0xFFFFFFu);
    // Pointer at 1.15 s: column 23, blue blended half.
    EXPECT_EQ(p.Pixel(23, 0), 0x00407Fu);
    EXPECT_EQ(p.Pixel(23, 11), 0x7F7FFFu);
    // The composed picture itself has none of the marks.
    EXPECT_EQ(s.wnd.Picture().Pixel(12, 5), 0xFFFFFFu);
}

TEST(OverviewPicture, TwoSlotsPerColumnGiveTheDensityColour)
{
    Strip s(SndImgWnd::Overview, 24, 12);
    s.host.booksOnOverview = true;
    Slots slots(48, Slot(0, 0));
    slots[2] = Slot(-1, 1);            // column 1 with the silent slot 3
    slots[5] = Slot(0, 0, true, true); // column 2
    slots[7] = Slot(0, 0, false);      // column 3
    s.wnd.Draw(true, slots, &s.fmt, 4.8, 0, 0, 1, 0.1);
    const auto& p = s.wnd.Picture();
    // Rows 11 and 0, each hit by one slot of two; column 0 (silence) under the tick of 0 s.
    EXPECT_EQ(ColumnArt(p, 1, kLegend), "d..........d");
    EXPECT_EQ(ColumnArt(p, 0, kLegend), "G..#########");
    EXPECT_EQ(ColumnArt(p, 2, kLegend), "BBBBBBB...BB");
    EXPECT_EQ(ColumnArt(p, 3, kLegend), "uuuuuuuuuuuu");
}

TEST(OverviewPicture, AStripTallerThan1000RowsUsesTheBottom1000)
{
    Strip s(SndImgWnd::Overview, 4, 1005);
    Slots slots(4, Slot(-1, 1));
    s.wnd.Draw(true, slots, &s.fmt, 0.4, 0, 0, 1, 0.1);
    const std::string col = ColumnArt(s.wnd.Picture(), 1, kLegend);
    EXPECT_EQ(col, Dots(999) + "G" + Dots(5));
    // The tick of 0 s at column 0 reaches the top edge: rows 996..1004.
    EXPECT_EQ(ColumnArt(s.wnd.Picture(), 0, kLegend), Dots(996) + std::string(9, '#'));
}

TEST(DetailPicture, DotsTallerThan1000RowsUseTheBottom1000)
{
    Strip s(SndImgWnd::Detail, 24, 1004);
    s.host.drawType = SndImgWnd::TypeDots;
    Slots slots(24, Slot(-1, 1));
    s.wnd.Draw(true, slots, &s.fmt, 2.4, 0, 0, 1, 0.1);
    const std::string col = ColumnArt(s.wnd.Picture(), 6, kLegend);
    EXPECT_EQ(col.substr(999), "G....") << "byte 255 at row 999, nothing above row 999";
    EXPECT_EQ(col.find('G'), 999u);
}

TEST(DetailPicture, LevelTypeWithBothRulersAndTheLevelLabel)
{
    Strip s(SndImgWnd::Detail, 24, 12);
    Slots slots(24, Slot(0, 0));
    slots[1] = Slot(0, 0.5f);          // y = int(11 * 0.5 + 0.499999) = 5
    slots[2] = Slot(-1, 0.5f);         // y = 11
    slots[3] = Slot(0, 0, false);      // not computed
    slots[4] = Slot(0, 0, true, true); // bookmark
    s.wnd.Draw(true, slots, &s.fmt, 2.4, 0, 0, 1, 0.1);
    const std::string label8 = "#.Gu." + Dots(5) + "#..#.." + Dots(8);
    const std::string label4 = "#G.uB" + Dots(5) + "#..#.." + Dots(4) + "#...";
    const std::vector<std::string> want = {
        "#.GuB" + Dots(19),
        "#.GuB" + Dots(19),
        "#.Gu." + Dots(19),
        label8,
        label8,
        "#kkkbggggg#ll#llgggg#ggg",
        "#GGuB" + Dots(5) + "#..#.." + Dots(4) + "#...",
        label4,
        label4,
        ".G.uB" + Dots(19),
        ".G.uB" + Dots(19),
        "GG.uB" + std::string(19, 'G'),
    };
    EXPECT_EQ(Art(s.wnd.Picture(), kLegend), want);
    ASSERT_EQ(s.wnd.LevelLabels().size(), 1u);
    EXPECT_EQ(s.wnd.LevelLabels()[0].text, "50");
}

// A slot whose audio could not be read (a damaged record) is drawn apart from one not yet
// computed and from silence, in every draw type and on the overview.
TEST(DetailPicture, MissingSlotsHaveAColourOfTheirOwn)
{
    const uint32_t missing = SndImgDraw::Clr(SndImgDraw::ClrMissing);
    for (int type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        Strip s(SndImgWnd::Detail, 24, 12);
        s.host.drawType = type;
        Slots slots(24, Slot(0, 0.5f));
        slots[3].state = SndImgData::kMissing;
        s.wnd.Draw(true, slots, &s.fmt, 2.4, 0, 0, 1, 0.1);
        for (int x : {2, 3, 4})
            EXPECT_EQ(s.wnd.Picture().Pixel(x, 0) == missing, x == 3) << x;
    }
    Strip o(SndImgWnd::Overview, 24, 12);
    Slots slots(12, Slot(0, 0.5f));
    slots[2].state = SndImgData::kMissing;
    o.wnd.Draw(true, slots, &o.fmt, 1.2, 0, 0, 1, 0.1);
    for (int x = 0; x < 24; ++x)
        EXPECT_EQ(o.wnd.Picture().Pixel(x, 0) == missing, x == 4 || x == 5) << x;
}

TEST(DetailPicture, WaveTypeWithAndWithoutPcmBehindIt)
{
    Strip s(SndImgWnd::Detail, 24, 12);
    s.host.drawType = SndImgWnd::TypeWave;
    Slots slots(24, Slot(0, 0));
    slots[5] = Slot(-0.5f, 0.5f); // rows 3 .. 8
    slots[6] = Slot(-1, 1);       // rows 0 .. 11
    slots[7] = Slot(0, 0, false);
    slots[8] = Slot(0, 0, true, true);
    s.wnd.Draw(true, slots, &s.fmt, 2.4, 0, 0, 1, 0.1);
    const auto& p = s.wnd.Picture();
    // The wave ruler's one tick is 0 at row 6, its guide line across.
    EXPECT_EQ(ColumnArt(p, 5, kLegend), "...GGG?GG...");
    EXPECT_EQ(p.Pixel(5, 6), 0x28907Fu) << "guide over the signal";
    EXPECT_EQ(ColumnArt(p, 6, kLegend), "GGGGGG?GGGGG");
    EXPECT_EQ(ColumnArt(p, 7, kLegend), "uuuuuu?uuuuu");
    EXPECT_EQ(ColumnArt(p, 8, kLegend), "BBBBBBb...BB");
    EXPECT_EQ(ColumnArt(p, 9, kLegend), "......?.....");
    EXPECT_EQ(p.Pixel(9, 6), 0x28907Fu) << "silence is the middle row";
    ASSERT_EQ(s.wnd.LevelLabels().size(), 1u);
    EXPECT_EQ(s.wnd.LevelLabels()[0].text, "0");
    EXPECT_EQ(ColumnArt(p, 10, kLegend), "...######...") << "the label '0' at column 10";

    // Without a plain PCM format the columns stay empty and the ruler is the percent ruler.
    Strip n(SndImgWnd::Detail, 24, 12);
    n.host.drawType = SndImgWnd::TypeWave;
    n.wnd.Draw(true, slots, nullptr, 2.4, 0, 0, 1, 0.1);
    for (int x : {5, 6, 7, 8, 9})
        EXPECT_EQ(ColumnArt(n.wnd.Picture(), x, kLegend), "......g.....") << x;
    ASSERT_EQ(n.wnd.LevelLabels().size(), 1u);
    EXPECT_EQ(n.wnd.LevelLabels()[0].text, "50");
}

TEST(DetailPicture, DotsTypeIsTheLinearHistogram)
{
    Strip s(SndImgWnd::Detail, 24, 12);
    s.host.drawType = SndImgWnd::TypeDots;
    Slots slots(48, Slot(0, 0));
    slots[10] = Slot(-1, 1);   // column 5: rows 11 and 0, one slot each of two
    slots[12] = Slot(0, 0.5f); // column 6: byte 127, row 5, with silence at row 0
    slots[13] = Slot(0, 0.5f);
    slots[14] = Slot(0, 0, false);      // column 7
    slots[17] = Slot(0, 0, true, true); // column 8
    s.wnd.Draw(true, slots, &s.fmt, 4.8, 0, 0, 1, 0.2);
    const auto& p = s.wnd.Picture();
    EXPECT_EQ(ColumnArt(p, 5, kLegend), "d.....g....d");
    EXPECT_EQ(ColumnArt(p, 6, kLegend), ".....Gg.....");
    EXPECT_EQ(ColumnArt(p, 7, kLegend), "uuuuuu?uuuuu");
    EXPECT_EQ(ColumnArt(p, 8, kLegend), "BBBBBBb...BB");
    EXPECT_EQ(ColumnArt(p, 9, kLegend), "G.....g.....");
}

TEST(DetailPicture, BandsPositionAndPointerOnTheDetailStrip)
{
    Strip s(SndImgWnd::Detail, 24, 12);
    s.host.selection = {true, 0, 0.7};
    s.wnd.SetPointer(0.9);
    Slots slots(24, Slot(0, 0));
    s.wnd.Draw(true, slots, &s.fmt, 2.4, 0.8, 0, 1, 0.1);
    const auto& p = s.surface.last;
    // The selection covers the whole height of columns 0..7 without outline; the tick's black
    // pixels stay.
    EXPECT_EQ(p.Pixel(6, 0), 0x006020u);
    EXPECT_EQ(p.Pixel(6, 11), 0xBFBFDFu);
    EXPECT_EQ(p.Pixel(5, 9), 0xBFBFDFu);
    EXPECT_EQ(p.Pixel(0, 5), 0x000000u);
    EXPECT_EQ(p.Pixel(8, 0), 0x7F4000u);
    EXPECT_EQ(p.Pixel(8, 11), 0xFF7F7Fu) << "position at 0.8 s";
    EXPECT_EQ(p.Pixel(9, 11), 0x7F7FFFu) << "pointer at 0.9 s";
}

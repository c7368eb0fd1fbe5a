// The strip as the sound image view uses it: columns and times, tool-tip texts, when a picture
// is composed again, when marks are redrawn, and the degenerate sizes.
#include "DrawTestUtil.h"
#include "FakeLabelStrip.h"
#include "ReleaseModeDebug.h"
#include "SndImgWnd.h"

#include <gtest/gtest.h>

using namespace drawtest;

namespace {

// The tests call Draw on a strip that paints into a memory surface, then check its time and column
// conversions, its composed picture and what reached the surface. The host supplies what Draw
// doesn't take as arguments, such as the selection, drag state and drawing type, so a test changes
// host fields between draws. The strip keeps pointers to both helpers, which is why they are
// declared before it: they exist when Init runs and are destroyed after it. Times mean something
// only after a Draw has given the strip its duration and step.
struct WndStrip {
    CSndImgFixedHost host;
    CSndImgBufferSurface surface;
    SndImgWnd wnd;
    WAVEFORMATEX fmt = MonoPcm();
    WndStrip(SndImgWnd::Kind kind, int w, int h) : surface(w, h)
    {
        UseFakeLabels(host);
        wnd.Init(&surface, kind, &host);
    }
};

} // namespace

TEST(StripTimes, DetailColumnsAndTimesRoundTrip)
{
    WndStrip s(SndImgWnd::Detail, 24, 12);
    // The view starts at 1.0 s with 0.1 s a column, so column 5 is 1.0 + 5 * 0.1 = 1.5 s, and 0.5
    // s lies five columns left of the strip.
    s.wnd.Draw(true, Slots(100, Slot(0, 0)), &s.fmt, 10, 0, 1.0, 1, 0.1);
    EXPECT_EQ(s.wnd.SecToX(1.5), 5);
    EXPECT_EQ(s.wnd.SecToX(0.5), -5) << "no lower limit";
    double spp = 0;
    EXPECT_DOUBLE_EQ(s.wnd.XToSec(5, &spp), 1.5);
    EXPECT_EQ(spp, 0.1);
    // Converting a column to seconds and back must not slip to a neighbour through floating-point
    // rounding.
    for (int x = 0; x < 24; ++x)
        EXPECT_EQ(s.wnd.SecToX(s.wnd.XToSec(x)), x) << x;
    // Nearness is counted in columns: 1.5 s is column 5, 1.7 s is column 7 and still near, 1.8 s
    // is column 8 and no longer is.
    EXPECT_TRUE(s.wnd.IsNearX(1.5, 1.7));
    EXPECT_FALSE(s.wnd.IsNearX(1.5, 1.8));
    // 2.2 s is two columns beyond the end at 2.0 s, while 1.5 s is five columns from either edge.
    EXPECT_TRUE(s.wnd.IsNearSelEdge(1.0, 2.0, 2.2));
    EXPECT_FALSE(s.wnd.IsNearSelEdge(1.0, 2.0, 1.5));
    // Below one sample a column's time is snapped to the sample.
    WndStrip fine(SndImgWnd::Detail, 24, 12);
    fine.wnd.Draw(true, Slots(100, Slot(0, 0)), &fine.fmt, 10, 0, 0, 1, 0.00001);
    // Three columns are 0.00003 s, less than one sample, so the time is 0; thirteen are 0.00013 s,
    // which snaps to the sample at 0.000125 s.
    EXPECT_DOUBLE_EQ(fine.wnd.XToSec(3), 0.0);
    EXPECT_DOUBLE_EQ(fine.wnd.XToSec(13), 0.000125);
}

TEST(StripTimes, OverviewColumnsAndTimes)
{
    WndStrip s(SndImgWnd::Overview, 24, 12);
    // The overview spreads the duration over width - 1 steps: 2.3 s / 23 = 0.1 s a column, which
    // puts column 10 at 1.0 s.
    s.wnd.Draw(true, Slots(23, Slot(0, 0)), &s.fmt, 2.3, 0, 0, 1, 0.1);
    EXPECT_DOUBLE_EQ(s.wnd.XToSec(23), 2.3) << "the last column is the end";
    EXPECT_DOUBLE_EQ(s.wnd.XToSec(10), 1.0);
    EXPECT_EQ(s.wnd.SecToX(100), 23) << "limited to the last column";
    for (int x = 0; x < 24; ++x)
        EXPECT_NEAR(s.wnd.SecToX(s.wnd.XToSec(x)), x, 1) << x;
    // No size yet: -1.
    WndStrip unsized(SndImgWnd::Overview, 24, 12);
    // This strip was never drawn, so it has no duration to divide among its columns.
    EXPECT_EQ(unsized.wnd.XToSec(3), -1);
    // Seconds per pixel of 0: every time is column 0.
    WndStrip empty(SndImgWnd::Overview, 24, 12);
    empty.wnd.Draw(true, {}, &empty.fmt, 0, 0, 0, 1, 0.1);
    EXPECT_EQ(empty.wnd.SecToX(5), 0);
}

TEST(StripTips, BookmarkTextAtNearAndWithout)
{
    // At 0.5 s a column, column 4 covers 2.0 to 2.5 s. A bookmark at 2.7 s is in the column after
    // it and one at 1.6 s in the column before; 1.2 s is two columns away and gives no tip.
    struct Case {
        std::vector<std::pair<double, const char*>> books;
        const char* tip;
    } cases[] = {
        {{{2.2, "in"}}, "in"},
        {{{2.1, "first"}, {2.3, "last"}}, "last"}, // the column is searched from its end
        {{{2.7, "after"}}, "after"},
        {{{1.6, "before"}, {2.7, "after"}}, "after"}, // after the column before before it
        {{{1.6, "before"}}, "before"},
        {{{1.2, "far"}}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SndImgData data;
        data.Init(MonoPcm(), 10);
        uint32_t id = 1;
        for (const auto& [sec, text] : c.books)
            data.AddBook(sec, {id++, text});
        WndStrip s(SndImgWnd::Detail, 24, 12);
        s.wnd.Draw(true, {}, &s.fmt, 10, 0, 0, 1, 0.5);
        EXPECT_EQ(s.wnd.GetTipText(4, data), c.tip) << c.tip; // 2.0 .. 2.5 s
    }
    // The data still has its 10 s and a bookmark inside the column; only the duration given to
    // Draw is 0, and that alone suppresses the tip.
    SndImgData data;
    data.Init(MonoPcm(), 10);
    data.AddBook(2.2, {1, "in"});
    WndStrip s(SndImgWnd::Detail, 24, 12);
    s.wnd.Draw(true, {}, &s.fmt, 0, 0, 0, 1, 0.5);
    EXPECT_EQ(s.wnd.GetTipText(4, data), "") << "no duration";
}

TEST(StripSizes, TinyStripsAndNoSlotsDrawWithoutAFault)
{
    struct Case {
        int w, h;
        size_t slots;
    } cases[] = {{1, 12, 24}, {2, 12, 24}, {24, 1, 24}, {24, 12, 0}, {1, 1, 0}, {24, 0, 5}};
    for (const Case& c : cases)
        for (int type = 0; type < 3; ++type) {
            WndStrip o(SndImgWnd::Overview, c.w, c.h), d(SndImgWnd::Detail, c.w, c.h);
            d.host.drawType = type;
            // The selection, pointer and play position all lie inside the 2.4 s, so the marks are
            // within the duration even on a strip of one column or one row.
            o.host.selection = d.host.selection = {true, 0.2, 1.0};
            o.host.detail = &d.wnd;
            o.wnd.SetPointer(0.5);
            d.wnd.SetPointer(0.5);
            // The overview's host refers to the detail strip, so the detail is drawn first and
            // already has its range when the overview draws.
            d.wnd.Draw(true, Slots(c.slots, Slot(-1, 1)), &d.fmt, 2.4, 0.3, 0, 1, 0.1);
            o.wnd.Draw(true, Slots(c.slots, Slot(-1, 1)), &o.fmt, 2.4, 0.3, 0, 1, 0.1);
            // With width - 1 steps a single column would leave none to divide by; two columns
            // leave one step.
            EXPECT_EQ(o.surface.last.Width(), std::max(c.w, 2)) << "a width of 1 counts as 2";
            EXPECT_EQ(o.surface.last.Height(), c.h);
            EXPECT_TRUE(std::isfinite(o.wnd.XToSec(1)) || c.h == 0);
        }
}

TEST(StripRefresh, PicturesAreComposedOnlyWhenTheirInputsChange)
{
    WndStrip o(SndImgWnd::Overview, 24, 12);
    Slots slots(24, Slot(0, 0));
    o.wnd.Draw(true, slots, &o.fmt, 2.4, 0, 0, 1, 0.1);
    const auto before = o.wnd.Picture().Pixels();
    slots[5] = Slot(-1, 1);
    // The first argument forces a new picture. Without it the changed slot 5 goes unnoticed,
    // because duration and size are the same as before; the caller must pass true when levels
    // change.
    o.wnd.Draw(false, slots, &o.fmt, 2.4, 0, 0, 1, 0.1);
    EXPECT_EQ(o.wnd.Picture().Pixels(), before) << "same duration and size";
    o.wnd.Draw(true, slots, &o.fmt, 2.4, 0, 0, 1, 0.1);
    EXPECT_NE(o.wnd.Picture().Pixels(), before);

    WndStrip d(SndImgWnd::Detail, 24, 12);
    d.wnd.Draw(true, slots, &d.fmt, 2.4, 0, 0, 1, 0.1);
    const int presents = d.surface.presents;
    // Position 0.02 s and start 0.05 s are both under the 0.1 s of a column, so the strip keeps
    // its old start of 0 and presents nothing.
    d.wnd.Draw(false, slots, &d.fmt, 2.4, 0.02, 0.05, 1, 0.1);
    EXPECT_EQ(d.surface.presents, presents) << "moved less than a column: nothing redrawn";
    EXPECT_EQ(d.wnd.Start(), 0);
    // A position of 0.3 s is column 3, which costs one present for the marks while the picture and
    // its start stay as they were.
    d.wnd.Draw(false, slots, &d.fmt, 2.4, 0.3, 0.05, 1, 0.1);
    EXPECT_EQ(d.surface.presents, presents + 1) << "the position moved: marks only";
    EXPECT_EQ(d.wnd.Start(), 0);
    // The host's request overrides the one-column threshold, so even a shift of 0.05 s is taken
    // over as the new start.
    d.host.redrawAsked = true;
    d.wnd.Draw(false, slots, &d.fmt, 2.4, 0.3, 0.05, 1, 0.1);
    EXPECT_EQ(d.wnd.Start(), 0.05) << "the view asked for a new picture";
}

TEST(StripRefresh, HiddenOrUnsizedSurfacesKeepTheirPicture)
{
    WndStrip o(SndImgWnd::Overview, 24, 12);
    o.surface.shown = false;
    o.wnd.Draw(true, Slots(24, Slot(0, 0)), &o.fmt, 2.4, 0, 0, 1, 0.1);
    EXPECT_EQ(o.surface.presents, 0);
    WndStrip d(SndImgWnd::Detail, 24, 12);
    d.wnd.Draw(true, Slots(24, Slot(0, 0)), &d.fmt, 2.4, 0, 0, 1, 0.1);
    const auto before = d.wnd.Picture().Pixels();
    // Even a forced draw with different levels leaves the composed picture alone while the surface
    // can't tell its size.
    d.surface.sizeKnown = false;
    d.wnd.Draw(true, Slots(24, Slot(-1, 1)), &d.fmt, 2.4, 0, 0, 1, 0.1);
    EXPECT_EQ(d.wnd.Picture().Pixels(), before);
}

TEST(StripMarks, ASelectionAfterTheEndAndADragInProgress)
{
    WndStrip o(SndImgWnd::Overview, 24, 12);
    // The selection starts after the 2.4 s end and the position is -1, so neither has a column to
    // be drawn in.
    o.host.selection = {true, 3, 4};
    o.wnd.Draw(true, Slots(24, Slot(0, 0)), &o.fmt, 2.4, -1, 0, 1, 0.1);
    EXPECT_EQ(o.surface.last.Pixels(), o.wnd.Picture().Pixels()) << "no band, no line";
    // A drag from 1.0 back to -0.3 s draws the band from 0 to 1.0 s.
    o.host.dragging = true;
    o.host.dragAnchor = 1.0;
    o.host.dragEnd = -0.3;
    o.wnd.Draw(false, Slots(24, Slot(0, 0)), &o.fmt, 2.4, -1, 0, 1, 0.1);
    // g = -1: rows 7 .. 11; columns 0 .. 10 (0.1 s a column).
    EXPECT_EQ(o.surface.last.Pixel(5, 9), 0xBFBFDFu);
    EXPECT_EQ(o.surface.last.Pixel(11, 9), 0xFFFFFFu);
    // Redrawing the marks uses the committed selection again.
    o.wnd.RedrawMarks();
    EXPECT_EQ(o.surface.last.Pixels(), o.wnd.Picture().Pixels());
}

namespace {

// Draws like the buffer surface but refuses each present with a fixed reason, which the strip must
// pass on to its log.
class FailingSurface : public CSndImgBufferSurface {
public:
    FailingSurface() : CSndImgBufferSurface(24, 12) { }
    bool Present(const CBitmapFromPoints&, std::string& error) override
    {
        error = "Err. 1-14, QImage(24x12), SndImageStatic, not enough memory";
        return false;
    }
};

class LogLines : public CReleaseModeDebug {
public:
    std::vector<std::string> lines;
    void Output(int32_t, const char* text) override { lines.push_back(text); }
};

} // namespace

TEST(StripPresent, APictureThatCannotBeShownIsLoggedOnce)
{
    FailingSurface surface;
    CSndImgFixedHost host;
    LogLines log;
    SndImgWnd wnd;
    wnd.Init(&surface, SndImgWnd::Overview, &host, &log);
    const WAVEFORMATEX fmt = MonoPcm();
    wnd.Draw(true, Slots(24, Slot(0, 0)), &fmt, 2.4, 0, 0, 1, 0.1);
    // An assertion rather than an expectation, since the next check indexes the first line. The
    // strip puts its own prefix before the surface's reason.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "SoundImg err: Err. 1-14, QImage(24x12), SndImageStatic, not enough memory");
}

/*
 * Checks the docking arithmetic on plain rectangles, without windows. ScreenDockCode or
 * FrameDockCode classes a frame against the work area or a reference frame, as a kind and two
 * alignment bits. CalcRelRectOf then reduces the rectangle to what that code leaves open, and
 * CalcDockedRectOf rebuilds it against the same, a moved or a resized reference. The first tests
 * pin codes and relative rectangles by table; the later ones run the whole round trip, with
 * ConvertFrameRect changing between window rectangles and visible bounds.
 */
#include "DockFakes.h"
#include "DockGeom.h"

#include <gtest/gtest.h>

namespace {

const DockRect kArea {0, 0, 1600, 1000};
// 400 x 300. Frames at its left reach down to x = -100, outside kArea, which does not matter
// because FrameDockCode is given no area.
const DockRect kRef {100, 100, 500, 400};

struct CodeCase {
    DockRect f;
    uint32_t kind, bits;
};

TEST(DockGeom, ScreenCodesForEachSideAndCorner)
{
    // Bit 1 stands for the top corner and bit 2 for the bottom one: {0, 900, 200, 1000} meets the
    // left edge and ends at 1000, so it is left with 2. The frame filling the area meets all four
    // edges and still has to come out as left with 1.
    const CodeCase cases[] = {
        {{0, 0, 200, 100}, kDockAreaLeft, 1},
        {{0, 900, 200, 1000}, kDockAreaLeft, 2},
        {{0, 300, 200, 400}, kDockAreaLeft, 0},
        {{1400, 0, 1600, 100}, kDockAreaRight, 1},
        {{1400, 900, 1600, 1000}, kDockAreaRight, 2},
        {{300, 0, 500, 100}, kDockAreaTop, 0},
        {{300, 900, 500, 1000}, kDockAreaBottom, 0},
        {{0, 0, 1600, 1000}, kDockAreaLeft, 1}, // the first condition that holds decides
        {{300, 300, 500, 400}, kDockNone, 0},
    };
    for (const CodeCase& c : cases) {
        const uint32_t code = ScreenDockCode(c.f, kArea);
        EXPECT_EQ(DockKindOf(code), c.kind) << c.f.left << "," << c.f.top;
        EXPECT_EQ(DockBitsOf(code), c.bits) << c.f.left << "," << c.f.top;
    }
}

TEST(DockGeom, FrameCodesForEachSideAndAlignment)
{
    // The bits compare the ends along the shared side: 1 when the top or left ends agree, 2 when
    // the bottom or right ends do, 3 for both. {500, 100, 700, 300} starts at the reference's
    // right edge 500 and shares its top 100 but not its bottom 400, so it gets 1. Touching alone
    // is not enough: {-100, 0, 100, 99} meets the left edge but ends one pixel above the
    // reference.
    const CodeCase cases[] = {
        {{500, 100, 700, 400}, kDockRightOf, 3},
        {{500, 100, 700, 300}, kDockRightOf, 1},
        {{500, 200, 700, 400}, kDockRightOf, 2},
        {{500, 150, 700, 350}, kDockRightOf, 0},
        {{500, 400, 700, 500}, kDockRightOf, 0}, // a corner touching counts as overlap
        {{500, 401, 700, 500}, kDockNone, 0},    // touching side without overlap
        {{-100, 100, 100, 400}, kDockLeftOf, 3},
        {{-100, 0, 100, 99}, kDockNone, 0},
        {{100, 400, 500, 600}, kDockBelow, 3},
        {{100, 400, 300, 600}, kDockBelow, 1},
        {{300, 400, 500, 600}, kDockBelow, 2},
        {{510, 400, 600, 600}, kDockNone, 0},
        {{100, 0, 500, 100}, kDockAbove, 3},
        {{200, 0, 300, 100}, kDockAbove, 0},
        {{600, 100, 800, 400}, kDockNone, 0},
    };
    for (const CodeCase& c : cases) {
        const uint32_t code = FrameDockCode(c.f, kRef);
        EXPECT_EQ(DockKindOf(code), c.kind) << c.f.left << "," << c.f.top;
        EXPECT_EQ(DockBitsOf(code), c.bits) << c.f.left << "," << c.f.top;
    }
}

TEST(DockGeom, RelativeRectanglesByTable)
{
    struct Case {
        uint32_t kind, bits;
        DockRect f, rel;
    };
    // What the code already tells is dropped: a frame at the right edge keeps its width as 0 to
    // 200, and one right of the reference with both bits keeps no height. An unaligned offset is
    // the reference's position minus the frame's, so its sign is reversed: tops 100 and 150 give
    // -50, and the height 200 makes the bottom 150.
    const Case cases[] = {
        {kDockAreaLeft, 0, {0, 300, 200, 400}, {0, 300, 200, 400}},
        {kDockAreaRight, 1, {1400, 0, 1600, 100}, {0, 0, 200, 100}},
        {kDockAreaTop, 0, {300, 0, 500, 100}, {300, 0, 500, 100}},
        {kDockAreaBottom, 0, {300, 900, 500, 1000}, {300, 0, 500, 100}},
        {kDockRightOf, 3, {500, 100, 700, 400}, {0, 0, 200, 0}},
        {kDockRightOf, 0, {500, 150, 700, 350}, {0, -50, 200, 150}},
        {kDockLeftOf, 2, {-100, 200, 100, 400}, {0, 0, 200, 200}},
        {kDockBelow, 3, {100, 400, 500, 600}, {0, 0, 0, 200}},
        {kDockAbove, 0, {200, 0, 300, 100}, {-100, 0, 0, 100}},
        {kDockNone, 0, {7, 8, 9, 10}, {7, 8, 9, 10}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalcRelRectOf(MakeDockCode(c.kind, c.bits), c.f, &kRef, nullptr), c.rel) << c.kind << "/" << c.bits;
    // A frame code without a reference keeps the rectangle.
    EXPECT_EQ(
        CalcRelRectOf(MakeDockCode(kDockRightOf, 3), DockRect {1, 2, 3, 4}, nullptr, nullptr), (DockRect {1, 2, 3, 4}));
}

// The relation survives a move of the reference: the frame keeps its offset, and with both
// alignment bits it takes the reference's new height or width.
TEST(DockGeom, DockedRectangleFollowsAMovedReference)
{
    const DockRect frames[] = {{500, 100, 700, 400}, {500, 100, 700, 300}, {500, 200, 700, 400}, {500, 150, 700, 350},
        {-100, 100, 100, 400}, {-100, 180, 100, 300}, {100, 400, 500, 600}, {100, 400, 300, 600}, {300, 400, 500, 600},
        {150, 400, 250, 600}, {100, 0, 500, 100}, {200, 0, 300, 100}};
    // Only the position changes, not the size, so frames with any alignment bits have to shift by
    // exactly the same offset.
    const DockRect moved = kRef.Offset(-60, 35);
    for (const DockRect& f : frames) {
        const uint32_t code = FrameDockCode(f, kRef);
        // The steps below mean something only for a frame that touches the reference, so any other
        // code ends the test.
        ASSERT_TRUE(IsFrameDockCode(code)) << f.left << "," << f.top;
        const DockRect rel = CalcRelRectOf(code, f, &kRef, nullptr);
        EXPECT_EQ(CalcDockedRectOf(code, rel, &kRef, kArea), f) << f.left << "," << f.top;
        EXPECT_EQ(CalcDockedRectOf(code, rel, &moved, kArea), f.Offset(-60, 35)) << f.left << "," << f.top;
    }
    // The bottom goes from 400 to 700. With both bits the relative rectangle has no height of its
    // own, so the docked frame has to span 100 to 700 as well.
    const DockRect taller {100, 100, 500, 700};
    const uint32_t side = MakeDockCode(kDockRightOf, 3);
    const DockRect rel = CalcRelRectOf(side, DockRect {500, 100, 700, 400}, &kRef, nullptr);
    EXPECT_EQ(CalcDockedRectOf(side, rel, &taller, kArea), (DockRect {500, 100, 700, 700}));
    // The same along the other axis: the frame below keeps its height of 200 and takes the new
    // width of 800.
    const DockRect wider {100, 100, 900, 400};
    const uint32_t under = MakeDockCode(kDockBelow, 3);
    const DockRect relU = CalcRelRectOf(under, DockRect {100, 400, 500, 600}, &kRef, nullptr);
    EXPECT_EQ(CalcDockedRectOf(under, relU, &wider, kArea), (DockRect {100, 400, 900, 600}));
}

TEST(DockGeom, ScreenDockedRectangleFollowsTheArea)
{
    // Smaller than kArea in both directions, so frames at the right or bottom have to move in: the
    // one at 1400 to 1600 keeps its width of 200 and lands at 1000 to 1200. An unaligned position
    // such as 300 to 400 on the left edge stays as it is.
    const DockRect other {0, 0, 1200, 800};
    struct Case {
        DockRect f, onOther;
    };
    const Case cases[] = {
        {{0, 300, 200, 400}, {0, 300, 200, 400}},
        {{0, 900, 200, 1000}, {0, 700, 200, 800}},
        {{1400, 0, 1600, 100}, {1000, 0, 1200, 100}},
        {{1400, 900, 1600, 1000}, {1000, 700, 1200, 800}},
        {{300, 0, 500, 100}, {300, 0, 500, 100}},
        {{300, 900, 500, 1000}, {300, 700, 500, 800}},
    };
    for (const Case& c : cases) {
        const uint32_t code = ScreenDockCode(c.f, kArea);
        const DockRect rel = CalcRelRectOf(code, c.f, nullptr, nullptr);
        EXPECT_EQ(CalcDockedRectOf(code, rel, nullptr, kArea), c.f);
        EXPECT_EQ(CalcDockedRectOf(code, rel, nullptr, other), c.onOther) << c.f.left << "," << c.f.top;
    }
}

// Saved with border margins, the restored window rectangle's visible bounds meet the
// reference's visible bounds again, also after the reference moved: for a desktop whose
// window rectangles are wider than what shows, and for a window manager's frame with a title
// bar around the client area.
TEST(DockGeom, MarginShiftRestoresVisibleBoundsBesideTheReference)
{
    // Negative margins mean the window rectangle is larger than what shows, positive ones that the
    // visible frame is larger than the window rectangle. The zero row has to behave like docking
    // without margins.
    const DockRect margins[] = {{-7, 0, -7, -7}, {2, 24, 2, 2}, {0, 0, 0, 0}};
    const DockRect bounds[] = {{500, 100, 700, 400}, {500, 100, 700, 300}, {500, 200, 700, 400}, {500, 150, 700, 350},
        {-100, 100, 100, 400}, {-100, 200, 100, 400}, {-100, 120, 100, 300}, {100, 400, 500, 600}, {100, 400, 300, 600},
        {300, 400, 500, 600}, {150, 400, 300, 600}, {100, 0, 500, 100}, {300, 0, 500, 100}, {200, 0, 300, 100}};
    const DockRect moved = kRef.Offset(-60, 35);
    for (const DockRect& m : margins)
        for (const DockRect& fb : bounds) {
            // The code comes from the visible bounds, since it is these that touch. With the first
            // margins the bounds {500, 100, 700, 400} belong to the window rectangle {493, 100,
            // 707, 407}, which overlaps the reference.
            const uint32_t code = FrameDockCode(fb, kRef);
            ASSERT_TRUE(IsFrameDockCode(code));
            const DockRect fw = ConvertFrameRect(fb, m, false);
            const DockRect rel = CalcRelRectOf(code, fw, &kRef, &m);
            EXPECT_EQ(ConvertFrameRect(CalcDockedRectOf(code, rel, &kRef, kArea), m, true), fb)
                << DockKindOf(code) << "/" << DockBitsOf(code) << " top margin " << m.top;
            EXPECT_EQ(ConvertFrameRect(CalcDockedRectOf(code, rel, &moved, kArea), m, true), fb.Offset(-60, 35))
                << DockKindOf(code) << "/" << DockBitsOf(code) << " top margin " << m.top;
        }
    // At the work area's edges the unaligned axis keeps the frame in place as well.
    const DockRect edges[] = {{0, 300, 200, 400}, {1400, 300, 1600, 400}, {300, 0, 500, 100}, {300, 900, 500, 1000}};
    // These frames lie midway along their edges, so no alignment bit is set and the free axis
    // alone has to carry the margin through the round trip.
    for (const DockRect& m : margins)
        for (const DockRect& fb : edges) {
            const uint32_t code = ScreenDockCode(fb, kArea);
            const DockRect rel = CalcRelRectOf(code, ConvertFrameRect(fb, m, false), nullptr, &m);
            EXPECT_EQ(ConvertFrameRect(CalcDockedRectOf(code, rel, nullptr, kArea), m, true), fb)
                << DockKindOf(code) << " top margin " << m.top;
        }
}

TEST(DockGeom, WindowRectangleAndBoundsConvertBothWays)
{
    // Bounds are the window rectangle grown by the margins, so -7 shrinks it: left 100 becomes 107
    // and right 500 becomes 493, while the top margin 0 leaves 100.
    const DockRect w {100, 100, 500, 400}, m {-7, 0, -7, -7};
    const DockRect b = ConvertFrameRect(w, m, true);
    EXPECT_EQ(b, (DockRect {107, 100, 493, 393}));
    EXPECT_EQ(ConvertFrameRect(b, m, false), w);
}

} // namespace

#include "DockFakes.h"
#include "DockMgr.h"

#include <gtest/gtest.h>

namespace {

class DockMgrTest : public ::testing::Test {
protected:
    DockMgrTest() : mgr(&host) { }
    // Moves the cursor to (x, y) relative to the drag start and runs one move step.
    DockRect MoveTo(int slot, int dx, int dy)
    {
        host.cursor = {dx, dy};
        const DockRect proposed = mgr.GetFrame(slot)->GetWindowRect().Offset(1, 0); // never the last rectangle
        const DockRect r = mgr.OnMoving(slot, proposed);
        static_cast<FakeDockWnd*>(mgr.GetFrame(slot))->rect = r;
        return r;
    }

    FakeDockHost host;
    CDockMgr mgr;
};

TEST_F(DockMgrTest, ApproachSnapsAtFifteenPixelsNotSixteen)
{
    for (int gap : {15, 16}) {
        FakeDockWnd f({100, 100, 300, 300});
        mgr.Register(1, &f);
        host.cursor = {0, 0};
        mgr.BeginDrag(1);
        const DockRect r = MoveTo(1, gap - 100, 0);
        if (gap == 15) {
            EXPECT_EQ(r, (DockRect {0, 100, 200, 300}));
            EXPECT_EQ(host.cursor.x, -100); // the cursor jumps with the frame
            EXPECT_EQ(mgr.SkipCount(), 1);
            // The step the jump causes is ignored.
            EXPECT_EQ(MoveTo(1, -103, 0), (DockRect {0, 100, 200, 300}));
            EXPECT_EQ(mgr.SkipCount(), 0);
        } else {
            EXPECT_EQ(r, (DockRect {16, 100, 216, 300}));
            EXPECT_EQ(mgr.SkipCount(), 0);
        }
        mgr.EndDrag(1);
        mgr.Unregister(&f);
    }
}

TEST_F(DockMgrTest, EdgeBreaksAwayOnlyAfterTenPixels)
{
    FakeDockWnd f({0, 100, 200, 300});
    mgr.Register(1, &f);
    host.cursor = {0, 0};
    mgr.BeginDrag(1);
    EXPECT_EQ(mgr.StickScreen()[kEdgeLeft], CDockMgr::kNotStuck);
    EXPECT_EQ(MoveTo(1, 0, 10).left, 0); // parallel: seen on the line, now sticky
    EXPECT_EQ(mgr.StickScreen()[kEdgeLeft], 0);
    EXPECT_EQ(MoveTo(1, 4, 10).left, 0); // pulled 4: stays
    EXPECT_EQ(host.cursor.x, 0);
    MoveTo(1, 4, 10);                    // ignored: the cursor jump's own step
    EXPECT_EQ(MoveTo(1, 4, 10).left, 0); // 8 in all: stays
    MoveTo(1, 4, 10);
    EXPECT_EQ(MoveTo(1, 4, 10).left, 4); // 12 in all: comes loose
    EXPECT_EQ(MoveTo(1, 8, 10).left, 8); // and stays loose
}

TEST_F(DockMgrTest, LargePullAndUnseenEdgeComeLooseAtOnce)
{
    FakeDockWnd f({0, 100, 200, 300});
    mgr.Register(1, &f);
    host.cursor = {0, 0};
    mgr.BeginDrag(1);
    MoveTo(1, 0, 10);
    EXPECT_EQ(MoveTo(1, 11, 10).left, 11);
    mgr.EndDrag(1);
    // A new drag starts every accumulator at "not stuck": the first pull is free.
    f.rect = {0, 100, 200, 300};
    host.cursor = {0, 0};
    mgr.BeginDrag(1);
    EXPECT_EQ(mgr.StickScreen()[kEdgeLeft], CDockMgr::kNotStuck);
    EXPECT_EQ(mgr.StickFrame(5)[kEdgeTop], CDockMgr::kNotStuck);
    EXPECT_EQ(mgr.SkipCount(), 0);
    EXPECT_EQ(MoveTo(1, 4, 0).left, 4);
}

// A drag the window manager ran is seen as its end only: armed at the start, an edge that sat
// on a line goes back to it after a pull of up to ten pixels, and comes loose after more.
TEST_F(DockMgrTest, WindowManagerDragBreaksAwayOnlyAfterTenPixels)
{
    FakeDockWnd a({100, 100, 300, 300}), b({300, 150, 500, 350});
    mgr.Register(1, &a);
    const struct {
        int slot;
        DockRect start, end, kept;
    } rows[] = {
        {1, {0, 100, 200, 300}, {6, 160, 206, 360}, {0, 160, 200, 360}},       // the screen's left edge
        {1, {0, 100, 200, 300}, {12, 160, 212, 360}, {12, 160, 212, 360}},     // pulled too far
        {2, {300, 150, 500, 350}, {308, 170, 508, 370}, {300, 170, 500, 370}}, // beside a
        {2, {300, 150, 500, 350}, {311, 170, 511, 370}, {311, 170, 511, 370}},
    };
    for (const auto& r : rows) {
        a.rect = r.slot == 1 ? r.start : DockRect {100, 100, 300, 300};
        b.rect = r.start;
        if (r.slot == 2)
            mgr.Register(2, &b);
        mgr.BeginDrag(r.slot);
        mgr.ArmBreakAway(r.slot);
        EXPECT_EQ(mgr.OnMovedTo(r.slot, r.end, false, true), r.kept) << r.slot << " " << r.end.left;
        mgr.EndDrag(r.slot);
        if (r.slot == 2)
            mgr.Unregister(&b);
    }
}

TEST_F(DockMgrTest, SnapsToAnotherFrameAndAlignsItsTop)
{
    FakeDockWnd a({100, 100, 300, 300}), b({500, 120, 700, 320});
    mgr.Register(1, &a);
    mgr.Register(2, &b);
    for (int gap : {12, 15, 16, 20}) {
        b.rect = {500, 120, 700, 320};
        host.cursor = {0, 0};
        mgr.BeginDrag(2);
        MoveTo(2, 340 - 500, -6); // 40 px away: nothing to snap yet
        const DockRect r = MoveTo(2, 300 + gap - 500, -12);
        if (gap <= 15)
            EXPECT_EQ(r, (DockRect {300, 100, 500, 300})) << gap; // beside a, tops aligned
        else
            EXPECT_EQ(r, (DockRect {300 + gap, 108, 500 + gap, 308})) << gap;
        mgr.EndDrag(2);
    }
}

TEST_F(DockMgrTest, EdgeOnAnotherFrameBreaksAwayOnlyAfterTenPixels)
{
    FakeDockWnd a({100, 100, 300, 300}), b({300, 150, 500, 350});
    mgr.Register(1, &a);
    mgr.Register(2, &b);
    host.cursor = {0, 0};
    mgr.BeginDrag(2);
    EXPECT_EQ(MoveTo(2, 0, 10).left, 300); // along a's edge: seen on the line
    EXPECT_EQ(mgr.StickFrame(1)[kEdgeLeft], 0);
    EXPECT_EQ(MoveTo(2, 6, 10).left, 300);
    MoveTo(2, 6, 10);                      // the cursor jump's own step
    EXPECT_EQ(MoveTo(2, 6, 10).left, 306); // 12 in all: loose
    EXPECT_EQ(a.rect, (DockRect {100, 100, 300, 300}));
}

// main (0) with notes (2) docked at its right, top and bottom aligned, and the bookmarks (1)
// under the notes; slot 4 stands apart.
class DockGroupTest : public DockMgrTest {
protected:
    DockGroupTest()
    {
        mgr.Register(0, &main);
        mgr.Register(1, &book);
        mgr.Register(2, &notes);
        mgr.Register(4, &apart);
    }
    FakeDockWnd main {{100, 100, 500, 400}}, notes {{500, 100, 700, 400}}, book {{520, 400, 700, 600}},
        apart {{1000, 700, 1200, 800}};
};

TEST_F(DockGroupTest, GroupIsBuiltThroughChainsRootFirst)
{
    std::vector<int> group;
    mgr.BuildGroup(0, group, true, true);
    EXPECT_EQ(group, (std::vector<int> {0, 2, 1}));
    EXPECT_EQ(mgr.Slot(2).dockedTo, 0);
    EXPECT_EQ(mgr.Slot(1).dockedTo, 2);
    EXPECT_EQ(mgr.Slot(2).dockCode, MakeDockCode(kDockRightOf, 3));
    EXPECT_EQ(mgr.Slot(1).dockCode, MakeDockCode(kDockBelow, 2));
    EXPECT_FALSE(mgr.Slot(4).inGroup);
    int to = -1;
    EXPECT_EQ(mgr.FindDockCode(1, to), MakeDockCode(kDockBelow, 2));
    EXPECT_EQ(to, 2);
    EXPECT_EQ(mgr.FindDockCode(4, to), 0u);
    EXPECT_EQ(to, 0);
}

TEST_F(DockGroupTest, MainFrameDragMovesItsGroupKeepingRelativePlaces)
{
    host.cursor = {0, 0};
    mgr.BeginDrag(0);
    EXPECT_TRUE(mgr.IsGroupMode());
    MoveTo(0, 50, 30);
    EXPECT_EQ(main.rect, (DockRect {150, 130, 550, 430}));
    EXPECT_EQ(notes.rect, (DockRect {550, 130, 750, 430}));
    EXPECT_EQ(book.rect, (DockRect {570, 430, 750, 630}));
    EXPECT_EQ(apart.rect, (DockRect {1000, 700, 1200, 800}));
    EXPECT_TRUE(mgr.EndDrag(0));
}

// Docking is mutual: with Ctrl the notes drag the main frame they are docked to as well.
TEST_F(DockGroupTest, OtherFrameDragsItsGroupOnlyWithCtrlAtStart)
{
    host.cursor = {0, 0};
    mgr.BeginDrag(2);
    EXPECT_FALSE(mgr.IsGroupMode());
    MoveTo(2, 100, 100);
    EXPECT_EQ(book.rect, (DockRect {520, 400, 700, 600}));
    EXPECT_FALSE(mgr.EndDrag(2));

    notes.rect = {500, 100, 700, 400};
    host.ctrl = true;
    host.cursor = {0, 0};
    mgr.BeginDrag(2);
    host.ctrl = false; // only the state at drag start counts
    EXPECT_EQ(mgr.Group(), (std::vector<int> {2, 0, 1}));
    MoveTo(2, 100, 100);
    EXPECT_EQ(notes.rect, (DockRect {600, 200, 800, 500}));
    EXPECT_EQ(book.rect, (DockRect {620, 500, 800, 700}));
    EXPECT_EQ(main.rect, (DockRect {200, 200, 600, 500}));
    EXPECT_EQ(apart.rect, (DockRect {1000, 700, 1200, 800}));
}

TEST_F(DockGroupTest, ShiftDissolvesTheGroupForTheRestOfTheDrag)
{
    host.cursor = {0, 0};
    mgr.BeginDrag(0);
    host.shift = true;
    MoveTo(0, 50, 30);
    host.shift = false;
    MoveTo(0, 60, 30);
    EXPECT_TRUE(mgr.Group().empty());
    EXPECT_EQ(notes.rect, (DockRect {500, 100, 700, 400}));
    EXPECT_EQ(mgr.Slot(2).dockedTo, -1);
}

TEST_F(DockGroupTest, ShiftDisablesSnapping)
{
    FakeDockWnd f({100, 600, 300, 700});
    mgr.Register(5, &f);
    host.cursor = {0, 0};
    mgr.BeginDrag(5);
    host.shift = true;
    EXPECT_EQ(MoveTo(5, -88, 0).left, 12);
}

TEST_F(DockGroupTest, SizingMainTallerStretchesTheSideMember)
{
    mgr.BeginDrag(0);
    const DockRect r = mgr.OnSizing(0, 6, DockRect {100, 100, 500, 500});
    EXPECT_EQ(r, (DockRect {100, 100, 500, 500}));
    EXPECT_EQ(notes.rect, (DockRect {500, 100, 700, 500}));
    EXPECT_EQ(book.rect, (DockRect {520, 500, 700, 700}));
    EXPECT_EQ(mgr.Slot(0).rect, (DockRect {100, 100, 500, 500}));
}

TEST_F(DockGroupTest, SizeStepSnapsOnlyTheDraggedEdge)
{
    mgr.BeginDrag(4);
    // The bottom edge is dragged 8 px short of the work area's bottom (1000).
    const DockRect r = mgr.OnSizing(4, 6, DockRect {1000, 700, 1200, 992});
    EXPECT_EQ(r, (DockRect {1000, 700, 1200, 1000}));
}

TEST_F(DockGroupTest, GroupBoundsSnapToTheWorkArea)
{
    // The group's right edge is the notes' 700; a move of 892 brings it to 1592, 8 px short.
    host.cursor = {0, 0};
    mgr.BeginDrag(0);
    MoveTo(0, 892, 0);
    EXPECT_EQ(notes.rect.right, 1600);
    EXPECT_EQ(main.rect, (DockRect {1000, 100, 1400, 400}));
}

TEST_F(DockGroupTest, DragEndingAtItsStartPutsMembersBack)
{
    host.cursor = {0, 0};
    mgr.BeginDrag(0);
    MoveTo(0, 50, 30);
    notes.rect = {0, 0, 10, 10}; // disturbed meanwhile
    MoveTo(0, 0, 0);
    main.rect = {100, 100, 500, 400};
    notes.rect = {0, 0, 10, 10};
    EXPECT_TRUE(mgr.EndDrag(0));
    EXPECT_EQ(notes.rect, (DockRect {500, 100, 700, 400}));
    EXPECT_EQ(book.rect, (DockRect {520, 400, 700, 600}));
}

TEST_F(DockGroupTest, OutlinesStandInForMembersUntilTheDragEnds)
{
    host.fullDrag = false;
    host.cursor = {0, 0};
    mgr.BeginDrag(0);
    MoveTo(0, 50, 30);
    EXPECT_EQ(notes.rect, (DockRect {500, 100, 700, 400}));
    ASSERT_EQ(host.outlines.size(), 2u);
    EXPECT_FALSE(host.outlines[0].first.has_value());
    EXPECT_EQ(*host.outlines[0].second, (DockRect {550, 130, 750, 430}));
    MoveTo(0, 60, 30);
    EXPECT_EQ(*host.outlines[2].first, (DockRect {550, 130, 750, 430})); // the old one erased
    mgr.EndDrag(0);
    EXPECT_EQ(notes.rect, (DockRect {560, 130, 760, 430}));
    EXPECT_EQ(book.rect, (DockRect {580, 430, 760, 630}));
    EXPECT_FALSE(mgr.Slot(2).outline);
}

TEST_F(DockGroupTest, FollowMainFrameMovesTheGroupByTheSameOffset)
{
    std::vector<int> group;
    mgr.RefreshRects();
    mgr.BuildGroup(0, group, true, true);
    main.rect = {130, 90, 530, 390};
    mgr.FollowMainFrame(group, main.rect);
    EXPECT_EQ(notes.rect, (DockRect {530, 90, 730, 390}));
    EXPECT_EQ(book.rect, (DockRect {550, 390, 730, 590}));
    EXPECT_EQ(apart.rect, (DockRect {1000, 700, 1200, 800}));
}

TEST_F(DockGroupTest, SavedStateReopensBesideTheMovedMainFrame)
{
    mgr.SaveSlotState(2);
    ASSERT_TRUE(notes.saved);
    EXPECT_EQ(notes.saved->dock, MakeDockCode(kDockRightOf, 3));
    EXPECT_EQ(notes.saved->toFrame, 0);
    EXPECT_EQ(notes.saved->screenRect, (DockRect {500, 100, 700, 400}));
    main.rect = {300, 50, 700, 450};
    const DockPlacement p = mgr.CalcInitialRect(2);
    EXPECT_EQ(p.rect, (DockRect {700, 50, 900, 450}));
    EXPECT_TRUE(p.fromMainFrame);
    // Docked to a frame that is not open: the saved absolute rectangle.
    notes.saved->toFrame = 7;
    EXPECT_EQ(mgr.CalcInitialRect(2).rect, (DockRect {500, 100, 700, 400}));
}

TEST_F(DockGroupTest, SavedMonitorGivesTheArea)
{
    main.monitors["B"] = {1600, 0, 3200, 1000};
    main.rect = {100, 100, 500, 400};
    main.saved = DockState {MakeDockCode(kDockAreaRight, 1), 0, 1, {0, 0, 400, 300}, {}, "B"};
    const DockPlacement p = mgr.CalcInitialRect(0);
    EXPECT_TRUE(p.monitorFound);
    EXPECT_TRUE(p.showMaximized);
    EXPECT_EQ(p.rect, (DockRect {2800, 0, 3200, 300}));
    main.saved->monitorId = "gone";
    EXPECT_EQ(mgr.CalcInitialRect(0).rect, (DockRect {1200, 0, 1600, 300}));
}

TEST_F(DockGroupTest, NextFrameWrapsAndSkipsDisabledOnes)
{
    EXPECT_EQ(mgr.NextDockSlot(4, true), 0);
    EXPECT_EQ(mgr.NextDockSlot(0, true), 1);
    notes.enabled = false;
    EXPECT_EQ(mgr.NextDockSlot(1, true), 4);
    EXPECT_EQ(mgr.NextDockSlot(0, false), 4);
    EXPECT_EQ(mgr.NextDockSlot(4, false), 1);
    EXPECT_EQ(mgr.NextDockSlot(-1, true), 1);
    EXPECT_EQ(mgr.NextDockSlot(-1, false), 4);
}

TEST_F(DockGroupTest, ActivationOrderIsRecordedAndListedTopmostFirst)
{
    mgr.NoteActivated(2);
    mgr.NoteActivated(0);
    mgr.RecordZOrder();
    EXPECT_EQ(mgr.ZOrderList(), (std::vector<int> {0, 2, 1, 4}));
    mgr.RaiseRestoring();
    mgr.NoteActivated(4);
    mgr.RecordZOrder(); // not while restoring
    EXPECT_EQ(mgr.ZOrderList(), (std::vector<int> {0, 2, 1, 4}));
    mgr.LowerRestoring();
}

TEST_F(DockGroupTest, UnregisterKeepsTheMainFrame)
{
    mgr.Unregister(&main);
    EXPECT_EQ(mgr.GetFrame(0), &main);
    mgr.Unregister(&notes);
    EXPECT_EQ(mgr.GetFrame(2), nullptr);
    EXPECT_EQ(mgr.SlotOf(&book), 1);
}

TEST_F(DockGroupTest, FramesWithoutWindowsAreSkipped)
{
    notes.exists = false;
    std::vector<int> group;
    mgr.BuildGroup(0, group, true, true);
    EXPECT_EQ(group, (std::vector<int> {0}));
}

} // namespace

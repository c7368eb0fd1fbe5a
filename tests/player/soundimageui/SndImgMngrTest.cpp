// The sound image manager on synthetic mouse events: a fake strip geometry (the overview of
// 201 columns above the detail of 200 columns, both 0.1 s a column over a recording of 20 s)
// and a fake player that records what the mouse asked of it.
#include "SndImgData.h"
#include "SndImgFixedHost.h"
#include "SndImgHost.h"
#include "SndImgMngr.h"
#include "MainOpt.h"
#include "TempConfigRoot.h"

#include "WFmtUtil.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Synthetic mouse events go to the manager, and the tests read its decisions from the lists and
// fields that a fake player and a fake view fill in. The fixture gives the manager 20 s of data,
// two memory surfaces and a first Draw, which must precede any event because it sets the time
// scale. Points are then plain arithmetic: at 0.1 s a column, 5 s is column 50.
WAVEFORMATEX MngrTestFormat()
{
    return WFmtPcm(1, 8000, 16);
}

// Records jumps, selections and clears instead of acting on them. The length comes from the data,
// so the 20 s given to its Init is also the length of the recording; the worker and command calls
// do nothing.
struct FakePlayer : ISndImgHost {
    CMainOpt opts;
    SndImgData data;
    bool playing = false;
    std::vector<double> jumps;
    std::vector<std::pair<double, double>> sels;
    int clears = 0;

    CMainOpt& Options() override { return opts; }
    SndImgData& Data() override { return data; }
    bool HasRecording() const override { return true; }
    double LengthSec() const override { return data.Duration(); }
    double PlaySec() const override { return 0; }
    bool IsPlayingNotPaused() const override { return playing; }
    void GoToPoint(double sec) override { jumps.push_back(sec); }
    void SetSel(double a, double b) override { sels.emplace_back(a, b); }
    void ClearSel() override { ++clears; }
    bool GetPosFileTime(double, uint64_t*) override { return false; }
    void StartWorker() override { }
    void StopWorker() override { }
    void RestartWorkerAtPos() override { }
    void MainCommand(int) override { }
    void BookCommand(int) override { }
};

struct FakeView : ISndImgMngrView {
    // The rectangles don't overlap: the overview has rows 0 to 19, the detail rows 30 to 79. That
    // is why test points use row 10 for one and row 40 for the other. Their sizes must match the
    // surfaces in the fixture.
    QRect rects[2] = {QRect(0, 0, 201, 20), QRect(0, 30, 200, 50)};
    bool captured = false;
    Cursor cursor = kArrow;
    std::string status, tip;
    std::vector<int> menus;
    int updates = 0;

    bool StripShown(int) const override { return true; }
    QRect StripRect(int strip) const override { return rects[strip]; }
    void CaptureMouse(bool on) override { captured = on; }
    void SetCursorShape(Cursor c) override { cursor = c; }
    bool IsLevelZoomMargin(const QPoint&) const override { return false; }
    void ShowMenu(double, const QPoint&, int strip) override { menus.push_back(strip); }
    void SetStatusText(const std::string& text) override { status = text; }
    void SetTip(const std::string& text, const QPoint&) override { tip = text; }
    void UpdateView() override { ++updates; }
    // The text is the time in whole tenths of a second, so 7.5 s reads "75" and a test can compare
    // it exactly.
    bool TimeText(double sec, std::string& text) const override
    {
        text = std::to_string(int(sec * 10));
        return true;
    }
    std::unique_ptr<CLabelStrip> NewLabelStrip() const override { return nullptr; }
};

// Member order matters: the configuration root exists before the player's options are built, and
// the manager, which is given the player, view and surfaces, is destroyed first.
struct SndImgMngrTest : ::testing::Test {
    TempConfigRoot root;
    FakePlayer player;
    FakeView view;
    CSndImgBufferSurface overview {201, 20}, detail {200, 50};
    std::unique_ptr<SndImgMngr> mngr;

    void SetUp() override { Make(); }
    // Separate from SetUp so that a test can change an option and then build a new manager over
    // freshly initialised data.
    void Make()
    {
        player.data.Init(MngrTestFormat(), 20.0);
        mngr = std::make_unique<SndImgMngr>(player, view);
        mngr->Init(&overview, &detail);
        mngr->Draw(0, 0, 1, 0.1);
    }
    // Points of the detail strip by time (0.1 s a column).
    static QPoint At(double sec) { return QPoint(int(sec * 10 + 0.5), 40); }
    void Send(SndImgMngr::Mouse::Kind k, QPoint p, bool shift = false) { mngr->OnMouse({k, p, shift}); }
    void Drag(double from, double to)
    {
        using M = SndImgMngr::Mouse;
        Send(M::LeftDown, At(from));
        const int steps = 4;
        // The pointer moves in four equal steps, the last one on the target: from 4 to 9 s it
        // passes 5.25, 6.5 and 7.75 s.
        for (int i = 1; i <= steps; ++i)
            Send(M::Move, At(from + (to - from) * i / steps));
        Send(M::LeftUp, At(to));
    }
    // Takes raw points for drags that begin or end outside the recording, where a time would be
    // awkward to give.
    void DragPoints(QPoint from, QPoint to)
    {
        using M = SndImgMngr::Mouse;
        Send(M::LeftDown, from);
        Send(M::Move, QPoint((from.x() + to.x()) / 2, from.y()));
        Send(M::Move, to);
        Send(M::LeftUp, to);
    }
};

using M = SndImgMngr::Mouse;

} // namespace

TEST_F(SndImgMngrTest, ADoubleClickJumpsAndAClickClearsTheSelection)
{
    Send(M::LeftDouble, At(5));
    ASSERT_EQ(player.jumps.size(), 1u);
    EXPECT_NEAR(player.jumps[0], 5, 1e-9);
    // On the overview too, by its own scale.
    Send(M::LeftDouble, QPoint(150, 10));
    ASSERT_EQ(player.jumps.size(), 2u);
    EXPECT_NEAR(player.jumps[1], 15, 1e-9);

    mngr->PutSel(2, 8);
    // 12 s is 40 columns from the end at 8 s, too far to grab that edge, so press and release at
    // one point count as a plain click.
    Send(M::LeftDown, At(12));
    Send(M::LeftUp, At(12));
    EXPECT_EQ(player.clears, 1);
    EXPECT_FALSE(mngr->Selection().set);
    EXPECT_FALSE(view.captured);
}

TEST_F(SndImgMngrTest, ADragSelectsInEitherDirection)
{
    Drag(4, 9);
    ASSERT_EQ(player.sels.size(), 1u);
    EXPECT_NEAR(player.sels[0].first, 4, 1e-9);
    EXPECT_NEAR(player.sels[0].second, 9, 1e-9);
    EXPECT_TRUE(view.captured == false);
    // Dragging backwards from 15 to 11 s still reports the smaller time first.
    Drag(15, 11);
    ASSERT_EQ(player.sels.size(), 2u);
    EXPECT_NEAR(player.sels[1].first, 11, 1e-9);
    EXPECT_NEAR(player.sels[1].second, 15, 1e-9);
    EXPECT_TRUE(mngr->Selection().set);
}

TEST_F(SndImgMngrTest, ShiftClickMovesTheNearerHalfsEnd)
{
    // The middle of 4 to 10 s is 7 s. Clicks at 2 and 6.5 s are before it and move the start;
    // clicks at 7.5 and 15 s move the end.
    struct Case {
        double click, start, end;
    } cases[] = {{15, 4, 15}, {2, 2, 10}, {6.5, 6.5, 10}, {7.5, 4, 7.5}};
    for (const Case& c : cases) {
        mngr->PutSel(4, 10);
        player.sels.clear();
        Send(M::LeftDown, At(c.click), true);
        Send(M::LeftUp, At(c.click), true);
        ASSERT_EQ(player.sels.size(), 1u) << c.click;
        EXPECT_NEAR(player.sels[0].first, c.start, 1e-9) << c.click;
        EXPECT_NEAR(player.sels[0].second, c.end, 1e-9) << c.click;
    }
}

TEST_F(SndImgMngrTest, PressingNearAnEdgeDragsThatEdgeAndKeepsTheOther)
{
    // The edges are columns 40 and 100. Pressing at 10.1 s hits column 101, one from the end, so
    // the drag moves that edge instead of beginning a new selection at 10.1 s.
    mngr->PutSel(4, 10);
    // Within 2 columns of the end: the start stays.
    Drag(10.1, 14);
    ASSERT_EQ(player.sels.size(), 1u);
    EXPECT_NEAR(player.sels[0].first, 4, 1e-9);
    EXPECT_NEAR(player.sels[0].second, 14, 1e-9);
    // Near the start: the end stays, even when dragged past it.
    Drag(3.9, 16);
    ASSERT_EQ(player.sels.size(), 2u);
    // The start was carried from 4 to 16 s, past the fixed end at 14 s, so the fixed edge is now
    // the lower one and the pair is reported in order.
    EXPECT_NEAR(player.sels[1].first, 14, 1e-9);
    EXPECT_NEAR(player.sels[1].second, 16, 1e-9);
    // Hovering near an edge shows the resize cursor, away from it the arrow.
    Send(M::Move, At(16.1));
    EXPECT_EQ(view.cursor, ISndImgMngrView::kResize);
    Send(M::Move, At(6));
    EXPECT_EQ(view.cursor, ISndImgMngrView::kArrow);
}

TEST_F(SndImgMngrTest, ADragOverTheWholeRecordingSelectsAllOfIt)
{
    // A detail that starts 2 s before the recording and ends after it.
    mngr->Draw(0, -2, 1, 0.2);
    // At 0.2 s a column from -2 s, column 0 is -2 s and column 199 is 37.8 s; both ends are
    // limited to the recording, leaving 0 to 20 s.
    DragPoints(QPoint(0, 40), QPoint(199, 40));
    ASSERT_EQ(player.sels.size(), 1u);
    EXPECT_NEAR(player.sels[0].first, 0, 1e-9);
    EXPECT_NEAR(player.sels[0].second, 20, 1e-9);
}

TEST_F(SndImgMngrTest, RightClicksDuringADragAreIgnoredAndTheMenuComesOnRelease)
{
    Send(M::LeftDown, At(4));
    Send(M::Move, At(6));
    Send(M::RightDown, At(6));
    Send(M::RightUp, At(6));
    EXPECT_TRUE(view.menus.empty());
    Send(M::LeftUp, At(6));
    Send(M::RightUp, At(7));
    // Only the right release after the left button came up opens a menu, and strip 1 is the
    // detail.
    EXPECT_EQ(view.menus, std::vector<int> {1});
    // The time under the mouse in the status text; outside the recording none.
    Send(M::Move, At(7.5));
    EXPECT_EQ(view.status, "75");
    Send(M::Move, QPoint(150, 40));
    EXPECT_EQ(view.status, "150");
}

TEST_F(SndImgMngrTest, TheOverviewShowsBookmarkTipsOnlyWithTheOption)
{
    for (bool booksUp : {false, true}) {
        player.opts.SetOptBool("SndImgBookInUp", booksUp);
        player.data.Clear();
        Make();
        // Added after Make, which initialises the data again. At 10 s the bookmark is in column
        // 100 of both strips, so the two moves differ only in the strip they hit.
        player.data.AddBook(10.0, {7, "Objection"});
        mngr->Draw(0, 0, 1, 0.1);
        // The overview is tried before the detail, so in the pass without the option no earlier
        // detail tip is left in the view.
        Send(M::Move, QPoint(100, 10));
        EXPECT_EQ(view.tip, booksUp ? "Objection" : "") << booksUp;
        Send(M::Move, At(10));
        EXPECT_EQ(view.tip, "Objection") << booksUp;
    }
}

/*
 * Opens CDockFrame windows and checks their saved state, opening position, docking, closing order,
 * keyboard cycling and shared enabling. Frames find each other by slot number, so the frames alive
 * in a test act as one group, with slot 0 as the main frame. Closing a frame writes its state to
 * CAppProfile; a later frame with the same section reads it through LoadState, and CalcCreateRect
 * turns it into the opening rectangle. The window system may answer late, so tests that depend on
 * real positions wait for them before going on.
 */
#include "AppProfile.h"
#include "DockFrame.h"
#include "DockQtHost.h"
#include "DockTestApp.h"
#include "TempConfigRoot.h"
#include "WndUtils.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace {

// A frame that can refuse to close, notes the order of closing and knows monitors by id.
class TestFrame : public CDockFrame {
public:
    // The closed list belongs to the test and may be shared by several frames to record their
    // common order; null means no record.
    TestFrame(int slot, const DockRect& def, std::vector<int>* closed = nullptr) : CDockFrame(slot), m_closed(closed)
    {
        defaultRect = def;
        // The section depends on the slot alone, so a new frame in the same slot reads what an
        // earlier one saved.
        stateSection = "DockTest\\Slot" + std::to_string(slot);
        auto* view = new QWidget(this);
        auto* layout = new QVBoxLayout(view);
        edit = new QLineEdit(view);
        layout->addWidget(edit);
        setCentralWidget(view);
    }
    bool GetMonitorRect(const std::string& id, QRect* out) const override
    {
        auto it = monitors.find(id);
        // An unknown id leaves out untouched.
        if (it == monitors.end())
            return false;
        *out = it->second;
        return true;
    }
    // Called on the main frame with the frame that was closed, so the notices gather in the main
    // frame's list.
    void OnDockFrameClosed(CDockFrame* f) override { closedNotices.push_back(f->SlotId()); }

    bool refuseClose = false;
    QLineEdit* edit = nullptr;
    std::map<std::string, QRect> monitors;
    std::vector<int> closedNotices;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        // The base handler is skipped, so a refused close saves nothing and the frame keeps its
        // slot.
        if (refuseClose) {
            e->ignore();
            return;
        }
        CDockFrame::closeEvent(e);
        // Noted only after the base handler returns. The main frame's handler closes the others
        // from within, so their numbers come first and 0 comes last.
        if (m_closed && e->isAccepted())
            m_closed->push_back(SlotId());
    }

private:
    std::vector<int>* m_closed;
};

class DockFrameTest : public ::testing::Test {
protected:
    DockFrameTest() { DockTestApp(); }
    // The override is static and would otherwise carry over into later tests.
    ~DockFrameTest() override { CDockFrame::SetPlatformNameOverride(QString()); }

    // Space between the client areas of two frames whose window frames touch side by side.
    static int SideGap(const QWidget& w)
    {
        // The left and right borders added together: with 4 pixels on each side the gap is 8. Both
        // right() values are one less than the true edge, so the difference is exact.
        const QRect g = w.geometry(), f = w.frameGeometry();
        return (g.x() - f.x()) + (f.right() - g.right());
    }
    // Shows the frame and waits until the window system has it where it was placed.
    static void ShowAt(CDockFrame& f)
    {
        f.show();
        const QRect want = ToQRect(f.GetNormalRect());
        EXPECT_TRUE(WaitUntil([&] { return f.isVisible() && f.geometry() == want; }));
    }
    // Writes the keys directly, without SaveState, so a test can store broken values or leave keys
    // out.
    static void SaveRaw(const std::string& section, const std::map<std::string, int>& values)
    {
        for (const auto& [name, v] : values)
            CAppProfile::WriteProfileInt(section, name, v);
    }

    TempConfigRoot config;
};

TEST_F(DockFrameTest, SavedStateRoundTrip)
{
    TestFrame f(2, {10, 20, 210, 170});
    DockState st;
    st.dock = MakeDockCode(kDockBelow, 1);
    st.toFrame = 0;
    st.max = 1;
    st.relRect = {0, 0, 250, 180};
    // The left edge is negative on purpose, as on a monitor to the left of the primary one; the
    // sign has to survive storing.
    st.screenRect = {-40, 60, 210, 240};
    st.monitorId = "HDMI-1#A12";
    f.SaveState(st);
    DockState back;
    ASSERT_TRUE(f.LoadState(back));
    EXPECT_EQ(back.dock, st.dock);
    EXPECT_EQ(back.toFrame, 0);
    EXPECT_EQ(back.max, 1);
    EXPECT_EQ(back.relRect, st.relRect);
    EXPECT_EQ(back.screenRect, st.screenRect);
    EXPECT_EQ(back.monitorId, "HDMI-1#A12");
    // The size is stored rather than the right edge: 210 - (-40) = 250.
    EXPECT_EQ(CAppProfile::GetProfileInt(f.stateSection, "ScreenWidth", 0), 250);

    TestFrame fresh(2, {10, 20, 210, 170});
    fresh.stateSection = "DockTest\\Nothing";
    // With nothing stored the call fails but still fills both rectangles from defaultRect, so back
    // no longer holds the earlier values.
    EXPECT_FALSE(fresh.LoadState(back));
    EXPECT_EQ(back.screenRect, (DockRect {10, 20, 210, 170}));
    EXPECT_EQ(back.relRect, (DockRect {10, 20, 210, 170}));
}

TEST_F(DockFrameTest, BadStoredStateGivesTheDefaults)
{
    const DockRect def {30, 40, 230, 190};
    // Each row has its own fault: a negative width, a target frame 99, slot 1 docked to itself, a
    // side code of 12, a negative docked width, and a left edge plus width of 4000000000, which is
    // more than an int holds.
    const std::map<std::string, int> bad[] = {
        {{"Dock", 0}, {"ToFrame", 0}, {"ScreenPosX", 50}, {"ScreenPosY", 50}, {"ScreenWidth", -5},
            {"ScreenHeight", 90}},
        {{"Dock", 0}, {"ToFrame", 99}, {"ScreenPosX", 50}, {"ScreenPosY", 50}, {"ScreenWidth", 90},
            {"ScreenHeight", 90}},
        {{"Dock", static_cast<int>(MakeDockCode(kDockRightOf, 0))}, {"ToFrame", 1}, {"Width", 90}, {"Height", 90}},
        {{"Dock", static_cast<int>(MakeDockCode(12, 0))}, {"ToFrame", 0}},
        {{"Dock", 0}, {"PosX", 0}, {"Width", -1}},
        {{"Dock", 0}, {"ScreenPosX", 2000000000}, {"ScreenWidth", 2000000000}},
    };
    int n = 0;
    for (const auto& values : bad) {
        TestFrame f(1, def);
        // The counter goes up here, so the number in a failure message is one higher than the
        // section's suffix.
        f.stateSection = "DockTest\\Bad" + std::to_string(n++);
        SaveRaw(f.stateSection, values);
        DockState st;
        EXPECT_FALSE(f.LoadState(st)) << n;
        EXPECT_EQ(st.screenRect, def) << n;
        // A rejected state must not leak into the opening rectangle either; no cascade is set and
        // no main frame exists to shift it.
        EXPECT_EQ(f.CalcCreateRect(), def) << n;
    }
}

TEST_F(DockFrameTest, CreateRectCascadesByTheCaptionHeight)
{
    TestFrame f(3, {0, 0, 100, 100});
    f.cascadeRect = {50, 50, 250, 250};
    // Repeats the rule for the step: the caption height if it is from 1 to 200, otherwise 18.
    const int c = CaptionHeight() > 0 && CaptionHeight() <= 200 ? CaptionHeight() : 18;
    EXPECT_EQ(f.CalcCreateRect(), (DockRect {50 + c, 50 + c, 250 + c, 250 + c}));
    // With a caption of 24 this rectangle is 23 high, so the step falls back to 18 and the left
    // edge is 50 + 18 = 68.
    f.cascadeRect = {50, 50, 250, 50 + CaptionHeight() - 1}; // lower than a caption: 18
    EXPECT_EQ(f.CalcCreateRect().left, 68);
}

TEST_F(DockFrameTest, CreateRectIsPushedOutOfTheMainFrame)
{
    TestFrame main(0, {100, 100, 500, 400});
    // Creating the main frame is enough for other frames to take it into account; it needn't be
    // shown.
    main.CreateFrame();
    TestFrame book(1, {150, 150, 300, 300});
    const int c = CaptionHeight();
    const DockRect r = book.CalcCreateRect();
    // The default lies wholly inside the main frame, so it is moved until it sticks out by one
    // caption height at the right and bottom. With a caption of 20 it becomes 370 to 520 across
    // and 270 to 420 down.
    EXPECT_EQ(r.right, 500 + c);
    EXPECT_EQ(r.bottom, 400 + c);
    EXPECT_EQ(r.Width(), 150);
}

TEST_F(DockFrameTest, OffScreenOrLostMonitorOpensAtTheDefault)
{
    TestFrame main(0, {0, 0, 300, 200});
    // Only the main frame knows this monitor; the frame under test has an empty map, so the lookup
    // has to go through slot 0.
    main.monitors["HDMI-2"] = {0, 0, 800, 600};
    main.CreateFrame();
    const DockRect def {20, 300, 320, 400};
    struct Case {
        DockRect saved;
        const char* monitor;
        DockRect want;
    };
    // In the fourth row the 200 x 200 size is kept and put at the default's corner 20, 300, giving
    // 220, 500. In the last row the monitor is known and the saved place is used as it is.
    const Case cases[] = {
        {{5000, 5000, 5300, 5100}, "", {20, 300, 320, 400}}, // moved to the default's corner, size kept
        {{5000, 5000, 5250, 5050}, "", {20, 300, 270, 350}},
        {{0, 0, 5000, 5000}, "", def},                         // still off: the default itself
        {{1700, 100, 1900, 300}, "gone", {20, 300, 220, 500}}, // its monitor is gone
        {{400, 100, 600, 300}, "HDMI-2", {400, 100, 600, 300}},
    };
    int n = 0;
    for (const Case& c : cases) {
        TestFrame f(2, def);
        f.stateSection = "DockTest\\Off" + std::to_string(n++);
        const DockRect& s = c.saved;
        SaveRaw(f.stateSection,
            {{"Dock", 0}, {"ToFrame", 0}, {"ScreenPosX", s.left}, {"ScreenPosY", s.top}, {"ScreenWidth", s.Width()},
                {"ScreenHeight", s.Height()}});
        // Rows with an empty name leave the key out altogether.
        if (*c.monitor)
            CAppProfile::WriteProfileString(f.stateSection, "MonitorID", c.monitor);
        EXPECT_EQ(f.CalcCreateRect(), c.want) << n;
    }
}

TEST_F(DockFrameTest, ClosedNotesReopenBesideTheMovedMainFrame)
{
    TestFrame main(0, {100, 100, 400, 300});
    ShowAt(main);
    const int gap = SideGap(main);
    // Starting one gap past the main frame's client area makes the two window frames touch, which
    // counts as docked.
    auto notes = std::make_unique<TestFrame>(2, DockRect {400 + gap, 100, 600 + gap, 300});
    ShowAt(*notes);
    notes->close();
    EXPECT_EQ(main.closedNotices, (std::vector<int> {2}));
    // Top 100 and bottom 300 equal the main frame's, and having both edges aligned gives the 3 in
    // the code.
    EXPECT_EQ(
        CAppProfile::GetProfileInt(notes->stateSection, "Dock", 0), static_cast<int>(MakeDockCode(kDockRightOf, 3)));
    // The first frame is destroyed before another one takes slot 2.
    notes.reset();

    // The spy must exist before the move, or the signal could be missed.
    QSignalSpy ended(&main, &CDockFrame::DragEnded);
    main.move(150, 120);
    ASSERT_TRUE(ended.wait(5000));
    const QRect g = main.geometry();
    // The default differs from the saved place in both position and size, so only the saved
    // docking can give the expected result.
    TestFrame again(2, DockRect {0, 0, 50, 50});
    again.CreateFrame();
    // The edges of a DockRect are exclusive while QRect::right() is the last pixel inside, hence
    // the + 1. The notes keep their size of 200 x 200.
    EXPECT_EQ(again.GetNormalRect(), (DockRect {g.right() + 1 + gap, g.top(), g.right() + 201 + gap, g.top() + 200}));
}

TEST_F(DockFrameTest, DockedFrameFollowsTheMainFrame)
{
    TestFrame main(0, {100, 100, 400, 300});
    ShowAt(main);
    const int gap = SideGap(main);
    TestFrame notes(2, {400 + gap, 100, 600 + gap, 300});
    ShowAt(notes);
    TestFrame apart(3, {100, 400, 200, 500});
    ShowAt(apart);
    main.move(130, 90); // the window frame's corner: the client area lies inside it
    // The main frame's geometry is the base for the expected value, so its move has to be finished
    // first.
    ASSERT_TRUE(WaitUntil([&] { return main.pos() == QPoint(130, 90); }));
    const QRect g = main.geometry();
    EXPECT_TRUE(WaitUntil([&] { return notes.geometry() == QRect(g.right() + 1 + gap, g.top(), 200, 200); }));
    // This frame starts 100 pixels below the main one, so it isn't docked and stays put.
    EXPECT_EQ(apart.geometry(), QRect(100, 400, 100, 100));
}

TEST_F(DockFrameTest, MinimisingMainHidesTheOthersAndRestoringShowsThem)
{
    TestFrame main(0, {100, 100, 400, 300});
    ShowAt(main);
    TestFrame book(1, {400, 100, 600, 300}), video(5, {100, 350, 300, 450});
    ShowAt(book);
    ShowAt(video);
    main.setWindowState(Qt::WindowMinimized);
    // Checked without waiting: the other frames are hidden within the state change itself.
    EXPECT_FALSE(book.isVisible());
    EXPECT_FALSE(video.isVisible());
    main.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(book.isVisible());
    EXPECT_TRUE(video.isVisible());
    main.setWindowState(Qt::WindowMinimized);
    // Going straight from minimised to maximised doesn't bring the others back; the restore to the
    // normal state above does.
    main.setWindowState(Qt::WindowMaximized);
    EXPECT_FALSE(book.isVisible());
}

TEST_F(DockFrameTest, ClosingMainClosesTheOthersFromTheLastSlotDown)
{
    std::vector<int> closed;
    TestFrame main(0, {100, 100, 400, 300}, &closed);
    ShowAt(main);
    TestFrame book(1, {450, 100, 550, 200}, &closed), notes(2, {450, 250, 550, 350}, &closed),
        sound(35, {100, 400, 300, 500}, &closed);
    for (TestFrame* f : {&book, &notes, &sound})
        f->show();
    // Closing starts at slot 35 and goes down, so this refusal comes after 35 has closed and
    // before slot 1 is asked.
    notes.refuseClose = true;
    // One refusal cancels the main frame's close too, but frames already closed stay closed.
    EXPECT_FALSE(main.close());
    EXPECT_EQ(closed, (std::vector<int> {35}));
    EXPECT_TRUE(book.isVisible());
    EXPECT_TRUE(main.isVisible());
    notes.refuseClose = false;
    EXPECT_TRUE(main.close());
    // The list still holds the 35 from the first attempt; the second one adds 2, 1 and 0.
    EXPECT_EQ(closed, (std::vector<int> {35, 2, 1, 0})); // main's own close ends last
    EXPECT_TRUE(main.closedNotices.empty());             // closing with the main frame is not the user closing a frame
    // Closing frees the slot although the object still exists, while the main frame keeps its own.
    EXPECT_EQ(CDockFrame::GetDockFrame(1), nullptr);
    EXPECT_EQ(CDockFrame::GetDockFrame(0), &main);
}

TEST_F(DockFrameTest, CtrlTabCyclesThroughTheFramesAndWraps)
{
    // The slots 0, 1 and 35 are far apart, so cycling has to skip the empty ones.
    TestFrame main(0, {50, 50, 250, 200}), book(1, {300, 50, 500, 200}), sound(35, {50, 300, 250, 450});
    for (TestFrame* f : {&main, &book, &sound})
        ShowAt(*f);
    main.activateWindow();
    // Activation may come late, and the next step is counted from the active frame.
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &main; }));
    // The key goes to the edit field, so the frame has to catch it before the field or the focus
    // chain uses it.
    QTest::keyClick(main.edit, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &book; }));
    // The keyboard focus must land in the frame's content, not just on its window.
    EXPECT_TRUE(WaitUntil([&] { return book.edit->hasFocus(); }));
    QTest::keyClick(book.edit, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &sound; }));
    QTest::keyClick(sound.edit, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &main; }));
    // Qt reports Shift+Tab as Key_Backtab. Going back from the first frame wraps to the last.
    QTest::keyClick(main.edit, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &sound; }));
    // The simulated keys leave Shift noted as held; later tests must see no keys down.
    QTest::keyRelease(sound.edit, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(QGuiApplication::queryKeyboardModifiers(), Qt::NoModifier);
}

TEST_F(DockFrameTest, WaylandKeepsSavedSizesAndIndependentFrames)
{
    // Set before any frame is made, so that creating and showing them already follows the Wayland
    // rules.
    CDockFrame::SetPlatformNameOverride("wayland");
    TestFrame main(0, {100, 100, 400, 300});
    main.show();
    TestFrame notes(2, {0, 0, 100, 100});
    // A docked state with a relative height of 0 but a full screen size, so the two sources of the
    // size can be told apart.
    SaveRaw(notes.stateSection,
        {{"Dock", static_cast<int>(MakeDockCode(kDockRightOf, 3))}, {"ToFrame", 0}, {"PosX", 0}, {"PosY", 0},
            {"Width", 250}, {"Height", 0}, {"ScreenPosX", 400}, {"ScreenPosY", 100}, {"ScreenWidth", 250},
            {"ScreenHeight", 180}});
    notes.show();
    // The size comes from the screen values, neither from the relative height of 0 nor from the
    // 100 x 100 default.
    EXPECT_EQ(notes.size(), QSize(250, 180));
    ASSERT_TRUE(WaitUntil([&] { return notes.isVisible() && main.isVisible(); }));
    // Wherever the window system put the frame; the checks below compare against this, not against
    // the saved 400, 100.
    const QPoint where = notes.pos();
    main.move(160, 140);
    // Frames follow inside the main frame's own move handling, so once it has moved they would have.
    ASSERT_TRUE(WaitUntil([&] { return main.pos() == QPoint(160, 140); }));
    // Gives any move still queued for the notes a chance to arrive before the position is
    // compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(notes.pos(), where);
    EXPECT_EQ(notes.size(), QSize(250, 180));
    // A size the frame gives itself (a zoomed video) still applies; its place stays the compositor's.
    notes.SetOwnRect({0, 0, 260, 190});
    ASSERT_TRUE(WaitUntil([&] { return notes.size() == QSize(260, 190); }));
    EXPECT_EQ(notes.pos(), where);
    notes.SetOwnRect({0, 0, 250, 180});
    ASSERT_TRUE(WaitUntil([&] { return notes.size() == QSize(250, 180); }));
    // Closing keeps the docking saved from a session that could place windows; the size is new.
    notes.resize(300, 200);
    ASSERT_TRUE(WaitUntil([&] { return notes.size() == QSize(300, 200); }));
    notes.close();
    EXPECT_EQ(CAppProfile::GetProfileInt(notes.stateSection, "ScreenWidth", 0), 300);
    // The position on the screen isn't written over the stored one, so the 400 remains beside the
    // new width.
    EXPECT_EQ(CAppProfile::GetProfileInt(notes.stateSection, "ScreenPosX", 0), 400);
    EXPECT_EQ(
        CAppProfile::GetProfileInt(notes.stateSection, "Dock", 0), static_cast<int>(MakeDockCode(kDockRightOf, 3)));
}

TEST_F(DockFrameTest, DisablingOneFrameDisablesThemAll)
{
    TestFrame main(0, {50, 50, 250, 200}), book(1, {300, 50, 500, 200}), video(6, {50, 300, 250, 450});
    for (TestFrame* f : {&main, &book, &video})
        f->CreateFrame();
    // Done on a frame other than the main one, to show that the state spreads from whichever frame
    // changes.
    book.setEnabled(false);
    EXPECT_FALSE(main.isEnabled());
    EXPECT_FALSE(video.isEnabled());
    book.setEnabled(true);
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(video.isEnabled());
}

TEST_F(DockFrameTest, FramesAllowTallMaximisedHeights)
{
    TestFrame f(4, {10, 10, 110, 110});
    // Set before CreateFrame, which has to raise the limit again.
    f.setMaximumHeight(500);
    f.CreateFrame();
    EXPECT_GE(f.maximumHeight(), 2048);
}

} // namespace

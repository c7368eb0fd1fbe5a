/*
 * Checks how toolbar records are registered, mended from stored layouts, saved and turned into Qt
 * toolbars. A manager gets its code, default and exclusion tables first; registering the main bar
 * then creates its record and that of its companion, reading any layout already stored. The tests
 * without windows keep layouts in a memory store, while the restart test lets two managers in turn
 * use the same temporary configuration. Widgets come last, built from the record's command list,
 * in which 0 stands for a separator.
 */
#include "AppProfile.h"
#include "CommandIds.h"
#include "DpiInfo.h"
#include "MainFrameBars.h"
#include "MemoryToolBarStore.h"
#include "TempConfigRoot.h"
#include "ToolBarDocking.h"
#include "ToolBarEx2.h"
#include "ToolBarMgr.h"
#include "ToolBarResources.h"
#include "ToolBarsTestApp.h"

#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

namespace {

// Written out here instead of being taken from MainFrameDefaultLayouts(), so a changed default for
// the main bar shows up as a failed comparison.
const std::vector<int> kToolDefault = {Cmd::kOpen, Cmd::kExport, 0, Cmd::kAPauseUse, Cmd::kJump, 0, Cmd::kOptions,
    Cmd::kNotesPane, Cmd::kBookPane, 0, Cmd::kVideo, 0, Cmd::kThinView, Cmd::kFindFiles};

// Must run before AddMainBar, because registration already looks up the default list, the codes
// and the excluded commands. A manager without tables answers -1 for every code asked of it below.
void SetMainTables(CToolBarMgr& mgr)
{
    mgr.SetTables(MainFrameCmdCodes(), MainFrameDefaultLayouts(), MainFrameExcludedCmds());
}

// Uses entry 0 of the registrations, so the tests rely on that entry describing IDR_MAINFRAME_BAR.
// One call registers both the bar and its companion, which GetPairedBar then finds under the main
// bar's resource id.
bool AddMainBar(CToolBarMgr& mgr)
{
    const BarRegistration& r = MainFrameBarRegistrations()[0];
    return mgr.AddBar(r.resourceId, r.barId, "Main", r.profile, nullptr, true, 0, 0, r.menuBarIndex, "Menu Bar",
        r.companionProfile, r.companionBarId, r.companionResourceId, 0);
}

// The manager keeps a pointer to the store, so the store is declared before it and outlives it.
// SetUp registers no bar: a test can first put a layout or a saved visibility in place for
// registration to read.
struct ToolBarMgrTest : ::testing::Test {
    void SetUp() override
    {
        ToolBarsTestApp();
        SetMainTables(mgr);
        mgr.SetStore(&store);
    }
    TempConfigRoot config;
    MemoryToolBarStore store;
    CToolBarMgr mgr;
};

// The sizes are not the 23 x 22 base multiplied by the scale: a width of 23 would give 28.75 at
// 1.25 and 46 at 2.0, where 28 and 44 are expected.
TEST(ToolBarSizes, ButtonSizeByDpiLevel)
{
    EXPECT_EQ(ToolBarButtonSize(CDpiInfo(1.0f)), QSize(23, 22));
    EXPECT_EQ(ToolBarButtonSize(CDpiInfo(1.25f)), QSize(28, 28));
    EXPECT_EQ(ToolBarButtonSize(CDpiInfo(2.0f)), QSize(44, 44));
}

// Separators at either end go and a run of them becomes one, so a list of nothing but separators
// ends up empty. The list is edited in place, which is why the loop takes each case by value.
TEST(ToolBarSizes, NormalizeSeparators)
{
    const std::pair<std::vector<int>, std::vector<int>> cases[]
        = {{{0, 0, 1, 0, 0, 2, 0}, {1, 0, 2}}, {{0}, {}}, {{1, 2}, {1, 2}}, {{}, {}}};
    for (auto [in, want] : cases) {
        CToolBarItem::NormalizeSeparators(in);
        EXPECT_EQ(in, want);
    }
}

TEST_F(ToolBarMgrTest, RegistrationTakesTheDefaultsAndSkipsExcludedImages)
{
    ASSERT_TRUE(AddMainBar(mgr));
    CToolBarItem* bar = mgr.GetBar(IDR_MAINFRAME_BAR);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->current, kToolDefault);
    EXPECT_FALSE(bar->HasCommand(Cmd::kExportDvd)); // excluded
    EXPECT_EQ(bar->GetImageIndex(Cmd::kExportPdf), 5);
    EXPECT_EQ(bar->GetImageIndex(Cmd::kSign), 7); // the excluded image keeps its place
    EXPECT_EQ(bar->DockSection(), "Toolbars\\Tool");
    CToolBarItem* companion = mgr.GetPairedBar(IDR_MAINFRAME_BAR);
    ASSERT_NE(companion, nullptr);
    EXPECT_EQ(companion->current, std::vector<int> {Cmd::kMenuPopup});
    // Registration also writes the layout: format 1, locked 1, then one code per command. Read
    // back, the -1 makes the list unusable, which leads to the default again.
    EXPECT_EQ(store.values["Toolbar-ToolMenu"], (std::vector<int32_t> {1, 1, -1})); // no code for Cmd::kMenuPopup
    EXPECT_EQ(mgr.GetBar(999), nullptr);
    EXPECT_FALSE(mgr.AddBar(999, 1, "x", "X", nullptr, true, 0, 0, -1, "", "", 0, 0, 0));
}

TEST_F(ToolBarMgrTest, StoredLayoutsAreParsedAndMended)
{
    struct Case {
        std::vector<int32_t> stored;
        std::vector<int> want;
        bool locked;
    };
    // Each stored record is format, lock, then codes. An unusable code or format rejects the whole
    // record, lock included: {1, 0, 1, 99} gives the default list and locked, although it stores
    // 0. An excluded or bookmark command is merely dropped, and the separators around it are then
    // tidied: 1, 0, 30, 0, 2 loses 30 and its two zeros become one. With nothing dropped, even a
    // trailing separator stays.
    const Case cases[] = {
        {{1, 1}, kToolDefault, true},                                   // header only
        {{1, 0, 1, 99}, kToolDefault, true},                            // unknown code
        {{1, 0, 1, -1}, kToolDefault, true},                            // command without code
        {{2, 0, 1, 2}, kToolDefault, true},                             // other format
        {{1, 0, 1, 0, 30, 0, 2}, {Cmd::kOpen, 0, Cmd::kExport}, false}, // excluded command between separators
        {{1, 0, 1, 0, 17}, {Cmd::kOpen}, false},                        // a bookmark command at the end
        {{1, 0, 17, 0, 1}, {Cmd::kOpen}, false},                        // ... at the start
        {{1, 0, 12, 1, 0}, {Cmd::kClose, Cmd::kOpen, 0}, false},        // kept as stored
    };
    for (const Case& c : cases) {
        store.values["Toolbar-Tool"] = c.stored;
        ASSERT_TRUE(AddMainBar(mgr)); // registering again replaces the record
        CToolBarItem* bar = mgr.GetBar(IDR_MAINFRAME_BAR);
        EXPECT_EQ(bar->current, c.want) << ::testing::PrintToString(c.stored);
        EXPECT_EQ(bar->LockedFlag(), c.locked) << ::testing::PrintToString(c.stored);
    }
}

TEST_F(ToolBarMgrTest, CodesDefaultsAndDefaultState)
{
    // Codes are what the store holds in place of command ids. 0 maps to itself so that separators
    // survive the conversion, and -1 means no counterpart in either direction.
    EXPECT_EQ(mgr.CmdToCode(Cmd::kSndImgPane), 37);
    EXPECT_EQ(mgr.CodeToCmd(37), Cmd::kSndImgPane);
    EXPECT_EQ(mgr.CmdToCode(0), 0);
    EXPECT_EQ(mgr.CmdToCode(Cmd::kMenuPopup), -1);
    EXPECT_EQ(mgr.CodeToCmd(38), -1);
    std::vector<int> cmds;
    EXPECT_TRUE(mgr.GetDefaultLayout("Toolbar-Book", &cmds));
    EXPECT_EQ(cmds.size(), 13u);
    EXPECT_FALSE(mgr.GetDefaultLayout("Toolbar-book", nullptr)); // case-sensitive
    CToolBarMgr bare;
    EXPECT_EQ(bare.CmdToCode(Cmd::kOpen), -1);
    EXPECT_EQ(bare.CodeToCmd(0), -1);

    ASSERT_TRUE(AddMainBar(mgr));
    CToolBarItem* bar = mgr.GetBar(IDR_MAINFRAME_BAR);
    // The default state needs three things at once: the given list, the lock and visibility. The
    // lock is restored before the bar is hidden, so each check fails for one reason only.
    EXPECT_TRUE(bar->IsDefaultState(kToolDefault));
    EXPECT_FALSE(bar->IsDefaultState({Cmd::kOpen}));
    bar->SetLocked(false);
    EXPECT_FALSE(bar->IsDefaultState(kToolDefault));
    bar->SetLocked(true);
    bar->Show(false);
    EXPECT_FALSE(bar->IsDefaultState(kToolDefault));
}

TEST_F(ToolBarMgrTest, VisibilityComesFromTheSavedBarStateOfTheBarsId)
{
    // The number in a section name is only a position; the record is matched by its BarID. The
    // main bar's id 101 sits in Bar1, so Visible = 0 is found there and not in Bar0.
    CAppProfile::WriteProfileInt("Toolbars\\Tool-Summary", "Bars", 2);
    CAppProfile::WriteProfileInt("Toolbars\\Tool-Bar0", "BarID", 105);
    CAppProfile::WriteProfileInt("Toolbars\\Tool-Bar1", "BarID", 101);
    CAppProfile::WriteProfileInt("Toolbars\\Tool-Bar1", "Visible", 0);
    ASSERT_TRUE(AddMainBar(mgr));
    CToolBarItem* bar = mgr.GetBar(IDR_MAINFRAME_BAR);
    EXPECT_FALSE(bar->IsVisible());
    EXPECT_TRUE(mgr.GetPairedBar(IDR_MAINFRAME_BAR)->IsVisible()); // "ToolMenu" has no saved state
    // Showing the bar writes to the matched record alone. Bar0 still has no Visible value, so the
    // read returns its fallback of -1.
    bar->Show(true);
    EXPECT_EQ(CAppProfile::GetProfileInt("Toolbars\\Tool-Bar1", "Visible", -1), 1);
    EXPECT_EQ(CAppProfile::GetProfileInt("Toolbars\\Tool-Bar0", "Visible", -1), -1);
}

TEST_F(ToolBarMgrTest, CopiesComeBackWithTheirListLockAndVisibility)
{
    ASSERT_TRUE(AddMainBar(mgr));
    std::vector<CToolBarItem> copies;
    mgr.CopyBars(copies);
    ASSERT_EQ(copies.size(), 1u); // not the companion
    // Changes to a copy stay in the copy until CopyBackBars, which takes over list, lock and
    // visibility and also saves: unlocked gives 0, then Help Topics is code 16 and Open is code 1.
    copies[0].current = {Cmd::kHelpTopics, 0, Cmd::kOpen};
    copies[0].SetLocked(false);
    copies[0].Show(false);
    mgr.CopyBackBars(copies);
    CToolBarItem* bar = mgr.GetBar(IDR_MAINFRAME_BAR);
    EXPECT_EQ(bar->current, (std::vector<int> {Cmd::kHelpTopics, 0, Cmd::kOpen}));
    EXPECT_FALSE(bar->LockedFlag());
    EXPECT_FALSE(bar->VisibleFlag());
    EXPECT_EQ(store.values["Toolbar-Tool"], (std::vector<int32_t> {1, 0, 16, 0, 1}));
}

// The layout, the lock and the visibility written by one run, read by the next.
TEST(ToolBarWindows, StoredLayoutBuildsTheSameActionsAndStateSurvivesARestart)
{
    // The application object has to exist before any widget. The configuration root is declared
    // outside the inner block, so what the first manager wrote is still there for the second.
    ToolBarsTestApp();
    TempConfigRoot config;
    const std::vector<int> layout = {Cmd::kBookPane, 0, Cmd::kOpen, Cmd::kHelpTopics};
    {
        CToolBarMgr mgr;
        SetMainTables(mgr);
        ASSERT_TRUE(AddMainBar(mgr));
        QMainWindow frame;
        auto* bar = new CToolBarEx2;
        auto* companion = new CToolBarEx2;
        ASSERT_TRUE(mgr.CreateBar(IDR_MAINFRAME_BAR, &frame, bar, companion));
        CToolBarItem* item = mgr.GetBar(IDR_MAINFRAME_BAR);
        item->current = layout;
        // Assigning the list changes only the record. SaveLayout is what the next run will read,
        // and ApplyButtons is what updates the window, so both are needed.
        item->SaveLayout();
        ASSERT_TRUE(item->ApplyButtons());
        mgr.SetBarLocked(IDR_MAINFRAME_BAR, false);
        EXPECT_TRUE(bar->isMovable());
        EXPECT_TRUE(companion->isMovable());
        mgr.ShowBar(IDR_MAINFRAME_BAR, false);
        EXPECT_TRUE(companion->isHidden());
        // Null widgets detach the record from its window while the frame is still alive, leaving
        // no pointer behind when the frame goes.
        mgr.CreateBar(IDR_MAINFRAME_BAR, nullptr, nullptr, nullptr);
        EXPECT_EQ(item->Window(), nullptr);
    }
    CToolBarMgr mgr;
    SetMainTables(mgr);
    ASSERT_TRUE(AddMainBar(mgr));
    QMainWindow frame;
    auto* bar = new CToolBarEx2;
    ASSERT_TRUE(mgr.CreateBar(IDR_MAINFRAME_BAR, &frame, bar, new CToolBarEx2));
    CToolBarItem* item = mgr.GetBar(IDR_MAINFRAME_BAR);
    // ApplyButtons is not called in this second run, so these actions show that CreateBar itself
    // fills the bar from the stored list.
    std::vector<int> built;
    for (QAction* a : bar->actions())
        built.push_back(a->isSeparator() ? 0 : a->data().toInt());
    EXPECT_EQ(built, layout);
    EXPECT_FALSE(item->IsLocked());
    EXPECT_FALSE(item->IsVisible());
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(frame.toolBarArea(bar), Qt::TopToolBarArea);

    // An empty list: one disabled blank button.
    item->current.clear();
    ASSERT_TRUE(item->ApplyButtons());
    ASSERT_EQ(bar->actions().size(), 1);
    EXPECT_FALSE(bar->actions()[0]->isEnabled());
    EXPECT_TRUE(bar->actions()[0]->text().isEmpty());
}

TEST(ToolBarWindows, LockedBarKeepsItsButtonsWorking)
{
    ToolBarsTestApp();
    CToolBarEx2 bar;
    // A new bar starts locked. The dock areas are set while it is locked and must take effect once
    // it is unlocked.
    bar.SetDockStyle(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    EXPECT_FALSE(bar.isMovable());
    EXPECT_FALSE(bar.isFloatable());
    bar.SetLocked(false);
    EXPECT_EQ(bar.allowedAreas(), Qt::TopToolBarArea | Qt::BottomToolBarArea);
    bar.SetLocked(true);
    CToolBarMgr mgr;
    CToolBarItem item("Tool", &mgr, true);
    ASSERT_TRUE(item.InitFromResource(IDR_MAINFRAME_BAR, 101, "Main", nullptr, {}, 0, 0, 0));
    // The item supplies the button data while the list passed here decides what is shown.
    // Triggering the action must still emit the command id, since locking only stops the bar from
    // being moved.
    ASSERT_TRUE(bar.SetButtonList(item, {Cmd::kOpen}));
    int ran = 0;
    QObject::connect(&bar, &CToolBarEx2::CommandTriggered, [&](int cmd) { ran = cmd; });
    bar.ActionOf(Cmd::kOpen)->trigger();
    EXPECT_EQ(ran, Cmd::kOpen);
}

TEST(ToolBarWindows, CompanionWrappedToANewRowIsDockedBackAtTheEndOfTheFirstRow)
{
    ToolBarsTestApp();
    QMainWindow frame;
    frame.resize(600, 300);
    auto* first = new QToolBar("first");
    auto* second = new QToolBar("second");
    first->addAction("a");
    second->addAction("b");
    frame.addToolBar(Qt::TopToolBarArea, first);
    frame.addToolBarBreak(Qt::TopToolBarArea);
    frame.addToolBar(Qt::TopToolBarArea, second);
    frame.show();
    // Row positions are real only after the window has been laid out. Redocking also settles
    // later, so its result is polled through the event loop.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    ASSERT_GT(second->geometry().top(), first->geometry().top());
    EXPECT_TRUE(IsBarWrapped(&frame, first, second));
    RedockBarIfWrapped(&frame, first, second);
    EXPECT_TRUE(QTest::qWaitFor([&] { return second->geometry().top() == first->geometry().top(); }));
    EXPECT_GT(second->geometry().left(), first->geometry().left());
    EXPECT_FALSE(IsBarWrapped(&frame, first, second));
}

} // namespace

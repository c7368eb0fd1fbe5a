/*
 * Tests how menus get their states and how the menu bar is hidden, shown and replaced by popups.
 * FakeFrameState says which commands are enabled or checked, and a menu action carries its command
 * id in its data. The MenuStates tests use menus without a frame, while FrameMenus puts a real
 * frame on screen for Alt, the menu button and the context menu. Popups block until they are
 * closed, so those tests first queue a timer that inspects and closes them.
 */
#include "ColorMenu.h"
#include "CommandIds.h"
#include "FrameState.h"
#include "MainBarFixture.h"
#include "MenuBarAltFilter.h"
#include "MenuBarState.h"
#include "MenuSystem.h"

#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <map>
#include <set>

namespace {

class FakeFrameState : public CFrameState {
public:
    bool IsCmdEnabled(int cmd) override
    {
        // Recorded in call order, so a test can tell which commands were asked about at all.
        asked.push_back(cmd);
        return enabled.count(cmd) != 0;
    }
    // -1 stands for a command with no check state. The count test comes first because operator[]
    // would add an entry.
    int GetCmdCheck(int cmd, bool) override { return checks.count(cmd) ? checks[cmd] : -1; }
    int GetCmdRadio(int cmd) override { return cmd == radio ? 1 : -1; }
    std::set<int> enabled;
    std::map<int, int> checks;
    int radio = 0;
    std::vector<int> asked;
};

QAction* AddCmd(QMenu* menu, const QString& text, int cmd)
{
    QAction* a = menu->addAction(text);
    a->setData(cmd);
    return a;
}

// Searches depth first; an action that opens a submenu is not matched itself, only its contents
// are. Actions without data read as 0, so a search for 0 could stop at a separator. Returns null
// when nothing matches.
QAction* Find(QMenu* menu, int cmd)
{
    for (QAction* a : menu->actions()) {
        if (a->data().toInt() == cmd && !a->menu())
            return a;
        if (a->menu())
            if (QAction* inner = Find(a->menu(), cmd))
                return inner;
    }
    return nullptr;
}

TEST(MenuStates, EnabledCheckedRadioAndTheCommandsLeftAlone)
{
    ToolBarsTestApp();
    FakeFrameState state;
    state.enabled = {100, 102};
    state.checks = {{100, 1}, {101, 0}};
    state.radio = 102;
    QMenu menu;
    AddCmd(&menu, "a", 100);
    // Checkable beforehand, with check state 0 and not in the enabled set, so it must end up
    // disabled and unchecked.
    AddCmd(&menu, "b", 101)->setCheckable(true);
    menu.addSeparator();
    QMenu* sub = menu.addMenu("sub");
    AddCmd(sub, "c", 102);
    AddCmd(&menu, "close", 0xF060);
    AddCmd(&menu, "exit", Cmd::kExit);
    CMenuSystem(&state).UpdateMenuStates(&menu);
    const struct {
        int cmd;
        bool enabled, checked;
    } want[]
        = {{100, true, true}, {101, false, false}, {102, true, true}, {0xF060, true, false}, {Cmd::kExit, true, false}};
    for (const auto& w : want) {
        QAction* a = Find(&menu, w.cmd);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->isEnabled(), w.enabled) << w.cmd;
        EXPECT_EQ(a->isChecked(), w.checked) << w.cmd;
    }
    // The close and exit entries stay enabled without being asked about, and the separator and the
    // submenu entry are passed over as well.
    EXPECT_EQ(state.asked, (std::vector<int> {100, 101, 102}));
}

TEST(MenuStates, ATrackedMenuIsRefreshedBeforeItShows)
{
    ToolBarsTestApp();
    FakeFrameState state;
    QMenu menu;
    QAction* a = AddCmd(&menu, "a", 100);
    CMenuSystem menus(&state);
    menus.Track(&menu);
    // Emitting the signal by hand stands for opening the menu; the second emission must read the
    // changed state afresh.
    emit menu.aboutToShow();
    EXPECT_FALSE(a->isEnabled());
    state.enabled = {100};
    emit menu.aboutToShow();
    EXPECT_TRUE(a->isEnabled());
}

TEST(MenuStates, RecentFileEntriesGoAndTheItemIsDisabled)
{
    ToolBarsTestApp();
    FakeFrameState state;
    state.enabled = {CMenuSystem::ID_FILE_MRU_FIRST, 200};
    QMenu menu;
    AddCmd(&menu, "Recent File", CMenuSystem::ID_FILE_MRU_FIRST);
    AddCmd(&menu, "1 old.hvk", CMenuSystem::ID_FILE_MRU_FIRST + 1);
    AddCmd(&menu, "2 older.hvk", CMenuSystem::ID_FILE_MRU_LAST);
    AddCmd(&menu, "other", 200);
    CMenuSystem(&state).UpdateMenuStates(&menu);
    // The two numbered entries are removed. The first recent-file item stays but ends up disabled,
    // though the state enables its command.
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_FALSE(menu.actions()[0]->isEnabled());
    EXPECT_TRUE(menu.actions()[1]->isEnabled());
}

TEST(MenuStates, PopupCopyTakesTheStatesAndTheColourMenu)
{
    ToolBarsTestApp();
    FakeFrameState state;
    state.enabled = {300, ID_COLOR_FIRST};
    QMenuBar bar;
    QMenu* file = bar.addMenu("&File");
    QAction* open = AddCmd(file, "&Open", 300);
    AddCmd(file, "&Save", 301);
    QMenu* mark = file->addMenu("Highligh&t with");
    QAction* ownSwatch = AddCmd(mark, "colour", ID_COLOR_FIRST);
    CMenuSystem menus(&state);
    QMenu popup;
    // Copies the bar's menu into popup; the submenu with this title is replaced by the colour menu
    // that menus owns.
    menus.BuildPopup(&bar, &popup, "Highligh&t with", 0, 0, 0);
    ASSERT_EQ(popup.actions().size(), 1);
    QMenu* copy = popup.actions()[0]->menu();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->title(), "&File");
    ASSERT_EQ(copy->actions().size(), 3);
    EXPECT_TRUE(copy->actions()[0]->isEnabled());
    EXPECT_FALSE(copy->actions()[1]->isEnabled());
    EXPECT_EQ(copy->actions()[2]->menu(), menus.ColorMenu());
    int opened = 0, marked = 0;
    QObject::connect(open, &QAction::triggered, [&] { ++opened; });
    QObject::connect(ownSwatch, &QAction::triggered, [&] { ++marked; });
    // An action in the copy passes its trigger on to the original, and a swatch of the colour menu
    // does the same for the submenu's own entry.
    copy->actions()[0]->trigger();
    EXPECT_EQ(opened, 1);
    menus.ColorMenu()->ItemOf(ID_COLOR_FIRST)->trigger();
    EXPECT_EQ(marked, 1);
}

TEST(MenuBarState, BitsPerFrameAndNonsenseShowsEverything)
{
    MemoryToolBarStore store;
    const struct {
        const char* stored;
        int index;
        bool shown;
    } cases[] = {{"0", 0, true}, {"1", 0, false}, {"1", 1, true}, {"6", 2, false}, {"4294967295", 32, true},
        {"4294967295", -1, true}, {"x1", 0, true}, {"-1", 0, true}, {"99999999999", 0, true}};
    // A set bit hides the bar. 6 is binary 110, so index 2 is hidden, while 1 leaves index 1
    // shown. An index outside 0 to 31, or text that is not an unsigned 32-bit number, shows the
    // bar.
    for (const auto& c : cases) {
        store.texts[kHideMenuOption] = c.stored;
        EXPECT_EQ(IsMenuBarShown(store, c.index), c.shown) << c.stored << " " << c.index;
    }
    store.texts[kHideMenuOption] = "0";
    // Hiding index 2 sets bit 2, which has the value 4; index 32 has no bit and leaves the text
    // alone.
    ShowMenuBar(store, 2, nullptr, false);
    EXPECT_EQ(store.texts[kHideMenuOption], "4");
    ShowMenuBar(store, 32, nullptr, false);
    EXPECT_EQ(store.texts[kHideMenuOption], "4");
    ShowMenuBar(store, 2, nullptr, true);
    EXPECT_EQ(store.texts[kHideMenuOption], "0");
}

struct FrameMenus : MainBarFixture {
    void SetUp() override
    {
        SetUpBars(false);
        QMenu* file = frame.menuBar()->addMenu("&File");
        AddCmd(file, "&Open", 300);
        frame.resize(500, 300);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    }
};

TEST_F(FrameMenus, AHiddenMenuBarComesBackOnAltAndHidesAgain)
{
    ShowMenuBar(store, 0, &frame, false);
    EXPECT_TRUE(frame.menuBar()->isHidden());
    EXPECT_FALSE(IsMenuBarShown(store, 0));
    QTest::keyClick(&frame, Qt::Key_Alt);
    EXPECT_FALSE(frame.menuBar()->isHidden());
    QTest::keyClick(&frame, Qt::Key_Alt);
    EXPECT_TRUE(frame.menuBar()->isHidden());
    // Alt as part of a combination does nothing.
    QTest::keyPress(&frame, Qt::Key_Alt);
    // F is pressed while Alt is held, so releasing Alt ends a combination and must not show the
    // bar.
    QTest::keyClick(&frame, Qt::Key_F, Qt::AltModifier);
    QTest::keyRelease(&frame, Qt::Key_Alt);
    EXPECT_TRUE(frame.menuBar()->isHidden());
    ShowMenuBar(store, 0, &frame, true);
    EXPECT_FALSE(frame.menuBar()->isHidden());
    // Alt hides a bar that Alt brought back, but not one that ShowMenuBar has turned on.
    QTest::keyClick(&frame, Qt::Key_Alt);
    EXPECT_FALSE(frame.menuBar()->isHidden());
}

// Each Alt that brings the bar back watches its menus closing, once: the watch does not pile up
// a connection per press.
struct CountingMenu : QMenu {
    using QMenu::QMenu;
    // receivers is protected in QObject, so counting needs a subclass.
    int HideWatchers() { return receivers(SIGNAL(aboutToHide())); }
};

TEST_F(FrameMenus, RepeatedAltWatchesEachMenuOnce)
{
    auto* menu = new CountingMenu("&View", &frame);
    frame.menuBar()->addMenu(menu);
    ShowMenuBar(store, 0, &frame, false);
    // Other connections to the signal may exist already, so the test compares with a count taken
    // before the first Alt.
    const int before = menu->HideWatchers();
    QTest::keyClick(&frame, Qt::Key_Alt);
    const int watched = menu->HideWatchers();
    EXPECT_EQ(watched, before + 1);
    // Each pair hides the bar and shows it again, so after the first Alt and four pairs, nine
    // presses, it is visible.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(&frame, Qt::Key_Alt);
        QTest::keyClick(&frame, Qt::Key_Alt);
    }
    EXPECT_FALSE(frame.menuBar()->isHidden());
    EXPECT_EQ(menu->HideWatchers(), watched);
}

TEST_F(FrameMenus, TheMenuButtonShowsTheWholeMenuOfAHiddenMenuBar)
{
    ShowMenuBar(store, 0, &frame, false);
    FakeFrameState state;
    state.enabled = {300};
    int opened = 0;
    QObject::connect(frame.menuBar()->actions()[0]->menu()->actions()[0], &QAction::triggered, [&] { ++opened; });
    QStringList shown;
    // ShowMenuPopup returns once the popup is closed. The timer has to be queued before that call,
    // fires inside the popup's event loop, and must close the popup or the test would hang.
    QTimer::singleShot(0, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        for (QAction* a : popup->actions())
            shown << a->text();
        QMenu* file = popup->actions()[0]->menu();
        // This entry is a copy; triggering it raises opened through the original action.
        file->actions()[0]->trigger();
        popup->close();
    });
    mgr.ShowMenuPopup(IDR_MAINFRAME_BAR, &frame, &state, frame.mapToGlobal(QPoint(10, 10)), 0, 0, 0);
    EXPECT_EQ(shown, QStringList {"&File"});
    EXPECT_EQ(opened, 1);
}

TEST_F(FrameMenus, TheCompanionButtonOpensTheMenuAtOnceAfterARebuild)
{
    ShowMenuBar(store, 0, &frame, false);
    FakeFrameState state;
    state.enabled = {300};
    mgr.AttachMenuButton(IDR_MAINFRAME_BAR, &frame, &state, nullptr, 0, 0);
    CToolBarItem* paired = mgr.GetPairedBar(IDR_MAINFRAME_BAR);
    ASSERT_FALSE(paired->current.empty());
    // The rebuild comes before the button is looked up, because the menu has to be present on the
    // button as it is afterwards.
    paired->ApplyButtons();
    auto* button = qobject_cast<QToolButton*>(companion->widgetForAction(companion->ActionOf(paired->current[0])));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
    ASSERT_NE(button->menu(), nullptr);
    QStringList shown;
    bool enabled = false;
    QTimer::singleShot(0, [&] {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : popup->actions())
                shown << a->text();
            // Copied out while the popup is open, since its actions need not outlive it.
            enabled = popup->actions()[0]->menu()->actions()[0]->isEnabled();
            popup->close();
        }
    });
    button->showMenu();
    EXPECT_EQ(shown, QStringList {"&File"});
    EXPECT_TRUE(enabled);
}

TEST_F(FrameMenus, ContextMenuCarriesTheWindowMenuItems)
{
    QMenu menu;
    // 105 and 0 are refused, so menu is still empty for the call with 101.
    EXPECT_FALSE(mgr.BuildBarContextMenu(105, &menu)); // the companion bar
    EXPECT_FALSE(mgr.BuildBarContextMenu(0, &menu));
    ASSERT_TRUE(mgr.BuildBarContextMenu(101, &menu));
    QStringList texts;
    for (QAction* a : menu.actions())
        texts << a->text();
    // The empty text is the separator.
    EXPECT_EQ(texts, (QStringList {"Main Menu bar", "Main Toolbar", "", "Lock Main Toolbar", "Customize..."}));
    EXPECT_TRUE(menu.actions()[0]->isChecked());
    // The item works as a toggle: the first run hides the menu bar and stores that, the second
    // shows it again.
    mgr.RunBarContextItem(101, CToolBarMgr::kItemMenuBar);
    EXPECT_TRUE(frame.menuBar()->isHidden());
    EXPECT_FALSE(IsMenuBarShown(store, 0));
    mgr.RunBarContextItem(101, CToolBarMgr::kItemMenuBar);
    EXPECT_FALSE(frame.menuBar()->isHidden());
    mgr.RunBarContextItem(101, CToolBarMgr::kItemToolbar);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(companion->isHidden());
    // The bar starts out locked, so a single run unlocks it.
    mgr.RunBarContextItem(101, CToolBarMgr::kItemLock);
    EXPECT_FALSE(mgr.GetBar(IDR_MAINFRAME_BAR)->IsLocked());
}

} // namespace

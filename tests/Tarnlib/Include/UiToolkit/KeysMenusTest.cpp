/*
 * Checks the path from a key code to a working menu shortcut, and the menu and icon helpers around
 * it. Key codes convert to Qt sequences and back, an accelerator table maps commands to such
 * codes, and the table then writes texts into menus and sets shortcuts on actions. Menu items are
 * found by the command number kept in their action data, also inside submenus. The icon test
 * installs a process-wide provider that counts loads, and has to take it out again before it ends.
 */
#include "AccelTable.h"
#include "CommandIds.h"
#include "DpiInfo.h"
#include "IconCache.h"
#include "KeyCodes.h"
#include "MenuExt.h"
#include "UiTestApp.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// The command number goes into the action's data, which is where the menu code looks it up; an
// item without it cannot be found by command.
QAction* Item(QMenu& m, const QString& text, int cmd)
{
    QAction* a = m.addAction(text);
    a->setData(cmd);
    return a;
}

// The menu's items as text: "-" for separators, ">" for submenus.
QString Shape(const QMenu& m)
{
    QString s;
    for (const QAction* a : m.actions())
        s += a->isSeparator() ? QStringLiteral("-") : a->menu() ? QStringLiteral(">") : a->text().left(1);
    return s;
}

} // namespace

TEST(KeyCodesTest, SequencesAndCodes)
{
    struct Row {
        QKeySequence seq;
        uint32_t code;
    };
    // Above the key code, bit 0x100 is Shift, 0x200 Ctrl, 0x400 Alt and 0x800 an extended key.
    // Ctrl+Shift+F5 is thus 0x300 + 0x74 = 0x374, and the keypad's Enter is 0x80D where the main
    // Return is 0x0D.
    const Row rows[] = {
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5), 0x374},
        {QKeySequence(Qt::Key_Space), 0x20},
        {QKeySequence(Qt::ALT | Qt::Key_A), 0x441},
        {QKeySequence(Qt::Key_Home), 0x824},                     // navigation block: extended
        {QKeySequence(Qt::KeypadModifier | Qt::Key_Home), 0x24}, // keypad 7 without Num Lock
        {QKeySequence(Qt::CTRL | Qt::Key_Delete), 0xA2E},
        {QKeySequence(Qt::Key_Enter | Qt::KeypadModifier), 0x80D},
        {QKeySequence(Qt::Key_Return), 0x0D},
        {QKeySequence(Qt::KeypadModifier | Qt::Key_5), 0x65},
        {QKeySequence(Qt::KeypadModifier | Qt::Key_Slash), 0x86F},
        {QKeySequence(Qt::Key_Slash), 0xBF},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(HotKeyFromSequence(r.seq), r.code) << r.seq.toString().toStdString();
        // The way back is compared as codes, not as sequences: what must survive is the code with
        // its extended bit, so that 0x824 does not return as 0x24.
        const QKeySequence back = SequenceFromHotKey(r.code);
        EXPECT_EQ(HotKeyFromSequence(back), r.code) << r.seq.toString().toStdString();
    }
    EXPECT_EQ(HotKeyFromSequence(QKeySequence()), 0u);
    EXPECT_TRUE(SequenceFromHotKey(0).isEmpty());
}

TEST(AccelTableTest, CodesTextsAndRemoval)
{
    CAccelTable t;
    // Command 101 has two entries, Space and Ctrl+P. GetHotKeyCode reports the first, while
    // ShortcutsOf returns both.
    t.Load({{FVIRTKEY | FCONTROL | FSHIFT, 0x74, 100}, {FVIRTKEY, 0x20, 101}, {FVIRTKEY | FCONTROL, 'P', 101},
        {FVIRTKEY, 0x75, 102}});
    EXPECT_EQ(t.GetHotKeyCode(100), 0x374u);
    EXPECT_EQ(t.GetHotKeyCode(101), 0x20u); // the first entry
    EXPECT_EQ(t.GetHotKeyCode(999), 0u);
    EXPECT_TRUE(t.GetKeyText(999).empty());
    EXPECT_FALSE(t.GetKeyText(101).empty());
    EXPECT_EQ(t.ShortcutsOf(101).size(), 2);
    t.RemoveCmds({});
    EXPECT_EQ(t.Count(), 4);
    // Removing a command drops all its entries, so the count falls from 4 to 2; the unknown
    // command 5 is ignored.
    t.RemoveCmds({101, 5});
    EXPECT_EQ(t.Count(), 2);
    EXPECT_EQ(t.GetHotKeyCode(101), 0u);
    t.RemoveCmds({100, 102});
    EXPECT_EQ(t.Count(), 0);
}

// A table's Ctrl+Left is the arrow key first (the key users press), and the keypad's too.
TEST(AccelTableTest, ArrowAndEditingKeysComeFromBothBlocks)
{
    CAccelTable t;
    // These entries carry no extended bit, so 0x25 (Left) and 0x24 (Home) fit both key blocks and
    // give two sequences each. 0x74 (F5) exists once and gives one.
    t.Load({{FVIRTKEY | FCONTROL, 0x25, 1}, {FVIRTKEY | FCONTROL, 0x24, 2}, {FVIRTKEY, 0x74, 3}});
    const QList<QKeySequence> left = t.ShortcutsOf(1);
    ASSERT_EQ(left.size(), 2);
    // The order matters because QAction treats the first sequence of a list as its primary
    // shortcut.
    EXPECT_EQ(left[0], QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Left)));
    EXPECT_EQ(left[1], QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Left)));
    EXPECT_EQ(t.ShortcutsOf(2).value(0), QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Home)));
    EXPECT_EQ(t.ShortcutsOf(3), QList<QKeySequence> {QKeySequence(Qt::Key_F5)});
}

TEST(AccelTableTest, MenuGetsShortcutTextsAndActionsTheKeys)
{
    TestApp();
    CAccelTable t;
    t.Load({{FVIRTKEY, 0x20, Cmd::kPlay}, {FVIRTKEY | FCONTROL, 'O', 57601}});
    QMenuBar bar;
    QMenu* file = bar.addMenu("File");
    QAction* open = file->addAction("Open");
    open->setData(57601);
    QMenu* sub = file->addMenu("Play");
    QAction* play = sub->addAction("Play");
    play->setData(Cmd::kPlay);
    QAction* plain = file->addAction("Plain");
    plain->setData(1);
    // The walk goes down into submenus, as Play sits one level deeper. The key text follows a tab,
    // and an item whose command has no entry, like "Plain", keeps its text.
    AddAccelTextToMenu(&bar, t);
    EXPECT_EQ(open->text(), "Open\t" + QString::fromStdString(t.GetKeyText(57601)));
    EXPECT_TRUE(play->text().startsWith("Play\t"));
    EXPECT_EQ(plain->text(), "Plain");
    // The text added above is for display; the keys work only once real shortcuts are set on the
    // actions.
    t.ApplyTo({open, play});
    EXPECT_EQ(open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(play->shortcut(), QKeySequence(Qt::Key_Space));
}

TEST(MenuExtTest, SeparatorRule)
{
    TestApp();
    {
        QMenu m; // A - X - B: one separator stays
        Item(m, "A", 1);
        m.addSeparator();
        Item(m, "X", 2);
        m.addSeparator();
        Item(m, "B", 3);
        // Positions count separators too, so X is at 2. Removing it would leave two separators
        // side by side, and one of them goes with it.
        CMenuExt(&m).RemoveAt(2);
        EXPECT_EQ(Shape(m), "A-B");
    }
    {
        QMenu m; // X - B: the separator after the first item goes too
        Item(m, "X", 2);
        m.addSeparator();
        Item(m, "B", 3);
        CMenuExt(&m).RemoveAt(0);
        EXPECT_EQ(Shape(m), "B");
    }
    {
        QMenu m; // A - X: the separator before the last item goes too
        Item(m, "A", 1);
        m.addSeparator();
        Item(m, "X", 2);
        CMenuExt(&m).RemoveAt(2);
        EXPECT_EQ(Shape(m), "A");
    }
    {
        QMenu m; // A X B: no separator involved
        Item(m, "A", 1);
        Item(m, "X", 2);
        Item(m, "B", 3);
        CMenuExt(&m).RemoveAt(1);
        EXPECT_EQ(Shape(m), "AB");
        // The menu has two items left, so position 7 is past the end and nothing may change.
        CMenuExt(&m).RemoveAt(7);
        EXPECT_EQ(Shape(m), "AB");
    }
}

TEST(MenuExtTest, RemoveItemsEmptiesSubmenus)
{
    TestApp();
    QMenu m;
    Item(m, "A", 1);
    m.addSeparator();
    QMenu* sub = m.addMenu("Sub");
    Item(*sub, "X", 2);
    Item(*sub, "Y", 3);
    m.addSeparator();
    Item(m, "B", 4);
    CMenuExt ext(&m);
    // Separators and the submenu's own action have no command data, which reads as 0. Id 0 in the
    // list must not take them out, so just Y goes.
    ext.RemoveItems({0, 3});
    EXPECT_EQ(Shape(*sub), "X");
    EXPECT_EQ(Shape(m), "A->-B");
    // X was the last item of the submenu, so the submenu goes as well, and then one of the two
    // separators that would meet.
    ext.RemoveItem(2);
    EXPECT_EQ(Shape(m), "A-B");
    ext.RemoveItems({1, 4});
    EXPECT_EQ(Shape(m), "");
    // A null menu is accepted: removing does nothing and the text comes back empty.
    CMenuExt(nullptr).RemoveItem(1);
    EXPECT_TRUE(CMenuExt(nullptr).GetItemText(1).isEmpty());
}

TEST(MenuExtTest, SetItemTextKeepsTheShortcut)
{
    TestApp();
    QMenu m;
    QAction* play = Item(m, "Play\tSpace", Cmd::kPlay);
    QMenu* sub = m.addMenu("More");
    QAction* again = Item(*sub, "Play", Cmd::kPlay);
    play->setEnabled(false);
    CMenuExt ext(&m);
    EXPECT_EQ(ext.GetItemText(Cmd::kPlay), "Play\tSpace");
    // With true the part after the tab is kept, so "Play\tSpace" becomes "Pause\tSpace". The
    // change reaches both items of the command, including the one in the submenu, and enables the
    // disabled one.
    ext.SetItemText(Cmd::kPlay, "Pause", true);
    EXPECT_EQ(play->text(), "Pause\tSpace");
    EXPECT_EQ(again->text(), "Pause");
    EXPECT_TRUE(play->isEnabled());
    ext.SetItemText(Cmd::kPlay, "Stop", false);
    EXPECT_EQ(play->text(), "Stop");
    // With both flags true the items end up disabled, whereas SetItemText enabled them.
    ext.SetItemTextEx(Cmd::kPlay, "Halt", true, true);
    EXPECT_FALSE(again->isEnabled());
    QPixmap pm(8, 8);
    pm.fill(Qt::red);
    ext.SetItemBitmap(Cmd::kPlay, QIcon(pm));
    EXPECT_FALSE(again->icon().isNull());
    ext.SetItemBitmap(Cmd::kPlay, QIcon());
    EXPECT_TRUE(play->icon().isNull());
}

TEST(IconCacheTest, LoadsOnceUntilCleared)
{
    TestApp();
    int loads = 0;
    SetIconResourceProvider([&](int id) {
        ++loads;
        if (id == 404)
            return QIcon();
        QPixmap pm(64, 64);
        pm.fill(Qt::blue);
        return QIcon(pm);
    });
    CIconCache cache;
    // Id 0 does not reach the provider: the count of 1 below comes from the first request for 337
    // alone.
    EXPECT_TRUE(cache.GetIcon(0).isNull());
    const QPixmap a = cache.GetIcon(337);
    const QPixmap b = cache.GetIcon(337);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    // The size counts device pixels (a screen scaled by two: UiToolkitScaledTests).
    EXPECT_EQ(a.width(), CDpiInfo().GetIconSize(false));
    EXPECT_EQ(a.devicePixelRatio(), qApp->devicePixelRatio());
    cache.Clear();
    cache.GetIcon(337);
    EXPECT_EQ(loads, 2);
    EXPECT_TRUE(cache.GetIcon(404).isNull());
    EXPECT_TRUE(cache.GetIcon(404).isNull());
    EXPECT_EQ(loads, 4); // a failed load is tried again
    QList<QPixmap> list;
    AddIconToImageList(&list, 337, 20);
    AddIconToImageList(nullptr, 337, 20);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].width(), 20);
    // The provider's lambda holds a reference to the local counter, so it must be removed before
    // this function returns.
    SetIconResourceProvider(nullptr);
}

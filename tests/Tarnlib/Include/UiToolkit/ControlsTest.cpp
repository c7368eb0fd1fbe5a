/*
 * Exercises the extended combo boxes, edits, links, buttons and lists, both as pure layout rules
 * and as live widgets. The free functions for widths, image placement and row colours are checked
 * with plain numbers and need no window. The widget tests create real controls and drive them with
 * focus changes, simulated keys and mouse events. Where a test depends on focus or layout, it
 * shows the window first and may process pending events before it checks.
 */
#include "ButtonExt.h"
#include "ButtonStyle.h"
#include "ComboBoxExt.h"
#include "EditExt.h"
#include "EditLink.h"
#include "HeaderCtrlExt.h"
#include "ListCtrlExt.h"
#include "ListViewColor.h"
#include "ReplaceComboByEdit.h"
#include "UiTestApp.h"
#include "ToolBarExt.h"

#include <QDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

TEST(ComboRuleTest, DropWidth)
{
    // 100 + 7 + 2 * 2 + 16 = 127, which lies between the combo's own 80 and the screen limit.
    EXPECT_EQ(ComboDropWidth(100, 7, 2, 16, 80, 1920), 127);
    EXPECT_EQ(ComboDropWidth(10, 7, 2, 16, 200, 1920), 200);   // never narrower than the combo
    EXPECT_EQ(ComboDropWidth(5000, 7, 2, 16, 80, 1920), 1916); // 4 inside the screen
    // 1800 + 200 would pass the right edge, so the list moves left to 1920 - 200 - 2 = 1718.
    EXPECT_EQ(KeepDropOnScreen(1800, 200, 1920), 1718);        // ends 2 inside
    EXPECT_EQ(KeepDropOnScreen(100, 200, 1920), 100);
}

TEST(ComboWidgetTest, DropWidthFollowsTheLongestItemAndStaticText)
{
    TestApp();
    QWidget parent;
    auto* combo = new CComboBoxExt(&parent);
    combo->addItems({"short", QString(60, QLatin1Char('W'))});
    combo->resize(80, 24);
    const int w = combo->AdjustDropWidth();
    EXPECT_GT(w, QFontMetrics(combo->font()).horizontalAdvance(QString(60, QLatin1Char('W'))));
    EXPECT_EQ(combo->view()->minimumWidth(), w);
    combo->ShowAsStatic("  Judge  ");
    ASSERT_NE(combo->StaticLabel(), nullptr);
    EXPECT_EQ(combo->StaticLabel()->text(), " Judge");
    // The parent is never shown, so isVisible() would be false in any case. isHidden() tells that
    // the combo itself was hidden.
    EXPECT_TRUE(combo->isHidden());

    CComboBoxExt editable;
    editable.setEditable(true);
    // Must follow setEditable(true), since a combo box has no line edit before that.
    editable.SubclassChildren();
    auto* edit = qobject_cast<CEditCBExt*>(editable.lineEdit());
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->caretAtClick);
    EXPECT_FALSE(edit->selectAllOnFocus);
}

TEST(EditTest, SelectionMemoryOnTab)
{
    TestApp();
    QWidget w;
    auto* l = new QVBoxLayout(&w);
    auto* edit = new CEditExt(&w);
    auto* other = new QLineEdit(&w);
    l->addWidget(edit);
    l->addWidget(other);
    // With select-all on focus, the restored selection could not be told from a full one.
    edit->selectAllOnFocus = false;
    edit->setText("hello world");
    w.show();
    // Focus events reach a widget only in the active window.
    QApplication::setActiveWindow(&w);
    edit->setFocus(Qt::TabFocusReason);
    edit->setSelection(2, 3);
    // Leaving the edit saves its selection: start 2 and length 3 give the exclusive end 5.
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(edit->SavedSelStart(), 2);
    EXPECT_EQ(edit->SavedSelEnd(), 5);
    // A plain QLineEdit selects everything when it is entered by Tab; here the saved "llo" must
    // come back instead.
    edit->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(edit->selectionStart(), 2);
    EXPECT_EQ(edit->selectedText(), "llo");
}

TEST(EditTest, UndoCanBeRefused)
{
    TestApp();
    CEditExt edit;
    edit.allowUndo = false;
    edit.show();
    QTest::keyClicks(&edit, "abc");
    QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "abc");
}

TEST(EditLinkTest, ClickOnlyForPressAndReleaseAtOnePoint)
{
    TestApp();
    QWidget dlg;
    CEditLink* link = CEditLink::CreateLink(&dlg, nullptr, QRect(0, 0, 200, 24), "www.example.org", 1234);
    dlg.show();
    QSignalSpy clicks(link, &CEditLink::linkClicked);
    EXPECT_TRUE(link->font().underline());
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0][0].toInt(), 1234);
    QTest::mousePress(link, Qt::LeftButton, {}, QPoint(10, 10));
    // The release lands 20 pixels from the press, so it counts as a drag and the number of clicks
    // stays at 1.
    QTest::mouseMove(link, QPoint(30, 10));
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_EQ(clicks.size(), 1);
    // The drag may have selected text, which would spoil the double-click check that follows.
    link->deselect();
    QTest::mouseDClick(link, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_FALSE(link->hasSelectedText());

    // Declared after dlg, so it is destroyed first and removes itself from its parent; in the
    // reverse order dlg would delete an object on the stack.
    QLabel placeholder("x", &dlg);
    placeholder.setGeometry(5, 40, 120, 20);
    // With a placeholder, the link takes its geometry and hides it, and the empty rectangle is
    // ignored.
    CEditLink* plain = CEditLink::CreateLink(&dlg, &placeholder, QRect(), "text", 0);
    EXPECT_TRUE(placeholder.isHidden());
    EXPECT_EQ(plain->geometry(), QRect(5, 40, 120, 20));
    QSignalSpy none(plain, &CEditLink::linkClicked);
    QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(none.isEmpty());
}

TEST(ButtonTest, NeverDefaultAndImagePlacement)
{
    TestApp();
    QDialog dlg;
    auto* l = new QVBoxLayout(&dlg);
    auto* never = new CButtonExt("Never", &dlg);
    // In a QDialog a focused push button normally becomes the default button, which this has to
    // prevent.
    never->SetCanBeDefault(false);
    l->addWidget(never);
    dlg.show();
    never->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(never->isDefault());

    // The arguments are alignment, image size, start and room. An image of 50 in a room of 30 is
    // cut to 30: aligned right it starts at source 50 - 30 = 20, centred at 10. An image of 20
    // moves instead: right to 10 + 30 - 20 = 20, centred to 15.
    EXPECT_EQ(PlaceImage(-1, 50, 10, 30).width, 30);
    const ImageSpan right = PlaceImage(1, 50, 10, 30);
    EXPECT_EQ(right.pos, 10);
    EXPECT_EQ(right.src, 20); // the right-hand part shows
    EXPECT_EQ(PlaceImage(1, 20, 10, 30).pos, 20);
    EXPECT_EQ(PlaceImage(0, 20, 10, 30).pos, 15);
    EXPECT_EQ(PlaceImage(0, 50, 10, 30).src, 10);

    CButtonStyle img(&dlg);
    QPixmap pm(16, 16);
    pm.fill(Qt::green);
    img.SetImage(pm, Qt::AlignRight | Qt::AlignTop);
    img.resize(60, 40);
    QRect src, dst;
    img.ImageRects(&src, &dst);
    EXPECT_EQ(dst.size(), QSize(16, 16));
    EXPECT_GT(dst.left(), 30);
    EXPECT_FALSE(img.grab().isNull());
}

TEST(ListTest, ColumnLimitsDataAndWidths)
{
    TestApp();
    CListCtrlExt list;
    list.InsertColumn(0, "Name", 20000);
    // A width of 2 is raised to the minimum of 6, just as 20000 above is cut to the maximum.
    list.InsertColumn(1, "Time", 2);
    EXPECT_EQ(list.header()->sectionSize(0), kMaxColWidth);
    EXPECT_EQ(list.header()->sectionSize(1), 6);
    list.header()->resizeSection(1, 3); // a drag stops at the minimum
    EXPECT_EQ(list.header()->sectionSize(1), 6);
    list.addTopLevelItem(new QTreeWidgetItem(QStringList {"a"}));
    // -1 stands both for a row without data and, below, for a row that does not exist.
    EXPECT_EQ(list.GetItemDataInt(0), -1);
    EXPECT_TRUE(list.SetItemDataInt(0, 0xFF00));
    EXPECT_EQ(list.GetItemDataInt(0), 0xFF00);
    EXPECT_EQ(list.GetItemDataInt(5), -1);
    // Deleting a missing row does nothing, so the one real row is still there for the next call.
    list.DeleteItemAndData(9);
    list.DeleteItemAndData(0);
    EXPECT_EQ(list.topLevelItemCount(), 0);

    // One -1 makes the function compute all widths, so the 50 is replaced too. 517 - 16 = 501, of
    // which 50 percent is 250 and 25 percent 125, rounded down. With no -1, the second call keeps
    // the widths as they are.
    std::vector<int> widths {-1, 50};
    CalcColumnWidths({50, 25}, widths, 517, 16, true);
    EXPECT_EQ(widths, (std::vector<int> {250, 125}));
    std::vector<int> set {10, 20};
    CalcColumnWidths({50, 25}, set, 517, 16, true);
    EXPECT_EQ(set, (std::vector<int> {10, 20}));
    EXPECT_EQ(ListIconSizeForSpacing(20), 16);
    EXPECT_EQ(ListIconSizeForSpacing(30), 24);
    EXPECT_EQ(ListIconSizeForSpacing(40), 32);

    int flag = 1;
    CHeaderCtrlExt header;
    header.releaseFlag = &flag;
    header.show();
    // Item views receive mouse events on their viewport, so the release is sent there. It must
    // clear the int behind releaseFlag.
    QTest::mouseRelease(header.viewport(), Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(flag, 0);

    CToolBarExt bar;
    bar.SetAlwaysTip(true);
    EXPECT_TRUE(bar.AlwaysTip());
}

TEST(ListColourTest, RowColourRule)
{
    const QColor hi(Qt::darkBlue), text(Qt::black);
    // qRgb sets the alpha bits, so this int is negative. The rule therefore has to compare with -1
    // for "no colour" and not test for values below zero.
    const int red = static_cast<int>(qRgb(255, 0, 0));
    // In a focused selection the highlight takes the background and the row colour moves to the
    // text. Without a selection, below, the row colour is the background.
    RowColours c = RowColoursFor(true, true, red, true, hi, text);
    EXPECT_EQ(*c.background, hi);
    EXPECT_EQ(*c.text, QColor(255, 0, 0));
    c = RowColoursFor(false, true, red, true, hi, text);
    EXPECT_EQ(*c.background, QColor(255, 0, 0));
    EXPECT_EQ(*c.text, text);
    c = RowColoursFor(true, false, red, true, hi, text); // unfocused selection: defaults
    EXPECT_FALSE(c.background);
    EXPECT_FALSE(RowColoursFor(false, true, -1, true, hi, text).background);
    EXPECT_FALSE(RowColoursFor(false, true, red, false, hi, text).background);
}

TEST(EditTest, FontHeightAndCharRect)
{
    TestApp();
    QWidget w;
    auto* edit = new CEditExt(&w);
    edit->setText("abcdef");
    edit->setGeometry(10, 10, 200, 30);
    w.show();
    QFont big = edit->font();
    big.setPointSize(edit->font().pointSize() * 3);
    edit->SetLogFont(big, true);
    EXPECT_GT(edit->height(), 30);
    QFont small = edit->font();
    small.setPointSize(2);
    edit->SetLogFont(small, true);
    EXPECT_EQ(edit->height(), 30); // never below the first height

    // Both ends are inclusive: 2 to 2 is one character and 2 to 5 is four, and both start at the
    // same point. A reversed range, a negative index or a null edit gives an empty rectangle.
    const QRect one = GetEditCharRect(edit, 2, 2);
    const QRect three = GetEditCharRect(edit, 2, 5);
    EXPECT_FALSE(one.isEmpty());
    EXPECT_EQ(one.topLeft(), three.topLeft());
    EXPECT_GT(three.width(), one.width());
    EXPECT_TRUE(GetEditCharRect(edit, 3, 1).isEmpty());
    EXPECT_TRUE(GetEditCharRect(edit, -1, 1).isEmpty());
    EXPECT_TRUE(GetEditCharRect(nullptr, 0, 1).isEmpty());
}

TEST(ReplaceComboByEditTest, TheEditTakesTheCombosPlaceAndTabStop)
{
    TestApp();
    QWidget w;
    auto* grid = new QGridLayout(&w);
    auto* before = new QLineEdit(&w);
    auto* combo = new CComboBoxExt(&w);
    auto* hidden = new CComboBoxExt(&w);
    auto* after = new QLineEdit(&w);
    grid->addWidget(before, 0, 0);
    grid->addWidget(combo, 1, 0);
    grid->addWidget(hidden, 2, 0);
    grid->addWidget(after, 3, 0);
    QFont f = w.font();
    f.setPointSize(17);
    combo->setFont(f);
    hidden->hide();
    w.show();
    // Lets the layout place the widgets before they are swapped.
    QCoreApplication::processEvents();
    CEditExt* edit = ReplaceComboByEdit(combo, "edit1");
    CEditExt* hiddenEdit = ReplaceComboByEdit(hidden, "edit2");
    QCoreApplication::processEvents();
    // The edit must occupy the combo's own grid cell, not merely lie on top of it.
    EXPECT_EQ(grid->itemAtPosition(1, 0)->widget(), edit);
    EXPECT_EQ(edit->objectName(), "edit1");
    EXPECT_EQ(edit->font().pointSize(), 17);
    EXPECT_TRUE(edit->isVisible());
    EXPECT_FALSE(combo->isVisible());
    EXPECT_FALSE(hiddenEdit->isVisible()) << "a hidden combo's edit stays hidden";
    // The hidden combo stays in the focus chain with the edit right behind it, which preserves the
    // tab order.
    EXPECT_EQ(combo->nextInFocusChain(), edit);
}

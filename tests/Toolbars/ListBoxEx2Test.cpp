/*
 * Tests a pair of list boxes that exchange entries by dragging, using synthetic mouse and key
 * events. ListPair lays out two linked lists of five rows, one of which refuses reordering. A drag
 * is a press on the source followed by MoveOver and Release, which translate a point over one list
 * into the coordinates of the other. Results are read from the insert mark, the drag state and the
 * Dropped signal, which carries the target row, the source row and whether both lists are the
 * same.
 */
#include "ListBoxEx2.h"
#include "ToolBarsTestApp.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct ListPair : ::testing::Test {
    void SetUp() override
    {
        auto* layout = new QHBoxLayout(&parent);
        layout->addWidget(&current);
        layout->addWidget(&available);
        current.SetPartners(&available, &available);
        available.SetPartners(&current, &current);
        available.SetNoReorder(true);
        for (int i = 0; i < 5; ++i) {
            current.InsertEntry(i, QString("cur %1").arg(i), 100 + i, -1);
            available.InsertEntry(i, QString("av %1").arg(i), 200 + i, -1);
        }
        parent.resize(400, 300);
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }
    // Upper or lower quarter of a row, in the list's viewport.
    static QPoint RowPoint(CListBoxEx2& list, int row, bool lower = false)
    {
        // A quarter from an edge stays clear of the middle, where the insert index switches from
        // this row to the one after it.
        const QRect r = list.visualItemRect(list.item(row));
        return QPoint(r.center().x(), lower ? r.bottom() - r.height() / 4 : r.top() + r.height() / 4);
    }
    // A move with the button held goes to the list that was pressed, as the grab would.
    static void MoveOver(CListBoxEx2& source, CListBoxEx2& over, const QPoint& pos)
    {
        const QPoint global = over.viewport()->mapToGlobal(pos);
        QMouseEvent move(QEvent::MouseMove, source.viewport()->mapFromGlobal(global), global, Qt::NoButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(source.viewport(), &move);
    }
    static void Release(CListBoxEx2& source, CListBoxEx2& over, const QPoint& pos)
    {
        QTest::mouseRelease(
            source.viewport(), Qt::LeftButton, {}, source.viewport()->mapFromGlobal(over.viewport()->mapToGlobal(pos)));
    }
    // Declared first because no QWidget can be made before the QApplication.
    QApplication& app = ToolBarsTestApp();
    // The layout makes this the parent of both lists. Being declared before them, it is destroyed
    // after them, so they have left it by then and it does not delete them a second time.
    QWidget parent;
    CListBoxEx2 current;
    CListBoxEx2 available;
};

TEST_F(ListPair, ItemRecordsAndMoves)
{
    EXPECT_EQ(current.GetItemCmd(2), 102);
    EXPECT_EQ(current.GetItemCmd(9), -1);
    current.SetItemCmd(9, 5); // out of range: nothing
    // A plain item has no record, so its command reads -1; setting an image makes a record whose
    // command is 0.
    current.addItem("bare");
    EXPECT_EQ(current.GetItemCmd(5), -1);
    current.SetItemImage(5, 3); // makes the record
    EXPECT_EQ(current.GetItemCmd(5), 0);
    EXPECT_EQ(current.GetItemImage(5), 3);
    // There are six rows now, so 99 becomes 5, and the selection goes with the item.
    current.MoveItem(0, 99); // clamped to the end
    EXPECT_EQ(current.GetItemCmd(5), 100);
    EXPECT_EQ(current.currentRow(), 5);
    // Source rows -1 and 6 lie outside 0 to 5 and are ignored, so row 0 still holds command 101,
    // which moved up when 100 left.
    current.MoveItem(-1, 0);
    current.MoveItem(6, 0);
    EXPECT_EQ(current.GetItemCmd(0), 101);
    current.SelectItemClamped(40);
    EXPECT_EQ(current.currentRow(), 5);
}

TEST_F(ListPair, InsertIndexRule)
{
    // The upper half of row n gives n and the lower half n + 1; a point 20 pixels below the last
    // row gives the count, 5.
    const QRect last = current.visualItemRect(current.item(4));
    const struct {
        QPoint pos;
        int want;
    } cases[] = {
        {RowPoint(current, 0), 0},
        {RowPoint(current, 0, true), 1},
        {RowPoint(current, 3), 3},
        {RowPoint(current, 3, true), 4},
        {QPoint(10, last.bottom() + 20), 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(current.InsertIndexFromPoint(c.pos), c.want) << c.pos.y();
}

TEST_F(ListPair, DragFromTheOtherListNotifiesTheTargetWithTheRowAndPaintsTheMark)
{
    QSignalSpy dropped(&current, &CListBoxEx2::Dropped);
    QTest::mousePress(available.viewport(), Qt::LeftButton, {}, RowPoint(available, 1));
    MoveOver(available, current, RowPoint(current, 2));
    ASSERT_TRUE(available.IsDragging());
    EXPECT_EQ(current.InsertMark(), 2);
    const QRect bar = current.InsertMarkBar();
    EXPECT_EQ(bar.top(), current.visualItemRect(current.item(2)).top());
    // Renders the viewport and reads one pixel on the bar's top edge, so the mark is checked as
    // painted and not just as computed.
    const QImage shot = current.viewport()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(bar.center().x(), bar.top()), QColor(255, 0, 0));
    Release(available, current, RowPoint(current, 2));
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped[0][0].toInt(), 2);
    EXPECT_EQ(dropped[0][1].toInt(), 1);
    EXPECT_FALSE(dropped[0][2].toBool());
    EXPECT_EQ(current.InsertMark(), -1);
    EXPECT_FALSE(available.IsDragging());
}

TEST_F(ListPair, DropRightAfterItselfGivesOneAboveTheSource)
{
    QSignalSpy dropped(&current, &CListBoxEx2::Dropped);
    QTest::mousePress(current.viewport(), Qt::LeftButton, {}, RowPoint(current, 1));
    MoveOver(current, current, RowPoint(current, 1, true));
    Release(current, current, RowPoint(current, 1, true));
    ASSERT_EQ(dropped.count(), 1);
    // The lower half of row 1 gives insert index 2. CCustomModel leaves the layout unchanged for
    // such a drop.
    EXPECT_EQ(dropped[0][0].toInt(), 2);
    EXPECT_TRUE(dropped[0][2].toBool());
}

TEST_F(ListPair, TheNoReorderListRefusesAMoveWithinItselfAndShowsNoMark)
{
    QSignalSpy dropped(&available, &CListBoxEx2::Dropped);
    QTest::mousePress(available.viewport(), Qt::LeftButton, {}, RowPoint(available, 0));
    MoveOver(available, available, RowPoint(available, 3));
    EXPECT_TRUE(available.InsertMarkBar().isEmpty());
    const QPoint above(10, -30);
    // Pointing above a list normally scrolls it, but not while it holds a drag of its own entry
    // that it would refuse.
    MoveOver(available, available, above);
    EXPECT_FALSE(available.IsAutoScrolling());
    Release(available, available, RowPoint(available, 3));
    EXPECT_EQ(dropped.count(), 0);
}

TEST_F(ListPair, EscapeEndsADragWithoutADropAndOtherKeysAreSwallowed)
{
    QSignalSpy dropped(&current, &CListBoxEx2::Dropped);
    QTest::mousePress(available.viewport(), Qt::LeftButton, {}, RowPoint(available, 0));
    MoveOver(available, current, RowPoint(current, 1));
    // Down would normally move the selection to row 1; during a drag the key is swallowed and the
    // drag goes on.
    QTest::keyClick(&available, Qt::Key_Down);
    EXPECT_EQ(available.currentRow(), 0);
    EXPECT_TRUE(available.IsDragging());
    QTest::keyClick(&available, Qt::Key_Escape);
    EXPECT_FALSE(available.IsDragging());
    EXPECT_EQ(current.InsertMark(), -1);
    // The button is still down after Escape, so its release must not turn into a drop.
    Release(available, current, RowPoint(current, 1));
    EXPECT_EQ(dropped.count(), 0);
}

TEST_F(ListPair, PointingAboveAListScrollsItUpEveryTick)
{
    for (int i = 5; i < 60; ++i)
        current.InsertEntry(i, QString("more %1").arg(i), 300 + i, -1);
    // The scroll range is updated later, in the event loop, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return current.verticalScrollBar()->maximum() > 0; }));
    current.verticalScrollBar()->setValue(current.verticalScrollBar()->maximum());
    const int start = current.verticalScrollBar()->value();
    ASSERT_GT(start, 0);
    // Once the list is scrolled to the end, row 0 is out of view, so the press goes to whichever
    // row is under a point near the top edge.
    QTest::mousePress(current.viewport(), Qt::LeftButton, {}, RowPoint(current, current.indexAt(QPoint(10, 10)).row()));
    MoveOver(current, current, QPoint(10, -40));
    EXPECT_TRUE(current.IsAutoScrolling());
    // No further mouse event is sent, so the scrolling has to go on by itself while the pointer
    // rests above the list.
    EXPECT_TRUE(QTest::qWaitFor([&] { return current.verticalScrollBar()->value() <= start - 2; }, 2000));
    Release(current, current, QPoint(10, -40));
    EXPECT_FALSE(current.IsAutoScrolling());
}

TEST_F(ListPair, ActivationMovesBetweenThePair)
{
    QSignalSpy notified(&available, &CListBoxEx2::SelectionNotified);
    current.SetActive(true);
    available.SetActive(true);
    EXPECT_TRUE(available.IsActive());
    EXPECT_FALSE(current.IsActive());
    EXPECT_EQ(notified.count(), 1);
}

} // namespace

/*
 * Drives the grid with simulated keys, clicks and focus events and checks which cell becomes
 * current. The fixture shows a small filled grid; a test usually picks a start cell with SetCell,
 * sends its input and compares CurrentRow and CurrentColumn, where -1 means no current cell.
 * Further tests cover the text search, the highlight's pixels and the scrolling to a column, whose
 * arithmetic is a static function tested without a grid.
 */
#include "GridCtrl.h"
#include "UiTestApp.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// 3 rows of 4 cells "r,c"; cell (2, 3) is empty.
struct GridFixture : ::testing::Test, WithApp {
    GridFixture()
    {
        // The size has to be set first, as QTableWidget takes items only for cells that exist.
        grid.setRowCount(3);
        grid.setColumnCount(4);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                grid.setItem(r, c, new QTableWidgetItem(r == 2 && c == 3 ? QString() : QString("%1,%2").arg(r).arg(c)));
        grid.resize(400, 300);
        grid.show();
    }
    void Press(int key, Qt::KeyboardModifiers mod = Qt::NoModifier) { QTest::keyClick(&grid, Qt::Key(key), mod); }
    // Base classes are built before members, so WithApp is in place before this widget is made.
    CGridCtrl grid;
};

struct KeyCase {
    int startRow, startCol;
    int key;
    Qt::KeyboardModifiers mod;
    int row, col;
};

TEST_F(GridFixture, KeyTable)
{
    // Tab and the left and right arrows run through the cells in reading order: from (0, 3) on to
    // (1, 0), and from (1, 0) back to (0, 3). Return moves down within its column and stops at the
    // last row. All rows fit into the view, so a page step reaches the first or last one.
    const KeyCase cases[] = {
        {0, 0, Qt::Key_Tab, Qt::NoModifier, 0, 1},
        {0, 3, Qt::Key_Tab, Qt::NoModifier, 1, 0},
        {2, 3, Qt::Key_Tab, Qt::NoModifier, 2, 3}, // last cell: nothing
        {0, 0, Qt::Key_Left, Qt::NoModifier, 0, 0},
        {1, 0, Qt::Key_Left, Qt::NoModifier, 0, 3},
        {1, 0, Qt::Key_Tab, Qt::ShiftModifier, 0, 3},
        {1, 2, Qt::Key_Right, Qt::NoModifier, 1, 3},
        {0, 2, Qt::Key_Return, Qt::NoModifier, 1, 2},
        {2, 2, Qt::Key_Return, Qt::NoModifier, 2, 2},
        {1, 1, Qt::Key_Up, Qt::NoModifier, 0, 1},
        {1, 1, Qt::Key_Down, Qt::NoModifier, 2, 1},
        {1, 2, Qt::Key_Home, Qt::NoModifier, 1, 0},
        {1, 1, Qt::Key_End, Qt::NoModifier, 1, 3},
        {2, 1, Qt::Key_Home, Qt::ControlModifier, 0, 0},
        {0, 1, Qt::Key_End, Qt::ControlModifier, 2, 3},
        {0, 1, Qt::Key_PageDown, Qt::NoModifier, 2, 1},
        {2, 1, Qt::Key_PageUp, Qt::NoModifier, 0, 1},
        {1, 1, Qt::Key_A, Qt::NoModifier, 1, 1},
    };
    for (const KeyCase& c : cases) {
        // The result is not checked, because SetCell also returns false when the cell is already
        // current.
        grid.SetCell(c.startRow, c.startCol);
        Press(c.key, c.mod);
        EXPECT_EQ(grid.CurrentRow(), c.row) << "key " << c.key << " from " << c.startRow << "," << c.startCol;
        EXPECT_EQ(grid.CurrentColumn(), c.col) << "key " << c.key << " from " << c.startRow << "," << c.startCol;
        // Qt's own current row has to agree with the control's.
        EXPECT_EQ(grid.currentRow(), c.row);
    }
}

TEST_F(GridFixture, EveryKeyIsAnnounced)
{
    // One key that moves the cell and one that does not: both have to be announced.
    QSignalSpy spy(&grid, &CGridCtrl::KeyNotify);
    grid.SetCell(0, 0);
    Press(Qt::Key_Right);
    Press(Qt::Key_X);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0][0].toInt(), int(Qt::Key_Right));
    EXPECT_EQ(spy[1][0].toInt(), int(Qt::Key_X));
}

TEST_F(GridFixture, ClickOnEmptyCellLeavesNoCurrentCell)
{
    // A filled cell first, so that the -1 further down comes from the empty cell and not from a
    // click that never arrived.
    QRect cell = grid.visualRect(grid.model()->index(1, 2));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(grid.CurrentRow(), 1);
    EXPECT_EQ(grid.CurrentColumn(), 2);
    QRect empty = grid.visualRect(grid.model()->index(2, 3));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, empty.center());
    EXPECT_EQ(grid.CurrentRow(), -1);
    EXPECT_EQ(grid.CurrentColumn(), -1);
    // The next focus gain selects the first cell.
    QFocusEvent out(QEvent::FocusOut), in(QEvent::FocusIn);
    // Sent directly, so the test does not depend on the window system granting focus.
    QCoreApplication::sendEvent(&grid, &out);
    QCoreApplication::sendEvent(&grid, &in);
    EXPECT_EQ(grid.CurrentRow(), 0);
    EXPECT_EQ(grid.CurrentColumn(), 0);
}

TEST_F(GridFixture, FindAndSetCell)
{
    // The text is now in (1, 1) and (2, 0). A search row by row meets (1, 1) first; one by columns
    // would return (2, 0).
    grid.item(2, 0)->setText("1,1");
    int r = -1, c = -1;
    ASSERT_TRUE(grid.FindCell("1,1", r, c));
    EXPECT_EQ(r, 1);
    EXPECT_EQ(c, 1);
    EXPECT_FALSE(grid.FindCell("9,9", r, c));
    EXPECT_TRUE(grid.SetCell(0, 2));
    EXPECT_FALSE(grid.SetCell(0, 2));
    EXPECT_FALSE(grid.SetCell(3, 0));
    EXPECT_FALSE(grid.SetCell(0, -1));
}

TEST_F(GridFixture, CurrentCellHighlightFollowsTheSwitch)
{
    // Fixed colours make the pixel checks independent of the desktop's theme.
    QPalette pal = grid.palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Button, QColor(200, 200, 200));
    grid.setPalette(pal);
    grid.SetCell(1, 1);
    QRect cell = grid.visualRect(grid.model()->index(1, 1));
    // Each call grabs the viewport anew, so the second check sees the repainted cell. The point
    // one pixel inside the corner keeps clear of the text.
    auto corner = [&] { return grid.viewport()->grab().toImage().pixelColor(cell.topLeft() + QPoint(1, 1)); };
    EXPECT_EQ(corner(), QColor(200, 200, 200)); // no focus: face colour
    grid.ShowCellFocus(false);
    EXPECT_EQ(corner(), QColor(Qt::white));
}

TEST(GridCtrl, ColumnScrollDeltaTable)
{
    // A column at 80 with width 50 ends at 130, 30 past the client area, so it scrolls by 30. One
    // 200 wide at 50 scrolls by 50, not 150, which would push its left edge out of view.
    struct Case {
        int x, w, expected;
    };
    // Client area 0 .. 100.
    const Case cases[] = {
        {10, 50, 0},                    // in view
        {-30, 50, -30},                 // left of the view: its left edge to the client's
        {80, 50, 30},                   // right of the view: its right edge to the client's
        {-30, 200, -30}, {50, 200, 50}, // wider than the view: left edge at the client's
    };
    for (const Case& c : cases)
        EXPECT_EQ(CGridCtrl::ColumnScrollDelta(c.x, c.w, 0, 100), c.expected) << c.x << "," << c.w;
}

TEST_F(GridFixture, WideColumnScrolledToItsLeftEdge)
{
    grid.resize(200, 150);
    grid.setColumnWidth(3, 600);
    // Lets the layout take in the new sizes before SetCell scrolls by them.
    QCoreApplication::processEvents();
    grid.SetCell(0, 3);
    EXPECT_EQ(grid.columnViewportPosition(3), 0);
}

} // namespace

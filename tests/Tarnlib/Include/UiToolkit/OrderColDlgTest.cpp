/*
 * Checks the dialog that orders, shows and hides list columns, and a two-state button. The dialog
 * fills its list from the columns' current order, the tests drive it through its buttons'
 * handlers, and accept writes the new order into the caller's working copy. Rejecting leaves that
 * copy as it was. The button tests cover its toggling and the colour of its face.
 */
#include "OrderColDlg.h"
#include "PaintBtn.h"
#include "UiTestApp.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Counts the warnings, so a test can tell that accept refused the list.
class TestOrderColDlg : public COrderColDlg {
public:
    using COrderColDlg::COrderColDlg;
    int warnings = 0;

protected:
    void Warn(const QString&) override { ++warnings; }
};

std::vector<OrderColumn> Columns()
{
    // The first number is the default order, the second the current one, and -1 means hidden. Text
    // therefore comes before Time now, but Time before Text after a restore.
    return {{0, 1, "Time"}, {1, 0, "Text"}, {2, -1, "Author"}, {-1, 7, "Huge"}};
}

QStringList Texts(QListWidget* l)
{
    QStringList t;
    for (int i = 0; i < l->count(); ++i)
        t << l->item(i)->text() + (l->item(i)->checkState() == Qt::Checked ? "+" : "-");
    return t;
}

TEST(OrderColDlg, FillsByOrderThenHidden)
{
    TestApp();
    auto cols = Columns();
    auto work = cols;
    TestOrderColDlg dlg(nullptr, cols, work);
    // "Huge" has an order beyond the count: not listed.
    EXPECT_EQ(Texts(dlg.List()), QStringList({"Text+", "Time+", "Author-"}));
    EXPECT_TRUE(dlg.RestoreButton()->isEnabled());
    // The test has selected nothing yet, so these states belong to the first row, which cannot go
    // up.
    EXPECT_FALSE(dlg.MoveUpButton()->isEnabled());
    EXPECT_TRUE(dlg.MoveDownButton()->isEnabled());
    dlg.List()->setCurrentRow(2);
    EXPECT_FALSE(dlg.MoveUpButton()->isEnabled()); // hidden columns cannot be reordered
    EXPECT_TRUE(dlg.ShowButton()->isEnabled());
    EXPECT_FALSE(dlg.HideButton()->isEnabled());
}

TEST(OrderColDlg, MoveRestoreAndOk)
{
    TestApp();
    auto cols = Columns();
    auto work = cols;
    TestOrderColDlg dlg(nullptr, cols, work);
    dlg.List()->setCurrentRow(0);
    dlg.OnMove(1);
    EXPECT_EQ(Texts(dlg.List()), QStringList({"Time+", "Text+", "Author-"}));
    // The selection moves along with the row, so the next OnMove acts on the same column.
    EXPECT_EQ(dlg.List()->currentRow(), 1);
    dlg.OnMove(-1);
    EXPECT_EQ(Texts(dlg.List()), QStringList({"Text+", "Time+", "Author-"}));
    dlg.OnRestoreDefaults();
    // Restoring lists the hidden-by-default column, unchecked.
    EXPECT_EQ(Texts(dlg.List()), QStringList({"Time+", "Text+", "Author+", "Huge-"}));
    EXPECT_FALSE(dlg.RestoreButton()->isEnabled());
    dlg.List()->setCurrentRow(0);
    dlg.OnHide();
    EXPECT_TRUE(dlg.RestoreButton()->isEnabled());
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The shown columns are numbered anew without gaps: with Time hidden, Text becomes 0 and
    // Author 1.
    EXPECT_EQ(work[0].order, -1);
    EXPECT_EQ(work[1].order, 0);
    EXPECT_EQ(work[2].order, 1);
    EXPECT_EQ(work[3].order, -1);
}

// Two columns of one name (e.g. two "Note" columns of different fields): each list row writes
// back to its own column.
TEST(OrderColDlg, ColumnsSharingANameKeepTheirOwnOrder)
{
    TestApp();
    const std::vector<OrderColumn> cols = {{0, 0, "Note"}, {1, 1, "Time"}, {2, 2, "Note"}};
    auto work = cols;
    TestOrderColDlg dlg(nullptr, cols, work);
    ASSERT_EQ(Texts(dlg.List()), QStringList({"Note+", "Time+", "Note+"}));
    dlg.List()->setCurrentRow(2); // the second "Note" goes first, the first one is hidden
    dlg.OnMove(-1);
    dlg.OnMove(-1);
    // After the two moves the list is second Note, first Note, Time, so row 1 is the first Note.
    // Matching by name would write to the wrong column here.
    dlg.List()->setCurrentRow(1);
    dlg.OnHide();
    dlg.accept();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(work[0].order, -1);
    EXPECT_EQ(work[1].order, 1);
    EXPECT_EQ(work[2].order, 0);
}

TEST(OrderColDlg, AtLeastOneColumnStaysShown)
{
    TestApp();
    auto cols = Columns();
    auto work = cols;
    TestOrderColDlg dlg(nullptr, cols, work);
    // A hidden row stays in its place, so row 1 is still Time after row 0 was hidden. Author is
    // hidden already, which leaves nothing shown and makes accept refuse.
    for (int i = 0; i < 2; ++i) {
        dlg.List()->setCurrentRow(i);
        dlg.OnHide();
    }
    dlg.accept();
    EXPECT_EQ(dlg.warnings, 1);
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    dlg.reject();
    EXPECT_EQ(work[0].order, 1);
    EXPECT_EQ(work[1].order, 0);
}

TEST(PaintBtn, ClickTogglesAndFaceFollowsState)
{
    TestApp();
    CPaintBtn b("A");
    EXPECT_FALSE(b.State());
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_TRUE(b.State());
    b.SetState(false);
    EXPECT_FALSE(b.State());
    QPalette pal;
    // With the second flag set the face takes Base, or the midpoint (200 + 100) / 2 = 150 if the
    // first flag is off; without it the face is Button either way.
    pal.setColor(QPalette::Base, QColor(200, 200, 200));
    pal.setColor(QPalette::Button, QColor(100, 100, 100));
    EXPECT_EQ(CPaintBtn::FaceColour(pal, true, true), QColor(200, 200, 200));
    EXPECT_EQ(CPaintBtn::FaceColour(pal, true, false), QColor(100, 100, 100));
    EXPECT_EQ(CPaintBtn::FaceColour(pal, false, true), QColor(150, 150, 150));
    EXPECT_EQ(CPaintBtn::FaceColour(pal, false, false), QColor(100, 100, 100));
}

} // namespace

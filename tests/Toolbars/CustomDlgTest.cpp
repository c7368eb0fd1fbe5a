/*
 * Drives the customize dialog with real widget events and checks that edits reach the toolbar, the
 * manager and the store. MainBarFixture builds the bars over an in-memory store, and the fixture
 * here opens the dialog on the main bar before each test. A drag is made of a press, a move and a
 * release on the source list's viewport, so the window must be exposed first to give the rows real
 * positions.
 */
#include "CommandIds.h"
#include "CustomDlg.h"
#include "ListBoxEx2.h"
#include "MainBarFixture.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

namespace {

// Answers the restore question without a message box.
class AnsweringDlg : public CCustomDlg {
public:
    using CCustomDlg::CCustomDlg;
    bool answer = true;
    QString asked;

protected:
    // Keeps the name the dialog passes and returns the preset answer, so a click on the restore
    // button does not wait for a user.
    bool ConfirmRestore(const QString& barName) override
    {
        asked = barName;
        return answer;
    }
};

struct CustomDlgTest : MainBarFixture {
    void SetUp() override
    {
        SetUpBars(true);
        dlg.requestedProfile = "Tool";
        dlg.resize(600, 500);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    }
    // A quarter of the way down lies in the upper half of the row, where a drop goes before that
    // row; with a height of 20 it is 5 pixels below the top.
    static QPoint RowTop(CListBoxEx2* list, int row)
    {
        const QRect r = list->visualItemRect(list->item(row));
        return QPoint(r.center().x(), r.top() + r.height() / 4);
    }
    // Constructed after the base's mgr and destroyed before it, so the pointer stays valid for the
    // dialog's whole life.
    AnsweringDlg dlg {&mgr, nullptr};
};

TEST_F(CustomDlgTest, OpensOnTheRequestedBarWithSortedNames)
{
    ASSERT_EQ(dlg.BarCombo()->count(), 2);
    EXPECT_EQ(dlg.BarCombo()->itemText(0), "Bookmarks");
    EXPECT_EQ(dlg.BarCombo()->currentText(), "Main");
    EXPECT_EQ(dlg.CurrentList()->GetItemCmd(0), Cmd::kOpen);
    EXPECT_EQ(dlg.AvailableList()->item(0)->text(), "Separator");
}

TEST_F(CustomDlgTest, DraggingAnAvailableEntryToARowChangesTheToolbarAtOnce)
{
    CListBoxEx2* from = dlg.AvailableList();
    CListBoxEx2* to = dlg.CurrentList();
    const int cmd = from->GetItemCmd(1);
    const std::vector<int32_t> before = store.values["Toolbar-Tool"];
    QTest::mousePress(from->viewport(), Qt::LeftButton, {}, RowTop(from, 1));
    const QPoint global = to->viewport()->mapToGlobal(RowTop(to, 3));
    // The press holds the mouse for the source list, so the move goes there too, in its own
    // coordinates, although the point lies over the target.
    QMouseEvent move(QEvent::MouseMove, from->viewport()->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(from->viewport(), &move);
    EXPECT_EQ(to->InsertMark(), 3);
    QTest::mouseRelease(from->viewport(), Qt::LeftButton, {}, from->viewport()->mapFromGlobal(global));
    EXPECT_EQ(to->GetItemCmd(3), cmd);
    EXPECT_EQ(bar->actions()[3]->data().toInt(), cmd);
    EXPECT_NE(store.values["Toolbar-Tool"], before);
    EXPECT_EQ(mgr.GetBar(IDR_MAINFRAME_BAR)->current[3], cmd);
}

TEST_F(CustomDlgTest, EnterKeepsTheDialogAndEscapeClosesAndRemembersTheBar)
{
    QTest::keyClick(&dlg, Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    dlg.BarCombo()->setCurrentIndex(0);
    EXPECT_EQ(dlg.CurrentList()->GetItemCmd(0), Cmd::kNewBookmark);
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    // The stored value is the profile name, not the display name Bookmarks.
    EXPECT_EQ(store.texts[CCustomModel::kLastBarOption], "Book");
}

} // namespace

namespace {

TEST_F(CustomDlgTest, RestoreDefaultAsksAndGivesTheDefaultButtons)
{
    QPushButton* button = nullptr;
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text() == "Restore default")
            button = b;
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());
    // A copy, because the edits below change the bar's own vector.
    const std::vector<int> layout = Bar()->current;
    dlg.CurrentList()->setCurrentRow(0);
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text() == "Move Down")
            b->click();
    EXPECT_NE(Bar()->current, layout);
    ASSERT_TRUE(button->isEnabled());
    dlg.answer = false;
    button->click();
    EXPECT_EQ(dlg.asked, "Main");
    EXPECT_NE(Bar()->current, layout);
    dlg.answer = true;
    button->click();
    EXPECT_EQ(Bar()->current, layout);
    EXPECT_EQ(Built(), layout);
    EXPECT_FALSE(button->isEnabled());
}

} // namespace

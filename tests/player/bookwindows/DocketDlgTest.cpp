// The docket dialog on screen (offscreen): the rows a definition with every field type shows,
// what OK stores, the histories and the national-character keys in its edits.
#include "BookWndTestHost.h"
#include "ButtonStyle.h"
#include "ComboBoxExt.h"
#include "DateTimeCtrlExt.h"
#include "DockHistStoreFake.h"
#include "DocketDlg.h"
#include "EditExt.h"
#include "StringTable.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Drives the docket dialog with definitions built in code and reads the outcome from its widgets,
// the caller's values and the boxes the host recorded. The layout tests run the dialog modally,
// since widths matter as the user sees them; the others show it and call accept directly. Values
// are handed over by reference and receive the entries only when OK succeeds. AllTypes fills slots
// 0 to 4 without a gap, so a row number is also the slot number in m_str.
CHvkDockDef AllTypes()
{
    CHvkDockDef def(0);
    CHvkDockFldPrm p[5];
    p[0].nUse = 1, p[0].nHist = 1, p[0].strName = "Docket No.";
    p[1].nUse = 1, p[1].nType = 1, p[1].strName = "Judge", p[1].arrFixed = {"Smith", "Jones"};
    p[2].nUse = 1, p[2].nType = 2, p[2].strName = "Room", p[2].strTemplate = "nnnn";
    p[3].nUse = 1, p[3].nType = 3, p[3].strName = "Hearing";
    p[4].nUse = 1, p[4].strName = "Clerk";
    def.SetFields(p, 5, nullptr, nullptr);
    return def;
}

using DocketDlgTest = BookWndTest;

// A case as a recording's docket holds it: plain edits and one with history, values longer
// than an empty edit's width.
CHvkDockDef CaseFields()
{
    // Kind 1 makes the captions speak of a case; the definitions of kind 0 give "Docket".
    CHvkDockDef def(1);
    CHvkDockFldPrm p[3];
    p[0].nUse = 1, p[0].strName = "Case number";
    p[1].nUse = 1, p[1].strName = "Court";
    p[2].nUse = 1, p[2].nHist = 1, p[2].strName = "Plaintiff's counsel";
    def.SetFields(p, 3, nullptr, nullptr);
    return def;
}

// Runs the dialog as the bookmark window does: modal over a shown window, checked while open.
void WhileModal(CDocketDlg& dlg, const std::function<void()>& check)
{
    // DoModal blocks, so the check is queued first and runs once the dialog's event loop turns. A
    // failed ASSERT inside check leaves only check, so reject still runs and ends the loop.
    QTimer::singleShot(0, &dlg, [&] {
        check();
        dlg.reject();
    });
    dlg.DoModal();
}

TEST_F(DocketDlgTest, OpenedOverAWindowItShowsEveryValueWhole)
{
    const CHvkDockDef def = CaseFields();
    CHvkDockVal values(1);
    values.m_str[0] = "2026-CV-0815";
    values.m_str[1] = "District Court of the Northern Circuit, Room 3";
    values.m_str[2] = "R. Okafor, Okafor & Brightwater Chambers";
    QWidget owner;
    owner.resize(600, 300);
    owner.show();
    CDocketDlg dlg(host, values, &def, true, &owner);
    // Proves that the checks ran; without it a dialog that closed early would pass with nothing
    // tested.
    bool checked = false;
    WhileModal(dlg, [&] {
        checked = true;
        EXPECT_EQ(dlg.windowTitle(), "Edit Case");
        EXPECT_GE(dlg.width(), dlg.sizeHint().width()) << "narrower than its rows need";
        const auto& rows = dlg.Rows();
        ASSERT_EQ(rows.size(), 3u);
        // Runs the event loop until the history box is visible, so that the widths below are
        // measured on a dialog that has been laid out.
        EXPECT_TRUE(QTest::qWaitFor([&] { return rows[2].history->isVisible(); }));
        // The field with history keeps its text in the line edit inside its combo box, not in
        // row.edit.
        const QLineEdit* lines[] = {rows[0].edit, rows[1].edit, rows[2].history->lineEdit()};
        for (const QLineEdit* line : lines) {
            ASSERT_TRUE(line);
            // The text must fit with 4 pixels to spare.
            EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width() - 4)
                << line->text().toStdString() << " is cut at " << line->width() << " px";
        }
    });
    EXPECT_TRUE(checked);
}

// A new case's empty fields are as wide as the dialog's template makes them and its labels show
// whole, however narrow the user makes it; and the notes are named as the definition names them (as the docket's text does),
// in either language.
TEST_F(DocketDlgTest, ANewCaseHasRoomForItsValuesAndNamesItsNotesAsTheDefinition)
{
    CHvkDockDef def = CaseFields();
    def.m_notes.str1 = "Remarks";
    // The language is global, so it is put back at the end for later tests. An ASSERT in the
    // lambda leaves only the lambda and cannot skip that.
    const StrLanguage before = GetStrLanguage();
    for (StrLanguage lang : {StrLanguage::French, StrLanguage::English}) {
        SetStrLanguage(lang);
        CHvkDockVal values(1);
        CDocketDlg dlg(host, values, &def, false, nullptr);
        WhileModal(dlg, [&] {
            EXPECT_EQ(dlg.windowTitle(), lang == StrLanguage::French ? "Nouvelle affaire" : "New Case");
            const auto& rows = dlg.Rows();
            ASSERT_EQ(rows.size(), 3u);
            EXPECT_TRUE(QTest::qWaitFor([&] { return rows[2].history->isVisible(); }));
            // At the narrowest the user can make it.
            dlg.resize(1, 1);
            // Applies the layout at once; otherwise the widths below could still be those from
            // before the resize.
            dlg.layout()->activate();
            for (int r = 0; r < 3; ++r) {
                const QWidget* in = dlg.RowInput(r);
                // 109 horizontal dialog units, each a quarter of the average character width: with
                // 7 pixels per character, 109 * 7 / 4 = 190 pixels.
                EXPECT_GE(in->width(), in->fontMetrics().averageCharWidth() * 109 / 4) << r;
                const QLabel* l = rows[size_t(r)].label;
                EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width())
                    << l->text().toStdString();
            }
            const auto labels = dlg.findChildren<QLabel*>();
            EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "Remarks:"; }));
        });
    }
    SetStrLanguage(before);
}

TEST_F(DocketDlgTest, EveryFieldTypeShowsAndStoresItsRow)
{
    const CHvkDockDef def = AllTypes();
    CHvkDockVal values(0);
    values.m_str[1] = "Brown"; // not one of the list's values
    // Stored dates end in a star, which the date control must cope with when it loads the value.
    values.m_str[3] = "12/31/2023*";
    values.m_str[kHvkDockNotes] = "first\r\nsecond";
    DockHistStoreFake history;
    history.lists["DocketHist00"] = {"CR-2", "CR-1"};
    CDocketDlg dlg(host, values, &def, true, nullptr);
    dlg.SetHistoryStore(&history);
    dlg.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(dlg.Rows().size(), 5u);
    EXPECT_EQ(dlg.windowTitle(), "Edit Docket");
    const auto& rows = dlg.Rows();
    EXPECT_EQ(rows[0].label->text(), "Docket No.:");
    EXPECT_TRUE(rows[0].history->isVisible());
    EXPECT_EQ(rows[0].history->count(), 2);
    EXPECT_EQ(rows[0].history->currentText(), "") << "the stored (empty) value replaces the pre-selection";
    EXPECT_EQ(dlg.RowInput(1), rows[1].list);
    EXPECT_EQ(rows[1].list->currentText(), "Brown");
    EXPECT_EQ(rows[1].list->itemText(0), "Brown") << "inserted at the top";
    ASSERT_TRUE(rows[2].hint);
    EXPECT_EQ(rows[2].hint->text(), " nnnn ");
    EXPECT_EQ(dlg.RowInput(3), rows[3].date);
    EXPECT_EQ(rows[3].date->date(), QDate(2023, 12, 31));
    ASSERT_TRUE(rows[4].edit) << "a field without history gets a plain edit";
    EXPECT_FALSE(rows[4].history->isVisible());
    EXPECT_TRUE(rows[4].edit->isVisible());
    // Line ends are stored as \r\n but shown as \n; OK turns them back, as the last check of this
    // test shows.
    EXPECT_EQ(dlg.NotesEdit()->toPlainText(), "first\nsecond");

    rows[0].history->setEditText("CR-3");
    // The inserted "Brown" moves the fixed values down: 0 is Brown, 1 is Smith and 2 is Jones.
    rows[1].list->setCurrentIndex(2);
    ASSERT_TRUE(rows[2].edit);
    // The template nnnn pads the number on the left, so 7 is stored as "0007".
    rows[2].edit->setText("7");
    rows[3].date->setDate(QDate(2024, 2, 29));
    // The blanks around the text are trimmed on OK.
    rows[4].edit->setText("  Ann ");
    dlg.NotesEdit()->setPlainText("changed\nagain");
    dlg.accept();
    // front() is evaluated only when the check fails, and then there is a box to show.
    EXPECT_TRUE(host.boxes.empty()) << host.boxes.front();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(values.m_str[0], "CR-3");
    EXPECT_EQ(values.m_str[1], "Jones");
    EXPECT_EQ(values.m_str[2], "0007");
    EXPECT_EQ(values.m_str[3], "2/29/2024*");
    EXPECT_EQ(values.m_str[4], "Ann");
    EXPECT_EQ(values.GetComment(), "changed\r\nagain");
}

TEST_F(DocketDlgTest, ARefusedOkLeavesTheCallersValuesAlone)
{
    const CHvkDockDef def = AllTypes();
    CHvkDockVal values(0);
    values.m_str[4] = "before";
    CDocketDlg dlg(host, values, &def, true, nullptr);
    dlg.show();
    dlg.Rows()[4].edit->setText("after");
    // Not a digit, so the template nnnn refuses row 2, and the new text of row 4 must not reach
    // the caller.
    dlg.Rows()[2].edit->setText("x");
    dlg.accept();
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(values.m_str[4], "before");
}

TEST_F(DocketDlgTest, SymbolKeysTypeIntoTheDocketsEdits)
{
    const CHvkDockDef def = AllTypes();
    CHvkDockVal values(0);
    CDocketDlg dlg(host, values, &def, false, nullptr);
    dlg.show();
    // One plain edit and one combo box; keys sent to the box must reach its inner line edit with
    // the accent still pending.
    for (QWidget* target : {static_cast<QWidget*>(dlg.Rows()[4].edit), static_cast<QWidget*>(dlg.Rows()[0].history)}) {
        // Ctrl+' types nothing by itself but puts an acute accent on the next letter: with Shift+A
        // the result is Á.
        QTest::keyClick(target, '\'', Qt::ControlModifier);
        QTest::keyClick(target, 'A', Qt::ShiftModifier);
        const QLineEdit* line
            = qobject_cast<QLineEdit*>(target) ? qobject_cast<QLineEdit*>(target) : dlg.Rows()[0].history->lineEdit();
        EXPECT_EQ(line->text(), QString::fromUtf8("\u00C1"));
    }
    QTest::keyClick(dlg.NotesEdit(), '\'', Qt::ControlModifier);
    QTest::keyClick(dlg.NotesEdit(), 'e');
    EXPECT_EQ(dlg.NotesEdit()->toPlainText(), QString::fromUtf8("\u00E9"));
}

TEST_F(DocketDlgTest, LeavingAnEditRecordsItForInsertSymbol)
{
    const CHvkDockDef def = AllTypes();
    CHvkDockVal values(0);
    {
        // Lives in an inner scope, so it is destroyed before the last check looks at what the host
        // still remembers.
        CDocketDlg dlg(host, values, &def, false, nullptr);
        dlg.show();
        QCoreApplication::processEvents();
        // Focus changes reach the edits only in an active window, and the offscreen run has no
        // user to activate it.
        QApplication::setActiveWindow(&dlg);
        CEditExt* clerk = dlg.Rows()[4].edit;
        clerk->setFocus(Qt::TabFocusReason);
        clerk->setText("abcdef");
        // Start 1 and length 2 select "bc"; the host records the end as the position after it, 3.
        clerk->setSelection(1, 2);
        // Taking the focus away is what makes the edit report itself and its selection.
        dlg.NotesEdit()->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(host.last.data(), clerk);
        EXPECT_EQ(host.lastStart, 1);
        EXPECT_EQ(host.lastEnd, 3);
        dlg.SymbolButton()->click();
        EXPECT_EQ(host.symbolRequests, 1);
    }
    EXPECT_EQ(host.last.data(), nullptr) << "the dialog's edits are forgotten with it";
}

} // namespace

// The insert-symbol window: what it shows of a character, where it inserts, and its history.
#include "BookWndTestHost.h"
#include "GridCtrl.h"
#include "SymbolDlg.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

// Drives the insert-symbol window through its grid cells and checks the edit it writes to, its
// history row and the options it stores. Row and Col turn a character code into its cell. An
// insertion goes to the edit last recorded with host.SetLastEdit, so that call comes before any
// insertion. The window is given the address of the fixture's pointer; since TearDown deletes
// through that pointer even after a test has deleted its window, it has to be null once a window
// is gone.
class SymbolDlgTest : public BookWndTest {
protected:
    CSymbolDlg* Open(uint8_t charset = kCharsetAnsi)
    {
        dlg = new CSymbolDlg(host, QFont(), charset, &dlg, nullptr);
        dlg->show();
        return dlg;
    }
    void TearDown() override
    {
        delete dlg;
        BookWndTest::TearDown();
    }
    static int Row(int code) { return (code - CSymbolDlg::kFirstCode) / CSymbolDlg::kColumns; }
    static int Col(int code) { return (code - CSymbolDlg::kFirstCode) % CSymbolDlg::kColumns; }
    QString HistoryText() const
    {
        QString s;
        CGridCtrl* h = dlg->HistoryGrid();
        // A grid without rows gives an empty text, and cells without an item are passed over.
        for (int c = 0; h->rowCount() && c < h->columnCount(); ++c)
            if (const QTableWidgetItem* it = h->item(0, c))
                s += it->text();
        return s;
    }

    CSymbolDlg* dlg = nullptr;
};

TEST_F(SymbolDlgTest, ShowsTheCodeAndHotKeyOfACharacter)
{
    // Code 138 appears under two character sets, and only one of them has a shortcut for it: the
    // key depends on the character and not on the code. A plain letter such as 65 has none.
    struct Case {
        uint8_t charset, code;
        const char* codeText;
        const char* shortcut;
    } cases[] = {
        {kCharsetAnsi, 193, "0193", "Ctrl+', A"},
        {kCharsetAnsi, 65, "0065", ""},
        {kCharsetEastEurope, 138, "0138", "Ctrl+Alt+^, S"},
        {163, 138, "0138", ""},
    };
    for (const Case& r : cases) {
        Open(r.charset);
        dlg->ShowSymbolInfo(r.code);
        EXPECT_EQ(dlg->CodeText(), r.codeText);
        // The cast makes a failure print the number; a uint8_t would be streamed as a character.
        EXPECT_EQ(dlg->ShortcutText(), r.shortcut) << int(r.code);
        EXPECT_EQ(dlg->SymbolGrid()->item(Row(r.code), Col(r.code))->text(),
            QString::fromStdString(SymbolToUtf8(r.code, r.charset)));
        delete dlg;
    }
}

TEST_F(SymbolDlgTest, InsertsAtTheLastEditsSelection)
{
    QPlainTextEdit edit;
    edit.setPlainText("abcd");
    edit.show();
    // Selects "bc", which the first symbol replaces; the second is then put behind the first
    // instead of replacing it.
    host.SetLastEdit(&edit, 1, 3);
    Open();
    dlg->InsertFromSymbols(Row(193), Col(193));
    EXPECT_EQ(edit.toPlainText(), QString::fromUtf8("a\u00C1d"));
    // The next one follows it.
    dlg->InsertFromSymbols(Row(233), Col(233));
    EXPECT_EQ(edit.toPlainText(), QString::fromUtf8("a\u00C1\u00E9d"));
    EXPECT_EQ(HistoryText(), QString::fromUtf8("\u00E9\u00C1"));
    EXPECT_EQ(host.options.GetOptStr("InsSymbHistory"), "\u00E9\u00C1");

    edit.setReadOnly(true);
    dlg->InsertFromSymbols(Row(200), Col(200));
    EXPECT_EQ(edit.toPlainText(), QString::fromUtf8("a\u00C1\u00E9d")) << "a read-only edit takes nothing";
    EXPECT_EQ(HistoryText(), QString::fromUtf8("\u00E9\u00C1"));
}

TEST_F(SymbolDlgTest, HistoryKeepsSixteenMostRecentFirst)
{
    QLineEdit edit;
    edit.show();
    host.SetLastEdit(&edit, 0, 0);
    Open();
    // 17 insertions, codes 192 to 208, are one more than the history holds, so 192 drops out and
    // 208 stands first.
    for (int code = 192; code < 192 + 17; ++code)
        dlg->InsertFromSymbols(Row(code), Col(code));
    QString expected;
    for (int code = 192 + 16; code > 192; --code)
        expected += QString::fromStdString(SymbolToUtf8(uint8_t(code), kCharsetAnsi));
    EXPECT_EQ(HistoryText(), expected) << "the oldest dropped out";
    dlg->InsertFromSymbols(Row(200), Col(200));
    EXPECT_EQ(HistoryText().left(1), QString::fromUtf8("\u00C8")) << "an inserted one moves to the front";
    EXPECT_EQ(HistoryText().size(), 16);
    EXPECT_EQ(HistoryText().count(QString::fromUtf8("\u00C8")), 1);
    // 200 - 256 = -56.
    EXPECT_EQ(host.options.GetOptInt("InsSymbLast"), -56) << "200 stored as a signed byte";

    const QString before = HistoryText();
    // The history now runs 200, 208, 207, 206, 205, 204, so index 5 is code 204. Its place stays
    // the same, but it becomes the last symbol, which the new window below starts on.
    dlg->InsertFromHistory(5);
    EXPECT_EQ(HistoryText(), before) << "inserting from the history leaves it";
    EXPECT_EQ(host.options.GetOptStr("InsSymbHistory"), before.toStdString());

    // A new window starts on the last symbol and shows the stored history.
    delete dlg;
    Open();
    // The mask turns the signed value back into a code: -52 gives 204.
    const int last = host.options.GetOptInt("InsSymbLast") & 0xFF;
    EXPECT_EQ(QString::fromStdString(SymbolToUtf8(uint8_t(last), kCharsetAnsi)), before.mid(5, 1));
    EXPECT_EQ(dlg->SymbolGrid()->CurrentRow(), Row(last));
    EXPECT_EQ(dlg->SymbolGrid()->CurrentColumn(), Col(last));
    EXPECT_EQ(HistoryText(), before);
}

} // namespace

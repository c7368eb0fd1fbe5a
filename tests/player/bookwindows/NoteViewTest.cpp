// The notes window: free text edited in place, named fields shown read-only with "Edit
// Fields...", the field editor's result stored only when it changed, find hits and the last
// note edit.
#include "BookWndTestHost.h"
#include "ComboBoxExt.h"
#include "FindPos.h"
#include "FixHistory.h"
#include "NoteFixDlg.h"
#include "NoteFrame.h"
#include "NoteView.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs the notes window over a CWorkInfo owned by the fixture, which the window reaches through
// host.access.notes. A test puts data or access flags in place and calls Refresh, then reads the
// result from the edit control and the menu. Edits go the other way, from the control or the modal
// field editor back into the notes, where IsChanged shows whether anything was stored.
// ClearChanged therefore has to follow the test's own writes, or these would count as an edit by
// the window.
class NoteViewTest : public BookWndTest {
protected:
    void SetUp() override
    {
        BookWndTest::SetUp();
        host.access.notes = &notes;
        frame = std::make_unique<CNoteFrame>(host, nullptr, "Halvern Player");
        frame->show();
    }
    void TearDown() override
    {
        // The frame was built over the host and shows the notes, so it goes before the base class
        // takes its environment down.
        frame.reset();
        BookWndTest::TearDown();
    }
    QPlainTextEdit* Edit() const { return frame->View()->Edit(); }

    CWorkInfo notes;
    std::unique_ptr<CNoteFrame> frame;
};

TEST_F(NoteViewTest, FreeTextIsEditedInPlace)
{
    notes.SetText("line one\r\nline two");
    notes.ClearChanged();
    frame->View()->Refresh();
    EXPECT_EQ(frame->windowTitle(), "File Notes - Halvern Player");
    EXPECT_FALSE(frame->menuBar()->isVisible());
    EXPECT_FALSE(Edit()->isReadOnly());
    EXPECT_EQ(Edit()->toPlainText(), "line one\nline two");
    EXPECT_FALSE(notes.IsChanged()) << "showing the text changes nothing";
    Edit()->moveCursor(QTextCursor::End);
    QTest::keyClicks(Edit(), "!");
    EXPECT_TRUE(notes.IsChanged());
    // The control shows a break as LF alone, yet the stored text keeps its CR LF after typing.
    EXPECT_EQ(notes.GetText(), "line one\r\nline two!");
}

TEST_F(NoteViewTest, StateFollowsTheRecording)
{
    // The first five flags are set up and the last three are expected. The edit is read-only when
    // there are named fields, or when the file is read-only and not edited on the server. Without
    // a recording it is disabled instead, so its read-only flag stays false.
    struct Row {
        const char* what;
        bool open, fields, growing, readOnly, webEdit;
        bool readOnlyEdit, menu, editFields;
    } rows[] = {
        {"no recording", false, false, false, false, false, false, false, false},
        {"fields", true, true, false, false, false, true, true, true},
        {"still recorded", true, true, true, false, false, true, true, false},
        {"read-only file", true, false, false, true, false, true, false, false},
        {"read-only file edited on the server", true, false, false, true, true, false, false, false},
        {"read-only with fields on the server", true, true, false, true, true, true, true, true},
    };
    for (const Row& r : rows) {
        notes.SetData(r.fields ? WorkNotesData {"free", {"Judge"}, {"Smith"}} : WorkNotesData {"free", {}, {}});
        host.access.notes = r.open ? &notes : nullptr;
        host.access.growing = r.growing;
        host.access.readOnly = r.readOnly;
        host.access.webEdit = r.webEdit;
        frame->View()->Refresh();
        EXPECT_EQ(Edit()->isEnabled(), r.open) << r.what;
        EXPECT_EQ(Edit()->isReadOnly(), r.readOnlyEdit) << r.what;
        EXPECT_EQ(frame->menuBar()->isVisible(), r.menu) << r.what;
        // With the menu hidden the action cannot be reached from it, so its state is compared only
        // in rows that show the menu.
        if (r.menu) {
            EXPECT_EQ(frame->EditFieldsAction()->isEnabled(), r.editFields) << r.what;
        }
    }
    // The last row leaves the read-only and server flags set; they are cleared so that the next
    // check depends on the data alone.
    host.access.notes = &notes;
    host.access.readOnly = host.access.webEdit = host.access.growing = false;
    // A field with an empty name shows its value alone, without a colon, and the free text follows
    // under a "Notes:" line.
    notes.SetData({"free", {"Judge", ""}, {"Smith", "lone"}});
    frame->View()->Refresh();
    EXPECT_EQ(Edit()->toPlainText().toStdString(), "Judge: Smith\nlone\nNotes:\nfree");
}

TEST_F(NoteViewTest, EditFieldsStoresAChangedCopyOnly)
{
    notes.SetData({"free", {"Judge", "Clerk"}, {"Smith", ""}});
    notes.ClearChanged();
    frame->View()->Refresh();
    // The editor is modal: it is answered once it shows.
    auto answer = [&](const QString& judge) {
        // Has to be queued before the action is triggered: trigger() does not return until the
        // modal editor closes, and the timer fires inside that editor's event loop. The name is
        // captured by value because the parameter is gone by then.
        QTimer::singleShot(0, [&, judge] {
            auto* dlg = qobject_cast<CNoteFixDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            ASSERT_EQ(dlg->FieldCount(), 2);
            EXPECT_EQ(dlg->FieldLabel(0)->text(), "Judge:");
            dlg->FieldCombo(0)->setEditText(judge);
            dlg->accept();
        });
    };
    answer("Smith");
    frame->EditFieldsAction()->trigger();
    EXPECT_FALSE(notes.IsChanged()) << "an unchanged copy stores nothing";
    answer("  Jones ");
    frame->EditFieldsAction()->trigger();
    EXPECT_TRUE(notes.IsChanged());
    WorkNotesData d;
    notes.GetData(d);
    EXPECT_EQ(d.values[0], "Jones");
    // The blanks around the typed name are gone here too, and the newest value stands first.
    EXPECT_EQ(LoadFixHistory(host.options)[0], (std::vector<std::string> {"Jones", "Smith"}));
    EXPECT_TRUE(Edit()->toPlainText().startsWith("Judge: Jones"));
}

TEST_F(NoteViewTest, FindHitsAndTheLastEdit)
{
    notes.SetText("ab\r\ncdef");
    frame->View()->Refresh();
    QApplication::setActiveWindow(frame.get());
    // Bytes 5 to 7 count both CR and LF: a0 b1 CR2 LF3 c4 d5 e6. In the control, where the break
    // is one character, the same letters are at 4 to 6.
    frame->View()->ShowFindPos(CFindPos(-1, FP_FILENOTES, 5, 7));
    EXPECT_EQ(Edit()->textCursor().selectedText(), "de") << "byte offsets of CR LF text";
    frame->View()->ShowFindPos(CFindPos(-1, FP_NOTE, 0, 1));
    EXPECT_EQ(Edit()->textCursor().selectedText(), "de") << "another part is ignored";

    // The edit is destroyed with its frame, so the host's record of it must read null afterwards
    // and not keep the old address.
    host.SetLastEdit(Edit(), 0, 0);
    frame.reset();
    EXPECT_EQ(host.last.data(), nullptr);
}

} // namespace

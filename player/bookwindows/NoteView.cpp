/*
 * Shows the open recording's notes in the edit and carries typed changes back to the notes model,
 * which is asked of the host at each use and not kept. Refresh goes from the model to the edit and
 * reports the menu state; OnTextChanged goes the other way, and m_loading keeps the first from
 * setting off the second. The find methods translate between byte offsets in the model's text and
 * character positions in the edit. EditFields works on copies and ends in a Refresh once a change
 * is stored.
 */
#include "NoteView.h"

#include "BookWndHost.h"
#include "BookWndStrings.h"
#include "FindPos.h"
#include "MainOpt.h"
#include "NoteEditTracker.h"
#include "NoteFixDlg.h"
#include "NoteFont.h"
#include "WorkInfo.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// The character index in the edit of a byte offset of the model's text.
int EditIndex(const std::string& text, int32_t bytes)
{
    if (bytes <= 0)
        return 0;
    // The text before the offset is converted and its characters counted, as bytes and edit
    // characters need not match one to one. An offset past the end is cut to the text's length: 50
    // in a text of 10 bytes gives its end.
    return int(CNoteEditTracker::ToEditText(text.substr(0, std::min(size_t(bytes), text.size()))).size());
}

} // namespace

CNoteView::CNoteView(IBookWndHost& host, QWidget* parent) : QWidget(parent), m_host(host)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName("noteEdit");
    m_edit->setAccessibleName(QString::fromStdString(BookWndText(BookWndStr::kFileNotes)));
    layout->addWidget(m_edit);
    m_tracker = new CNoteEditTracker(host, this);
    m_tracker->AddEdit(m_edit);
    connect(m_edit, &QPlainTextEdit::textChanged, this, &CNoteView::OnTextChanged);
    ApplyWordWrap();
    ApplyNoteFont();
}

void CNoteView::ApplyWordWrap()
{
    const bool wrap = m_host.Options().GetOptBool("ViewNoteWordWrap");
    m_edit->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void CNoteView::ApplyNoteFont()
{
    QFont f;
    if (GetNoteQFont(m_host.Options(), &f))
        m_edit->setFont(f);
}

void CNoteView::Refresh()
{
    const NotesAccess a = m_host.RecordingNotes();
    const bool fields = a.notes && a.notes->HasEntries();
    const bool editable = !a.growing && (!a.readOnly || a.webEdit);
    emit MenuState(fields, fields && editable);
    // clear() and setPlainText() both raise textChanged; without the flag OnTextChanged could
    // write the text being shown back into the model.
    m_loading = true;
    if (!a.notes) {
        m_edit->clear();
        m_edit->setEnabled(false);
        m_edit->setReadOnly(false);
    } else {
        const QString text = CNoteEditTracker::ToEditText(a.notes->GetNotesText());
        // Setting an equal text again would lose the caret's place and the undo history.
        if (m_edit->toPlainText() != text)
            m_edit->setPlainText(text);
        m_edit->setEnabled(true);
        m_edit->setReadOnly(fields || !editable);
    }
    m_loading = false;
}

void CNoteView::OnTextChanged()
{
    if (m_loading || m_edit->isReadOnly())
        return;
    const NotesAccess a = m_host.RecordingNotes();
    if (a.notes && !a.notes->HasEntries())
        a.notes->SetText(CNoteEditTracker::ToNoteText(m_edit->toPlainText()));
}

void CNoteView::ShowFindPos(const CFindPos& pos)
{
    if (pos.field != FP_FILENOTES)
        return;
    const NotesAccess a = m_host.RecordingNotes();
    const std::string text = a.notes ? a.notes->GetNotesText() : std::string();
    m_edit->setFocus();
    CNoteEditTracker::SelectRange(m_edit, EditIndex(text, pos.pos1), EditIndex(text, pos.pos2));
}

CFindPos CNoteView::GetFindPos() const
{
    const QTextCursor c = m_edit->textCursor();
    // A selection from 5 to 9 gives 6, so a search from here does not meet the selected hit again
    // at its start.
    const int at = c.selectionStart() + (c.hasSelection() ? 1 : 0);
    const std::string before = CNoteEditTracker::ToNoteText(m_edit->toPlainText().left(at));
    return CFindPos(-1, FP_FILENOTES, int32_t(before.size()), int32_t(before.size()));
}

void CNoteView::EditFields()
{
    const NotesAccess a = m_host.RecordingNotes();
    if (!a.notes)
        return;
    // The dialog changes one copy and the other stays as it was, so the comparison below tells
    // whether an OK has anything to store.
    WorkNotesData reference;
    a.notes->GetData(reference);
    WorkNotesData work = reference;
    CNoteFixDlg dlg(m_host, work, this);
    if (a.webEdit)
        dlg.SetServerItem(!a.fullRights, a.protectedField);
    if (dlg.DoModal() != QDialog::Accepted || work == reference)
        return;
    // The recording may have closed while the dialog ran.
    const NotesAccess now = m_host.RecordingNotes();
    if (now.notes != a.notes)
        return;
    a.notes->SetData(work);
    Refresh();
}

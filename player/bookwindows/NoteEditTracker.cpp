/*
 * Follows the focus of registered widgets through an event filter and keeps the host's last-edit
 * record up to date. Losing the focus stores the edit and its selection, or clears the record;
 * gaining it for the first time can queue a caret placement. The static helpers read, set and
 * replace selections in line edits and multi-line edits alike, looking through a combo box to its
 * line edit. The sets hold plain pointers, so each registration also connects to the widget's
 * destruction to drop its entry.
 */
#include "NoteEditTracker.h"

#include "BookWndHost.h"
#include "SymbolKeyFilter.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// The edit a widget stands for: an editable combo box hands its keys and focus to its edit.
QWidget* EditOf(QWidget* w)
{
    // A combo box that is not editable has no line edit and gives null; the casts in the callers
    // then match neither edit type.
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->lineEdit();
    return w;
}

const QWidget* EditOf(const QWidget* w)
{
    return EditOf(const_cast<QWidget*>(w));
}

// A widget that is neither kind of edit, or null, counts as read-only, so nothing is recorded or
// inserted for it.
bool IsReadOnly(const QWidget* w)
{
    w = EditOf(w);
    if (auto* line = qobject_cast<const QLineEdit*>(w))
        return line->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w))
        return plain->isReadOnly();
    return true;
}

} // namespace

CNoteEditTracker::CNoteEditTracker(IBookWndHost& host, QObject* parent) : QObject(parent), m_host(host) { }

// Edits destroyed earlier have already left m_edits, so EditOf runs only on widgets that still
// exist.
CNoteEditTracker::~CNoteEditTracker()
{
    QWidget* last = m_host.GetLastEdit(nullptr, nullptr);
    for (QWidget* w : m_edits)
        if (last && EditOf(w) == last) {
            m_host.SetLastEdit(nullptr, 0, 0);
            break;
        }
}

void CNoteEditTracker::AddEdit(QWidget* edit, FirstFocus first)
{
    if (!edit)
        return;
    m_edits.insert(edit);
    // Default is not stored, which leaves the widget's own focus behaviour untouched.
    if (first != FirstFocus::Default)
        m_first.insert(edit, first);
    edit->installEventFilter(this);
    m_host.SymbolKeys().Attach(edit);
    // The captured pointer serves only as a key here; the widget part of the object is already
    // gone when this runs.
    connect(edit, &QObject::destroyed, this, [this, edit] {
        m_edits.remove(edit);
        m_first.remove(edit);
    });
}

void CNoteEditTracker::AddNonEdit(QWidget* control)
{
    if (!control)
        return;
    m_nonEdits.insert(control);
    control->installEventFilter(this);
    connect(control, &QObject::destroyed, this, [this, control] { m_nonEdits.remove(control); });
}

bool CNoteEditTracker::IsWritableEdit(const QWidget* w)
{
    return w && w->isVisible() && w->isEnabled() && !IsReadOnly(w);
}

QWidget* CNoteEditTracker::LastEditOf(QWidget* w)
{
    return EditOf(w);
}

// The positions come out in ascending order whichever way the user selected; an unsupported widget
// gives 0 and 0.
void CNoteEditTracker::EditSelection(const QWidget* edit, int* start, int* end)
{
    edit = EditOf(edit);
    int s = 0, e = 0;
    if (auto* line = qobject_cast<const QLineEdit*>(edit)) {
        if (line->hasSelectedText()) {
            s = line->selectionStart();
            e = line->selectionEnd();
        } else {
            s = e = line->cursorPosition();
        }
    } else if (auto* plain = qobject_cast<const QPlainTextEdit*>(edit)) {
        const QTextCursor c = plain->textCursor();
        s = c.selectionStart();
        e = c.selectionEnd();
    }
    if (start)
        *start = s;
    if (end)
        *end = e;
}

void CNoteEditTracker::SelectRange(QWidget* edit, int start, int end)
{
    edit = EditOf(edit);
    if (auto* line = qobject_cast<QLineEdit*>(edit)) {
        const int n = int(line->text().size());
        start = std::clamp(start, 0, n);
        // Clamping the end from start keeps the length from going negative: 8..3 in a text of 5
        // characters becomes 5..5, an empty range.
        end = std::clamp(end, start, n);
        line->setSelection(start, end - start);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(edit)) {
        // The count includes the final paragraph separator: "abc" counts 4, and its last caret
        // position is 3.
        const int n = plain->document()->characterCount() - 1;
        QTextCursor c = plain->textCursor();
        c.setPosition(std::clamp(start, 0, n));
        // KeepAnchor leaves the anchor at the first position, so the move selects the text between
        // the two.
        c.setPosition(std::clamp(end, 0, n), QTextCursor::KeepAnchor);
        plain->setTextCursor(c);
        plain->ensureCursorVisible();
    }
}

QString CNoteEditTracker::ToEditText(const std::string& text)
{
    return QString::fromStdString(text).replace("\r\n", "\n");
}

// Expects line ends of LF alone, as the edits give them: "a\nb" becomes "a\r\nb", while an
// existing CR LF would gain a second CR.
std::string CNoteEditTracker::ToNoteText(const QString& text)
{
    QString t = text;
    return t.replace("\n", "\r\n").toStdString();
}

void CNoteEditTracker::InsertAtSelection(QWidget* edit, int start, int end, const QString& text)
{
    edit = EditOf(edit);
    // Both insert calls replace the current selection, so the range is selected first; an empty
    // range inserts at the caret.
    SelectRange(edit, start, end);
    if (auto* line = qobject_cast<QLineEdit*>(edit))
        line->insert(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(edit))
        plain->insertPlainText(text);
}

void CNoteEditTracker::ApplyFirstFocus(QWidget* edit, FirstFocus mode)
{
    edit = EditOf(edit);
    if (auto* line = qobject_cast<QLineEdit*>(edit)) {
        if (mode == FirstFocus::SelectAll)
            line->selectAll();
        else
            line->end(false);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(edit)) {
        if (mode == FirstFocus::SelectAll)
            plain->selectAll();
        else
            plain->moveCursor(QTextCursor::End);
    }
}

bool CNoteEditTracker::eventFilter(QObject* watched, QEvent* e)
{
    auto* w = qobject_cast<QWidget*>(watched);
    // The filter runs before the widget handles the event, so the selection is read as the user
    // left it.
    if (w && e->type() == QEvent::FocusOut) {
        if (m_nonEdits.contains(w) || (m_edits.contains(w) && IsReadOnly(w))) {
            m_host.SetLastEdit(nullptr, 0, 0);
        } else if (m_edits.contains(w)) {
            int s = 0, end = 0;
            EditSelection(w, &s, &end);
            m_host.SetLastEdit(EditOf(w), s, end);
        }
    } else if (w && e->type() == QEvent::FocusIn && m_first.contains(w)) {
        // After the edit's own focus handling, which would select or place the caret again.
        const FirstFocus mode = m_first.take(w);
        // The entry was taken out of m_first, so this happens once per edit. The call is dropped
        // if the tracker is gone by then, and the QPointer covers an edit destroyed in the
        // meantime.
        QMetaObject::invokeMethod(
            this,
            [this, edit = QPointer<QWidget>(w), mode] {
                if (edit)
                    ApplyFirstFocus(edit, mode);
            },
            Qt::QueuedConnection);
    }
    // The event is passed on, so the widget still does its own focus handling.
    return QObject::eventFilter(watched, e);
}

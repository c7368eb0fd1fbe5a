/*
 * Extends QLineEdit with control over selection, caret, undo and height. The selection is stored
 * when the focus leaves and put back when it returns, unless the edit selects all on focus. The
 * public flags are read at the time of each event, so they can be changed while the edit is in
 * use.
 */
#include "EditExt.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>

CEditExt::CEditExt(QWidget* parent) : QLineEdit(parent) { }

void CEditExt::SetLogFont(const QFont& f, bool adjustHeight)
{
    // Taken once, at the first font change, as the lower limit for later ones. With text height
    // going 16, 20, 12, an edit 24 high becomes 28 and then 24, not 20.
    if (m_baseHeight == 0)
        m_baseHeight = height();
    const int before = QFontMetrics(font()).height();
    setFont(f);
    const int change = QFontMetrics(f).height() - before;
    if (adjustHeight && change != 0)
        resize(width(), std::max(m_baseHeight, height() + change));
}

QRect GetEditCharRect(const QLineEdit* edit, int first, int last)
{
    if (!edit || !edit->isVisible() || first < 0 || last < 0 || last < first || first > edit->text().size())
        return QRect();
    // Equal indexes still measure one character; at the end of the text there is none, so the
    // width is 0.
    const int n = std::max(1, last - first);
    const QFontMetrics fm(edit->font());
    const QString part = edit->text().mid(first, n);
    // The caret rectangle at first gives the left edge; cursorRect is not public, so measure.
    const int x = fm.horizontalAdvance(edit->text().left(first)) + edit->textMargins().left();
    const QPoint origin = edit->mapToGlobal(QPoint(x, 0));
    return QRect(origin, QSize(fm.horizontalAdvance(part), fm.height()));
}

void CEditExt::focusOutEvent(QFocusEvent* e)
{
    // Read before the base class runs, because QLineEdit may drop the selection when it loses the
    // focus.
    if (hasSelectedText()) {
        m_savedSelStart = selectionStart();
        m_savedSelEnd = selectionEnd();
    } else {
        m_savedSelStart = m_savedSelEnd = cursorPosition();
    }
    QLineEdit::focusOutEvent(e);
}

void CEditExt::mousePressEvent(QMouseEvent* e)
{
    if (!hasFocus()) {
        m_click = e->position().toPoint();
        m_clickPending = true;
    }
    QLineEdit::mousePressEvent(e);
}

void CEditExt::focusInEvent(QFocusEvent* e)
{
    // The base class goes first, since it selects all the text on a Tab focus; the selection set
    // below then replaces that one. A stored range 2 to 5 returns as start 2, length 3.
    QLineEdit::focusInEvent(e);
    if (selectAllOnFocus)
        return;
    if (!m_clickPending) {
        if (caretAtEnd && !text().isEmpty())
            setCursorPosition(text().size());
        else
            setSelection(m_savedSelStart, m_savedSelEnd - m_savedSelStart);
    } else if (caretAtClick) {
        setCursorPosition(cursorPositionAt(m_click));
        m_clickPending = false;
    }
    // Holds for one focus change only and must be set again for the next.
    caretAtEnd = false;
}

void CEditExt::keyPressEvent(QKeyEvent* e)
{
    if (!allowUndo && e->matches(QKeySequence::Undo)) {
        // Accepted so that the key does not travel on to the parent widget.
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void CEditExt::contextMenuEvent(QContextMenuEvent* e)
{
    if (allowUndo) {
        QLineEdit::contextMenuEvent(e);
        return;
    }
    // The caller owns the menu Qt creates; exec blocks, so it lives until the menu closes.
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String("edit-undo"))
            a->setEnabled(false);
    menu->exec(e->globalPos());
}

CEditCBExt::CEditCBExt(QWidget* parent) : CEditExt(parent)
{
    caretAtClick = true;
    selectAllOnFocus = false;
}

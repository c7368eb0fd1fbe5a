#include "EditExt.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

CEditExt::CEditExt(QWidget* parent) : QLineEdit(parent) { }

void CEditExt::focusOutEvent(QFocusEvent* e)
{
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
    caretAtEnd = false;
}

void CEditExt::keyPressEvent(QKeyEvent* e)
{
    if (!allowUndo && e->matches(QKeySequence::Undo)) {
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

/*
 * Makes a read-only line edit behave as a link. Press, move and release share m_pressed and m_last
 * to tell a click from a drag, and a click emits linkClicked with the stored message number. A
 * number of 0 turns the underline, the hand cursor and the signal off.
 */
#include "EditLink.h"

#include <QMouseEvent>

CEditLink::CEditLink(QWidget* parent) : CEditExt(parent)
{
    selectAllOnFocus = false;
    setReadOnly(true);
    setFrame(false);
    QPalette p = palette();
    p.setColor(QPalette::Text, QColor(0, 0, 255));
    setPalette(p);
}

CEditLink* CEditLink::CreateLink(
    QWidget* dialog, QWidget* placeholder, const QRect& rect, const QString& text, int notifyMsg)
{
    auto* link = new CEditLink(dialog);
    QRect r = rect;
    if (placeholder) {
        placeholder->hide();
        // The placeholder's place wins over the rectangle passed in.
        r = placeholder->geometry();
    }
    link->setGeometry(r);
    // Must come before SetNotifyMsg, which underlines the current font; setting the font
    // afterwards would lose the underline.
    link->setFont(dialog ? dialog->font() : link->font());
    link->setText(text);
    link->SetNotifyMsg(notifyMsg);
    link->show();
    return link;
}

void CEditLink::SetNotifyMsg(int msg)
{
    m_notifyMsg = msg;
    QFont f = font();
    f.setUnderline(msg != 0);
    setFont(f);
    setCursor(msg != 0 ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void CEditLink::mousePressEvent(QMouseEvent* e)
{
    m_pressed = true;
    m_last = e->position().toPoint();
    CEditExt::mousePressEvent(e);
}

void CEditLink::mouseMoveEvent(QMouseEvent* e)
{
    // Any movement ends the click for good, so dragging away and back to the same point does not
    // count.
    if (e->position().toPoint() != m_last)
        m_pressed = false;
    CEditExt::mouseMoveEvent(e);
}

void CEditLink::mouseReleaseEvent(QMouseEvent* e)
{
    // Worked out before m_pressed is cleared; the signal goes out last, when the release is fully
    // handled.
    const bool click = m_pressed && m_notifyMsg != 0 && e->position().toPoint() == m_last;
    m_pressed = false;
    CEditExt::mouseReleaseEvent(e);
    if (click)
        emit linkClicked(m_notifyMsg);
}

void CEditLink::mouseDoubleClickEvent(QMouseEvent* e)
{
    // No word selection and no second click.
    m_pressed = false;
    e->accept();
}

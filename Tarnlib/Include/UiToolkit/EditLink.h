// A read-only edit shown as a link: blue, underlined and with the hand cursor when clickable.
// It reports a click only for a press and release at one point; a double click selects
// nothing.
#pragma once
#include "EditExt.h"

class CEditLink : public CEditExt {
    Q_OBJECT
public:
    explicit CEditLink(QWidget* parent = nullptr);

    // Puts the link over the placeholder (hidden) or at the rectangle; notifyMsg 0 makes it
    // plain text.
    static CEditLink* CreateLink(
        QWidget* dialog, QWidget* placeholder, const QRect& rect, const QString& text, int notifyMsg);
    void SetNotifyMsg(int msg);
    int NotifyMsg() const { return m_notifyMsg; }

signals:
    void linkClicked(int notifyMsg);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    bool m_pressed = false;
    QPoint m_last {-1, 0};
    int m_notifyMsg = 0;
};

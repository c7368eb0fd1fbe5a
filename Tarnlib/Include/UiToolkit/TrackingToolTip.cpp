/*
 * Shows a parentless label that the owner creates, fills and moves by screen position. Create
 * replaces an earlier label, and the calls that need one do nothing after Destroy, because the
 * guarded pointer turns null with the label. The label is not shown until Activate(true).
 */
#include "TrackingToolTip.h"

#include "DpiInfo.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace {
constexpr int kMaxTipWidth = 500;
}

QPoint TrackedTipPos(const QPoint& point, const QSize& tip, const QRect& workArea, float scale)
{
    QPoint at(point.x(), point.y() + static_cast<int>(20 * scale));
    // QRect::right() is the last pixel inside, hence the + 1. With a work area 1920 wide from 0, a
    // tip 200 wide at x = 1800 would end at 2000 and moves to 1720.
    if (at.x() + tip.width() > workArea.right() + 1)
        at.setX(workArea.right() + 1 - tip.width());
    if (at.y() + tip.height() > workArea.bottom() + 1)
        at.setY(workArea.bottom() + 1 - tip.height());
    return at;
}

CTrackingToolTip::~CTrackingToolTip()
{
    Destroy();
}

int CTrackingToolTip::Create(QWidget* owner, const std::string& title, const std::string& text)
{
    m_owner = owner;
    Destroy();
    // Has no parent to delete it, so this class owns it and the destructor must free it.
    m_tip = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    m_tip->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_tip->setAttribute(Qt::WA_ShowWithoutActivating);
    m_tip->setMaximumWidth(kMaxTipWidth);
    m_tip->setWordWrap(true);
    m_tip->setMargin(3);
    m_tip->setForegroundRole(QPalette::ToolTipText);
    m_tip->setBackgroundRole(QPalette::ToolTipBase);
    m_tip->setAutoFillBackground(true);
    m_title = title;
    m_text = text;
    ShowText();
    return 1;
}

// Requires a label: Create has just made one, and SetText checks first.
void CTrackingToolTip::ShowText()
{
    QString s = QString::fromStdString(m_text);
    if (!m_title.empty())
        s = QString::fromStdString(m_title) + '\n' + s;
    m_tip->setText(s);
    m_tip->adjustSize();
}

void CTrackingToolTip::TrackPosition(const QPoint& screenPoint)
{
    if (!m_tip)
        return;
    QScreen* screen = QGuiApplication::screenAt(screenPoint);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Without any screen the area is the tip's own size at the point, so the position falls back
    // to the point itself.
    const QRect work = screen ? screen->availableGeometry() : QRect(screenPoint, m_tip->size());
    m_tip->move(TrackedTipPos(screenPoint, m_tip->size(), work, CDpiInfo::ScreenScale()));
    m_tip->raise();
}

void CTrackingToolTip::Activate(bool on)
{
    if (m_tip)
        m_tip->setVisible(on);
}

void CTrackingToolTip::SetText(const std::string& text)
{
    if (!m_tip)
        return;
    m_text = text;
    ShowText();
}

void CTrackingToolTip::Destroy()
{
    delete m_tip.data();
}

QWidget* CTrackingToolTip::Window() const
{
    return m_tip.data();
}

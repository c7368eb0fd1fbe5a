/*
 * Answers the docking manager's questions about the desktop from Qt's cursor, keyboard and
 * screens, and converts between DockRect and QRect. For a work area, a screen is chosen first and
 * its available geometry then goes back as a DockRect. The host keeps no state, so each call reads
 * the desktop afresh.
 */
#include "DockQtHost.h"

#include "DockFrame.h"
#include "DockMgr.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <limits>

QRect ToQRect(const DockRect& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

DockRect ToDockRect(const QRect& r)
{
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

bool ClientPlacesWindows(const QString& platformName)
{
    return !platformName.startsWith(QLatin1String("wayland"), Qt::CaseInsensitive);
}

DockPoint CDockQtHost::GetCursorPos() const
{
    const QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

bool CDockQtHost::IsCtrlDown() const
{
    return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
}

bool CDockQtHost::IsShiftDown() const
{
    return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

namespace {

// Squared distance from the point to the rectangle (0 inside).
long long DistanceSq(const QRect& r, const QPoint& p)
{
    const long long dx = p.x() < r.left() ? r.left() - p.x() : (p.x() > r.right() ? p.x() - r.right() : 0);
    const long long dy = p.y() < r.top() ? r.top() - p.y() : (p.y() > r.bottom() ? p.y() - r.bottom() : 0);
    return dx * dx + dy * dy;
}

} // namespace

DockRect CDockQtHost::GetWorkAreaNear(const DockRect& r) const
{
    const QPoint centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    QScreen* best = nullptr;
    long long bestDist = std::numeric_limits<long long>::max();
    for (QScreen* s : QGuiApplication::screens()) {
        // Measured to the full geometry, so a centre under a taskbar still counts as inside its
        // screen; on a tie the earlier screen stays.
        const long long d = DistanceSq(s->geometry(), centre);
        if (d < bestDist) {
            best = s;
            bestDist = d;
        }
    }
    return best ? ToDockRect(best->availableGeometry()) : DockRect();
}

DockRect CDockQtHost::GetMainWorkArea() const
{
    QScreen* screen = nullptr;
    if (const CDockFrame* main = CDockFrame::GetDockFrame(CDockMgr::kMainSlot))
        screen = main->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all the caller gets an empty rectangle.
    return screen ? ToDockRect(screen->availableGeometry()) : DockRect();
}

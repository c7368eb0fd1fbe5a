/*
 * Stores a window's normal rectangle, maximised state and monitor in a profile section and brings
 * the rectangle back later. Saving asks the installed callback for a monitor id; restoring hands
 * that id back to get the work area to test against, and falls back to a screen near the saved
 * position. ChoosePlacement makes the decision from plain values, without touching a window.
 * Callbacks have to be installed before the first save or restore that is to know about monitors.
 */
#include "WndPlacement.h"

#include "AppProfile.h"
#include "WndUtils.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

struct PlacementCallbacks {
    GetMonitorIdFn getId = nullptr;
    GetMonitorRectFn getRect = nullptr;
    void* context = nullptr;
};

// UI thread only, like every window.
PlacementCallbacks g_callbacks;

// The normal rectangle: frame position and inner size.
QRect NormalRect(const QWidget* w)
{
    // While maximised or full screen the current size is not the one to keep. normalGeometry()
    // leaves out the frame but move() counts it, so the frame's offset is taken off: with the
    // inner area at (104, 130), pos() at (100, 100) and a normal corner of (204, 230), the result
    // starts at (200, 200).
    if (w->isMaximized() || w->isFullScreen()) {
        const QRect n = w->normalGeometry();
        const QPoint frameOffset = w->geometry().topLeft() - w->pos();
        return QRect(n.topLeft() - frameOffset, n.size());
    }
    return QRect(w->pos(), w->size());
}

QSize FrameExtra(const QWidget* w)
{
    return w->frameGeometry().size() - w->geometry().size();
}

// The area a rectangle without a known monitor is tested against: the screen under its
// centre, else the work area of the active window's (or the primary) screen.
QRect FallbackArea(const QRect& r)
{
    if (QScreen* s = QGuiApplication::screenAt(r.center()))
        return s->availableGeometry();
    QRect work;
    GetMonitorRects(nullptr, nullptr, &work);
    return work;
}

} // namespace

void SetPlacementCallbacks(GetMonitorIdFn getId, GetMonitorRectFn getRect, void* context)
{
    g_callbacks = {getId, getRect, context};
}

void SaveWndPlacement(QWidget* w, const std::string& section)
{
    if (!w || section.empty())
        return;
    const QRect r = NormalRect(w);
    CAppProfile::WriteProfileInt(section, "PosX", r.x());
    CAppProfile::WriteProfileInt(section, "PosY", r.y());
    CAppProfile::WriteProfileInt(section, "Width", r.width());
    CAppProfile::WriteProfileInt(section, "Height", r.height());
    CAppProfile::WriteProfileInt(section, "Max", w->isMaximized() ? 1 : 0);
    if (g_callbacks.getId) {
        const std::string id = g_callbacks.getId(w, g_callbacks.context);
        if (!id.empty())
            CAppProfile::WriteProfileString(section, "Monitor", id);
    }
}

SavedPlacement ReadPlacement(const std::string& section)
{
    SavedPlacement s;
    // The has flags tell an absent value from a stored 0, which is a valid position.
    s.hasX = CAppProfile::ReadProfileInt(section, "PosX", &s.x);
    s.hasY = CAppProfile::ReadProfileInt(section, "PosY", &s.y);
    s.hasWidth = CAppProfile::ReadProfileInt(section, "Width", &s.width);
    s.hasHeight = CAppProfile::ReadProfileInt(section, "Height", &s.height);
    s.max = CAppProfile::GetProfileInt(section, "Max", 0);
    s.monitor = CAppProfile::GetProfileString(section, "Monitor", "");
    return s;
}

QRect ChoosePlacement(const QRect& current, const SavedPlacement& s, bool restorePos, bool restoreSize,
    const QRect& area, const QSize& frameExtra, int caption)
{
    QRect r = current;
    if (restorePos) {
        r.moveLeft(s.hasX ? s.x : current.x());
        r.moveTop(s.hasY ? s.y : current.y());
    }
    if (restoreSize) {
        r.setWidth(s.hasWidth && s.width > 0 ? s.width : current.width());
        r.setHeight(s.hasHeight && s.height > 0 ? s.height : current.height());
    }
    // The test needs the outer rectangle, while r holds the inner size. It is all or nothing: when
    // it fails, a usable saved size is dropped together with the position.
    const QRect outer(r.topLeft(), r.size() + frameExtra);
    return IsRectInArea(&outer, nullptr, area, caption) ? r : current;
}

int RestoreWndPlacement(QWidget* w, const std::string& section, bool restorePos, bool restoreSize)
{
    if (!w || section.empty())
        return 0;
    // Wayland compositors place windows themselves; a client can set its size only.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        restorePos = false;
    const SavedPlacement s = ReadPlacement(section);
    const QRect current = NormalRect(w);
    QRect area;
    // An empty area counts as no monitor, since no rectangle could lie on it.
    const bool haveMonitor = g_callbacks.getRect && !s.monitor.empty()
        && g_callbacks.getRect(s.monitor, &area, g_callbacks.context) && !area.isEmpty();
    // The screen is looked up under the saved position but with the current size; a missing
    // coordinate is replaced by the current one, each on its own.
    if (!haveMonitor)
        area = FallbackArea(
            QRect(s.hasX ? s.x : current.x(), s.hasY ? s.y : current.y(), current.width(), current.height()));
    const QRect r = ChoosePlacement(current, s, restorePos, restoreSize, area, FrameExtra(w));
    // Moving only when asked, so a dialog left alone is still centred on its owner.
    if (r.topLeft() != current.topLeft())
        w->move(r.topLeft());
    // Position and size are compared separately, so a restore that changes one makes no call for
    // the other.
    if (r.size() != current.size())
        w->resize(r.size());
    return s.max;
}

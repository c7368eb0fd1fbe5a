/*
 * Keeps a list of the connected monitors and answers which of them a rectangle, a window or a
 * stored id belongs to. EnumMonitors collects Qt's screens and passes them to EnumScreens, which
 * fills m_monitors and writes the log; until then the lookups return null. The two static
 * Placement functions offer the same lookups as callbacks whose context is the CMultiDisplay
 * object. Returned pointers point into m_monitors.
 */
#include "MultiDisplay.h"

#include "MessError.h"
#include "STLHelper.h"
#include "StringTable.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

constexpr unsigned IDS_DEFAULT_MONITOR = 60888;
const StrTableEntry kMultiDisplayStrings[] = {
    {IDS_DEFAULT_MONITOR, "Default Monitor", "Moniteur par défaut"},
};
const bool kMultiDisplayRegistered = RegisterStringTable(kMultiDisplayStrings, std::size(kMultiDisplayStrings));

// A maximized or full-screen window is judged by the place it would return to, not by the area it
// fills now.
QRect NormalRectOf(const QWidget* w)
{
    if (w->isMaximized() || w->isFullScreen())
        return w->normalGeometry();
    return w->frameGeometry();
}

} // namespace

// The serial tells apart two monitors used on the same connector: DP-1 with serial 123 becomes
// DP-1#123.
std::string CMultiDisplay::MonitorIdOf(const std::string& connector, const std::string& serial)
{
    return serial.empty() ? connector : connector + "#" + serial;
}

void CMultiDisplay::EnumMonitors()
{
    // The list is built once; while it holds entries, later calls change nothing.
    if (!m_monitors.empty())
        return;
    std::vector<ScreenDesc> screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* s : QGuiApplication::screens()) {
        ScreenDesc d;
        d.name = s->name().toStdString();
        d.model = s->model().toStdString();
        d.manufacturer = s->manufacturer().toStdString();
        d.serial = s->serialNumber().toStdString();
        d.geometry = s->geometry();
        d.available = s->availableGeometry();
        d.primary = s == primary;
        screens.push_back(d);
    }
    EnumScreens(screens);
}

void CMultiDisplay::EnumScreens(const std::vector<ScreenDesc>& screens, const std::string& drmRoot)
{
    (void)kMultiDisplayRegistered;
    if (!m_monitors.empty())
        return;
    m_logText.clear();
    for (const ScreenDesc& s : screens) {
        structEdidInfo edid;
        GetEdidForDevice(s.name, &edid, drmRoot);
        structMonitorInfo m;
        m.primary = s.primary ? 1 : 0;
        m.monitorRect = s.geometry;
        m.workRect = s.available;
        // The EDID serial comes first, then the one Qt reports; with neither, the id is the
        // connector name alone.
        m.monitorId = MonitorIdOf(s.name, edid.serialNumber.empty() ? s.serial : edid.serialNumber);
        m_monitors.push_back(m);
        const std::string desc = s.manufacturer.empty() ? s.model : s.manufacturer + " " + s.model;
        Log(FormatStr("%d. DisplayDevice (%i,%i,%ix%i): [%s] on [%s]%s; EDID:v.%d.%d,[%s]:[%s]; DeviceID=[%s]",
            static_cast<int>(m_monitors.size() - 1), s.geometry.x(), s.geometry.y(), s.geometry.width(),
            s.geometry.height(), desc.c_str(), s.name.c_str(), s.primary ? " (primary)" : "", edid.version,
            edid.revision, edid.monitorName.c_str(), edid.serialNumber.c_str(), m.monitorId.c_str()));
    }
    if (m_monitors.empty()) {
        // Placement keeps working on one screen of the size Qt reports, or a nominal one.
        const QScreen* ps = QGuiApplication::primaryScreen();
        const QSize size = ps ? ps->geometry().size() : QSize(1024, 768);
        structMonitorInfo m;
        m.primary = 1;
        m.monitorRect = QRect(QPoint(0, 0), size);
        m.monitorId = LoadStr(IDS_DEFAULT_MONITOR);
        m_monitors.push_back(m);
        Log(FormatStr("SetDefaultMonitor: [%ix%i]", size.width(), size.height()));
    }
    // A single monitor is primary whatever its description said, so GetPrimary finds it.
    if (m_monitors.size() == 1)
        m_monitors[0].primary = 1;
}

// Null when the list is empty or none of several monitors is flagged, so the lookups that fall
// back on it can return null too.
const structMonitorInfo* CMultiDisplay::GetPrimary() const
{
    for (const auto& m : m_monitors)
        if (m.primary)
            return &m;
    return nullptr;
}

const structMonitorInfo* CMultiDisplay::GetMonitorOfRect(const QRect& r) const
{
    if (m_monitors.empty())
        return nullptr;
    // Twice the left edge plus the width, halved, is the centre: left 1900 and width 200 give
    // 2000, which lies on a monitor starting at 1920.
    const QPoint c((r.left() + r.left() + r.width()) / 2, (r.top() + r.top() + r.height()) / 2);
    for (const auto& m : m_monitors)
        if (m.monitorRect.contains(c))
            return &m;
    // With the centre on no monitor, the first overlapping one in list order wins, not the one
    // with the largest overlap.
    for (const auto& m : m_monitors)
        if (m.monitorRect.intersects(r))
            return &m;
    return GetPrimary();
}

const structMonitorInfo* CMultiDisplay::GetMonitorOfWnd(const QWidget* w) const
{
    if (m_monitors.empty())
        return nullptr;
    // Without a window the empty rectangle has its centre at (0,0), so the monitor containing that
    // point is chosen, otherwise the primary one.
    return GetMonitorOfRect(w ? NormalRectOf(w) : QRect());
}

const structMonitorInfo* CMultiDisplay::GetMonitorById(const std::string& id) const
{
    if (m_monitors.empty())
        return nullptr;
    for (const auto& m : m_monitors)
        if (m.monitorId == id)
            return &m;
    // An id saved for a monitor that is no longer connected leads to the primary one.
    return GetPrimary();
}

void CMultiDisplay::Log(const std::string& text, bool flag)
{
    const std::string line = "MultiDisplay: " + text;
    g_MessErr.Prot(line, flag);
    m_logText += line + "\r\n";
}

std::string CMultiDisplay::PlacementMonitorId(const QWidget* w, void* context)
{
    // context must point to a CMultiDisplay, since the cast can't check it.
    const auto* self = static_cast<const CMultiDisplay*>(context);
    const structMonitorInfo* m = self && w ? self->GetMonitorOfWnd(w) : nullptr;
    return m ? m->monitorId : std::string();
}

bool CMultiDisplay::PlacementMonitorRect(const std::string& id, QRect* out, void* context)
{
    const auto* self = static_cast<const CMultiDisplay*>(context);
    // An empty id fails here, while an unknown one still gets the primary monitor through
    // GetMonitorById. On failure out is left untouched.
    const structMonitorInfo* m = self && !id.empty() ? self->GetMonitorById(id) : nullptr;
    if (!m || !out)
        return false;
    *out = m->workRect.isEmpty() ? m->monitorRect : m->workRect;
    return true;
}

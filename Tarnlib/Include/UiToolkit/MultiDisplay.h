// The monitors of the desktop, listed once at start-up with a persistent id each (connector
// name and EDID serial), for window placement and the diagnostic log. Rectangles are in
// Qt's logical pixels. The text of every log line is kept for the system trace report.
#pragma once
#include "EdidInfo.h"

#include <QRect>
#include <string>
#include <vector>

class QWidget;

struct structMonitorInfo {
    int primary = 0;
    QRect monitorRect;
    QRect workRect;
    std::string monitorId;
};

// One screen as Qt describes it.
struct ScreenDesc {
    std::string name; // connector, "HDMI-1"
    std::string model;
    std::string manufacturer;
    std::string serial; // Qt's serial number; the EDID's wins
    QRect geometry;
    QRect available;
    bool primary = false;
};

class CMultiDisplay {
public:
    // Lists QGuiApplication::screens(); nothing when the list is already filled.
    void EnumMonitors();
    // The same over given screens (EDID read from drmRoot).
    void EnumScreens(const std::vector<ScreenDesc>& screens, const std::string& drmRoot = "/sys/class/drm");

    const structMonitorInfo* GetMonitorOfWnd(const QWidget* w) const;
    // The monitor holding the centre, else the first overlapping one, else the primary.
    const structMonitorInfo* GetMonitorOfRect(const QRect& r) const;
    // Exact id match, else the primary.
    const structMonitorInfo* GetMonitorById(const std::string& id) const;
    const structMonitorInfo* GetPrimary() const;
    const std::vector<structMonitorInfo>& Monitors() const { return m_monitors; }

    // "MultiDisplay: %s\r\n" to the debug log and the log text.
    void Log(const std::string& text, bool flag = true);
    std::string GetLogText() const { return m_logText; }

    // Connector name, and "#" and the serial when one is known.
    static std::string MonitorIdOf(const std::string& connector, const std::string& serial);

    // Placement callbacks answering from a list (context: the CMultiDisplay).
    static std::string PlacementMonitorId(const QWidget* w, void* context);
    static bool PlacementMonitorRect(const std::string& id, QRect* out, void* context);

private:
    std::vector<structMonitorInfo> m_monitors;
    std::string m_logText;
};

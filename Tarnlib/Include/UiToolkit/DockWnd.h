// What the docking manager needs of a frame and of the desktop around it. The frames
// implement IDockWnd; the desktop (cursor, keys, work areas, drag outlines) comes through
// IDockHost, so the manager runs unchanged over real windows and over test fakes.
#pragma once
#include "DockRect.h"

#include <cstdint>
#include <string>

// A frame's saved docking state, as the application profile keeps it.
struct DockState {
    uint32_t dock = 0;   // dock code
    int toFrame = 0;     // slot of the frame docked to
    int max = 0;         // 1 when maximised
    DockRect relRect;    // relative rectangle (left, top and size are stored)
    DockRect screenRect; // normal window rectangle
    std::string monitorId;
};

class IDockWnd {
public:
    virtual ~IDockWnd() = default;
    // The frame's window exists.
    virtual bool HasDockWindow() const = 0;
    // The window rectangle now, and in the restored (normal) state.
    virtual DockRect GetWindowRect() const = 0;
    virtual DockRect GetNormalRect() const = 0;
    // The visible bounds the window manager reports; false when it reports none.
    virtual bool GetVisibleBounds(DockRect& out) const = 0;
    virtual bool IsMinimizedWnd() const = 0;
    virtual bool IsMaximizedWnd() const = 0;
    virtual bool IsEnabledWnd() const = 0;
    // Moves the window to the window rectangle; keepSize moves without sizing.
    virtual void SetDockWindowRect(const DockRect& windowRect, bool keepSize, bool repaint) = 0;
    // Saved state: Load gives false when nothing usable is stored (the defaults are filled in).
    virtual bool LoadDockState(DockState& out) = 0;
    virtual void SaveDockState(const DockState& state) = 0;
    // Monitor identification, answered by the main frame: the id of the monitor of a window,
    // and the work rectangle of a monitor id (false when the id is not known).
    virtual std::string GetMonitorIdOf(const IDockWnd* w) const = 0;
    virtual bool GetMonitorRectOf(const std::string& id, DockRect& out) const = 0;
};

class IDockHost {
public:
    virtual ~IDockHost() = default;
    virtual DockPoint GetCursorPos() const = 0;
    // Moves the cursor by the amount a snapped edge moved.
    virtual void MoveCursorBy(int dx, int dy) = 0;
    virtual bool IsCtrlDown() const = 0;
    virtual bool IsShiftDown() const = 0;
    // The desktop shows window contents while dragging (else outlines).
    virtual bool IsFullDrag() const = 0;
    // Work area of the monitor nearest the rectangle, and of the main window's monitor.
    virtual DockRect GetWorkAreaNear(const DockRect& r) const = 0;
    virtual DockRect GetMainWorkArea() const = 0;
    // One exclusive-or outline step: erases the old outline and draws the new (either may be null).
    virtual void DrawDragOutline(const DockRect* erase, const DockRect* draw) = 0;
};

// Frames and a desktop made of plain rectangles, for the docking manager's tables.
#pragma once
#include "DockMgr.h"
#include "DockWnd.h"

#include <map>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

// Readable failures.
inline void PrintTo(const DockRect& r, std::ostream* os)
{
    *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

// A dock window without a real window: tests write its public fields to set what the manager sees,
// and read them back to learn what the manager did.
class FakeDockWnd : public IDockWnd {
public:
    explicit FakeDockWnd(DockRect r = {}) : rect(r) { }
    bool HasDockWindow() const override { return exists; }
    DockRect GetWindowRect() const override { return rect; }
    DockRect GetNormalRect() const override { return rect; }
    bool GetVisibleBounds(DockRect& out) const override
    {
        // Without bounds the call reports failure and leaves out untouched.
        if (!bounds)
            return false;
        out = *bounds;
        return true;
    }
    bool IsMinimizedWnd() const override { return minimized; }
    bool IsMaximizedWnd() const override { return maximized; }
    bool IsEnabledWnd() const override { return enabled; }
    void SetDockWindowRect(const DockRect& r, bool keepSize, bool) override
    {
        // Only the corner of r is used here: {0, 0, 200, 100} sent to {50, 60, 90, 90} becomes
        // {50, 60, 250, 160}.
        if (keepSize)
            rect = {r.left, r.top, r.left + rect.Width(), r.top + rect.Height()};
        else
            rect = r;
        // Counts calls, including those that leave the rectangle unchanged.
        ++moves;
    }
    bool LoadDockState(DockState& out) override
    {
        // Fails until a test fills saved or SaveDockState has been called.
        if (!saved)
            return false;
        out = *saved;
        return true;
    }
    void SaveDockState(const DockState& st) override { saved = st; }
    std::string GetMonitorIdOf(const IDockWnd*) const override { return monitorId; }
    bool GetMonitorRectOf(const std::string& id, DockRect& out) const override
    {
        auto it = monitors.find(id);
        if (it == monitors.end())
            return false;
        out = it->second;
        return true;
    }

    // Serves as both the window rectangle and the normal one, even when minimized or maximized is
    // set.
    DockRect rect;
    std::optional<DockRect> bounds;
    bool exists = true, minimized = false, maximized = false, enabled = true;
    int moves = 0;
    std::optional<DockState> saved;
    std::string monitorId;
    std::map<std::string, DockRect> monitors;
};

// A desktop with one work area, whichever rectangle is asked about, and with cursor and keys set
// by the test.
class FakeDockHost : public IDockHost {
public:
    DockPoint GetCursorPos() const override { return cursor; }
    // Later GetCursorPos calls see the shifted position.
    void MoveCursorBy(int dx, int dy) override
    {
        cursor.x += dx;
        cursor.y += dy;
    }
    bool IsCtrlDown() const override { return ctrl; }
    bool IsShiftDown() const override { return shift; }
    bool IsFullDrag() const override { return fullDrag; }
    DockRect GetWorkAreaNear(const DockRect&) const override { return work; }
    DockRect GetMainWorkArea() const override { return work; }
    void DrawDragOutline(const DockRect* erase, const DockRect* draw) override
    {
        // The rectangles are copied, as the caller's pointers need not stay valid after the call;
        // an empty optional records a null pointer.
        outlines.push_back({erase ? std::optional<DockRect>(*erase) : std::nullopt,
            draw ? std::optional<DockRect>(*draw) : std::nullopt});
    }

    DockPoint cursor;
    bool ctrl = false, shift = false, fullDrag = true;
    DockRect work {0, 0, 1600, 1000};
    std::vector<std::pair<std::optional<DockRect>, std::optional<DockRect>>> outlines;
};

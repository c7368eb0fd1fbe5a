// Saved window placements in the application profile: "PosX", "PosY", "Width", "Height" (the
// normal rectangle: frame position, inner size), "Max" (1 while maximised) and "Monitor" (our
// persistent id of the window's monitor, when known). A restore keeps the window where it is
// unless the saved rectangle lies well enough on the saved monitor's work area (else on the
// screen under the rectangle); garbage or off-screen values leave the defaults.
#pragma once
#include <QRect>
#include <string>

class QWidget;

// Placement callbacks, one set for the program: the id of a window's monitor, and the work
// area of the monitor with an id (false when none is given).
using GetMonitorIdFn = std::string (*)(const QWidget* w, void* context);
using GetMonitorRectFn = bool (*)(const std::string& id, QRect* out, void* context);
void SetPlacementCallbacks(GetMonitorIdFn getId, GetMonitorRectFn getRect, void* context);

void SaveWndPlacement(QWidget* w, const std::string& section);
// Returns the saved "Max" value (0 when none); maximising is up to the caller.
int RestoreWndPlacement(QWidget* w, const std::string& section, bool restorePos, bool restoreSize);

// What a section holds; absent values keep the window's current ones.
struct SavedPlacement {
    bool hasX = false, hasY = false, hasWidth = false, hasHeight = false;
    int x = 0, y = 0, width = 0, height = 0;
    int max = 0;
    std::string monitor;
};
SavedPlacement ReadPlacement(const std::string& section);

// The rectangle a restore gives: current with the saved values the flags ask for, when that
// passes the on-screen test against the area (caption < 0: the system's caption height);
// else current. Sizes that are not positive count as absent. frameExtra is what the window
// frame adds to the inner size.
QRect ChoosePlacement(const QRect& current, const SavedPlacement& saved, bool restorePos, bool restoreSize,
    const QRect& area, const QSize& frameExtra = QSize(), int caption = -1);

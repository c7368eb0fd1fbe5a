// The desktop of the docking manager over Qt: cursor, keys and work areas from the screens.
// Window-manager drags cannot be steered while they run, so the cursor is never moved and
// window contents are always dragged (there is no outline mode to draw).
#pragma once
#include "DockWnd.h"

#include <QRect>
#include <QString>

QRect ToQRect(const DockRect& r);
DockRect ToDockRect(const QRect& r);

// Whether the platform lets a client place its top-level windows (not so on Wayland).
bool ClientPlacesWindows(const QString& platformName);

class CDockQtHost : public IDockHost {
public:
    DockPoint GetCursorPos() const override;
    void MoveCursorBy(int, int) override { }
    bool IsCtrlDown() const override;
    bool IsShiftDown() const override;
    bool IsFullDrag() const override { return true; }
    DockRect GetWorkAreaNear(const DockRect& r) const override;
    DockRect GetMainWorkArea() const override;
    void DrawDragOutline(const DockRect*, const DockRect*) override { }
};

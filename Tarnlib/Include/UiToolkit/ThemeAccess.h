// What the frames and controls ask of the desktop's visual styles. Qt's styles draw every
// control themed and the window manager owns the frame, so the answers are fixed: themed,
// active, and the frame bounds are the window's frame geometry.
#pragma once
#include <QRect>
#include <QWidget>

inline bool IsAppThemed()
{
    return true;
}
inline bool IsThemeActive()
{
    return true;
}
// The window's outer bounds including the frame; null window: empty.
inline QRect GetWindowFrameBounds(const QWidget* w)
{
    return w ? w->frameGeometry() : QRect();
}

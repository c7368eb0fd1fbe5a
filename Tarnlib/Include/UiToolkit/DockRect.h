// Screen geometry of the docking frames: points and rectangles in screen pixels, right and
// bottom exclusive as the window system counts them. Kept free of any toolkit so the docking
// rules can be tested as plain tables.
#pragma once
#include <algorithm>

struct DockPoint {
    int x = 0, y = 0;
    bool operator==(const DockPoint&) const = default;
};

struct DockRect {
    int left = 0, top = 0, right = 0, bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    DockRect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    bool operator==(const DockRect&) const = default;
};

// Bounding rectangle of both.
inline DockRect UnionRect(const DockRect& a, const DockRect& b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

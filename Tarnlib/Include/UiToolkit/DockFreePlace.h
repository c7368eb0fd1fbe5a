// Where a frame opens when nothing is stored for it: beside the frames already open, inside
// the work area, covering none of them when the screen has room. Outer rectangles (with the
// window manager's frame), screen pixels; kept free of any toolkit.
#pragma once
#include "DockRect.h"

#include <vector>

// The wanted place when it lies in the area and covers no taken rectangle. Otherwise the
// first place beside a taken rectangle (right of, below, left of, above it, aligned with its
// top or left edge; each rectangle in turn) that does. When none does, the place that covers
// least of the others (their top strip, with menu bar and toolbar, counting most). The
// result always lies in the area, shrunk to it when larger.
DockRect FindFreePlace(const DockRect& wanted, const std::vector<DockRect>& taken, const DockRect& area);

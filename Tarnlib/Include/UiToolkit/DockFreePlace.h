// Where a frame opens when nothing is stored for it: beside the frames already open, inside
// the work area, covering none of them when the screen has room. Outer rectangles (with the
// window manager's frame), screen pixels; kept free of any toolkit.
#pragma once
#include "DockRect.h"

#include <vector>

struct FreePlaceRules {
    // The smallest the frame may become to find a free place (0: it keeps its size).
    int minWidth = 0, minHeight = 0;
    // The taken rectangle that must stay uncovered as a whole (the main window, whose menus,
    // toolbar, controls and meters fill it); -1 when none.
    int guarded = -1;
};

// The wanted place when it lies in the area and covers no taken rectangle. Otherwise the
// first place beside a taken rectangle (right of, below, left of, above it, aligned with its
// top or left edge; each rectangle in turn) that does. Otherwise, when the rules let the
// frame shrink, the largest free part of the area that holds its smallest size, the frame
// shrunk to it no more than needed and as near the wanted place as it allows. When none
// exists, the place of the wanted size that covers least of the others (their top strip,
// with menu bar and toolbar, and the guarded rectangle counting most). The result always
// lies in the area, shrunk to it when larger.
DockRect FindFreePlace(
    const DockRect& wanted, const std::vector<DockRect>& taken, const DockRect& area, const FreePlaceRules& rules = {});

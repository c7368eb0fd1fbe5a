#include "DockFreePlace.h"

#include <climits>

namespace {

// The strip of a window that holds its caption, menu bar and toolbar.
constexpr int kHeadStrip = 90;
constexpr long long kHeadWeight = 8;

long long Overlap(const DockRect& a, const DockRect& b)
{
    const int w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? static_cast<long long>(w) * h : 0;
}

// How much of the others the place hides.
long long Cost(const DockRect& r, const std::vector<DockRect>& taken)
{
    long long cost = 0;
    for (const DockRect& t : taken) {
        const DockRect head {t.left, t.top, t.right, std::min(t.bottom, t.top + kHeadStrip)};
        cost += Overlap(r, t) + kHeadWeight * Overlap(r, head);
    }
    return cost;
}

bool Inside(const DockRect& r, const DockRect& area)
{
    return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
}

// Moved (and shrunk when larger) into the area.
DockRect IntoArea(const DockRect& r, const DockRect& area)
{
    const int w = std::min(r.Width(), area.Width()), h = std::min(r.Height(), area.Height());
    const int left = std::clamp(r.left, area.left, area.right - w);
    const int top = std::clamp(r.top, area.top, area.bottom - h);
    return {left, top, left + w, top + h};
}

} // namespace

DockRect FindFreePlace(const DockRect& wanted, const std::vector<DockRect>& taken, const DockRect& area)
{
    if (area.IsEmpty() || wanted.IsEmpty())
        return wanted;
    std::vector<DockRect> places {wanted};
    const int w = wanted.Width(), h = wanted.Height();
    for (const DockRect& t : taken) {
        places.push_back({t.right, t.top, t.right + w, t.top + h});
        places.push_back({t.left, t.bottom, t.left + w, t.bottom + h});
        places.push_back({t.left - w, t.top, t.left, t.top + h});
        places.push_back({t.left, t.top - h, t.left + w, t.top});
    }
    for (const DockRect& p : places)
        if (Inside(p, area) && Cost(p, taken) == 0)
            return p;
    DockRect best = IntoArea(wanted, area);
    long long bestCost = LLONG_MAX;
    for (const DockRect& p : places) {
        const DockRect in = IntoArea(p, area);
        const long long c = Cost(in, taken);
        if (c < bestCost)
            best = in, bestCost = c;
    }
    return best;
}

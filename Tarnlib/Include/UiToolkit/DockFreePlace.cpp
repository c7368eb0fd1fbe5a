/*
 * Chooses where a new frame opens so that it hides as little as possible of the frames already
 * open. FindFreePlace works in three steps: full-size candidates that cover nothing, then a
 * shrunken frame in a free part of the area, then the candidate with the lowest cost. The helpers
 * are pure functions on rectangles and share no state, so the result depends on the arguments
 * alone.
 */
#include "DockFreePlace.h"

#include <climits>
#include <cstdlib>

namespace {

// The strip of a window that holds its caption, menu bar and toolbar.
constexpr int kHeadStrip = 90;
// Comes on top of the plain overlap, so a hidden pixel of the strip costs 9 and one elsewhere 1:
// 100 by 100 pixels hidden at the top of a window cost 10000 + 8 * 100 * 90 = 82000, lower down
// 10000.
constexpr long long kHeadWeight = 8;

// Touching edges give 0, so a frame flush against another does not cover it. Both spans must be
// positive, or two negative ones would multiply to a positive area.
long long Overlap(const DockRect& a, const DockRect& b)
{
    const int w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? static_cast<long long>(w) * h : 0;
}

// How much of the others the place hides.
long long Cost(const DockRect& r, const std::vector<DockRect>& taken, int guarded)
{
    long long cost = 0;
    for (size_t i = 0; i < taken.size(); ++i) {
        const DockRect& t = taken[i];
        // A guarded value of -1 matches no index; the guarded rectangle takes the extra weight
        // over its whole height.
        const int headBottom = static_cast<int>(i) == guarded ? t.bottom : std::min(t.bottom, t.top + kHeadStrip);
        cost += Overlap(r, t) + kHeadWeight * Overlap(r, {t.left, t.top, t.right, headBottom});
    }
    return cost;
}

bool Inside(const DockRect& r, const DockRect& area)
{
    return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
}

bool CoversNone(const DockRect& r, const std::vector<DockRect>& taken)
{
    return std::none_of(taken.begin(), taken.end(), [&r](const DockRect& t) { return Overlap(r, t) > 0; });
}

// Moved (and shrunk when larger) into the area.
DockRect IntoArea(const DockRect& r, const DockRect& area)
{
    const int w = std::min(r.Width(), area.Width()), h = std::min(r.Height(), area.Height());
    // The size is cut first so that the upper bound cannot drop below the lower one, which
    // std::clamp requires.
    const int left = std::clamp(r.left, area.left, area.right - w);
    const int top = std::clamp(r.top, area.top, area.bottom - h);
    return {left, top, left + w, top + h};
}

// The edges a largest free part of the area can have: the area's and the taken rectangles'.
std::vector<int> Edges(const std::vector<DockRect>& taken, const DockRect& area, bool across)
{
    std::vector<int> v {across ? area.left : area.top, across ? area.right : area.bottom};
    const int low = across ? area.left : area.top, high = across ? area.right : area.bottom;
    for (const DockRect& t : taken) {
        v.push_back(std::clamp(across ? t.left : t.top, low, high));
        v.push_back(std::clamp(across ? t.right : t.bottom, low, high));
    }
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// The wanted rectangle shrunk into the largest free part of the area that holds the smallest
// size; empty when there is none.
DockRect ShrunkIntoFreePart(
    const DockRect& wanted, const std::vector<DockRect>& taken, const DockRect& area, const FreePlaceRules& rules)
{
    const std::vector<int> xs = Edges(taken, area, true), ys = Edges(taken, area, false);
    DockRect best;
    long long bestSize = 0, bestDistance = LLONG_MAX;
    for (size_t l = 0; l < xs.size(); ++l)
        for (size_t r = l + 1; r < xs.size(); ++r)
            for (size_t t = 0; t < ys.size() && xs[r] - xs[l] >= rules.minWidth; ++t)
                for (size_t b = t + 1; b < ys.size(); ++b) {
                    const DockRect part {xs[l], ys[t], xs[r], ys[b]};
                    if (!CoversNone(part, taken))
                        break; // a taller part covers it as well
                    if (part.Height() < rules.minHeight)
                        continue;
                    // Parts are ranked by the size of the fitted frame, not by their own, and ties
                    // go to the smaller move. With a free part {700,0,1000,800}, a wanted
                    // {100,100,500,400} becomes {700,100,1000,400}.
                    const DockRect p = IntoArea(wanted, part);
                    const long long size = static_cast<long long>(p.Width()) * p.Height();
                    const long long distance = std::abs(p.left - wanted.left) + std::abs(p.top - wanted.top);
                    if (size > bestSize || (size == bestSize && distance < bestDistance))
                        best = p, bestSize = size, bestDistance = distance;
                }
    return best;
}

} // namespace

DockRect FindFreePlace(
    const DockRect& wanted, const std::vector<DockRect>& taken, const DockRect& area, const FreePlaceRules& rules)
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
    // The order of the list decides: the wanted place wins if it is free, then the neighbours of
    // the first taken rectangle.
    for (const DockRect& p : places)
        if (Inside(p, area) && CoversNone(p, taken))
            return p;
    if (rules.minWidth > 0 && rules.minHeight > 0)
        if (const DockRect p = ShrunkIntoFreePart(wanted, taken, area, rules); !p.IsEmpty())
            return p;
    DockRect best = IntoArea(wanted, area);
    long long bestCost = LLONG_MAX;
    // Candidates are moved into the area before they are costed, and the strict comparison keeps
    // the earlier one on a tie.
    for (const DockRect& p : places) {
        const DockRect in = IntoArea(p, area);
        const long long c = Cost(in, taken, rules.guarded);
        if (c < bestCost)
            best = in, bestCost = c;
    }
    return best;
}

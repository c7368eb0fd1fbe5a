/*
 * Translates between a frame's rectangle and its docking state, a code for the edge it touches
 * plus a rectangle relative to that edge. ScreenDockCode and FrameDockCode derive the code,
 * CalcRelRectOf the relative rectangle, and CalcDockedRectOf turns both back into a window
 * rectangle once the reference or work area has moved. The last two must stay exact inverses in
 * their sign conventions, which differ by kind and alignment. The remaining functions convert
 * between window rectangles and visible bounds.
 */
#include "DockGeom.h"

#include "DockWnd.h"

namespace {

uint32_t AlignBits(bool first, bool second)
{
    return (first ? 1u : 0u) | (second ? 2u : 0u);
}

// Inclusive, so ranges that merely touch count as overlapping; frames meeting only at a corner are
// therefore still docked to each other.
bool Overlap(int aLo, int aHi, int bLo, int bHi)
{
    return aHi >= bLo && bHi >= aLo;
}

// The relative rectangle of a window rectangle whose visible bounds have the relative
// rectangle qb: with it the docked-rectangle table gives the window rectangle directly. Each
// axis follows the table's formula for the kind and alignment; an axis the table takes from
// the work area alone (an aligned screen edge) keeps qb.
DockRect ShiftForMargins(uint32_t kind, uint32_t b, const DockRect& qb, const DockRect& fb, const DockRect& m)
{
    // fb is the visible bounds, so taking the margins off gives back the window's own size, which
    // the relative rectangle has to carry.
    const int w = fb.Width() - m.left - m.right, h = fb.Height() - m.top - m.bottom;
    DockRect q = qb;
    auto span = [](int& lo, int& hi, int start, int size) {
        lo = start;
        hi = start + size;
    };
    // Traced for a frame right of {0,0,400,600} with no aligned edge, bounds {400,50,700,450} and
    // margins {8,30,8,8}: qb is {0,-50,300,350}, the result {8,-80,292,282}. CalcDockedRectOf then
    // gives left 400 + 8 = 408 and top 0 - (-80) = 80, the window's own corner.
    switch (kind) {
    case kDockAreaLeft: span(q.left, q.right, qb.left + m.left, w); break;
    case kDockAreaRight: span(q.left, q.right, qb.left - m.right, w); break;
    case kDockRightOf: span(q.left, q.right, qb.left + m.left, w); break;
    case kDockLeftOf: span(q.left, q.right, qb.left - m.right, w); break;
    case kDockAreaTop:
    case kDockAreaBottom:
        if (b == 0) {
            q.left = qb.left + m.left;
            q.right = qb.right - m.right;
        } else {
            span(q.left, q.right, qb.left, w);
        }
        break;
    default: // beside a frame above or below
        // The right margin is added here, while the bottom one is subtracted in the matching
        // vertical case, because CalcDockedRectOf passes q.right as it is but q.bottom negated.
        if (b == 3) {
            q.left = qb.left + m.left;
            q.right = qb.right + m.right;
        } else {
            span(q.left, q.right, b == 0 ? qb.left - m.left : (b == 1 ? qb.left + m.left : qb.left - m.right), w);
        }
        break;
    }
    switch (kind) {
    case kDockAreaLeft:
    case kDockAreaRight:
        if (b == 0) {
            q.top = qb.top + m.top;
            q.bottom = qb.bottom - m.bottom;
        } else {
            span(q.top, q.bottom, qb.top, h);
        }
        break;
    case kDockAreaTop:
    case kDockBelow: span(q.top, q.bottom, qb.top + m.top, h); break;
    case kDockAreaBottom:
    case kDockAbove: span(q.top, q.bottom, qb.top - m.bottom, h); break;
    default: // beside a frame at its left or right
        if (b == 3) {
            q.top = qb.top + m.top;
            q.bottom = qb.bottom - m.bottom;
        } else {
            span(q.top, q.bottom, b == 0 ? qb.top - m.top : (b == 1 ? qb.top + m.top : qb.top - m.bottom), h);
        }
        break;
    }
    return q;
}

// One axis of a frame docked beside or under a reference: lo/hi of the reference, the
// relative rectangle's lo/hi, the size, the alignment bits. out receives lo and hi.
void AlignedSpan(int refLo, int refHi, int qLo, int qHi, int size, uint32_t bits, int& lo, int& hi)
{
    // With both edges aligned the size is ignored and the frame stretches with the reference. With
    // none, qLo holds reference minus frame, hence the subtraction; the other cases add an offset
    // from the aligned edge.
    switch (bits) {
    case 3:
        lo = refLo + qLo;
        hi = refHi - qHi;
        return;
    case 0: lo = refLo - qLo; break;
    case 1: lo = refLo + qLo; break;
    default: lo = refHi - size + qLo; break;
    }
    hi = lo + size;
}

// One axis of a frame at the work area's edge: start aligned, end aligned, or as relative.
void AreaSpan(int areaLo, int areaHi, int qLo, int qHi, int size, uint32_t bits, int& lo, int& hi)
{
    // Bit 1 wins if both are set; an unaligned axis keeps its absolute screen coordinates.
    if (bits & 1) {
        lo = areaLo;
        hi = areaLo + size;
    } else if (bits & 2) {
        lo = areaHi - size;
        hi = areaHi;
    } else {
        lo = qLo;
        hi = qHi;
    }
}

} // namespace

uint32_t ScreenDockCode(const DockRect& f, const DockRect& a)
{
    // Edges must match exactly. Left and right are tested first, so a frame in the top left corner
    // is docked left with bit 1, and the top and bottom codes need no alignment bits. A frame
    // filling the whole height also gets 1, not 3.
    const uint32_t sideBits = f.top == a.top ? 1u : (f.bottom == a.bottom ? 2u : 0u);
    if (f.left == a.left)
        return MakeDockCode(kDockAreaLeft, sideBits);
    if (f.right == a.right)
        return MakeDockCode(kDockAreaRight, sideBits);
    if (f.top == a.top)
        return MakeDockCode(kDockAreaTop, 0);
    if (f.bottom == a.bottom)
        return MakeDockCode(kDockAreaBottom, 0);
    return 0;
}

uint32_t FrameDockCode(const DockRect& f, const DockRect& r)
{
    const bool vOverlap = Overlap(f.top, f.bottom, r.top, r.bottom);
    const bool hOverlap = Overlap(f.left, f.right, r.left, r.right);
    const uint32_t vBits = AlignBits(f.top == r.top, f.bottom == r.bottom);
    const uint32_t hBits = AlignBits(f.left == r.left, f.right == r.right);
    // Side contact is tested before contact above or below, so a frame at {100,100,200,200}
    // touching {0,0,100,100} at the corner counts as right of it, with no alignment bits.
    if (r.right == f.left)
        return vOverlap ? MakeDockCode(kDockRightOf, vBits) : 0;
    if (f.right == r.left)
        return vOverlap ? MakeDockCode(kDockLeftOf, vBits) : 0;
    if (r.bottom == f.top)
        return hOverlap ? MakeDockCode(kDockBelow, hBits) : 0;
    if (f.bottom == r.top)
        return hOverlap ? MakeDockCode(kDockAbove, hBits) : 0;
    return 0;
}

static DockRect RelRectOfBounds(uint32_t code, const DockRect& f, const DockRect* ref)
{
    const uint32_t kind = DockKindOf(code), b = DockBitsOf(code);
    const int w = f.Width(), h = f.Height();
    DockRect q = f;
    switch (kind) {
    case kDockAreaLeft:
    case kDockAreaRight: {
        const int top = b == 0 ? f.top : 0;
        q = {0, top, w, top + h};
        break;
    }
    case kDockAreaTop:
    case kDockAreaBottom: {
        const int left = b == 0 ? f.left : 0;
        q = {left, 0, left + w, h};
        break;
    }
    case kDockRightOf:
    case kDockLeftOf:
        if (!ref)
            return f;
        // A zero height marks the axis as taken from the reference. Without alignment the top is
        // stored as reference minus frame, the sign AlignedSpan expects for bits 0.
        if (b == 3)
            q = {0, 0, w, 0};
        else if (b == 0)
            q = {0, ref->top - f.top, w, ref->top - f.top + h};
        else
            q = {0, 0, w, h};
        break;
    case kDockBelow:
    case kDockAbove:
        if (!ref)
            return f;
        if (b == 3)
            q = {0, 0, 0, h};
        else if (b == 0)
            q = {ref->left - f.left, 0, ref->left - f.left + w, h};
        else
            q = {0, 0, w, h};
        break;
    default: return f;
    }
    return q;
}

DockRect CalcRelRectOf(uint32_t code, const DockRect& f, const DockRect* ref, const DockRect* margins)
{
    if (!margins)
        return RelRectOfBounds(code, f, ref);
    const uint32_t kind = DockKindOf(code);
    // These cases keep the absolute rectangle, as RelRectOfBounds does, and must leave before the
    // shift, which would otherwise treat them as docked and move them by the margins.
    if (kind == kDockNone || kind > kDockAbove || (IsFrameDockCode(code) && !ref))
        return f;
    const DockRect fb = ConvertFrameRect(f, *margins, true);
    return ShiftForMargins(kind, DockBitsOf(code), RelRectOfBounds(code, fb, ref), fb, *margins);
}

DockRect CalcDockedRectOf(uint32_t code, const DockRect& q, const DockRect* ref, const DockRect& a)
{
    const uint32_t kind = DockKindOf(code), b = DockBitsOf(code);
    const int w = q.Width(), h = q.Height();
    DockRect out = q;
    switch (kind) {
    case kDockAreaLeft:
    case kDockAreaRight:
        out.left = kind == kDockAreaLeft ? a.left + q.left : a.right - w + q.left;
        out.right = out.left + w;
        AreaSpan(a.top, a.bottom, q.top, q.bottom, h, b, out.top, out.bottom);
        return out;
    case kDockAreaTop:
    case kDockAreaBottom:
        AreaSpan(a.left, a.right, q.left, q.right, w, b, out.left, out.right);
        out.top = kind == kDockAreaTop ? a.top + q.top : a.bottom - h + q.top;
        out.bottom = out.top + h;
        return out;
    case kDockRightOf:
    case kDockLeftOf:
        if (!ref)
            return q;
        out.left = kind == kDockRightOf ? ref->right + q.left : ref->left - w + q.left;
        out.right = out.left + w;
        // Negating q.bottom makes the stretched case end at ref->bottom + q.bottom; a stored
        // bottom of -8 thus leaves 8 pixels for the lower border.
        AlignedSpan(ref->top, ref->bottom, q.top, -q.bottom, h, b, out.top, out.bottom);
        return out;
    case kDockBelow:
    case kDockAbove:
        if (!ref)
            return q;
        AlignedSpan(ref->left, ref->right, q.left, q.right, w, b, out.left, out.right);
        out.top = kind == kDockBelow ? ref->bottom + q.top : ref->top - h + q.top;
        out.bottom = out.top + h;
        return out;
    default: return q;
    }
}

// Margins are widths per side held in a DockRect, not a position. The two directions undo each
// other for the same margins.
DockRect ConvertFrameRect(const DockRect& r, const DockRect& m, bool toBounds)
{
    if (toBounds)
        return {r.left - m.left, r.top - m.top, r.right + m.right, r.bottom + m.bottom};
    return {r.left + m.left, r.top + m.top, r.right - m.right, r.bottom - m.bottom};
}

DockRect GetWndFrameRect(const IDockWnd* w)
{
    if (!w || !w->HasDockWindow())
        return {};
    DockRect bounds;
    // A minimised window, or one without usable bounds, is represented by its normal rectangle, so
    // docking still has a place to compare with.
    if (w->IsMinimizedWnd() || !w->GetVisibleBounds(bounds) || bounds.IsEmpty())
        return w->GetNormalRect();
    return bounds;
}

DockRect GetBorderMargins(const IDockWnd* w)
{
    DockRect bounds;
    if (!w || !w->HasDockWindow() || !w->GetVisibleBounds(bounds))
        return {};
    const DockRect win = w->GetWindowRect();
    // Each side is positive when the bounds extend beyond the window: window left 408 and bounds
    // left 400 give a left margin of 8.
    return {win.left - bounds.left, win.top - bounds.top, bounds.right - win.right, bounds.bottom - win.bottom};
}

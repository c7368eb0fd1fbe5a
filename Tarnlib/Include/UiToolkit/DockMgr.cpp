/*
 * Turns the proposed positions of a dragged frame into snapped ones and carries the docked frames
 * along. BeginDrag takes a snapshot of rectangles, cursor and group; each later step passes
 * through Step, which tries the group's outline, then the work area, then single frames, and
 * finally moves the members; EndDrag settles them. The geometry works on visible bounds, and
 * window rectangles are converted with the border margins on the way in and out. The slot table,
 * the last rectangle, the stick accumulators and the skip counter are shared between steps, so
 * BeginDrag must come before any step. Outside a drag the same table serves saved placement, frame
 * cycling and stacking order.
 */
#include "DockMgr.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

int& EdgeRef(DockRect& r, DockEdge e)
{
    switch (e) {
    case kEdgeLeft: return r.left;
    case kEdgeTop: return r.top;
    case kEdgeRight: return r.right;
    default: return r.bottom;
    }
}

// The const_cast only reuses the edge selection of EdgeRef; the rectangle is read here and not
// written.
int EdgeOf(const DockRect& r, DockEdge e)
{
    return EdgeRef(const_cast<DockRect&>(r), e);
}

bool IsHorizontalEdge(DockEdge e)
{
    return e == kEdgeLeft || e == kEdgeRight;
}

// Relies on the order left 0, top 1, right 2, bottom 3: left gives (0 + 2) % 4 = 2, right, and
// bottom gives (3 + 2) % 4 = 1, top.
DockEdge Opposite(DockEdge e)
{
    return static_cast<DockEdge>((e + 2) % 4);
}

// Inclusive on both ends, so rectangles that merely touch count: spans 0 to 100 and 100 to 200
// overlap.
bool OverlapH(const DockRect& r, const DockRect& t)
{
    return t.right >= r.left && r.right >= t.left;
}
bool OverlapV(const DockRect& r, const DockRect& t)
{
    return t.bottom >= r.top && r.bottom >= t.top;
}

} // namespace

// The accumulators must not start at 0, since 0 means "on the line, not yet pulled". kNotStuck is
// far above the break distance, so StickEdge ignores such an edge.
CDockMgr::CDockMgr(IDockHost* host) : m_host(host)
{
    m_stickScreen.fill(kNotStuck);
    m_stickGroup.fill(kNotStuck);
    m_stickSelf.fill(kNotStuck);
    for (DockStick& s : m_stickFrame)
        s.fill(kNotStuck);
}

// Replaces only the frame pointer; the slot's other values stay until a drag, a group build or
// RecordZOrder sets them.
bool CDockMgr::Register(int slot, IDockWnd* frame)
{
    if (slot < 0 || slot >= kSlotCount || !frame)
        return false;
    m_slots[slot].frame = frame;
    return true;
}

void CDockMgr::Unregister(const IDockWnd* frame)
{
    // Starts at 1, so the main frame's slot survives. The slot number also leaves the activation
    // and group lists, but another slot's dockedTo may still name it; UpdateMembers and EndDrag
    // therefore check HasWindow on the reference.
    for (int i = 1; i < kSlotCount; ++i) {
        if (m_slots[i].frame != frame)
            continue;
        m_slots[i] = DockSlot();
        m_activation.erase(std::remove(m_activation.begin(), m_activation.end(), i), m_activation.end());
        m_group.erase(std::remove(m_group.begin(), m_group.end(), i), m_group.end());
    }
}

void CDockMgr::Forget(const IDockWnd* frame)
{
    Unregister(frame);
    if (frame && m_slots[kMainSlot].frame == frame) {
        m_slots[kMainSlot] = DockSlot();
        m_activation.erase(std::remove(m_activation.begin(), m_activation.end(), kMainSlot), m_activation.end());
        m_group.clear();
    }
}

IDockWnd* CDockMgr::GetFrame(int slot) const
{
    return slot >= 0 && slot < kSlotCount ? m_slots[slot].frame : nullptr;
}

int CDockMgr::SlotOf(const IDockWnd* frame) const
{
    // Empty slots hold null, so without this test a null frame would be found in the first empty
    // slot.
    if (!frame)
        return -1;
    for (int i = 0; i < kSlotCount; ++i)
        if (m_slots[i].frame == frame)
            return i;
    return -1;
}

bool CDockMgr::HasWindow(int slot) const
{
    const IDockWnd* f = GetFrame(slot);
    return f && f->HasDockWindow();
}

DockRect CDockMgr::GetFrameBounds(int slot) const
{
    return GetWndFrameRect(GetFrame(slot));
}

DockRect CDockMgr::MarginsOf(int slot) const
{
    return GetBorderMargins(GetFrame(slot));
}

// Built from the normal rectangle, unlike GetFrameBounds, which prefers the reported bounds. An
// empty slot gives a default rectangle.
DockRect CDockMgr::NormalBounds(int slot) const
{
    const IDockWnd* f = GetFrame(slot);
    return f ? ConvertFrameRect(f->GetNormalRect(), GetBorderMargins(f), true) : DockRect();
}

// A relation to the other frame wins over one to the work area. The result can thus be a work area
// code even when another frame was given, and callers asking about frames must test it with
// IsFrameDockCode.
uint32_t CDockMgr::DockCodeOf(int slot, const IDockWnd* other) const
{
    const DockRect f = GetFrameBounds(slot);
    if (other && other->HasDockWindow()) {
        const DockRect r = ConvertFrameRect(other->GetNormalRect(), GetBorderMargins(other), true);
        if (const uint32_t code = FrameDockCode(f, r))
            return code;
    }
    return ScreenDockCode(f, m_host->GetMainWorkArea());
}

// The lowest matching slot wins. dockedTo is 0 both for "docked to the main frame" and for "docked
// to no frame"; only the kind in the returned code tells the two apart.
uint32_t CDockMgr::FindDockCode(int slot, int& dockedTo) const
{
    dockedTo = 0;
    if (slot == kMainSlot)
        return DockCodeOf(slot, nullptr);
    const DockRect f = GetFrameBounds(slot);
    for (int j = 0; j < kSlotCount; ++j) {
        if (j == slot || !HasWindow(j))
            continue;
        if (const uint32_t code = FrameDockCode(f, NormalBounds(j))) {
            dockedTo = j;
            return code;
        }
    }
    return DockCodeOf(slot, nullptr);
}

DockRect CDockMgr::CalcRelRect(uint32_t code, const DockRect& f, const DockRect* ref, const DockRect* margins)
{
    return CalcRelRectOf(code, f, ref, margins);
}

DockRect CDockMgr::CalcDockedRect(uint32_t code, const DockRect& rel, const DockRect* ref, const DockRect* area) const
{
    return CalcDockedRectOf(code, rel, ref, area ? *area : m_host->GetMainWorkArea());
}

// Breadth-first search from the root, with out serving as both result and queue. Index 0 is the
// root, and each member stands behind the slot it is docked to, so a single pass in this order can
// compute every member from an already updated reference. Relative rectangles use the stored
// rects, so these must be current before the call; reRead renews only the root's.
void CDockMgr::BuildGroup(int root, std::vector<int>& out, bool reRead, bool withRelRects)
{
    out.clear();
    for (DockSlot& s : m_slots)
        s.inGroup = false;
    DockSlot& r = m_slots[root];
    r.dockedTo = -1;
    r.dockCode = DockCodeOf(root, nullptr);
    r.outline.reset();
    if (reRead)
        r.rect = NormalBounds(root);
    r.inGroup = true;
    out.push_back(root);
    // Indexed rather than iterated, because push_back in the loop may reallocate the vector.
    for (size_t n = 0; n < out.size(); ++n) {
        const int i = out[n];
        for (int j = 0; j < kSlotCount; ++j) {
            DockSlot& s = m_slots[j];
            if (s.inGroup || !HasWindow(j))
                continue;
            s.dockCode = DockCodeOf(j, m_slots[i].frame);
            // DockCodeOf falls back to the work area, and a frame that only touches the screen
            // edge is no member.
            if (!IsFrameDockCode(s.dockCode))
                continue;
            s.inGroup = true;
            s.dockedTo = i;
            if (withRelRects)
                s.relRect = CalcRelRect(s.dockCode, s.rect, &m_slots[i].rect, nullptr);
            s.outline.reset();
            out.push_back(j);
        }
    }
}

void CDockMgr::RefreshRects()
{
    for (int j = 0; j < kSlotCount; ++j)
        if (HasWindow(j))
            m_slots[j].rect = GetFrameBounds(j);
}

// The main frame carries its group without Ctrl; other frames need Ctrl held at this moment, since
// the mode is not read again during the drag.
void CDockMgr::BeginDrag(int slot)
{
    m_dragging = true;
    m_stickScreen.fill(kNotStuck);
    m_stickGroup.fill(kNotStuck);
    m_stickSelf.fill(kNotStuck);
    for (DockStick& s : m_stickFrame)
        s.fill(kNotStuck);
    m_skipCount = 0;
    m_startRect = m_lastRect = GetFrameBounds(slot);
    m_fullDrag = m_host->IsFullDrag();
    m_groupMode = m_host->IsCtrlDown() || slot == kMainSlot;
    // Must precede BuildGroup, which is told not to re-read and derives the members' relative
    // rectangles from these rects.
    RefreshRects();
    if (m_groupMode)
        for (int j = 0; j < kSlotCount; ++j)
            if (HasWindow(j))
                m_slots[j].dockCode = FindDockCode(j, m_slots[j].dockedTo);
    m_group.clear();
    if (m_groupMode)
        BuildGroup(slot, m_group, false, true);
    m_startCursor = m_host->GetCursorPos();
}

// Call after BeginDrag, which resets the accumulators and supplies the start rectangle, the group
// and the slot rects used here.
void CDockMgr::ArmBreakAway(int slot)
{
    const DockRect r = m_startRect;
    auto arm = [&r](DockStick& s, DockEdge e, int line) {
        if (EdgeOf(r, e) == line)
            s[e] = 0;
    };
    const DockRect area = m_host->GetWorkAreaNear(r);
    // The group sticks by its outer bounds: a member on the screen edge holds the whole group
    // although the dragged frame itself is elsewhere.
    DockRect bounds = r;
    for (int j : m_group)
        if (j != slot)
            bounds = UnionRect(bounds, m_slots[j].rect);
    for (DockEdge e : {kEdgeLeft, kEdgeTop, kEdgeRight, kEdgeBottom}) {
        arm(m_stickScreen, e, EdgeOf(area, e));
        if (EdgeOf(bounds, e) == EdgeOf(area, e))
            m_stickGroup[e] = 0;
    }
    for (int j = 0; j < kSlotCount; ++j) {
        if (j == slot || !HasWindow(j))
            continue;
        const DockRect t = m_slots[j].rect;
        DockStick& s = m_stickFrame[j];
        if (OverlapH(r, t)) {
            arm(s, kEdgeTop, t.bottom);
            arm(s, kEdgeBottom, t.top);
        }
        if (OverlapV(r, t)) {
            arm(s, kEdgeLeft, t.right);
            arm(s, kEdgeRight, t.left);
        }
    }
}

// True only while the edge is getting strictly closer, so a snap does not pull back an edge that
// is leaving. With a distance of 15, going from 20 to 12 away snaps; going from 8 to 12 does not,
// nor does an edge already on the line.
bool CDockMgr::Approaches(int edge, int prev, int line) const
{
    const int d = std::abs(edge - line);
    return d != 0 && d < std::abs(prev - line) && d <= m_snapDistance;
}

void CDockMgr::SnapEdge(DockRect& r, DockEdge e, int line, bool keepSize)
{
    const int delta = line - EdgeOf(r, e);
    EdgeRef(r, e) = line;
    if (keepSize)
        EdgeRef(r, Opposite(e)) += delta;
    // The cursor takes the same shift, because OnMoving derives the position from it. Start left
    // 100 with cursor 500, now cursor 410, gives left 10; snapping to 0 moves the cursor to 400,
    // and the next step computes 100 - 100 = 0 again.
    if (IsHorizontalEdge(e))
        m_host->MoveCursorBy(delta, 0);
    else
        m_host->MoveCursorBy(0, delta);
    // One count per cursor correction; Step answers that many calls with the last rectangle, so
    // the correction is not taken for a movement by the user.
    ++m_skipCount;
}

// One edge per axis at most: left is preferred to right and top to bottom, since with keepSize a
// second snap on the same axis would undo the first.
bool CDockMgr::SnapToWorkArea(DockRect& r, const DockRect& o, const DockRect& a, bool keepSize)
{
    bool snapped = false;
    if (Approaches(r.left, o.left, a.left)) {
        SnapEdge(r, kEdgeLeft, a.left, keepSize);
        snapped = true;
    } else if (Approaches(r.right, o.right, a.right)) {
        SnapEdge(r, kEdgeRight, a.right, keepSize);
        snapped = true;
    }
    if (Approaches(r.top, o.top, a.top)) {
        SnapEdge(r, kEdgeTop, a.top, keepSize);
        return true;
    }
    if (Approaches(r.bottom, o.bottom, a.bottom)) {
        SnapEdge(r, kEdgeBottom, a.bottom, keepSize);
        return true;
    }
    return snapped;
}

// Holds an edge on its line until the summed pull exceeds the break distance. With 10, pulls of 4,
// 4 and 4 sum to 4, 8 and 12: the first two are undone, the third lets go. The sum is signed, so
// opposite pulls cancel.
bool CDockMgr::StickEdge(DockRect& r, const DockRect& o, DockEdge e, int line, int& acc, bool keepSize, int keepLen)
{
    const int d = EdgeOf(r, e) - line;
    // Acts only on an edge moving away from the line; one on it or coming closer is left alone.
    if (d == 0 || std::abs(EdgeOf(o, e) - line) >= std::abs(d))
        return false;
    // A single jump beyond the break distance frees the edge at once. The second test passes over
    // edges that were never stuck or have already broken away.
    if (std::abs(d) > m_breakDistance || std::abs(acc) >= m_breakDistance)
        return false;
    acc += d;
    if (std::abs(acc) <= m_breakDistance) {
        EdgeRef(r, e) = line;
        // The opposite edge is rebuilt from the length measured before any sticking, so correcting
        // both edges of an axis cannot change the size.
        if (keepSize)
            EdgeRef(r, Opposite(e)) = (e == kEdgeLeft || e == kEdgeTop) ? line + keepLen : line - keepLen;
        if (IsHorizontalEdge(e))
            m_host->MoveCursorBy(-d, 0);
        else
            m_host->MoveCursorBy(0, -d);
        ++m_skipCount;
    }
    // Also true on the step that breaks away, where the edge stays as proposed; the caller then
    // tries no further frames in this step.
    return true;
}

bool CDockMgr::StickToWorkArea(DockRect& r, const DockRect& o, const DockRect& a, DockStick& s, bool keepSize)
{
    // An edge exactly on its line starts a fresh pull. As snapping runs before this, an edge that
    // has just snapped is armed in the same step.
    for (DockEdge e : {kEdgeLeft, kEdgeTop, kEdgeRight, kEdgeBottom})
        if (EdgeOf(r, e) == EdgeOf(a, e))
            s[e] = 0;
    const int w = r.Width(), h = r.Height();
    bool acted = false;
    for (DockEdge e : {kEdgeTop, kEdgeBottom, kEdgeLeft, kEdgeRight})
        acted |= StickEdge(r, o, e, EdgeOf(a, e), s[e], keepSize, IsHorizontalEdge(e) ? w : h);
    return acted;
}

bool CDockMgr::SnapToFrame(DockRect& r, const DockRect& o, const DockRect& t, bool keepSize)
{
    const int sd = m_snapDistance;
    bool snapped = false;
    auto trySnap = [&](DockEdge e, int line) {
        if (!Approaches(EdgeOf(r, e), EdgeOf(o, e), line))
            return false;
        SnapEdge(r, e, line, keepSize);
        snapped = true;
        return true;
    };
    // Outer edges first: they may meet only if the frames are level with each other, give or take
    // the snap distance. The || stops after the first edge, keeping one snap per axis.
    if (t.bottom + sd >= r.top && r.bottom >= t.top - sd)
        trySnap(kEdgeLeft, t.right) || trySnap(kEdgeRight, t.left);
    if (t.right + sd >= r.left && r.right >= t.left - sd)
        trySnap(kEdgeTop, t.bottom) || trySnap(kEdgeBottom, t.top);
    // Aligning like edges (top with top, left with left) makes sense only for frames that already
    // touch, including by a snap made just above. Frames touching side by side align vertically,
    // stacked ones horizontally.
    if (r.top != t.bottom && r.bottom != t.top) {
        const bool sideBySide = t.right == r.left || t.left == r.right;
        if (sideBySide && OverlapV(r, t))
            trySnap(kEdgeTop, t.top) || trySnap(kEdgeBottom, t.bottom);
        return snapped;
    }
    if (OverlapH(r, t))
        trySnap(kEdgeLeft, t.left) || trySnap(kEdgeRight, t.right);
    return snapped;
}

bool CDockMgr::StickToFrame(DockRect& r, const DockRect& o, const DockRect& t, DockStick& s, bool keepSize)
{
    const int w = r.Width(), h = r.Height();
    bool acted = false;
    // Both edges of a pair are marked stuck when on their lines, then tested.
    auto pairOf = [&](DockEdge e1, int line1, DockEdge e2, int line2) {
        const bool on1 = EdgeOf(r, e1) == line1, on2 = EdgeOf(r, e2) == line2;
        if (on1)
            s[e1] = 0;
        if (on2)
            s[e2] = 0;
        for (auto [e, line] : {std::pair {e1, line1}, std::pair {e2, line2}})
            acted |= StickEdge(r, o, e, line, s[e], keepSize, IsHorizontalEdge(e) ? w : h);
    };
    if (OverlapH(r, t))
        pairOf(kEdgeTop, t.bottom, kEdgeBottom, t.top);
    if (OverlapV(r, t))
        pairOf(kEdgeLeft, t.right, kEdgeRight, t.left);
    // Evaluated after the facing edges were put back, so a frame still held against its neighbour
    // counts as touching and its alignment can stick too.
    if ((t.bottom == r.top || t.top == r.bottom) && OverlapH(r, t))
        pairOf(kEdgeLeft, t.left, kEdgeRight, t.right);
    if ((t.right == r.left || t.left == r.right) && OverlapV(r, t))
        pairOf(kEdgeTop, t.top, kEdgeBottom, t.bottom);
    return acted;
}

// Group mode stays on with an empty group, so releasing Shift does not bring the members back
// during this drag. With inGroup cleared, they become snap targets again.
void CDockMgr::ClearDocking()
{
    for (DockSlot& s : m_slots) {
        s.dockedTo = -1;
        s.dockCode = 0;
        s.inGroup = false;
    }
    m_group.clear();
}

bool CDockMgr::HasOtherMembers(int slot) const
{
    return std::any_of(m_group.begin(), m_group.end(), [slot](int j) { return j != slot; });
}

// Places the members for the dragged bounds v, in group order so that chains resolve in one pass.
// With moveWindows off only the stored rects change, which SnapGroup uses to measure the group.
void CDockMgr::UpdateMembers(int slot, const DockRect& v, bool moveWindows)
{
    for (size_t n = 1; n < m_group.size(); ++n) {
        DockSlot& s = m_slots[m_group[n]];
        if (s.dockedTo < 0)
            continue;
        // A reference whose window has gone is replaced by the dragged frame.
        const bool toDragged = s.dockedTo == slot || !HasWindow(s.dockedTo);
        const DockRect ref = toDragged ? v : m_slots[s.dockedTo].rect;
        s.rect = CalcDockedRect(s.dockCode, s.relRect, &ref);
        if (!moveWindows || !s.frame)
            continue;
        if (m_fullDrag) {
            // With its size: a member aligned on both sides takes the new height or width.
            s.frame->SetDockWindowRect(ConvertFrameRect(s.rect, MarginsOf(m_group[n]), false), false, false);
            continue;
        }
        // The old outline is handed over with the new one; it is null on the first step, when
        // nothing has been drawn yet.
        m_host->DrawDragOutline(s.outline.get(), &s.rect);
        if (s.outline)
            *s.outline = s.rect;
        else
            s.outline = std::make_unique<DockRect>(s.rect);
    }
}

// Snaps the union of dragged frame and members to the work area, then gives v the same shift. If
// the union moves from left 8 to 0, v moves 8 to the left too. The members' rects are left at the
// unsnapped place until Step calls UpdateMembers again.
bool CDockMgr::SnapGroup(int slot, DockRect& v)
{
    DockRect before = m_lastRect;
    for (int j : m_group)
        if (j != slot)
            before = UnionRect(before, m_slots[j].rect);
    UpdateMembers(slot, v, false);
    DockRect after = v;
    for (int j : m_group)
        if (j != slot)
            after = UnionRect(after, m_slots[j].rect);
    // No member reaches beyond the dragged frame, so SnapAlone covers the case.
    if (after == v)
        return false;
    DockRect b = after;
    const DockRect area = m_host->GetWorkAreaNear(m_lastRect);
    bool acted = SnapToWorkArea(b, before, area, true);
    acted |= StickToWorkArea(b, before, area, m_stickGroup, true);
    v = {v.left + b.left - after.left, v.top + b.top - after.top, v.right + b.right - after.right,
        v.bottom + b.bottom - after.bottom};
    return acted;
}

// The work area has priority: once it acts, no frame is tried. Among frames the lowest slot that
// acts ends the search.
bool CDockMgr::SnapAlone(int slot, DockRect& v, bool keepSize, bool sizing)
{
    const DockRect area = m_host->GetWorkAreaNear(m_lastRect);
    bool acted = SnapToWorkArea(v, m_lastRect, area, keepSize);
    acted |= StickToWorkArea(v, m_lastRect, area, m_stickScreen, keepSize);
    if (acted)
        return true;
    // A frame dragged alone can also snap to itself: to its current bounds in full drag, or to its
    // starting place while only an outline moves.
    if (!m_groupMode) {
        const DockRect self = m_fullDrag ? GetFrameBounds(slot) : m_startRect;
        acted = SnapToFrame(v, m_lastRect, self, keepSize);
        acted |= StickToFrame(v, m_lastRect, self, m_stickSelf, keepSize);
    }
    for (int j = 0; j < kSlotCount && !acted; ++j) {
        // Moving members travel along and would be pointless targets; when sizing they are kept as
        // targets.
        if (j == slot || !HasWindow(j) || (m_groupMode && !sizing && m_slots[j].inGroup))
            continue;
        const DockRect t = m_slots[j].rect;
        acted = SnapToFrame(v, m_lastRect, t, keepSize);
        acted |= StickToFrame(v, m_lastRect, t, m_stickFrame[j], keepSize);
    }
    return acted;
}

// Works on visible bounds. The last rectangle is updated after snapping, so the next step measures
// its approach from where the frame was really put.
DockRect CDockMgr::Step(int slot, DockRect v, bool sizing, bool snap)
{
    if (m_skipCount > 0) {
        --m_skipCount;
        return m_lastRect;
    }
    if (m_host->IsShiftDown()) {
        ClearDocking();
        m_lastRect = v;
        return v;
    }
    if (snap) {
        const bool keepSize = !sizing;
        bool acted = m_groupMode && HasOtherMembers(slot) && SnapGroup(slot, v);
        if (!acted)
            SnapAlone(slot, v, keepSize, sizing);
    }
    if (m_groupMode)
        UpdateMembers(slot, v, true);
    m_lastRect = v;
    if (sizing)
        m_slots[slot].rect = v;
    return v;
}

DockRect CDockMgr::OnMoving(int slot, const DockRect& proposed)
{
    // Proposals arrive as window rectangles, while the stored rectangles are visible bounds; the
    // margins are taken off here and put back on return.
    const DockRect m = MarginsOf(slot);
    DockRect v = ConvertFrameRect(proposed, m, true);
    if (v == m_lastRect)
        return proposed;
    // The frame follows the cursor exactly, whatever the proposal rounded.
    const DockPoint c = m_host->GetCursorPos();
    v = m_startRect.Offset(c.x - m_startCursor.x, c.y - m_startCursor.y);
    if (v == m_lastRect)
        return ConvertFrameRect(v, m, false);
    return ConvertFrameRect(Step(slot, v, false, true), m, false);
}

DockRect CDockMgr::OnSizing(int slot, int /*edge*/, const DockRect& proposed)
{
    const DockRect m = MarginsOf(slot);
    const DockRect v = ConvertFrameRect(proposed, m, true);
    if (v == m_lastRect)
        return proposed;
    // The proposal is used directly, not the cursor offset as in OnMoving, since an offset shifts
    // all four edges and could not change the size.
    return ConvertFrameRect(Step(slot, v, true, true), m, false);
}

DockRect CDockMgr::OnMovedTo(int slot, const DockRect& proposed, bool sized, bool snap)
{
    const DockRect m = MarginsOf(slot);
    const DockRect v = ConvertFrameRect(proposed, m, true);
    if (v == m_lastRect)
        return proposed;
    if (!snap) {
        // Only the group follows; the step's start stays, so the final step snaps from it.
        if (m_host->IsShiftDown())
            ClearDocking();
        else if (m_groupMode)
            UpdateMembers(slot, v, true);
        return proposed;
    }
    return ConvertFrameRect(Step(slot, v, sized, true), m, false);
}

// Returns true after any group-mode drag, even if Shift emptied the group meanwhile.
bool CDockMgr::EndDrag(int slot)
{
    m_dragging = false;
    if (!m_groupMode)
        return false;
    // The outlines must be erased before any window moves; the stored rectangles are still needed
    // below and are released only in the next loop.
    if (!m_fullDrag)
        for (size_t n = 1; n < m_group.size(); ++n)
            if (const DockRect* o = m_slots[m_group[n]].outline.get())
                m_host->DrawDragOutline(o, nullptr);
    // A frame that ends where it began, as after a cancelled drag, takes its members back to their
    // starting places. Otherwise outline mode moves them to their last outline, and in full drag
    // they are already in place.
    const bool backAtStart = GetFrameBounds(slot) == m_startRect;
    for (size_t n = 1; n < m_group.size(); ++n) {
        const int j = m_group[n];
        DockSlot& s = m_slots[j];
        bool move = false;
        if (backAtStart && s.dockedTo >= 0) {
            const bool toDragged = s.dockedTo == slot || !HasWindow(s.dockedTo);
            const DockRect ref = toDragged ? m_startRect : m_slots[s.dockedTo].rect;
            s.rect = CalcDockedRect(s.dockCode, s.relRect, &ref);
            move = true;
        } else if (!m_fullDrag && s.outline) {
            s.rect = *s.outline;
            move = true;
        }
        if (move && s.frame)
            s.frame->SetDockWindowRect(ConvertFrameRect(s.rect, MarginsOf(j), false), false, true);
        s.outline.reset();
    }
    return true;
}

// Expects a group built from the main slot with relative rectangles. References come first in the
// list, so a chained member reads a rect already updated in this pass.
void CDockMgr::FollowMainFrame(const std::vector<int>& group, const DockRect& mainBounds)
{
    for (size_t n = 1; n < group.size(); ++n) {
        const int j = group[n];
        DockSlot& s = m_slots[j];
        if (!HasWindow(j))
            continue;
        // Slot 0 is excluded on purpose: its stored rect is still the old one until the end, so
        // members of the main frame use mainBounds.
        const bool viaOther = s.dockedTo > 0 && HasWindow(s.dockedTo);
        const DockRect ref = viaOther ? m_slots[s.dockedTo].rect : mainBounds;
        s.rect = CalcDockedRect(s.dockCode, s.relRect, &ref);
        s.frame->SetDockWindowRect(ConvertFrameRect(s.rect, MarginsOf(j), false), false, true);
    }
    m_slots[kMainSlot].rect = mainBounds;
}

DockPlacement CDockMgr::CalcInitialRect(int slot, IDockWnd* frame) const
{
    DockPlacement p;
    if (!frame)
        frame = GetFrame(slot);
    if (!frame)
        return p;
    DockState st;
    frame->LoadDockState(st);
    p.showMaximized = st.max != 0;
    const IDockWnd* main = GetFrame(kMainSlot);
    if (!st.monitorId.empty() && main)
        p.monitorFound = main->GetMonitorRectOf(st.monitorId, p.monitorArea);
    // If the saved monitor is not found, the main window's work area stands in for it.
    const DockRect area = p.monitorFound ? p.monitorArea : m_host->GetMainWorkArea();
    const uint32_t kind = DockKindOf(st.dock);
    // The main frame saves toFrame 0, its own slot, so it fails this test and is placed against
    // the area. Any other frame whose reference has no window returns to its saved screen
    // rectangle.
    if (st.toFrame >= 0 && st.toFrame < kSlotCount && st.toFrame != slot && HasWindow(st.toFrame)) {
        if (kind == kDockNone) {
            p.rect = st.screenRect;
        } else if (IsFrameDockCode(st.dock)) {
            const DockRect ref = NormalBounds(st.toFrame);
            p.rect = CalcDockedRectOf(st.dock, st.relRect, &ref, area);
            p.fromMainFrame = st.toFrame == kMainSlot;
        } else {
            p.rect = CalcDockedRectOf(st.dock, st.relRect, nullptr, area);
        }
    } else if (slot != kMainSlot) {
        p.rect = st.screenRect;
    } else {
        p.rect = CalcDockedRectOf(st.dock, st.relRect, nullptr, area);
    }
    return p;
}

void CDockMgr::SaveSlotState(int slot) const
{
    IDockWnd* frame = GetFrame(slot);
    if (!frame || !frame->HasDockWindow())
        return;
    DockState st;
    st.screenRect = frame->GetNormalRect();
    st.max = frame->IsMaximizedWnd() ? 1 : 0;
    // Also fills toFrame, which the reference lookup below reads, so this must come first.
    st.dock = FindDockCode(slot, st.toFrame);
    // The reference as visible bounds: the margin shift then holds for any border margins,
    // a window manager's title bar too.
    DockRect ref;
    const bool hasRef = slot != kMainSlot && HasWindow(st.toFrame);
    if (hasRef)
        ref = NormalBounds(st.toFrame);
    const DockRect margins = GetBorderMargins(frame);
    st.relRect = CalcRelRect(st.dock, st.screenRect, hasRef ? &ref : nullptr, &margins);
    if (const IDockWnd* main = GetFrame(kMainSlot))
        st.monitorId = main->GetMonitorIdOf(frame);
    frame->SaveDockState(st);
}

// Wraps around and never returns the current slot itself: from 37 forward the search goes on at 0
// and ends at 36. For -1 backward cur is 38, so the first loop covers all slots and the second
// finds nothing.
int CDockMgr::NextDockSlot(int current, bool forward) const
{
    auto usable = [this](int j) {
        const IDockWnd* f = GetFrame(j);
        return f && f->HasDockWindow() && f->IsEnabledWnd();
    };
    if (forward) {
        const int cur = current >= 0 ? current : 0;
        for (int j = cur + 1; j < kSlotCount; ++j)
            if (usable(j))
                return j;
        for (int j = 0; j < cur; ++j)
            if (usable(j))
                return j;
        return -1;
    }
    const int cur = current >= 0 ? current : kSlotCount;
    for (int j = cur - 1; j >= 0; --j)
        if (usable(j))
            return j;
    for (int j = kSlotCount - 1; j > cur; --j)
        if (usable(j))
            return j;
    return -1;
}

void CDockMgr::NoteActivated(int slot)
{
    if (slot < 0 || slot >= kSlotCount)
        return;
    // Erasing first keeps each slot in the list at most once.
    m_activation.erase(std::remove(m_activation.begin(), m_activation.end(), slot), m_activation.end());
    m_activation.insert(m_activation.begin(), slot);
}

void CDockMgr::RecordZOrder()
{
    // While a restore is under way the recorded order is kept, so windows activated by it do not
    // overwrite the order.
    if (m_restoring)
        return;
    for (DockSlot& s : m_slots)
        s.zOrder = 0;
    // Frames never activated stand below the activated ones, in slot order.
    std::vector<int> order;
    for (int j : m_activation)
        if (HasWindow(j))
            order.push_back(j);
    for (int j = 0; j < kSlotCount; ++j)
        if (HasWindow(j) && std::find(order.begin(), order.end(), j) == order.end())
            order.push_back(j);
    // With activation 3, 1 and windows in slots 0, 1 and 3, the order is 3, 1, 0 and they get
    // zOrder 0, 1 and 2.
    for (size_t k = 0; k < order.size(); ++k)
        m_slots[order[k]].zOrder = static_cast<int>(k);
}

// Relies on the distinct numbers RecordZOrder gives out: if two slots share a number, only the
// lower slot is listed. Slots without a window keep 0 and are filtered by HasWindow.
std::vector<int> CDockMgr::ZOrderList() const
{
    std::vector<int> out;
    for (int k = 0; k < kSlotCount; ++k)
        for (int j = 0; j < kSlotCount; ++j)
            if (HasWindow(j) && m_slots[j].zOrder == k) {
                out.push_back(j);
                break;
            }
    return out;
}

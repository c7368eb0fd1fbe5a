/*
 * Turns mouse events over the two strips into jumps, selections, tips, status texts and cursor
 * shapes, and passes the view's zoom on to the strips for drawing. A press starts a drag by
 * setting m_dragStrip; from then on moves and the release go to OnDragMouse, and EndDrag decides
 * whether the selection is set or cleared. The strips read the selection, the drag ends and the
 * redraw flag back through the ISndImgStripHost methods while they draw. Init must run before
 * Draw, as it gives the strips their surfaces.
 */
#include "SndImgMngr.h"

#include "MainOpt.h"
#include "SndImgData.h"
#include "SndImgDrawMath.h"
#include "SndImgHost.h"

#include <algorithm>

using SndImgDraw::Snap;

SndImgMngr::SndImgMngr(ISndImgHost& host, ISndImgMngrView& view)
    : m_host(host), m_view(view), m_booksUp(host.Options().GetOptBool("SndImgBookInUp"))
{ }

SndImgMngr::~SndImgMngr()
{
    // A drag may still be running when the manager goes; the view must not keep the mouse grabbed.
    if (m_captured)
        m_view.CaptureMouse(false);
}

void SndImgMngr::Init(ISndImgSurface* overview, ISndImgSurface* detail, CReleaseModeDebug* log)
{
    if (overview)
        m_strips[0].Init(overview, SndImgWnd::Overview, this, log);
    if (detail)
        m_strips[1].Init(detail, SndImgWnd::Detail, this, log);
}

int SndImgMngr::DrawType() const
{
    return m_host.Options().GetOptInt("SndImgTypeDraw");
}

void SndImgMngr::Draw(double position, double start, double levelZoom, double secPerPixel)
{
    // The Redraw event carries no mouse data. It lets OnMouse drop a drag whose recording has lost
    // its duration before anything is drawn.
    OnMouse({Mouse::Redraw, {}, false});
    // A Draw reached from within a running Draw returns at once, so the snapshot and the strips
    // are not changed under the outer one.
    if (m_inDraw)
        return;
    ++m_inDraw;
    SndImgData& data = m_host.Data();
    const bool copied = data.TakeSnapshot();
    const bool force = copied || data.bRepaint;
    const double snapped = secPerPixel > 0 ? Snap(start, secPerPixel) : start;
    // The detail strip is drawn first because the overview shows the range the detail covers.
    for (int i : {1, 0})
        m_strips[i].Draw(
            force, data.DisplaySlots(), data.ImageFormat(), data.Duration(), position, snapped, levelZoom, secPerPixel);
    // Cleared after both strips are drawn: they can ask for m_redraw through RedrawAsked during
    // Draw, and an earlier reset would hide the request from them.
    data.bRepaint = false;
    m_redraw = false;
    --m_inDraw;
}

int SndImgMngr::StripAt(const QPoint& p, int* x, bool* hidden) const
{
    *hidden = false;
    // A hidden strip ends the search, even if the point lies in the other one, and OnMouse then
    // ignores the event. The overview is tested first.
    for (int i = 0; i < 2; ++i) {
        if (!m_view.StripShown(i)) {
            *hidden = true;
            return kNoStrip;
        }
        const QRect r = m_view.StripRect(i);
        if (r.contains(p)) {
            *x = p.x() - r.left();
            return i;
        }
    }
    *x = 0;
    return kNoStrip;
}

void SndImgMngr::SetCursor(ISndImgMngrView::Cursor c)
{
    m_view.SetCursorShape(c);
}

void SndImgMngr::OnMouse(const Mouse& m)
{
    const double e = m_host.Data().Duration();
    // The recording went away during a drag: the drag ends and the mouse is released without
    // touching the selection.
    if (e <= 0 && m_dragStrip >= 0) {
        m_dragStrip = -1;
        m_dragging = false;
        if (m_captured)
            m_view.CaptureMouse(false), m_captured = false;
    }
    if (m.kind == Mouse::Redraw)
        return;
    const bool inDrag = m_dragStrip >= 0;
    if (inDrag && (m.kind == Mouse::RightDown || m.kind == Mouse::RightUp))
        return;
    // A move repeated at the same point only refreshes the cursor shape, as the zoom margin can
    // change without the mouse moving. Status text and tip stay as they are.
    if (m.kind == Mouse::Move && m.pos == m_lastPoint) {
        if (m_cursorMode == 1)
            SetCursor(ISndImgMngrView::kResize);
        else
            SetCursor(m_view.IsLevelZoomMargin(m.pos) ? ISndImgMngrView::kLevelZoom : ISndImgMngrView::kArrow);
        return;
    }
    int strip = kNoStrip, x = 0;
    if (m.kind == Mouse::Leave) {
        strip = kNoStrip;
    } else if (m.kind == Mouse::RightDown) {
        return;
    } else {
        m_lastPoint = m.pos;
        // A running drag skips the strip test, so it goes on when the mouse leaves the strip.
        if (inDrag && (m.kind == Mouse::Move || m.kind == Mouse::LeftUp))
            return OnDragMouse(m, e);
        bool hidden = false;
        strip = StripAt(m.pos, &x, &hidden);
        if (hidden)
            return;
    }
    // A time of -1 means that no strip is under the mouse; ShowStatus then empties the status
    // text.
    double t = -1, s = 0.1;
    // The first event off the strips still passes, to clear the status text and the tip. Later
    // ones stop here, since m_lastStrip is kNoStrip by then.
    if (strip == kNoStrip) {
        if (m_lastStrip == kNoStrip)
            return;
    } else {
        t = m_strips[strip].XToSec(x, &s);
        if (s <= 0)
            s = 0.1;
    }
    if (m.kind == Mouse::LeftDouble && e > 0) {
        // Only a time on a strip is a place to jump to.
        if (strip != kNoStrip)
            m_host.GoToPoint(t);
    } else if (e > 0 && (strip != kNoStrip || !m_host.IsPlayingNotPaused())) {
        if (m.kind == Mouse::LeftDown && strip != kNoStrip) {
            OnPress(t, e, m.shift, strip);
        } else if (m.kind == Mouse::Move && m_dragStrip < 0 && m_selSet && strip != kNoStrip) {
            // The result is kept in m_cursorMode, so that a repeated move at the same point shows
            // the same cursor without testing the edges again.
            const bool near = m_strips[strip].IsNearSelEdge(m_selStart, m_selEnd, t);
            m_cursorMode = near ? 1 : 0;
            SetCursor(near ? ISndImgMngrView::kResize : ISndImgMngrView::kArrow);
        }
    }
    ShowStatus(t, s, e);
    if (m.kind == Mouse::RightUp)
        m_view.ShowMenu(t, m.pos, strip);
    else if (m.kind == Mouse::Move)
        ShowTip(m.pos);
    m_lastStrip = strip;
    m_lastX = x;
}

void SndImgMngr::OnPress(double t, double e, bool shift, int strip)
{
    (void)e;
    // Shift moves the edge on the pressed side of the middle. With 10 to 20 selected, a press at
    // 18 gives 10 to 18, one at 12 gives 12 to 20 and one at 30 gives 10 to 30. It is applied at
    // once and starts no drag.
    if (shift && m_selSet) {
        if (t > (m_selStart + m_selEnd) / 2)
            m_anchor = m_selStart, m_end = t;
        else
            m_anchor = t, m_end = m_selEnd;
        SetSel(true);
        return;
    }
    if (m_dragStrip >= 0)
        return;
    m_dragStrip = strip;
    m_redraw = true;
    const SndImgWnd& w = m_strips[strip];
    // Near an edge the opposite edge becomes the anchor: grabbing 20 in 10 to 20 anchors at 10. If
    // both edges are near, the end is the one that moves. Elsewhere a new selection starts with
    // both ends at the pressed time.
    if (m_selSet && w.IsNearSelEdge(m_selStart, m_selEnd, t)) {
        m_dragging = true;
        m_anchor = w.IsNearX(t, m_selEnd) ? m_selStart : m_selEnd;
        m_end = t;
    } else {
        m_anchor = m_end = t;
    }
    m_cursorMode = 1;
    m_view.CaptureMouse(true);
    m_captured = true;
    SetCursor(ISndImgMngrView::kResize);
    // This works only with m_dragStrip already set; SetPointer does nothing outside a drag.
    SetPointer(m_end);
}

void SndImgMngr::ShowStatus(double t, double s, double e)
{
    // Times are compared by column, so one slightly past the end but in the last column still
    // counts. An open menu keeps the text it was opened with.
    if (e == 0 || t < 0 || Snap(t, s) > Snap(e, s)) {
        if (!m_menuOpen)
            m_view.SetStatusText({});
        return;
    }
    std::string text;
    if (m_dragStrip < 0 && m_view.TimeText(t, text))
        m_view.SetStatusText(text);
}

void SndImgMngr::ShowTip(const QPoint& p)
{
    std::string text;
    const SndImgData& data = m_host.Data();
    // The overview has tips only when the bookmarks are drawn on it. A point on no strip leaves
    // the text empty, which hides the tip.
    for (int i : {0, 1}) {
        const QRect r = m_view.StripRect(i);
        if (!r.contains(p) || (i == 0 && !m_booksUp))
            continue;
        text = m_strips[i].GetTipText(p.x() - r.left(), data);
        break;
    }
    m_view.SetTip(text, p);
}

void SndImgMngr::OnDragMouse(const Mouse& m, double e)
{
    SndImgWnd& w = m_strips[m_dragStrip];
    const QRect r = m_view.StripRect(m_dragStrip);
    // Dragging past a side holds the end at the outermost column: 799 on a strip 800 wide. The
    // inner max keeps the clamp range valid for a strip without width.
    const int x = std::clamp(m.pos.x() - r.left(), 0, std::max(0, r.width() - 1));
    const double before = m_end;
    double s = 0.1;
    m_end = w.XToSec(x, &s);
    if (s <= 0)
        s = 0.1;
    // One end within the recording is enough; the other is clamped when the selection is set.
    const bool inside = (m_anchor >= 0 && m_anchor <= e) || (m_end >= 0 && m_end <= e);
    std::string text;
    if (inside && m_view.TimeText(std::clamp(m_end, 0.0, e), text))
        m_view.SetStatusText(text);
    if (m.kind == Mouse::LeftUp)
        EndDrag(inside, e, s);
    else
        SetSel(false);
    const bool inStrip = m.pos.x() >= r.left() && m.pos.x() <= r.right();
    // EndDrag has just read m_moved, so it is reset only now. While dragging it is set once the
    // end reaches another column, which tells a drag from a plain click.
    if (m.kind == Mouse::LeftUp)
        m_moved = false;
    else if (inStrip && Snap(before, s) != Snap(m_end, s))
        m_moved = m_dragging = true;
}

void SndImgMngr::EndDrag(bool inside, double e, double s)
{
    m_cursorMode = 0;
    if (m_captured)
        m_view.CaptureMouse(false), m_captured = false;
    SetCursor(ISndImgMngrView::kArrow);
    // The strips are reset directly, because the manager's own SetPointer would also ask the view
    // for an update.
    for (SndImgWnd& w : m_strips)
        w.SetPointer(SndImgWnd::kNoPointer);
    if (!inside)
        RedrawMarks();
    m_dragging = false;
    // With the drag over before SetSel runs, its SetPointer call returns early and the pointer
    // just removed does not come back.
    m_dragStrip = -1;
    m_redraw = true;
    if (inside) {
        // A release in another column after a move sets the selection. A click, or a drag back to
        // its first column, clears it when the anchor is not 0.
        if (Snap(m_anchor, s) != Snap(m_end, s) && m_moved) {
            SetSel(true);
        } else if (m_anchor != 0) {
            ClearSel();
            m_host.Data().bRepaint = true;
            m_view.UpdateView();
        }
    } else if (std::min(m_anchor, m_end) < 0 && std::max(m_anchor, m_end) > e) {
        // Both ends lie outside, on opposite sides, so the whole recording is meant: -2 to 65 in a
        // recording of 60 seconds becomes 0 to 60.
        SetSel(true);
    }
}

// Without apply only the pointer and the view are refreshed. With it the ends are ordered and
// clamped: anchor 70 and end 50 in 60 seconds give 50 to 60. A range entirely outside the
// recording leaves the old selection.
void SndImgMngr::SetSel(bool apply)
{
    SetPointer(m_end);
    if (apply) {
        const double e = m_host.Data().Duration();
        const double lo = std::min(m_anchor, m_end), hi = std::max(m_anchor, m_end);
        if (hi >= 0 && lo <= e) {
            m_selSet = true;
            m_selStart = std::clamp(lo, 0.0, e);
            m_selEnd = std::clamp(hi, 0.0, e);
            m_host.SetSel(m_selStart, m_selEnd);
        }
    }
    m_view.UpdateView();
}

void SndImgMngr::ClearSel()
{
    if (!m_selSet)
        return;
    // The manager's copy goes first, so it is already empty if the host asks for a redraw while
    // clearing its own.
    DropSel();
    m_host.ClearSel();
}

// Takes the values as they come: start must not exceed end, and both should lie in the recording.
void SndImgMngr::PutSel(double start, double end)
{
    m_selSet = true;
    m_selStart = start;
    m_selEnd = end;
}

void SndImgMngr::DropSel()
{
    m_selSet = false;
    m_selStart = 0;
    m_selEnd = kNoSelEnd;
}

void SndImgMngr::SetPointer(double sec)
{
    if (m_dragStrip < 0)
        return;
    for (SndImgWnd& w : m_strips)
        w.SetPointer(sec);
    m_view.UpdateView();
}

void SndImgMngr::RedrawMarks()
{
    m_strips[1].RedrawMarks();
    m_strips[0].RedrawMarks();
}

/*
 * Connects top-level windows to one shared docking manager. A frame registers its slot when it is
 * first shown, gets its starting rectangle from saved state or the manager, and then turns Qt's
 * move, activation and close events into calls on the manager. A move the frame did not ask for
 * starts a drag, which a timer ends once the window is quiet and the pointer button is up. The
 * paths share m_known, the last client rectangle asked for or noted, which tells our own
 * placements from the user's. Where clients cannot place windows, frames only get sizes.
 */
#include "DockFrame.h"

#include "AppProfile.h"
#include "DockFreePlace.h"
#include "DockQtHost.h"
#include "PointerButtons.h"
#include "WndGuard.h"
#include "WndUtils.h"
#include "WmFrameExtents.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <cstdlib>

namespace {

QString& PlatformOverride()
{
    static QString name;
    return name;
}

// Saved values beyond this are garbage (and would overflow the rectangle arithmetic).
constexpr int kMaxCoord = 1 << 20;

bool SaneRect(const DockRect& r, bool allowEmpty)
{
    // The edges are checked before Width() and Height() subtract them, so a difference is at most
    // 2097152 and fits an int.
    for (int v : {r.left, r.top, r.right, r.bottom})
        if (std::abs(v) > kMaxCoord)
            return false;
    return allowEmpty ? r.Width() >= 0 && r.Height() >= 0 : r.Width() > 0 && r.Height() > 0;
}

// A relative rectangle keeps positive sizes, except on the axis a frame aligned on both sides
// takes from its reference: there it holds only the border margins.
bool SaneRelRect(uint32_t code, const DockRect& r)
{
    // A failed check is forgiven only for a frame code with both bits set, and the test below
    // still wants a size of at least 0 on the other axis: docked right of a frame, 200 wide and
    // -12 high passes, -200 wide does not.
    if (!SaneRect(r, true) && (DockBitsOf(code) != 3 || !IsFrameDockCode(code)))
        return false;
    const bool stretchesHeight = DockKindOf(code) == kDockRightOf || DockKindOf(code) == kDockLeftOf;
    return stretchesHeight ? r.Width() >= 0 && std::abs(r.Height()) <= kMaxCoord
                           : r.Height() >= 0 && std::abs(r.Width()) <= kMaxCoord;
}

// The view's first control that takes the focus by Tab (the view itself when it does).
void FocusFirstTabStop(QWidget* view)
{
    if (view->focusPolicy() & Qt::TabFocus) {
        view->setFocus(Qt::TabFocusReason);
        return;
    }
    // The focus chain is a ring through the whole window, so the walk skips widgets outside the
    // view and ends when it is back at the view.
    for (QWidget* w = view->nextInFocusChain(); w && w != view; w = w->nextInFocusChain())
        if (view->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
}

// Ctrl+Tab and Ctrl+Shift+Tab anywhere in a frame cycle through the frames.
class CDockKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        const Qt::KeyboardModifiers mods = k->modifiers();
        if (!(mods & Qt::ControlModifier) || (mods & Qt::AltModifier))
            return false;
        // Shift+Tab usually arrives as Key_Backtab, so either that key or the Shift modifier means
        // backward.
        if (k->key() != Qt::Key_Tab && k->key() != Qt::Key_Backtab)
            return false;
        auto* w = qobject_cast<QWidget*>(o);
        auto* frame = w ? qobject_cast<CDockFrame*>(w->window()) : nullptr;
        // Keys in a dialog or any other window that is not a registered frame pass through
        // unchanged.
        if (!frame || !frame->IsRegistered())
            return false;
        CDockFrame* main = CDockFrame::GetDockFrame(CDockMgr::kMainSlot);
        const bool forward = k->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier);
        CDockFrame* next = nullptr;
        QWidget* view = nullptr;
        // The key is consumed even when there is no next frame, so the focused control does not
        // get it.
        if ((main ? main : frame)->GetNextDockFrame(frame, forward, &next, &view) < 0 || !next)
            return true;
        next->raise();
        next->activateWindow();
        if (view) {
            view->setFocus(Qt::TabFocusReason);
            // Queued, so it runs from the event loop after the calls above; with the view as
            // context object it is dropped if the view is deleted first.
            QMetaObject::invokeMethod(
                view, [view] { FocusFirstTabStop(view); }, Qt::QueuedConnection);
        }
        return true;
    }
};

} // namespace

CDockMgr& CDockFrame::DockMgr()
{
    // The host is declared first because the manager keeps its address: statics are destroyed in
    // reverse order, so the host outlives the manager.
    static CDockQtHost host;
    static CDockMgr mgr(&host);
    return mgr;
}

CDockFrame* CDockFrame::GetDockFrame(int n)
{
    // The cast gives null both for no frame and for a docked window of another class, so callers
    // test the result.
    return dynamic_cast<CDockFrame*>(DockMgr().GetFrame(n));
}

void CDockFrame::SetPlatformNameOverride(const QString& name)
{
    PlatformOverride() = name;
}

bool CDockFrame::PlacesWindows()
{
    const QString& o = PlatformOverride();
    return ClientPlacesWindows(o.isEmpty() ? QGuiApplication::platformName() : o);
}

void CDockFrame::InstallKeyFilter()
{
    static bool installed = false;
    if (installed || !qApp)
        return;
    // One filter on the application serves the frames; as a child of qApp it is deleted with it.
    qApp->installEventFilter(new CDockKeyFilter(qApp));
    installed = true;
}

CDockFrame::CDockFrame(int slotId, QWidget* parent) : QMainWindow(parent), m_slotId(slotId)
{
    // Restarted by each step of a drag, so it fires only after the window has been quiet for
    // kSettleMs.
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &CDockFrame::OnSettled);
    // A placement the window manager changed or never confirmed: take what it gave.
    m_placeDone.setSingleShot(true);
    m_placeDone.setInterval(500);
    connect(&m_placeDone, &QTimer::timeout, this, [this] {
        m_placing = false;
        NoteGeometry();
    });
    // Noted here and used up by OnActivated, which then restores the stacking once for each return
    // to the application.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            m_appActivated = true;
    });
    InstallKeyFilter();
}

CDockFrame::~CDockFrame()
{
    // Does nothing for a secondary frame that closeEvent has already taken out; the main frame is
    // still registered after its close and saves its state again here.
    DestroyFrame();
    DockMgr().Forget(this);
}

// Runs before the first show. The window flags come first, since changing them hides a window, and
// the margins come before the rectangle, since the search for a free place and the manager's slot
// both need them.
void CDockFrame::CreateFrame()
{
    if (m_registered)
        return;
    CDockMgr& mgr = DockMgr();
    // A refused slot leaves m_registered false, so the next show tries again.
    if (!mgr.Register(m_slotId, this))
        return;
    m_registered = true;
    CDockFrame* main = GetDockFrame(CDockMgr::kMainSlot);
    if (m_slotId != CDockMgr::kMainSlot) {
        setWindowFlag(Qt::Tool, true); // no taskbar entry of its own
        if (main && (main->windowFlags() & Qt::WindowStaysOnTopHint))
            setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    if (maximumHeight() < 2048)
        setMaximumHeight(2048);
    if (PlacesWindows())
        LearnFrameMargins();
    DockRect r = PlacesWindows() ? CalcCreateRect() : SavedSizeRect();
    DockState stored;
    // Only a secondary frame without a cascade rectangle and without usable stored docking looks
    // for a place beside the open frames; LoadState is false for bad values as well as for absent
    // ones.
    if (PlacesWindows() && m_slotId != CDockMgr::kMainSlot && cascadeRect.IsEmpty() && !LoadState(stored)) {
        r = BesideOpenFrames(r);
        // Where the frame opens by default now (a frame that fits itself to its content when
        // it opens at its default place still does).
        defaultRect = r;
    }
    ApplyCreateRect(r);
    // The slot holds the rectangle including the window manager's frame, while m_known holds the
    // client rectangle.
    mgr.Slot(m_slotId).rect = KnownFrame();
    if (main && main != this) {
        // winId() creates the native window; until then windowHandle() is null.
        winId();
        main->winId();
        if (windowHandle() && main->windowHandle())
            windowHandle()->setTransientParent(main->windowHandle());
    }
}

void CDockFrame::ApplyCreateRect(const DockRect& r)
{
    // Set before the geometry, so that events reporting just this rectangle start no drag in
    // OnGeometryChanged.
    m_known = r;
    if (PlacesWindows()) {
        setGeometry(ToQRect(r));
    } else {
        resize(r.Width(), r.Height());
        // Read back, because the size limits may have changed what was asked for.
        m_known = ToDockRect(geometry());
    }
}

// Before the first show Qt knows no margins, so the window manager is asked, and failing that the
// first visible framed frame lends its own.
void CDockFrame::LearnFrameMargins()
{
    if (RequestFrameExtents(this, &m_wmMargins))
        return;
    // The window manager frames this window as it framed the others.
    for (int n = 0; n < CDockMgr::kSlotCount; ++n)
        if (const CDockFrame* f = GetDockFrame(n); f && f != this && f->isVisible() && f->IsFramed()) {
            m_wmMargins = f->FrameMargins();
            return;
        }
}

bool CDockFrame::IsFramed() const
{
    // The two rectangles are equal as long as Qt knows of no window frame; FrameMargins then falls
    // back on m_wmMargins.
    return frameGeometry() != geometry();
}

QMargins CDockFrame::FrameMargins() const
{
    if (!IsFramed())
        return m_wmMargins;
    // QRect's right() and bottom() are one less than the edge in both rectangles, so the ones
    // cancel out.
    const QRect g = geometry(), f = frameGeometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

DockRect CDockFrame::Outer(const DockRect& r) const
{
    // With margins of 4 and a caption of 28 at the top, a client rectangle from 100, 100 to 500,
    // 400 becomes 96, 72 to 504, 404.
    const QMargins m = FrameMargins();
    return {r.left - m.left(), r.top - m.top(), r.right + m.right(), r.bottom + m.bottom()};
}

// The search works on outer rectangles, minimum sizes included, so that window borders do not
// overlap; the margins come off again at the end because setGeometry takes the client rectangle.
DockRect CDockFrame::BesideOpenFrames(const DockRect& r) const
{
    std::vector<DockRect> taken;
    FreePlaceRules rules;
    for (int n = 0; n < CDockMgr::kSlotCount; ++n)
        if (const CDockFrame* f = GetDockFrame(n); f && f != this && f->isVisible() && !f->isMinimized()) {
            // The size before the push is the index the main frame is about to get.
            if (n == CDockMgr::kMainSlot)
                rules.guarded = int(taken.size());
            taken.push_back(f->Outer(ToDockRect(f->geometry())));
        }
    const QMargins m = FrameMargins();
    const QSize least = minimumSize().expandedTo(minimumSizeHint()).grownBy(m);
    rules.minWidth = least.width();
    rules.minHeight = least.height();
    const DockRect place = FindFreePlace(Outer(r), taken, DockMgr().GetHost()->GetMainWorkArea(), rules);
    return {place.left + m.left(), place.top + m.top(), place.right - m.right(), place.bottom - m.bottom()};
}

DockRect CDockFrame::SavedSizeRect()
{
    DockState st;
    // The result can be ignored, since LoadState fills in the defaults when it refuses the saved
    // values.
    LoadState(st);
    m_showMaximized = st.max != 0;
    return st.screenRect;
}

bool CDockFrame::OnScreen(const DockRect& r, const DockRect& area) const
{
    const QRect q = ToQRect(r);
    const MarginRect m {minVisible.left, minVisible.top, minVisible.right, minVisible.bottom};
    return IsRectInArea(&q, minVisible.IsEmpty() ? nullptr : &m, ToQRect(area));
}

DockRect CDockFrame::CalcCreateRect()
{
    const int caption = CaptionHeight();
    if (!cascadeRect.IsEmpty()) {
        // A cascaded frame opens one caption height down and right of the other; 18 is used when
        // that height is 0 or larger than the rectangle.
        const int c = caption <= 0 || caption > cascadeRect.Height() ? 18 : caption;
        return cascadeRect.Offset(c, c);
    }
    CDockMgr& mgr = DockMgr();
    const DockPlacement p = mgr.CalcInitialRect(m_slotId, this);
    m_showMaximized = p.showMaximized;
    DockRect r = p.rect;
    bool fromMain = p.fromMainFrame;
    const CDockFrame* main = GetDockFrame(CDockMgr::kMainSlot);
    const bool haveMain = main && main != this && main->HasDockWindow();
    const DockRect mainRect = haveMain ? main->GetNormalRect() : DockRect();
    if (haveMain) {
        // A frame that would lie inside the main frame, give or take a caption on each side, is
        // moved until its corner sticks out at the bottom right. With caption 20 and a main frame
        // from 0, 0 to 800, 600, one from 100, 100 to 500, 400 moves to 420, 320 and ends at 820,
        // 620.
        const DockRect inner {r.left + caption, r.top + caption, r.right - caption, r.bottom - caption};
        if (inner.left >= mainRect.left && inner.top >= mainRect.top && inner.right <= mainRect.right
            && inner.bottom <= mainRect.bottom) {
            r = r.Offset(mainRect.right + caption - r.right, mainRect.bottom + caption - r.bottom);
            fromMain = true;
        }
    }
    const DockRect mainArea = mgr.GetHost()->GetMainWorkArea();
    if (OnScreen(r, p.monitorFound ? p.monitorArea : mainArea))
        return r;
    const DockRect& d = defaultRect;
    if (fromMain && haveMain) {
        // Off the screen, the frame keeps its size and takes the default's position. A default
        // that starts left of the main frame lends its right edge, so a wider frame still ends at
        // the same line: with a default from 0 to 200, a frame from 900 to 1200 moves to -100 and
        // ends at 200.
        const int dx = d.left < mainRect.left ? d.right - r.right : d.left - r.left;
        const int dy = d.top < mainRect.top ? d.bottom - r.bottom : d.top - r.top;
        r = r.Offset(dx, dy);
    } else {
        r = r.Offset(d.left - r.left, d.top - r.top);
    }
    // If that is off the main work area too, the default is used with its own size.
    return OnScreen(r, mainArea) ? r : d;
}

// The defaults go into out first, so the caller can use it whatever the result. True means that a
// Dock value is stored and all values passed. SaveSizeOnly writes no Dock value, so sizes it saved
// alone come back in out with a result of false.
bool CDockFrame::LoadState(DockState& out) const
{
    DockState d;
    d.relRect = d.screenRect = defaultRect;
    out = d;
    if (stateSection.empty())
        return false;
    const std::string& s = stateSection;
    auto get = [&s](const char* name, int def) { return CAppProfile::GetProfileInt(s, name, def); };
    int probe = 0;
    const bool stored = CAppProfile::ReadProfileInt(s, "Dock", &probe);
    DockState st;
    st.dock = static_cast<uint32_t>(get("Dock", 0));
    st.toFrame = get("ToFrame", 0);
    st.max = get("Max", 0);
    // Each value is bounded before it is added to another, so garbage cannot overflow.
    bool inRange = true;
    // After one value out of range this gives 0 for the rest, and the whole state is refused
    // below.
    auto coord = [&](const char* name, int def) {
        const int v = get(name, def);
        inRange = inRange && std::abs(static_cast<long long>(v)) <= kMaxCoord;
        return inRange ? v : 0;
    };
    const int px = coord("PosX", d.relRect.left), py = coord("PosY", d.relRect.top);
    st.relRect = {px, py, px + coord("Width", d.relRect.Width()), py + coord("Height", d.relRect.Height())};
    const int sx = coord("ScreenPosX", d.screenRect.left), sy = coord("ScreenPosY", d.screenRect.top);
    st.screenRect
        = {sx, sy, sx + coord("ScreenWidth", d.screenRect.Width()), sy + coord("ScreenHeight", d.screenRect.Height())};
    st.monitorId = CAppProfile::GetProfileString(s, "MonitorID", "");
    // Unusable state (a frame docked to itself, an unknown slot or kind, negative sizes) opens
    // the frame at its defaults.
    const bool valid = inRange && DockKindOf(st.dock) <= kDockAbove && st.toFrame >= 0
        && st.toFrame < CDockMgr::kSlotCount && !(IsFrameDockCode(st.dock) && st.toFrame == m_slotId)
        && SaneRelRect(st.dock, st.relRect) && SaneRect(st.screenRect, false);
    if (!valid)
        return false;
    out = st;
    return stored;
}

// Writes positions and sizes, not edges, matching how LoadState rebuilds the rectangles; names and
// meaning must stay the same in both.
void CDockFrame::SaveState(const DockState& st) const
{
    if (stateSection.empty())
        return;
    const std::string& s = stateSection;
    auto put = [&s](const char* name, int v) { CAppProfile::WriteProfileInt(s, name, v); };
    put("Dock", static_cast<int>(st.dock));
    put("ToFrame", st.toFrame);
    put("Max", st.max);
    put("PosX", st.relRect.left);
    put("PosY", st.relRect.top);
    put("Width", st.relRect.Width());
    put("Height", st.relRect.Height());
    put("ScreenPosX", st.screenRect.left);
    put("ScreenPosY", st.screenRect.top);
    put("ScreenWidth", st.screenRect.Width());
    put("ScreenHeight", st.screenRect.Height());
    // An empty id leaves the one stored earlier in place.
    if (!st.monitorId.empty())
        CAppProfile::WriteProfileString(s, "MonitorID", st.monitorId);
}

// In the normal state the answer is m_known, which already holds the target of a placement that is
// still under way.
DockRect CDockFrame::GetWindowRect() const
{
    return isMaximized() || isFullScreen() ? ToDockRect(geometry()) : m_known;
}

bool CDockFrame::GetVisibleBounds(DockRect& out) const
{
    out = isMaximized() || isFullScreen() ? ToDockRect(frameGeometry()) : KnownFrame();
    return true;
}

void CDockFrame::SetDockWindowRect(const DockRect& r, bool keepSize, bool repaint)
{
    if (!PlacesWindows())
        return;
    const DockRect to = keepSize ? DockRect {r.left, r.top, r.left + m_known.Width(), r.top + m_known.Height()} : r;
    // Without a change there may be no event to end the placing state, so it is not entered.
    if (to == m_known)
        return;
    // Both are set before setGeometry, so that OnGeometryChanged takes the resulting events for
    // ours. If exactly this rectangle never arrives, m_placeDone ends the wait.
    m_known = to;
    m_placing = true;
    m_placeDone.start();
    setGeometry(ToQRect(to));
    if (repaint)
        update();
}

void CDockFrame::SetOwnRect(const DockRect& r)
{
    if (PlacesWindows())
        SetDockWindowRect(r, false, true);
    else
        resize(r.Width(), r.Height());
}

std::string CDockFrame::GetMonitorIdOf(const IDockWnd* w) const
{
    const auto* f = dynamic_cast<const CDockFrame*>(w);
    return f ? GetMonitorId(f) : std::string();
}

bool CDockFrame::GetMonitorRectOf(const std::string& id, DockRect& out) const
{
    QRect q;
    if (!GetMonitorRect(id, &q))
        return false;
    out = ToDockRect(q);
    return true;
}

DockRect CDockFrame::FrameRectNow() const
{
    return ToDockRect(geometry());
}

DockRect CDockFrame::KnownFrame() const
{
    return Outer(m_known);
}

// Skips the minimised, maximised and full-screen states, so m_known and the slot keep the normal
// rectangle.
void CDockFrame::NoteGeometry()
{
    if (!m_registered || isMinimized() || isMaximized() || isFullScreen())
        return;
    m_known = ToDockRect(geometry());
    DockMgr().Slot(m_slotId).rect = KnownFrame();
}

bool CDockFrame::event(QEvent* e)
{
    return CWndGuard::Run(kGuardSite, e, [&] { return QMainWindow::event(e); });
}

void CDockFrame::setVisible(bool visible)
{
    // Has to precede the base call, because CreateFrame settles flags and geometry and may set
    // m_showMaximized.
    if (visible && !m_registered)
        CreateFrame();
    if (visible && m_showMaximized) {
        // Cleared on use, so that hiding and showing the frame later does not maximise it again.
        m_showMaximized = false;
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    QMainWindow::setVisible(visible);
}

void CDockFrame::moveEvent(QMoveEvent* e)
{
    QMainWindow::moveEvent(e);
    OnGeometryChanged();
}

void CDockFrame::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    OnGeometryChanged();
}

// Sorts a change into one of three cases: our own placement arriving, a change that is only noted,
// or a step of the user's drag.
void CDockFrame::OnGeometryChanged()
{
    if (!m_registered || !isVisible() || isMinimized() || isMaximized() || isFullScreen())
        return;
    const DockRect now = FrameRectNow();
    if (m_placing) {
        // Our own placement arriving; the window manager may report it in pieces.
        if (now == m_known) {
            m_placing = false;
            m_placeDone.stop();
            NoteGeometry();
        }
        return;
    }
    CDockMgr& mgr = DockMgr();
    // Only noted: a rectangle already known, a platform where frames cannot be placed, or a move
    // while another frame's drag is running, which must not start a second drag.
    if (now == m_known || !PlacesWindows() || (!m_liveDrag && mgr.IsDragging())) {
        NoteGeometry();
        return;
    }
    if (!m_liveDrag) {
        // The manager still knows the rectangles from before the move: the drag starts there.
        m_liveDrag = true;
        mgr.BeginDrag(m_slotId);
        mgr.ArmBreakAway(m_slotId);
    }
    // The rectangle given back is not applied while the drag goes on; OnSettled applies the one
    // from the final step. NoteGeometry comes after, so the slot still holds the previous
    // rectangle during the call.
    mgr.OnMovedTo(m_slotId, now, false, false);
    NoteGeometry();
    m_settle.start();
}

void CDockFrame::OnSettled()
{
    if (!m_liveDrag)
        return;
    // The window manager holds the pointer while it moves the frame: only the X server can
    // tell that the button is still down.
    if (IsPointerButtonHeld()) {
        // Looks again after another kSettleMs, until the button is up.
        m_settle.start();
        return;
    }
    CDockMgr& mgr = DockMgr();
    const DockRect now = m_known;
    const DockRect bounds = KnownFrame();
    // Measured with the window frame, like the slot rectangles; a plain move leaves both sizes
    // equal and sized false.
    const bool sized = bounds.Width() != mgr.StartRect().Width() || bounds.Height() != mgr.StartRect().Height();
    // The final step starts from where the drag began, so an edge that ended near a line
    // approached it.
    const DockRect r = mgr.OnMovedTo(m_slotId, now, sized, true);
    m_liveDrag = false;
    // EndDrag comes before the frame is put at r, which then counts as our own placement and
    // starts no new drag.
    const bool repaint = mgr.EndDrag(m_slotId);
    if (r != now)
        SetDockWindowRect(r, false, true);
    if (repaint)
        update();
    emit DragEnded();
}

void CDockFrame::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    switch (e->type()) {
    case QEvent::WindowStateChange:
        if (m_slotId == CDockMgr::kMainSlot && m_registered)
            OnMainStateChanged(static_cast<QWindowStateChangeEvent*>(e)->oldState());
        break;
    case QEvent::EnabledChange: OnEnabledChanged(); break;
    case QEvent::ActivationChange:
        if (!m_registered)
            break;
        if (isActiveWindow())
            OnActivated();
        else
            RecordZOrder();
        // Recorded as the frame loses activation, so that RestoreZOrder has an order to use when
        // the application comes back.
        break;
    default: break;
    }
}

void CDockFrame::OnMainStateChanged(Qt::WindowStates old)
{
    const Qt::WindowStates now = windowState();
    if ((now & Qt::WindowMinimized) && !(old & Qt::WindowMinimized)) {
        // Recorded before any frame is hidden; RestoreZOrder uses it when the main frame comes
        // back.
        RecordZOrder();
        for (int j = 1; j < CDockMgr::kSlotCount; ++j)
            if (CDockFrame* f = GetDockFrame(j); f && f->isVisible() && f->CanFollowMainShow(false))
                f->hide();
        return;
    }
    // Restored from minimised; maximising from minimised shows nothing.
    if (!(old & Qt::WindowMinimized) || (now & (Qt::WindowMinimized | Qt::WindowMaximized)))
        return;
    CDockMgr& mgr = DockMgr();
    // Brackets the shows: OnActivated checks Restoring() and leaves out its own restore, and the
    // stacking is restored once at the end.
    mgr.RaiseRestoring();
    if (isVisible())
        for (int j = 1; j < CDockMgr::kSlotCount; ++j)
            if (CDockFrame* f = GetDockFrame(j); f && f->isHidden() && f->CanFollowMainShow(true))
                f->show();
    mgr.LowerRestoring();
    RestoreZOrder();
}

void CDockFrame::OnEnabledChanged()
{
    // setEnabled sends EnabledChange to the other frames at once; this flag, shared by the frames,
    // keeps them from passing it on again and from changing m_firstDisabled.
    static bool syncing = false;
    if (syncing || !m_registered)
        return;
    const bool enabled = isEnabled();
    if (CDockFrame* main = GetDockFrame(CDockMgr::kMainSlot)) {
        // Holds the frame that was disabled first until a frame is enabled again.
        if (!enabled && !main->m_firstDisabled)
            main->m_firstDisabled = this;
        else if (enabled)
            main->m_firstDisabled = nullptr;
    }
    // A modal state over any frame disables them all.
    syncing = true;
    for (int j = 0; j < CDockMgr::kSlotCount; ++j)
        if (CDockFrame* f = GetDockFrame(j); f && f != this && f->isEnabled() != enabled)
            f->setEnabled(enabled);
    syncing = false;
}

void CDockFrame::OnActivated()
{
    CDockMgr& mgr = DockMgr();
    // Only the first activation after a return to the application restores the full order; a
    // change between our own frames just brings the group forward.
    if (m_appActivated && !mgr.Restoring()) {
        m_appActivated = false;
        RestoreZOrder();
    }
    // Comes after the restore, so the activated frame's group ends above the others.
    GroupToFront();
    mgr.NoteActivated(m_slotId);
}

void CDockFrame::RecordZOrder()
{
    DockMgr().RecordZOrder();
}

void CDockFrame::RestoreZOrder()
{
    const std::vector<int> order = DockMgr().ZOrderList();
    // Topmost last: each raise puts a frame above the ones raised before.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (CDockFrame* f = GetDockFrame(*it); f && f->isVisible())
            f->raise();
}

void CDockFrame::GroupToFront()
{
    CDockMgr& mgr = DockMgr();
    if (mgr.IsDragging() || !m_registered)
        return;
    std::vector<int> group;
    mgr.BuildGroup(m_slotId, group, false, false);
    // Raised from the back, so the first entry ends on top: a group 2, 0, 3 is raised as 3, 0, 2.
    for (auto it = group.rbegin(); it != group.rend(); ++it)
        if (CDockFrame* f = GetDockFrame(*it); f && f->isVisible())
            f->raise();
}

void CDockFrame::closeEvent(QCloseEvent* e)
{
    if (m_slotId == CDockMgr::kMainSlot) {
        // The secondary frames close first, and if one refuses, the main frame stays open.
        if (!CloseSecondaryFrames()) {
            e->ignore();
            return;
        }
    } else if (CDockFrame* main = GetDockFrame(CDockMgr::kMainSlot); main && main != this && !main->m_closingAll) {
        main->OnDockFrameClosed(this);
    }
    QMainWindow::closeEvent(e);
    if (e->isAccepted())
        DestroyFrame();
}

bool CDockFrame::CloseSecondaryFrames()
{
    m_closingAll = true;
    bool all = true;
    // Goes from the last slot down and stops at the first refusal; frames closed by then stay
    // closed.
    for (int j = CDockMgr::kSlotCount - 1; j >= 1 && all; --j)
        if (CDockFrame* f = GetDockFrame(j); f && f != this)
            all = f->close();
    m_closingAll = false;
    return all;
}

void CDockFrame::DestroyFrame()
{
    if (!m_registered)
        return;
    CDockMgr& mgr = DockMgr();
    // The timer and a running drag end before the state is saved, so neither reaches the manager
    // for a frame that has gone.
    m_settle.stop();
    if (m_liveDrag) {
        m_liveDrag = false;
        mgr.EndDrag(m_slotId);
    }
    // Saved before Unregister, while the manager still has the slot.
    if (PlacesWindows())
        mgr.SaveSlotState(m_slotId);
    else
        SaveSizeOnly();
    // The main frame keeps its slot, so GetDockFrame can still find it after its close.
    if (m_slotId != CDockMgr::kMainSlot) {
        mgr.Unregister(this);
        m_registered = false;
    }
}

void CDockFrame::SaveSizeOnly() const
{
    // Positions here are the compositor's business: keep the docking saved elsewhere.
    if (stateSection.empty())
        return;
    // m_known is the normal size even when the frame is maximised, so the frame can be restored to
    // it later.
    CAppProfile::WriteProfileInt(stateSection, "ScreenWidth", m_known.Width());
    CAppProfile::WriteProfileInt(stateSection, "ScreenHeight", m_known.Height());
    CAppProfile::WriteProfileInt(stateSection, "Max", isMaximized() ? 1 : 0);
}

void CDockFrame::ShowDockFrames(bool show)
{
    if (m_slotId != CDockMgr::kMainSlot)
        return;
    // Starts at 1 to leave out the main frame; CanFollowMainShow lets a frame decline.
    for (int j = 1; j < CDockMgr::kSlotCount; ++j)
        if (CDockFrame* f = GetDockFrame(j); f && f->CanFollowMainShow(show))
            f->setVisible(show);
}

// Returns the slot, or -1 with nulls in the out parameters, either of which the caller may leave
// out.
int CDockFrame::GetNextDockFrame(CDockFrame* current, bool forward, CDockFrame** frame, QWidget** view)
{
    CDockMgr& mgr = DockMgr();
    const int slot = mgr.NextDockSlot(mgr.SlotOf(current), forward);
    CDockFrame* f = slot >= 0 ? GetDockFrame(slot) : nullptr;
    if (frame)
        *frame = f;
    if (view)
        *view = f ? f->centralWidget() : nullptr;
    return f ? slot : -1;
}

void CDockFrame::SetTopMostAll(bool on)
{
    auto apply = [on](CDockFrame* f) {
        if (static_cast<bool>(f->windowFlags() & Qt::WindowStaysOnTopHint) == on)
            return;
        // Read before the flag changes, because setWindowFlag hides the window and it has to be
        // shown again.
        const bool visible = f->isVisible();
        f->setWindowFlag(Qt::WindowStaysOnTopHint, on);
        if (visible)
            f->show();
    };
    // Handled apart from the loop, since this frame may not be registered.
    apply(this);
    for (int j = 0; j < CDockMgr::kSlotCount; ++j)
        if (CDockFrame* f = GetDockFrame(j); f && f != this)
            apply(f);
}

void CDockFrame::UpdateDockFrames()
{
    update();
    for (int j = 0; j < CDockMgr::kSlotCount; ++j)
        if (CDockFrame* f = GetDockFrame(j); f && f != this)
            f->update();
}

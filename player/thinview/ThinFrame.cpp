/*
 * Shows the compact player as a frameless window that stays on top and holds one CThinView.
 * Shortcuts pass command ids to the view, while drops and pasted clipboard data go to the host's
 * OpenDrop. The window's rectangle lives in the application profile: the constructor reads, checks
 * and applies it, and both closing and destruction write it back. The view must be in the layout
 * before the rectangle is applied, since the height comes from the size hint.
 */
#include "ThinFrame.h"

#include "AppProfile.h"
#include "CommandIds.h"
#include "ThinHost.h"
#include "ThinView.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

constexpr int kMargin = 20;
constexpr int kBackToFull = 1626;

// Enough of the rectangle lies on the area: its top edge, 20 pixels in from either side, can
// be reached there.
bool OnArea(const QRect& r, const QRect& area)
{
    // On an area with rows 0 to 1079, tops from -20 to 1059 pass.
    return area.intersects(r.adjusted(kMargin, 0, -kMargin, 0)) && r.top() >= area.top() - kMargin
        && r.top() + kMargin <= area.bottom();
}

bool OnAnyArea(const QRect& r, const std::vector<QRect>& areas)
{
    for (const QRect& a : areas)
        if (OnArea(r, a))
            return true;
    return false;
}

} // namespace

const std::vector<CThinFrame::Accel>& CThinFrame::Accels()
{
    static const std::vector<Accel> table = [] {
        std::vector<Accel> t = {{QKeySequence(Qt::CTRL | Qt::Key_O), Cmd::kOpen},
            {QKeySequence(Qt::CTRL | Qt::Key_P), Cmd::kPlay}, {QKeySequence(Qt::CTRL | Qt::Key_T), Cmd::kStop},
            {QKeySequence(Qt::CTRL | Qt::Key_U), Cmd::kPause}, {QKeySequence(Qt::CTRL | Qt::Key_H), Cmd::kHome},
            {QKeySequence(Qt::CTRL | Qt::Key_L), Cmd::kLeft}, {QKeySequence(Qt::CTRL | Qt::Key_G), Cmd::kRight},
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), Cmd::kFaster},
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), Cmd::kSlower},
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), Cmd::kNormalSpeed},
            {QKeySequence(Qt::CTRL | Qt::Key_J), Cmd::kJump}, {QKeySequence(Qt::CTRL | Qt::Key_0), Cmd::kPlayAll},
            {QKeySequence(Qt::ALT | Qt::Key_F5), kBackToFull}};
        // Ctrl+1 to Ctrl+8 map to kChnlFirst + 0 to + 7, so those eight ids must stay consecutive.
        for (int i = 0; i < 8; ++i)
            t.push_back({QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)), Cmd::kChnlFirst + i});
        return t;
    }();
    return table;
}

// Tries the stored rectangle, then its size at the main window's corner, then the main window's
// size at the origin. A window stored at x = 2500 when only a 1920 pixel wide screen is left thus
// opens at the main window's corner, if that can be reached.
QRect CThinFrame::Placement(const QRect& stored, const QRect& mainRect, const std::vector<QRect>& workAreas)
{
    if (stored.width() <= 0 || stored.height() <= 0 || stored.width() > 100000 || stored.height() > 100000)
        return mainRect;
    if (OnAnyArea(stored, workAreas))
        return stored;
    const QRect corner(mainRect.topLeft(), stored.size());
    if (OnAnyArea(corner, workAreas))
        return corner;
    return QRect(QPoint(0, 0), mainRect.size());
}

CThinFrame::CThinFrame(IThinHost& host, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint), m_host(host)
{
    setObjectName(QStringLiteral("ThinFrame"));
    // Closing only hides the window; the object lives on until its owner or parent deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAcceptDrops(true);
    m_view = new CThinView(host, this);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(1, 1, 1, 1);
    box->addWidget(m_view);
    for (const Accel& a : Accels()) {
        auto* s = new QShortcut(a.keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, [this, cmd = a.cmd] { m_view->OnCommand(cmd); });
    }
    for (const QKeySequence& paste : {QKeySequence(Qt::SHIFT | Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::Key_V)}) {
        auto* s = new QShortcut(paste, this);
        // The clipboard is read when the key is pressed, and its data takes the same path as a
        // drop.
        connect(s, &QShortcut::activated, this, [this] { m_host.OpenDrop(QGuiApplication::clipboard()->mimeData()); });
    }
    const QRect r = ReadPlacement(host.MainRect());
    // The row's height, the stored width (at least the row's).
    resize(std::max(r.width(), sizeHint().width()), sizeHint().height());
    move(r.topLeft());
    m_view->OnInitialUpdate();
}

CThinFrame::~CThinFrame()
{
    // Covers a window destroyed without a close event; geometry() still works here because the
    // QWidget base is destroyed later.
    WritePlacement();
}

QRect CThinFrame::ReadPlacement(const QRect& mainRect) const
{
    const QRect stored(CAppProfile::GetProfileInt(kSection, "PosX", mainRect.left()),
        CAppProfile::GetProfileInt(kSection, "PosY", mainRect.top()),
        CAppProfile::GetProfileInt(kSection, "Width", mainRect.width()),
        CAppProfile::GetProfileInt(kSection, "Height", mainRect.height()));
    std::vector<QRect> areas;
    for (const QScreen* s : QGuiApplication::screens())
        areas.push_back(s->availableGeometry());
    // With no areas Placement would reject every position and fall back to the origin, so the
    // stored rectangle is returned unchecked.
    if (areas.empty())
        return stored;
    // Where the compositor places windows only the size counts.
    return Placement(stored, mainRect, areas);
}

void CThinFrame::WritePlacement() const
{
    const QRect r = geometry();
    CAppProfile::WriteProfileInt(kSection, "PosX", r.left());
    CAppProfile::WriteProfileInt(kSection, "PosY", r.top());
    CAppProfile::WriteProfileInt(kSection, "Width", r.width());
    CAppProfile::WriteProfileInt(kSection, "Height", r.height());
}

void CThinFrame::closeEvent(QCloseEvent* e)
{
    WritePlacement();
    if (m_closeMain) {
        // Closing the compact player ends the application; the main frame decides.
        e->ignore();
        // The ignored event keeps this window open, so it is still there if the main window stays.
        m_host.CloseMain();
        return;
    }
    QWidget::closeEvent(e);
}

void CThinFrame::dragEnterEvent(QDragEnterEvent* e)
{
    // Qt delivers a drop only after the drag was accepted, so data without URLs does not reach
    // dropEvent.
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void CThinFrame::dropEvent(QDropEvent* e)
{
    activateWindow();
    m_host.OpenDrop(e->mimeData());
    e->acceptProposedAction();
    // Activates again in case opening the dropped data moved the activation to another window.
    activateWindow();
}

/*
 * Runs the window of one video stream: the view in the centre, a menu bar with view and zoom
 * commands, and a status bar with frame rate and picture size. The menus and popups share one set
 * of actions, which lead to OnMenuCommand; it changes options or geometry, and UpdateCmdStates
 * then derives the items' states afresh. Stretch and status bar are kept as one bit per stream in
 * shared option integers, while the menu bar flag holds for all open frames, reached through
 * OpenFrames. The output may be null, and commands that need it are then disabled.
 */
#include "VideoFrame.h"

#include "GraphPlay.h"
#include "MenuBarAltFilter.h"
#include "OptProf.h"
#include "STLHelper.h"
#include "StringTable.h"
#include "UiStrings.h"
#include "VideoLog.h"
#include "VideoMsg.h"
#include "VideoView.h"
#include "WorkMsg.h"
#include "WorkVideo.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// The open video frames, for the menu bar they share.
std::vector<QPointer<CVideoFrame>>& OpenFrames()
{
    // Created on first use. The QPointers become null when a frame is destroyed, so users of the
    // list must check each entry.
    static std::vector<QPointer<CVideoFrame>> frames;
    return frames;
}

// Indexed by command id minus kVideoZoomFirst, so the order must follow the ids and the range must
// not outgrow the array.
constexpr const char* kZoomTexts[] = {"50%", "75%", "100%", "150%", "200%"};

// The window's texts in the program's string table. The menus and the picture's popup (which
// holds the items of both) give each item a mnemonic of its own in either language.
constexpr unsigned kTitle = 62900, kViewMenu = 62901, kMenuBarItem = 62902, kStatusBarItem = 62903;
constexpr unsigned kZoomMenu = 62904, kFitItem = 62905, kCloseItem = 62906;
// Accents are written as UTF-8 bytes. A hex escape also swallows any hex digits after it, so a
// letter from a to f directly behind one needs a split literal.
const StrTableEntry kVideoFrameStrings[] = {
    {kTitle, "Video Stream %d", "Flux vid\xC3\xA9o %d"},
    {kViewMenu, "&View", "&Affichage"},
    {kMenuBarItem, "Men&u bar", "Barre de men&us"},
    {kStatusBarItem, "&Status bar", "Barre d'\xC3\xA9&tat"},
    {kZoomMenu, "&Zoom", "&Zoom"},
    {kFitItem, "&Fit in Window", "&Ajuster \xC3\xA0 la fen\xC3\xAAtre"},
    {kCloseItem, "Close &Window", "&Fermer la fen\xC3\xAAtre"},
};
const bool kRegistered = RegisterStringTable(kVideoFrameStrings, std::size(kVideoFrameStrings));

} // namespace

// The order matters: the view must exist before it gets a mode and a source, and both bars must be
// built before CalcFrameRect, whose metrics read their heights.
CVideoFrame::CVideoFrame(int index, COptProf& opts, CWorkVideo* out, QWidget* mainWnd, const std::string& appTitle)
    : CDockFrame(index + 3), m_nIndex(index), m_opts(opts), m_pOut(out), m_pMainWnd(mainWnd)
{
    stateSection = SectionName(index);
    setWindowTitle(QString::fromStdString(TitleText(index, appTitle)));
    // Closing only hides the frame, so it can be shown again; whoever holds it must delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_pView = new CVideoView(this);
    m_pView->SetRClickCallback(
        [this](Qt::KeyboardModifiers, QPoint pt, void*) { ShowZoomPopup(m_pView->mapToGlobal(pt)); }, this);
    setCentralWidget(m_pView);
    m_pView->SetViewMode(StreamBit("VideoXWndStretch"));
    BuildMenu();
    BuildStatusBar();
    setMinimumSize(CVideoFrameGeom::kMinWidth, CVideoFrameGeom::kMinHeight);
    // 320x240 stands in until the output knows its picture size.
    const VideoSize pic = m_pOut && m_pOut->GetPictureSize().cx ? m_pOut->GetPictureSize() : VideoSize {320, 240};
    m_pView->SetSource(pic.cx, pic.cy);
    const QRect r = CalcFrameRect(pic.cx, pic.cy, true);
    // QRect's right() and bottom() are inclusive, the stored edges exclusive: left 100 and width
    // 320 give right() 419, stored as 420.
    defaultRect = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    connect(&m_rateTimer, &QTimer::timeout, this, [this] { UpdateRatePane(); });
    m_rateTimer.start(1000);
    OpenFrames().push_back(this);
}

CVideoFrame::~CVideoFrame()
{
    m_rateTimer.stop();
    // Done while the view still exists; as a child widget it goes only later, in the base
    // destructor.
    if (m_pOut)
        m_pOut->ResetVideoWnd();
    auto& frames = OpenFrames();
    // This frame's QPointer is not null yet inside the destructor, so it is matched by address;
    // dead entries go with it.
    std::erase_if(frames, [this](const QPointer<CVideoFrame>& f) { return !f || f == this; });
}

std::string CVideoFrame::SectionName(int index)
{
    // The first stream has no number: index 0 gives "ListWnd\Video", index 1 "ListWnd\Video1".
    return index == 0 ? std::string("ListWnd\\Video") : FormatStr("ListWnd\\Video%d", index);
}

std::string CVideoFrame::TitleText(int index, const std::string& appTitle)
{
    (void)kRegistered;
    // Titles count from one, so index 0 reads "Video Stream 1".
    std::string t = LoadStr(kTitle, index + 1);
    if (!appTitle.empty())
        t += " - " + appTitle;
    return t;
}

void CVideoFrame::Prot(const std::string& text) const
{
    VideoLog(text);
}

QWidget* CVideoFrame::GetVideoWnd() const
{
    return m_pView ? m_pView->GetHostWnd() : nullptr;
}

void CVideoFrame::SetOutput(CWorkVideo* out)
{
    m_pOut = out;
    // An output that has no picture size yet leaves the view's source as it was.
    if (m_pOut && m_pOut->GetPictureSize().cx)
        m_pView->SetSource(m_pOut->GetPictureSize().cx, m_pOut->GetPictureSize().cy);
    UpdateCmdStates();
}

QAction* CVideoFrame::AddCmd(QMenu* menu, int id, const QString& text)
{
    QAction* a = menu->addAction(text);
    a->setProperty("ctrlId", id);
    connect(a, &QAction::triggered, this, [this, id] { OnMenuCommand(id); });
    // The map lets popups and state updates find the action by id, so each id may be added only
    // once; a second action would replace the first here.
    m_actions[id] = a;
    return a;
}

void CVideoFrame::BuildMenu()
{
    QMenu* view = menuBar()->addMenu(UiText(kViewMenu));
    AddCmd(view, Cmd::kVideoMenuBar, UiText(kMenuBarItem));
    AddCmd(view, Cmd::kVideoStatusBar, UiText(kStatusBarItem));
    QMenu* zoom = menuBar()->addMenu(UiText(kZoomMenu));
    for (int id = Cmd::kVideoZoomFirst; id <= Cmd::kVideoZoomLast; ++id)
        AddCmd(zoom, id, QString::fromLatin1(kZoomTexts[id - Cmd::kVideoZoomFirst]));
    zoom->addSeparator();
    AddCmd(zoom, Cmd::kVideoStretch, UiText(kFitItem));
    zoom->addSeparator();
    AddCmd(zoom, Cmd::kVideoCloseWnd, UiText(kCloseItem));
    // Refreshed just before opening, since the graph or the picture's size may have changed since
    // the last command.
    for (QMenu* m : {view, zoom})
        connect(m, &QMenu::aboutToShow, this, [this] { UpdateCmdStates(); });
    menuBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(menuBar(), &QWidget::customContextMenuRequested, this,
        [this](QPoint pt) { ShowMenuBarPopup(menuBar()->mapToGlobal(pt)); });
    // A hidden menu bar comes back for a moment with Alt, as the main frame's does.
    CMenuBarAltFilter::Of(this)->SetHidden(!IsVideoMenuBarShown(m_opts));
    UpdateCmdStates();
}

void CVideoFrame::BuildStatusBar()
{
    m_pRatePane = new QLabel(this);
    m_pSizePane = new QLabel(this);
    const QFontMetrics fm(statusBar()->font());
    // Sample texts set the minimum widths, so that the panes do not jump with usual values.
    m_pRatePane->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("00.0 fps")));
    m_pSizePane->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("000 x 000")));
    statusBar()->addPermanentWidget(m_pRatePane);
    statusBar()->addPermanentWidget(m_pSizePane);
    // One and a half font heights, 24 pixels for a height of 16. Metrics reads this minimum back
    // as the status bar's height.
    statusBar()->setMinimumHeight(fm.height() * 3 / 2);
    statusBar()->setVisible(StreamBit("VideoXWndStatBar"));
}

bool CVideoFrame::StreamBit(const char* option) const
{
    // With the option at 5 (binary 101), streams 0 and 2 are on and stream 1 is off. The index
    // must stay below 32.
    return (uint32_t(m_opts.GetOptInt(option)) >> m_nIndex & 1u) != 0;
}

bool CVideoFrame::ToggleStreamBit(const char* option)
{
    // XOR flips only this stream's bit: 5 becomes 7 for index 1. The result is the new state.
    const uint32_t v = uint32_t(m_opts.GetOptInt(option)) ^ (1u << m_nIndex);
    m_opts.SetOptInt(option, int32_t(v));
    return (v >> m_nIndex & 1u) != 0;
}

bool CVideoFrame::IsVideoMenuBarShown(COptProf& opts)
{
    // The flag is inverted: a set bit means hidden.
    return (opts.GetOptInt("ViewHideLineMenu") & kHideMenuBit) == 0;
}

void CVideoFrame::ShowVideoMenuBar(COptProf& opts, bool show)
{
    const int32_t v = opts.GetOptInt("ViewHideLineMenu");
    opts.SetOptInt("ViewHideLineMenu", show ? v & ~kHideMenuBit : v | kHideMenuBit);
    // The option is common to all video frames, so the open ones must follow at once.
    for (const auto& f : OpenFrames())
        if (f)
            CMenuBarAltFilter::Of(f)->SetHidden(!show);
}

void CVideoFrame::showEvent(QShowEvent* e)
{
    CDockFrame::showEvent(e);
    // Only a frame placed where it opens by default: a stored placement keeps its size.
    const QRect byDefault(defaultRect.left, defaultRect.top, defaultRect.Width(), defaultRect.Height());
    // The flag makes the fit happen once, so a later show keeps the size the user has chosen.
    if (m_bFitted || geometry() != byDefault)
        return;
    m_bFitted = true;
    // Bars measure their height only once shown: the window then grows or shrinks by what the
    // view lacks of the picture, so that the first frame shows it at exactly its size.
    QTimer::singleShot(0, this, [this] {
        // Read when the event loop gets here, so a picture size that arrived after the show still
        // counts. Passing the frame as context cancels the call if it is destroyed first.
        const VideoSize pic = m_pOut && m_pOut->GetPictureSize().cx ? m_pOut->GetPictureSize() : VideoSize {320, 240};
        setGeometry(CalcFrameRect(pic.cx, pic.cy, false));
    });
}

CVideoFrameGeom::Metrics CVideoFrame::Metrics() const
{
    // The frame's geometry is its inside: the window manager's caption and border lie outside
    // it, and the view has no edge of its own, so the picture gets the view at its size.
    CVideoFrameGeom::Metrics m;
    m.caption = m.frameX = m.frameY = m.edge = 0;
    // Follows the option, not the widget's visibility, so a menu bar shown for a moment with Alt
    // does not count.
    m.menu = IsVideoMenuBarShown(m_opts) ? menuBar()->sizeHint().height() : 0;
    m.status = statusBar()->minimumHeight(); // what the frame's layout gives it
    return m;
}

QRect CVideoFrame::CalcFrameRect(int width, int height, bool initial)
{
    const CVideoFrameGeom::Metrics m = Metrics();
    // The initial placement cascades from the main window by stream index; later ones start from
    // the frame's present geometry.
    const QRect start = initial && m_pMainWnd ? CVideoFrameGeom::CascadeStart(
                            m_pMainWnd->frameGeometry(), style()->pixelMetric(QStyle::PM_TitleBarHeight), m_nIndex)
                                              : geometry();
    const QSize client = m_pView->size();
    // Before the first show the view has no size to measure.
    const bool measured = !initial && isVisible();
    QRect r = CVideoFrameGeom::CalcFrameRect(
        start, QSize(width, height), measured ? &client : nullptr, m, StreamBit("VideoXWndStatBar"));
    if (!initial)
        r = FitRectToWorkArea(r);
    return r;
}

QRect CVideoFrame::FitRectToWorkArea(QRect r) const
{
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return r;
    // Both rectangles are passed because the caption and border lie outside geometry(), which is
    // what setGeometry sets.
    return CVideoFrameGeom::FitRectToWorkArea(
        r, CVideoFrameGeom::InsideWorkArea(s->availableGeometry(), frameGeometry(), geometry()));
}

void CVideoFrame::Zoom(int cmd)
{
    if (!m_pOut)
        return;
    const VideoSize z = m_pOut->GetZoomSize(cmd);
    const QRect r = CalcFrameRect(z.cx, z.cy, false);
    setGeometry(r);
    update();
}

bool CVideoFrame::IsCmdEnabled(int id) const
{
    // View and close commands work without an output; fit and zoom need a built graph. Unknown ids
    // fall to the range check and come out disabled.
    switch (id) {
    case Cmd::kVideoStatusBar:
    case Cmd::kVideoCloseWnd:
    case Cmd::kVideoMenuBar: return true;
    case Cmd::kVideoStretch: return m_pOut && m_pOut->HasBuiltGraph();
    default: return id >= Cmd::kVideoZoomFirst && id <= Cmd::kVideoZoomLast && m_pOut && m_pOut->HasBuiltGraph();
    }
}

int CVideoFrame::GetCmdCheck(int id) const
{
    // Returns 1 for checked, 0 for unchecked and -1 for an item that takes no check mark.
    switch (id) {
    case Cmd::kVideoStatusBar: return StreamBit("VideoXWndStatBar") ? 1 : 0;
    case Cmd::kVideoMenuBar: return IsVideoMenuBarShown(m_opts) ? 1 : 0;
    case Cmd::kVideoStretch: return StreamBit("VideoXWndStretch") ? 1 : 0;
    default: break;
    }
    if (id < Cmd::kVideoZoomFirst || id > Cmd::kVideoZoomLast)
        return -1;
    // Also guards the m_pOut access below, since an enabled zoom command implies an output.
    if (!IsCmdEnabled(id))
        return 0;
    QRect v;
    m_pView->GetVideoRect(&v);
    const VideoSize z = m_pOut->GetZoomSize(id);
    // Checked only on an exact match: if the item stands for 320x240, a picture of 321x240 leaves
    // it unchecked.
    return v.width() == z.cx && v.height() == z.cy ? 1 : 0;
}

void CVideoFrame::UpdateCmdStates()
{
    for (auto& [id, a] : m_actions) {
        a->setEnabled(IsCmdEnabled(id));
        const int check = GetCmdCheck(id);
        // Must precede setChecked, which Qt ignores on an action that is not checkable. setChecked
        // does not emit triggered, so no command runs from here.
        a->setCheckable(check >= 0);
        if (check >= 0)
            a->setChecked(check == 1);
    }
}

QAction* CVideoFrame::Action(int id) const
{
    // Uses find, so that asking for an unknown id does not insert a null action, which
    // UpdateCmdStates would then dereference.
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

// Toggles take their new state from the options, not from the action's check mark, which Qt has
// already flipped on the click; UpdateCmdStates at the end brings the marks back in line.
void CVideoFrame::OnMenuCommand(int id)
{
    std::string log = FormatStr("COMMAND_VideoFrame[%d]: %d ", m_nIndex, id);
    Prot(log + ">>");
    if (id == Cmd::kVideoStatusBar) {
        const bool on = ToggleStreamBit("VideoXWndStatBar");
        log += FormatStr("ID_MENUVIDEO_STATUSBAR %d", on ? 1 : 0);
        statusBar()->setVisible(on);
        UpdateSizePane();
    } else if (id == Cmd::kVideoMenuBar) {
        const bool show = !IsVideoMenuBarShown(m_opts);
        log += FormatStr("ID_MENUVIDEO_VIEW_MENUBAR %d", show ? 1 : 0);
        ShowVideoMenuBar(m_opts, show);
    } else if (id >= Cmd::kVideoZoomFirst && id <= Cmd::kVideoZoomLast) {
        log += FormatStr("ID_MENUVIDEO_ZOOM? %0.2f", CWorkVideo::VideoZoomFactor(id));
        Zoom(id);
    } else if (id == Cmd::kVideoStretch) {
        const bool on = ToggleStreamBit("VideoXWndStretch");
        log += FormatStr("ID_MENUVIDEO_STRETCH %d", on ? 1 : 0);
        m_pView->SetViewMode(on);
        // The option and the view change even without a graph; only a built one is told directly.
        if (m_pOut && m_pOut->HasBuiltGraph())
            m_pOut->GetGraph()->SetStretch(on);
    } else if (id == Cmd::kVideoCloseWnd) {
        log += "ID_MENUVIDEO_CLOSEWIN";
        // Queued, so that the window closes after this handler and its log line are done.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
    UpdateCmdStates();
    Prot(log + " <<");
}

void CVideoFrame::ShowZoomPopup(QPoint global)
{
    // The zoom items first, then what the menu bar holds besides, so that a hidden menu bar
    // can be brought back from the picture.
    UpdateCmdStates();
    QMenu menu(this);
    // The popup borrows the menu bar's actions without owning them, so they outlive it, and
    // BuildMenu must have created every id used here.
    for (int id = Cmd::kVideoZoomFirst; id <= Cmd::kVideoZoomLast; ++id)
        menu.addAction(m_actions[id]);
    menu.addSeparator();
    menu.addAction(m_actions[Cmd::kVideoStretch]);
    menu.addSeparator();
    menu.addAction(m_actions[Cmd::kVideoMenuBar]);
    menu.addAction(m_actions[Cmd::kVideoStatusBar]);
    menu.addSeparator();
    menu.addAction(m_actions[Cmd::kVideoCloseWnd]);
    menu.exec(global);
}

void CVideoFrame::ShowMenuBarPopup(QPoint global)
{
    UpdateCmdStates();
    QMenu menu(this);
    menu.addAction(m_actions[Cmd::kVideoMenuBar]);
    menu.exec(global);
}

QString CVideoFrame::PaneText(int pane) const
{
    // Panes count from one; any other number gives an empty text.
    return pane == 1 ? m_pRatePane->text() : pane == 2 ? m_pSizePane->text() : QString();
}

void CVideoFrame::UpdateSizePane()
{
    QRect v;
    if (m_pView)
        m_pView->GetVideoRect(&v);
    m_pSizePane->setText(m_pView ? QString::asprintf("%d x %d", v.width(), v.height()) : QString());
}

void CVideoFrame::UpdateRatePane()
{
    CGraphPlay* g = m_pOut ? m_pOut->GetGraph() : nullptr;
    // Zero covers both a missing and an unbuilt graph, so the rate is asked for only when g is
    // valid. Without a positive rate the pane is blank.
    const int state = g && g->IsBuilt() ? g->GetState() : 0;
    const int rate = state == 1 || state == 2 ? g->GetRate() : 0;
    m_pRatePane->setText(rate > 0 ? QString::asprintf("%d fps", rate) : QString());
}

bool CVideoFrame::event(QEvent* e)
{
    AcceptCrossThread();
    // The type is tested before the cast, because only events of that type are WorkMsgEvent
    // objects.
    if (e->type() == WorkMsgEvent::EventType() && static_cast<WorkMsgEvent*>(e)->nMsg == WMUSER_VideoRectChange) {
        UpdateSizePane();
        return true;
    }
    // Queued because the base class handles the event after this, so the view may not have its new
    // size yet.
    if (e->type() == QEvent::Resize)
        QMetaObject::invokeMethod(
            this, [this] { UpdateSizePane(); }, Qt::QueuedConnection);
    if (e->type() == QEvent::Show || e->type() == QEvent::Hide)
        Prot(FormatStr("VFrm[%d] %s", m_nIndex, e->type() == QEvent::Show ? "show" : "hide"));
    return CDockFrame::event(e);
}

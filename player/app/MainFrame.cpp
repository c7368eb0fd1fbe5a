#include "MainFrame.h"

#include "AccelKeys.h"
#include "DesktopOpener.h"

#include "FCtrlMsgEvent.h"
#include "SessionNotify.h"

#include "CloseCOMDlg.h"
#include "HvPlayerCoreMod.h"

#include "AccelTable.h"
#include "AppMsgEvent.h"
#include "CadBookList.h"
#include "CommandTable.h"
#include "FrameFind.h"
#include "FrameView.h"
#include "MainApp.h"
#include "MainFrameBars.h"
#include "MainHotKeys.h"
#include "MainMenu.h"
#include "MainOpt.h"
#include "MenuBarState.h"
#include "MenuImages.h"
#include "MenuSystem.h"
#include "MenuTool.h"
#include "MessError.h"
#include "OptToolBarStore.h"
#include "STLHelper.h"
#include "ToolBarDocking.h"
#include "ToolBarEx2.h"
#include "ToolBarItem.h"
#include "ToolBarResources.h"
#include "WorkMsg.h"
#include "EndSignal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QUrl>

#include <atomic>

namespace {
std::atomic<int> g_closeCounter {0};
constexpr unsigned kStrHelpNotOpened = 61902;

std::function<bool(const std::string&)>& HelpOpener()
{
    static std::function<bool(const std::string&)> open;
    return open;
}

// The list the "Show/Hide Toolbar Items" menu offers, 0 = separator.
const std::vector<int> kToolItems = {Cmd::kOpen, Cmd::kOpenUrl, Cmd::kClose, 0, Cmd::kExport, Cmd::kExportCd,
    Cmd::kExportPdf, Cmd::kExportDvd, 0, Cmd::kSign, Cmd::kVerify, 0, Cmd::kAPauseUse, Cmd::kJump, 0, Cmd::kOptions,
    Cmd::kNotesPane, Cmd::kBookPane, Cmd::kVideo, Cmd::kThinView, Cmd::kFindFiles, Cmd::kFindVqs, Cmd::kInsertSymbol,
    Cmd::kSndImgPane, 0, Cmd::kHelpTopics};

// Every command item of a menu bar or menu, its submenus' too.
QList<QAction*> AllMenuActions(QWidget* menu)
{
    QList<QAction*> out;
    for (QAction* a : menu->actions()) {
        if (a->menu())
            out += AllMenuActions(a->menu());
        else if (!a->isSeparator())
            out.append(a);
    }
    return out;
}

constexpr uint32_t kHelpContext = 0x1;
constexpr uint32_t kHelpFinder = 0xB;
} // namespace

int CMainFrame::CloseCounter()
{
    return g_closeCounter.load();
}

CMainFrame::CMainFrame(CMainApp& app)
    : CDockFrame(CDockMgr::kMainSlot), m_app(app), m_find(std::make_unique<CFrameFind>(app, *this))
{
    // One main frame per run; a new one starts with no close under way.
    g_closeCounter.store(0);
    setObjectName(QString::fromStdString(app.m_AppInfo.GetWndClass(1)));
    setWindowTitle(QString::fromStdString(app.m_AppInfo.GetProductName()));
    // Caption, system menu, minimise and close: no sizing border, no maximise box.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
        | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    stateSection = "ListWnd\\Main";
    const QRect other = app.m_rcOtherMain;
    defaultRect = other.isEmpty() ? DockRect {100, 100, 100 + kWidth, 100 + kHeight}
                                  : DockRect {other.left(), other.top(), other.left() + kWidth, other.top() + kHeight};
    m_Monitors.EnumMonitors();
    InitHotKeys();
    m_Accel.Load(CCommandTable::Accelerators());
    m_Accel.RemoveCmds(std::vector<int>(MainFrameExcludedCmds().begin(), MainFrameExcludedCmds().end()));
    RebuildTipMap();
    if (app.m_pMainOpt) {
        m_toolBarStore = std::make_unique<COptToolBarStore>(*app.m_pMainOpt);
        m_ToolBarMgr.SetStore(m_toolBarStore.get());
    }
    // The bars first: the toolbar-items popup is filled from them before the menu is trimmed.
    BuildToolBars();
    BuildMenu();
    setCentralWidget(new QLabel(this));
    FitToView();
    setAcceptDrops(true);
    SetTopMostAll(app.m_pMainOpt && app.m_pMainOpt->GetOptBool("ViewAlwaysTop"));

    // A close that waited for a long operation is tried again.
    m_closeRetry.setSingleShot(true);
    m_closeRetry.setInterval(200);
    connect(&m_closeRetry, &QTimer::timeout, this, &QWidget::close);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::commitDataRequest, this, &CMainFrame::OnCommitData);
    connect(&m_blink, &QTimer::timeout, this, [this] { UpdateIcon(true); });
    m_cmdUi.setInterval(250);
    connect(&m_cmdUi, &QTimer::timeout, this, &CMainFrame::UpdateCmdUI);
    m_cmdUi.start();
    StartDeviceMonitor();
    StartEndSignal();
    StartSessionNotify();
}

// A locked or inactive session (and a starting screen saver) stops playback; the notices
// that only tell are written to the log.
void CMainFrame::StartSessionNotify()
{
    m_SessNotify = std::make_unique<CSessionNotify>(&m_sessErr);
    const bool ok = m_SessNotify->Register(
        [this](int event) {
            m_app.Prot(FormatStr("WM_WTSSESSION_CHANGE(wp=%d, lp=0)", event));
            if ((event == CSessionNotify::ConsoleDisconnect || event == CSessionNotify::SessionLock) && m_hooks)
                m_hooks->StopPlay();
        },
        [this](const std::string& line) { m_app.Prot(line); }, true);
    if (!ok)
        m_app.Prot(FormatStr("RegisterSessionNotification ERROR (point=%s, err=%d)", m_sessErr.GetPoint().c_str(),
            int(m_sessErr.GetCode())));
}

CWorkFile* CMainFrame::WorkFile() const
{
    return m_hooks ? m_hooks->GetWorkFile() : nullptr;
}

CMainFrame::~CMainFrame()
{
    OnDestroy();
    RemoveTrayIcon();
}

void CMainFrame::OnDestroy()
{
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    m_cmdUi.stop();
    delete m_endNotifier;
    m_endNotifier = nullptr;
    // The find dialog keeps its texts in the settings, which the view's end writes.
    m_find->Close();
    // The view's end: the recording is closed and the settings are written.
    if (m_hooks)
        m_hooks->OnFrameDestroy();
    // No close is processed any more once the frame goes away.
    g_closeCounter.store(1);
    m_app.Prot("CMainFrame: OnDestroy>>");
    m_HotKeys.UnregisterAll();
    // Another running instance takes the hot keys over.
    if (IAppInstances* others = m_app.Instances())
        others->SendToOthers(Msg::HotKeysReload);
    if (m_app.m_pMainOpt)
        m_app.m_pMainOpt->SetOptBool("ViewThinView", m_thin && m_thin->isVisible() && m_nMinMode != 2);
    if (m_SessNotify && !m_SessNotify->Unregister(true))
        m_app.Prot(FormatStr("UnRegisterSessionNotification ERROR (point=%s, err=%d)", m_sessErr.GetPoint().c_str(),
            int(m_sessErr.GetCode())));
    // The watch goes before the descriptor it watches.
    delete m_devNotifier;
    m_devNotifier = nullptr;
    m_devSettle.stop();
    m_devices.Stop();
    m_app.Prot("CMainFrame: OnDestroy<<");
}

void CMainFrame::SetView(QWidget* view, IFrameView* hooks)
{
    m_hooks = hooks;
    m_view = view;
    m_Panes.SetSelectionSource(
        [this](double* start, double* end) { return m_hooks && m_hooks->GetSelection(start, end); });
    // The frame has no shortcut table of its own: its channel keys are the hot keys.
    if (m_hooks)
        m_hooks->SetKeyTables(&m_Accel, &m_HotKeys);
    if (view)
        setCentralWidget(view);
    if (m_hooks && !m_strRequestedFile.empty())
        m_hooks->OnOpenFileMsg(m_strRequestedFile);
}

// ---- menus, toolbars, hot keys ----

void CMainFrame::BuildMenu()
{
    m_SysMenu = std::make_unique<CMenuSystem>(this);
    // Filled before the menu is trimmed, which drops empty popups.
    m_videoMenu = new QMenu(this);
    UpdateVideoMenu(0);
    BuildMainMenu(
        menuBar(), [this](int cmd) { OnCommand(cmd, true); },
        [this](int cmd) { return cmd == Cmd::kToolItemsMenu ? m_ToolItemsMenu->Menu() : m_videoMenu; });
    const std::vector<int> removed(MainFrameExcludedCmds().begin(), MainFrameExcludedCmds().end());
    for (QAction* top : menuBar()->actions()) {
        QMenu* menu = top->menu();
        CMenuExt(menu).RemoveItems(removed);
        m_SysMenu->Track(menu);
        for (QAction* a : menu->actions())
            if (a->data().toInt() == Cmd::kRecentFirst)
                connect(menu, &QMenu::aboutToShow, this, [this, menu] { FillRecentFiles(menu); });
    }
    // The accelerators: on the items (shown after a tab) and on the frame itself, so that they
    // act while the menu bar is hidden too.
    AddAccelTextToMenu(menuBar(), m_Accel);
    for (QAction* a : AllMenuActions(menuBar())) {
        const QList<QKeySequence> keys = m_Accel.ShortcutsOf(ActionCommand(a));
        if (keys.isEmpty())
            continue;
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        m_keyActions.append(a);
        // A control with the focus (the step list, a slider) does not keep them either.
        AccelKeys::Claim(this, keys);
    }
    // The menus show the toolbar's images and the icons of the table; the items of the
    // toolbar-items menu keep none.
    MenuImages& images = MenuImages::Instance();
    images.AddBarImages(m_ToolBarMgr.GetBar(IDR_MAINFRAME_BAR), true);
    for (const CmdRow& row : CCommandTable::Rows())
        if (row.icon)
            images.AddIconResource(row.id, row.icon);
    for (QAction* top : menuBar()->actions())
        if (QMenu* menu = top->menu())
            connect(menu, &QMenu::aboutToShow, this, [menu] {
                MenuImages::Instance().OnInitMenuPopup(menu, CMenuTool::kFirstItem, CMenuTool::kCompanionItem);
            });
    ApplyMenuBarVisibility(this, IsMenuBarShown(m_ToolBarMgr.Store(), 0));
    // The menu bar's context menu is the main toolbar's: menu bar, toolbar, lock, customise.
    menuBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(menuBar(), &QWidget::customContextMenuRequested, this, [this](QPoint pt) {
        if (const CToolBarItem* bar = m_ToolBarMgr.GetBar(IDR_MAINFRAME_BAR))
            m_ToolBarMgr.OnBarContextMenu(bar->BarId(), menuBar()->mapToGlobal(pt));
    });
}

void CMainFrame::BuildToolBars()
{
    m_ToolBarMgr.SetTables(MainFrameCmdCodes(), MainFrameDefaultLayouts(), MainFrameExcludedCmds());
    for (const BarRegistration& r : MainFrameBarRegistrations())
        m_ToolBarMgr.AddBar(r.resourceId, r.barId, LoadStr(r.nameId), r.profile, &m_TipMap, true, 0, 0, r.menuBarIndex,
            LoadStr(r.companionNameId), r.companionProfile ? r.companionProfile : "", r.companionBarId,
            r.companionResourceId, 0);
    // Parentless: creating a bar docks it into the frame.
    m_MainBar = new CToolBarEx2;
    m_MenuBar = new CToolBarEx2;
    m_MainBar->setObjectName("Tool");
    m_MenuBar->setObjectName("ToolMenu");
    m_ToolBarMgr.CreateBar(IDR_MAINFRAME_BAR, this, m_MainBar, m_MenuBar);
    DockBarRightOf(this, m_MainBar, m_MenuBar);
    // Both bars show the wait cursor while a long operation runs.
    m_MainBar->SetBusyState(&m_app.LongOpKind);
    m_MenuBar->SetBusyState(&m_app.LongOpKind);
    m_ToolBarMgr.AttachMenuButton(IDR_MAINFRAME_BAR, this, this, nullptr, 0, 0);
    connect(m_MainBar, &CToolBarEx2::CommandTriggered, this, [this](int cmd) { OnCommand(cmd); });
    for (CToolBarEx2* bar : {m_MainBar, m_MenuBar})
        connect(bar, &CToolBarEx2::ContextMenuRequested, this,
            [this](int barId, const QPoint& at) { m_ToolBarMgr.OnBarContextMenu(barId, at); });
    m_ToolItemsMenu = std::make_unique<CMenuTool>(&m_ToolBarMgr);
    m_ToolItemsMenu->Build(IDR_MAINFRAME_BAR, kToolItems);
    m_ToolItemsMenu->SetRunner([this](int id) { OnCommand(id, true); });
}

void CMainFrame::UpdateCmdUI()
{
    if (m_bDestroyed)
        return;
    if (m_hooks)
        m_hooks->HoldCmdState(true);
    for (CToolBarEx2* bar : {m_MainBar, m_MenuBar})
        if (bar)
            bar->UpdateCmdUI(*this);
    // A key acts only on an enabled item.
    for (QAction* a : m_keyActions)
        a->setEnabled(IsCmdEnabled(ActionCommand(a)));
    if (m_hooks)
        m_hooks->HoldCmdState(false);
}

void CMainFrame::InitHotKeys()
{
    const auto defaults = MainFrameHotKeys();
    m_HotKeys.Init("HKValue", defaults.data(), uint32_t(defaults.size()));
    CMainOpt* opt = m_app.m_pMainOpt;
    if (!opt)
        return;
    const std::vector<int32_t> stored = opt->GetOptIntArray("HKValue");
    const std::vector<uint32_t> keys(stored.begin(), stored.end());
    m_HotKeys.Load(&keys);
    m_HotKeys.SetPressHandler([this](uint16_t id, int32_t) { OnHotKey(id); });
    if (opt->GetOptBool("HKUse"))
        m_HotKeys.RegisterAll(this);
}

void CMainFrame::ReloadHotKeys()
{
    if (!m_app.m_pMainOpt || !m_app.m_pMainOpt->GetOptBool("HKUse"))
        return;
    m_HotKeys.UnregisterAll();
    m_HotKeys.RegisterAll(this);
    RebuildTipMap();
    PostAppMsg(m_thin, Msg::HotKeysReload);
}

void CMainFrame::RebuildTipMap()
{
    m_TipMap.Init(CMainTipMap::kTipBegin, CMainTipMap::kTipEnd, &m_Accel, &m_HotKeys);
}

void CMainFrame::FillRecentFiles(QMenu* file)
{
    QAction* first = nullptr;
    for (QAction* a : file->actions())
        if (a->data().toInt() == Cmd::kRecentFirst)
            first = a;
    if (!first)
        return;
    const CRecentFileList& list = m_app.RecentFiles();
    if (list.GetSize() == 0 || list.Get(0).empty()) {
        first->setText(QString::fromStdString(
            CCommandTable::MenuText(*CCommandTable::Find(Cmd::kRecentFirst), Cmd::kRecentFirst)));
        first->setEnabled(false);
        return;
    }
    // The entries follow the first one, in list order.
    QAction* before = first;
    const QList<QAction*> all = file->actions();
    const int at = int(all.indexOf(first));
    before = at + 1 < all.size() ? all[at + 1] : nullptr;
    first->setText(QString::fromStdString(list.GetDisplayName(0)));
    first->setEnabled(IsCmdEnabled(Cmd::kRecentFirst));
    for (int i = 1; i < list.GetSize(); ++i) {
        const int cmd = Cmd::kRecentFirst + i;
        auto* a = new QAction(QString::fromStdString(list.GetDisplayName(i)), file);
        a->setData(cmd);
        a->setEnabled(IsCmdEnabled(cmd));
        connect(a, &QAction::triggered, this, [this, cmd] { OnCommand(cmd); });
        file->insertAction(before, a);
    }
}

// ---- help ----

void CMainFrame::SetHelpOpener(std::function<bool(const std::string& file)> open)
{
    HelpOpener() = std::move(open);
}

std::string CMainFrame::HelpFolder()
{
    return HelpFolderOf(CMainApp::Instance() ? CMainApp::Instance()->GetModulePath() : "");
}

std::string CMainFrame::HelpFolderOf(const std::string& programPath)
{
    const QString dir = QFileInfo(QString::fromStdString(programPath)).absolutePath();
    const QString installed = dir + "/../share/HalvernPlayer/help";
    return (QFileInfo(installed).isDir() ? QFileInfo(installed).canonicalFilePath() : dir + "/help").toStdString();
}

void CMainFrame::WinHelp(uint32_t contextId)
{
    const uint32_t command = contextId ? kHelpContext : kHelpFinder;
    std::string file = HelpFolder() + "/" + (contextId ? FormatStr("%X.html", contextId) : std::string("index.html"));
    // A topic without a page of its own opens the contents.
    if (contextId && !QFileInfo::exists(QString::fromStdString(file)))
        file = HelpFolder() + "/index.html";
    const std::string details = FormatStr("%s, context=0x%X, command=0x%X", file.c_str(), contextId, command);
    if (QFileInfo::exists(QString::fromStdString(file))) {
        if (HelpOpener()) {
            if (HelpOpener()(file))
                return;
        } else {
            // The desktop's answer comes when its opener ends; a refusal names the page.
            QPointer<CMainFrame> self(this);
            DesktopOpener::Open(QString::fromStdString(file), [self, file, details](const QString& why) {
                if (!self)
                    return;
                g_MessErr.SetError("Q4M8TZ2WK6RD3NB", 0, LoadStr(kStrHelpNotOpened, file.c_str()),
                    details + "\r\n" + why.toStdString());
                self->m_app.MessErrBox();
            });
            return;
        }
    }
    g_MessErr.SetError("83U4ZU2VJEU5W2R", 0, LoadStr(kStrHelpNotOpened, file.c_str()), details);
    m_app.MessErrBox();
}

// ---- showing, minimising, the tray ----

void CMainFrame::ShowFrame(bool visible)
{
    // At the first start the frame is as large as its view asks; later it keeps the width the
    // user gave it.
    const QSize hint = sizeHint();
    defaultRect.right = defaultRect.left + std::max(kWidth, hint.width());
    defaultRect.bottom = defaultRect.top + std::max(kHeight, hint.height());
    CreateFrame();
    // Placing lifts the size limits of the family's frames; this one keeps its form's height.
    FitToView();
    m_nMinMode = -1;
    if (!visible)
        return;
    show();
    RedockBarIfWrapped(this, m_MainBar, m_MenuBar);
    raise();
    activateWindow();
}

void CMainFrame::FitToView()
{
    if (QLayout* l = layout()) {
        l->invalidate();
        l->activate();
    }
    // The height holds the view's form below the bars, the narrowest width is the layouts'.
    const int height = std::max(sizeHint().height(), minimumSizeHint().height());
    setMinimumSize(0, height);
    setMaximumSize(QWIDGETSIZE_MAX, height);
    if (QLayout* l = layout()) {
        l->invalidate();
        l->activate();
    }
    resize(std::max(width(), minimumWidth()), height);
}

QRect CMainFrame::NormalRect() const
{
    return isVisible() || isMinimized() ? normalGeometry() : geometry();
}

std::string CMainFrame::GetMonitorId(const QWidget* w) const
{
    const structMonitorInfo* m = m_Monitors.GetMonitorOfWnd(w);
    return m ? m->monitorId : std::string();
}

bool CMainFrame::GetMonitorRect(const std::string& id, QRect* out) const
{
    const structMonitorInfo* m = id.empty() ? nullptr : m_Monitors.GetMonitorById(id);
    if (!m || !out)
        return false;
    *out = m->workRect;
    return true;
}

// ---- messages ----

bool CMainFrame::event(QEvent* e)
{
    AcceptCrossThread();
    if (e->type() == QEvent::WindowActivate && m_hooks)
        m_hooks->UpdateView(); // the program comes back to the front: its view is refreshed
    if (e->type() == WorkMsgEvent::EventType()) {
        // The work file's threads post under the same numbers (the online wait among them).
        const auto* w = static_cast<WorkMsgEvent*>(e);
        AppMsgEvent m(Msg(int(w->nMsg)), w->wParam, w->lParam);
        OnAppMsg(&m);
        return true;
    }
    if (e->type() != AppMsgEvent::EventType())
        return CDockFrame::event(e);
    OnAppMsg(static_cast<AppMsgEvent*>(e));
    return true;
}

void CMainFrame::OnAppMsg(AppMsgEvent* m)
{
    switch (m->GetMsg()) {
    case Msg::OpenFile: {
        const std::string* path = m->Payload<std::string>();
        m_strRequestedFile = path ? *path : std::string();
        m_app.Prot("OpenFile: [" + m_strRequestedFile + "]");
        if (m_hooks)
            m_hooks->OnOpenFileMsg(m_strRequestedFile);
        break;
    }
    case Msg::HotKeysReload:
        m_app.Prot("HotKeysReload");
        ReloadHotKeys();
        break;
    case Msg::FootCtrlDev: ReconnectFootCtrl(); break;
    case Msg::ListFocus: m_nLastListKind = int(m->WParam()); break;
    case Msg::PedalRedirect: m_bPedalRedirect = true; break;
    case Msg::InsertSymbol: OnCommand(Cmd::kInsertSymbol); break;
    case Msg::OnlineWait: ShowOnlineWait(m->WParam() != 0, m->LParam() != 0); break;
    case Msg::FFindEnable:
    case Msg::FWebEnable: {
        // A find window went modal (0) or ended its modal state (1): the frame follows it.
        bool& flag = m->GetMsg() == Msg::FFindEnable ? m_bDisabledByFFind : m_bDisabledByFWeb;
        flag = m->WParam() == 0;
        setEnabled(!flag);
        break;
    }
    case Msg::FootCtrl:
        if (m_bPedalRedirect && m_pedalForward) {
            PostFCtrlMsg(m_pedalForward, int(Msg::FootCtrl), m->WParam(), m->LParam());
            break;
        }
        if (m_view)
            PostAppMsg(m_view, m->GetMsg(), m->WParam(), m->LParam());
        break;
    case Msg::WebEditChange:
        // Posted on to the view, whose business they are.
        if (m_view)
            PostAppMsg(m_view, m->GetMsg(), m->WParam(), m->LParam());
        break;
    default: break;
    }
}

void CMainFrame::ReconnectFootCtrl()
{
    if (m_hooks && m_app.m_pMainOpt && m_app.m_pMainOpt->GetOptBool("FCEnable"))
        m_hooks->ConnectFootCtrl(true);
}

// SIGTERM, SIGHUP and SIGINT end the program as a close does: the open recording is saved,
// the settings are written, automation clients are let go.
void CMainFrame::StartEndSignal()
{
    if (!hvk::platform::EndSignal::Install())
        return;
    m_endNotifier = new QSocketNotifier(hvk::platform::EndSignal::Fd(), QSocketNotifier::Read, this);
    connect(m_endNotifier, &QSocketNotifier::activated, this, [this] {
        const int sig = hvk::platform::EndSignal::Drain();
        if (sig == 0 || m_bDestroyed)
            return;
        m_app.Prot(FormatStr("End signal %d", sig));
        m_bSignalEnd = true;
        close();
    });
}

void CMainFrame::StartDeviceMonitor()
{
    // One burst of notices (a device has several nodes) makes one reconnect.
    m_devSettle.setSingleShot(true);
    m_devSettle.setInterval(300);
    connect(&m_devSettle, &QTimer::timeout, this, &CMainFrame::OnDevicesChanged);
    if (!m_devices.Start())
        return;
    m_devNotifier = new QSocketNotifier(m_devices.Fd(), QSocketNotifier::Read, this);
    connect(m_devNotifier, &QSocketNotifier::activated, this, [this] {
        if (m_devices.Drain() > 0)
            m_devSettle.start();
    });
}

void CMainFrame::OnDevicesChanged()
{
    m_app.Prot("DBT_DEVNODES_CHANGED");
    if (!m_hooks || !m_app.m_pMainOpt || !m_app.m_pMainOpt->GetOptBool("FCEnable") || m_hooks->FootCtrlStatus() == 0)
        return;
    m_hooks->ConnectFootCtrl(false);
    m_hooks->ConnectFootCtrl(true);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* e)
{
    const QList<QUrl> urls = e->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    m_app.Prot("File dropped");
    activateWindow();
    if (m_hooks)
        m_hooks->OpenDropFile(urls.first().toLocalFile().toStdString());
    e->acceptProposedAction();
}

// ---- closing and the session's end ----

void CMainFrame::closeEvent(QCloseEvent* e)
{
    m_app.Prot(FormatStr("MainFrame: OnClose>>(%d)", g_closeCounter.load()));
    if (g_closeCounter.load() >= 1) {
        e->ignore();
        return;
    }
    ++g_closeCounter;
    // A hidden frame (in the tray, or kept for automation clients) that closes is no "last
    // window closed" to Qt: the program ends itself then.
    const bool hiddenBefore = !isVisible();
    const int clients = CloseWithClients();
    int why = clients == 0 ? kClientsHold : CloseSteps();
    if (why == kClosed && clients == 2) {
        // A client asked for the close: the program hides and ends when the client lets go.
        m_app.Prot("CloseApp: AfxOleCanExitApp=FALSE");
        RemoveTrayIcon();
        hide();
        why = kClientsHold;
    }
    m_nLastCloseReason = why;
    if (why == kClosed) {
        CDockFrame::closeEvent(e);
        if (!e->isAccepted())
            m_nLastCloseReason = kPostponed;
    } else {
        e->ignore();
    }
    --g_closeCounter;
    m_app.Prot(FormatStr("MainFrame: OnClose<<(%d, why_not=%d)", g_closeCounter.load(), m_nLastCloseReason));
    if (e->isAccepted()) {
        RemoveTrayIcon();
        OnDestroy();
        if (hiddenBefore)
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
}

namespace {
std::function<int(QWidget*)>& CloseCOMAsker()
{
    static std::function<int(QWidget*)> ask;
    return ask;
}
} // namespace

void CMainFrame::SetCloseCOMAsker(std::function<int(QWidget* owner)> ask)
{
    CloseCOMAsker() = std::move(ask);
}

// 1 the close goes on, 0 the user keeps the program for its clients, 2 a client asked for the
// close and still holds the player.
int CMainFrame::CloseWithClients()
{
    CHvPlayerCoreMod* mod = m_app.m_pCoreMod.get();
    if (!mod || !mod->HasClients())
        return 1;
    if (mod->IsCloseRequested())
        return 2;
    int answer = 0;
    if (m_bSignalEnd) {
        answer = 1; // the system asked: nobody is there to answer
    } else if (CloseCOMAsker()) {
        answer = CloseCOMAsker()(this);
    } else {
        CCloseCOMDlg dlg(this);
        answer = dlg.exec() == QDialog::Accepted ? 1 : 0;
    }
    if (answer)
        mod->AbandonClients();
    return answer ? 1 : 0;
}

int CMainFrame::CloseSteps()
{
    if (m_hooks)
        m_hooks->StopPlay();
    if (m_app.LongOpKind.load() != 0) {
        // An operation that may be interrupted is asked to stop (the view asks the user);
        // either way the close waits and is tried again.
        const bool go = !m_app.LongOpCancelable.load() || !m_hooks || m_hooks->CancelLongOp() != 0;
        if (!m_hooks && m_app.LongOpCancelable.load())
            m_app.LongOpCancel.store(true);
        if (go)
            m_closeRetry.start();
        return kPostponed;
    }
    if (m_hooks) {
        if (!m_hooks->CheckSaveFile(1))
            return kNotSaved;
        if (m_hooks->SealBeforeClose(8) != 0)
            return kSealPending;
        m_hooks->CloseFile(0, 0, 1);
    }
    return kClosed;
}

int CMainFrame::QueryEndSession(std::string* reason)
{
    m_app.Prot("QueryEndSession>>");
    m_bEndSession = true;
    int answer = 1;
    std::string why;
    if (!isEnabled()) {
        answer = 0, why = "WindowEnabled";
    } else if (m_hooks) {
        m_hooks->StopPlay();
        if (m_app.LongOpKind.load() != 0) {
            m_hooks->CancelLongOp();
            answer = 0, why = "CancelWaitProc";
        } else if (!m_hooks->CheckSaveFile(1)) {
            answer = 0, why = "SaveModify";
        } else if (m_hooks->SealBeforeClose(8) != 0) {
            answer = 0, why = "SaveSealData";
        } else {
            m_hooks->CloseFile(0, 0, 1);
        }
    }
    m_bEndSession = answer != 0;
    m_app.Prot(FormatStr("QueryEndSession<<(%d%s)", answer, answer ? "" : (", " + why).c_str()));
    if (reason)
        *reason = why;
    return answer;
}

void CMainFrame::OnCommitData(QSessionManager& manager)
{
    if (QueryEndSession(nullptr) == 0) {
        if (manager.allowsInteraction())
            manager.cancel();
        return;
    }
    // The program's state is saved; the session manager ends it with the session.
    m_app.SaveOpt(false, true);
}

// The main frame's window family: the three ways of being minimised (taskbar, tray, thin
// window), the tray icon and its menu, the blinking icon, the title with the progress of long
// operations, and the menus that follow the open recording.
#include "MainFrame.h"

#include "AppMsgEvent.h"
#include "DpiInfo.h"
#include "FrameFind.h"
#include "FrameView.h"
#include "MainApp.h"
#include "CommandTable.h"
#include "MainMenu.h"
#include "MainOpt.h"
#include "STLHelper.h"
#include "SpeechDlg.h"
#include "StringTable.h"

#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QWindowStateChangeEvent>

namespace {
// 58844 takes the stream number, 60022 and 60023 name the server editing items, and 60960 and
// 60961 belong to the tray menu.
const StrTableEntry kFamilyStrings[] = {
    {58844, "Video Stream &%d", "Flux vidéo &%d"},
    {60022, "&Begin Editing on the Server", "&Commencer la modification sur le serveur"},
    {60023, "&End Editing on the Server", "&Terminer la modification sur le serveur"},
    {60960, "&Open Main Window", "&Ouvrir la fenêtre principale"},
    {60961, "&Close", "&Fermer"},
};
const bool kFrameFamilyRegistered = RegisterStringTable(kFamilyStrings, std::size(kFamilyStrings));

constexpr int kIconNormal = 330, kIconBlink = 331;
constexpr int kBlinkMs = 800;
constexpr int kChnlName = 60534;       // "Channel"
constexpr qsizetype kTrayTipMax = 127; // characters, not bytes
// Ends the progress prefix of the title. TitleWithPercent both writes this text and searches for
// it, so the two uses must stay the same.
constexpr char kPercentEnd[] = "%) ";

// Searches depth first, entering a submenu before looking at the item that opens it, and returns
// the first match or null. Items without data read as 0, so 0 is not a usable command to search
// for.
QAction* FindIn(QMenu* menu, int cmd)
{
    for (QAction* a : menu->actions()) {
        if (a->menu()) {
            if (QAction* inner = FindIn(a->menu(), cmd))
                return inner;
        }
        if (a->data().toInt() == cmd)
            return a;
    }
    return nullptr;
}
} // namespace

// ---- minimise modes ----

void CMainFrame::MinimizeByMode()
{
    (void)kFrameFamilyRegistered;
    // A thin window opened by command also blocks minimising, since the frame is already hidden
    // behind it.
    if (m_nMinMode >= 0 || isMinimized() || m_thin)
        return;
    // A desktop without a tray, or a program without a thin window, keeps the taskbar button.
    const int mode = MinModeOffered();
    // Set before the window changes. changeEvent would otherwise see a minimised frame with mode
    // -1 and take it for an outside request, and EnterThinView also reads the mode. The values are
    // -1 for not minimised, 0 for taskbar, 1 for tray and 2 for thin window.
    m_nMinMode = mode;
    if (mode == 0) {
        HideAll(true);
    } else if (mode == 1) {
        HideAll(false);
        AddTrayIcon();
    } else {
        EnterThinView();
    }
}

void CMainFrame::RestoreFromMin()
{
    // A frame that is minimised while the mode is still -1 passes this test and is restored like a
    // taskbar one.
    if (m_nMinMode < 0 && !isMinimized())
        return;
    // A thin window opened by command is not a minimised state, so a restore request leaves it in
    // place.
    if (m_thin && m_nMinMode != 2)
        return;
    const int was = std::exchange(m_nMinMode, -1);
    if (was == 2) {
        LeaveThinView();
        return;
    }
    if (was == 1)
        RemoveTrayIcon();
    // From the tray the frame was hidden, not minimised, so a plain show keeps its former state,
    // such as maximised. The other cases need showNormal to end the minimised state.
    ShowAll(was != 1);
}

void CMainFrame::changeEvent(QEvent* e)
{
    CDockFrame::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange)
        return;
    // Minimised or restored from outside (the window manager's buttons).
    if (isMinimized() && m_nMinMode == -1) {
        // Mode 0 is recorded at once, and MinimizeFromOutside later uses it to recognise that this
        // minimising is still in force. The call is queued so that the state change can finish
        // first.
        m_nMinMode = 0;
        if (MinModeOffered() != 0)
            QMetaObject::invokeMethod(this, &CMainFrame::MinimizeFromOutside, Qt::QueuedConnection);
    } else if (!isMinimized() && m_nMinMode == 0 && isVisible()) {
        m_nMinMode = -1;
    }
}

// The minimise mode of the option as far as this desktop offers it.
int CMainFrame::MinModeOffered() const
{
    const int mode = m_app.m_pMainOpt ? m_app.m_pMainOpt->GetOptInt("MinMode") : 0;
    if (mode == 1 && QSystemTrayIcon::isSystemTrayAvailable())
        return 1;
    // A mode that cannot be had falls back to 0: option 1 without a tray and option 2 without a
    // maker both end on the taskbar.
    return mode == 2 && m_makeThin ? 2 : 0;
}

// The window manager minimised the frame: tray and thin window take over from the taskbar.
void CMainFrame::MinimizeFromOutside()
{
    // The call arrives from the queue, so the frame may have been restored meanwhile.
    if (!isMinimized() || m_nMinMode != 0)
        return;
    // MinimizeByMode refuses to start while a mode is set or the frame is minimised. Both have to
    // be cleared first.
    m_nMinMode = -1;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    MinimizeByMode();
}

// With true the frame goes to the taskbar, with false it disappears entirely. The speech dialog
// and dock frames are hidden in both cases, and ShowAll is the counterpart that brings them back.
void CMainFrame::HideAll(bool minimize)
{
    // The online-wait note waits hidden with a minimised frame and goes with a hidden one.
    if (m_onlineWait && minimize)
        m_onlineWait->hide();
    else
        delete m_onlineWait.data();
    if (m_pSpeechDlg)
        m_pSpeechDlg->hide();
    ShowDockFrames(false);
    if (minimize)
        showMinimized();
    else
        hide();
}

// The frame is shown first, then its companions, and it is raised last so that it ends up in front
// with the focus.
void CMainFrame::ShowAll(bool normal)
{
    if (normal)
        showNormal();
    else
        show();
    // The note still exists here only if HideAll kept it, or if it was made while the frame was
    // up.
    if (m_onlineWait)
        m_onlineWait->show();
    if (m_pSpeechDlg)
        m_pSpeechDlg->show();
    // The windows hidden with the frame come back; panes shown last are made again if gone.
    ShowDockFrames(true);
    // Raising after each pane is not needed because the frame is raised once below.
    ShowPanesByOptions(ShowCmd::kShow, false);
    raise();
    activateWindow();
    if (m_hooks)
        m_hooks->UpdateView();
}

// Shows the panes whose option is set. With raiseAfterEach the frame is brought back to the front
// after each one, provided it is visible.
void CMainFrame::ShowPanesByOptions(int showCmd, bool raiseAfterEach)
{
    CMainOpt* opt = m_app.m_pMainOpt;
    if (!opt)
        return;
    for (PaneKind kind : CFramePanes::kAll) {
        if (!opt->GetOptBool(CFramePanes::ShownOption(kind)))
            continue;
        m_Panes.Show(kind, showCmd);
        if (raiseAfterEach && isVisible()) {
            raise();
            activateWindow();
        }
    }
}

// Clears the pane's shown option, so ShowPanesByOptions does not bring back a pane that was
// closed. Frames whose slot belongs to no pane are ignored.
void CMainFrame::OnDockFrameClosed(CDockFrame* frame)
{
    PaneKind kind;
    if (m_app.m_pMainOpt && frame && CFramePanes::KindOfSlot(frame->SlotId(), &kind))
        m_app.m_pMainOpt->SetOptBool(CFramePanes::ShownOption(kind), false);
}

void CMainFrame::EnterThinView()
{
    // A minimised frame is accepted only in mode 2, where MinimizeByMode has already set the mode
    // and is calling this.
    if (m_thin || !m_makeThin || (isMinimized() && m_nMinMode != 2))
        return;
    // Everything is hidden before the thin window is made, which is why a failed creation has to
    // show the frame again.
    HideAll(false);
    m_thin = m_makeThin(*this);
    // LeaveThinView reads this flag to choose between deleting the window and merely hiding it.
    m_bThinOwned = m_thin != nullptr;
    if (!m_thin) {
        // Nothing to show instead: the frame comes back.
        m_nMinMode = -1;
        ShowAll(true);
        return;
    }
    m_thin->setWindowIcon(windowIcon());
    PostAppMsg(m_thin, Msg::ThinIcons);
    PostAppMsg(m_thin, Msg::ThinCreated);
    m_thin->show();
    m_thin->raise();
    m_thin->activateWindow();
}

// Ends the thin view whichever way it was entered. The pointer, the ownership flag and the mode
// are all reset before the frame is shown, and a plain show is enough because EnterThinView hid
// the frame without minimising it.
void CMainFrame::LeaveThinView()
{
    // Only a thin window this frame made is this frame's to delete.
    if (m_thin && m_bThinOwned)
        delete m_thin.data();
    else if (m_thin)
        m_thin->hide();
    m_thin = nullptr;
    m_bThinOwned = false;
    m_nMinMode = -1;
    ShowAll(false);
}

// ---- the tray ----

bool CMainFrame::IsInTray() const
{
    return m_tray && m_tray->isVisible();
}

// Built on first use and kept. The playback items are queued straight to the view, while restore
// and quit go through OnCommand.
QMenu* CMainFrame::TrayMenu()
{
    if (m_trayMenu)
        return m_trayMenu;
    m_trayMenu = new QMenu(this);
    auto menuText
        = [](int cmd) { return QString::fromStdString(CCommandTable::MenuText(*CCommandTable::Find(cmd), cmd)); };
    // Command 0 marks the separator. The order matters because the default item is picked by
    // position below.
    const std::pair<int, QString> items[] = {{Cmd::kPlay, menuText(Cmd::kPlay)}, {Cmd::kPause, menuText(Cmd::kPause)},
        {Cmd::kStop, menuText(Cmd::kStop)}, {0, {}}, {Cmd::kTrayRestore, QString::fromStdString(LoadStr(60960))},
        {Cmd::kTrayQuit, QString::fromStdString(LoadStr(60961))}};
    for (const auto& item : items) {
        const int cmd = item.first;
        const QString& text = item.second;
        if (cmd == 0) {
            m_trayMenu->addSeparator();
            continue;
        }
        QAction* a = m_trayMenu->addAction(text);
        a->setData(cmd);
        const bool toView = cmd == Cmd::kPlay || cmd == Cmd::kPause || cmd == Cmd::kStop;
        connect(a, &QAction::triggered, this, [this, cmd, toView] {
            if (!toView)
                OnCommand(cmd);
            else if (m_hooks)
                QMetaObject::invokeMethod(
                    this, [this, cmd] { m_hooks->DoCommand(cmd, false); }, Qt::QueuedConnection);
        });
    }
    // Position 4 is the restore item: play, pause and stop take 0 to 2 and the separator counts as
    // 3.
    m_trayMenu->setDefaultAction(m_trayMenu->actions()[4]);
    connect(m_trayMenu, &QMenu::aboutToShow, this, &CMainFrame::UpdateTrayMenu);
    return m_trayMenu;
}

// Runs each time the menu is about to open. Play is disabled while paused as well as while
// playing, so a paused recording is continued with the pause item, whose check mark shows that
// state.
void CMainFrame::UpdateTrayMenu()
{
    const IFrameView::PlayState st = m_hooks ? m_hooks->GetPlayState() : IFrameView::kNoFile;
    for (QAction* a : TrayMenu()->actions()) {
        const int cmd = a->data().toInt();
        if (cmd == Cmd::kPlay)
            a->setEnabled(IsCmdEnabled(Cmd::kPlay) && st != IFrameView::kPlaying && st != IFrameView::kPaused);
        else if (cmd == Cmd::kPause || cmd == Cmd::kStop)
            a->setEnabled(IsCmdEnabled(cmd));
        if (cmd == Cmd::kPause) {
            a->setCheckable(true);
            a->setChecked(st == IFrameView::kPaused);
        }
    }
}

void CMainFrame::AddTrayIcon()
{
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(this);
        m_tray->setContextMenu(TrayMenu());
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
            // A click and a following double click do no harm together, as RestoreFromMin returns
            // early once the frame is back.
            if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick)
                RestoreFromMin();
        });
    }
    // Set on each call because the icon object is kept between uses, and the frame's icon and
    // title may have changed since.
    m_tray->setIcon(windowIcon());
    m_tray->setToolTip(windowTitle().left(kTrayTipMax));
    m_tray->show();
}

void CMainFrame::RemoveTrayIcon()
{
    if (m_tray)
        m_tray->hide();
}

// ---- icon and title ----

void CMainFrame::SetBlink(bool on)
{
    // In the assistive view a request to blink ends in the stopping branch, so the icon stays
    // steady.
    m_blink.setInterval(kBlinkMs);
    if (on && !m_app.AssistiveView) {
        m_blink.start();
        UpdateIcon(true);
        return;
    }
    m_blink.stop();
    UpdateIcon(false);
}

void CMainFrame::UpdateIcon(bool phase)
{
    // With phase true each call swaps the picture: from the normal icon, three calls give blink,
    // normal, blink. With false it returns to the normal icon at once.
    m_bBlinkIcon = phase && !m_bBlinkIcon;
    const QIcon icon = FindIconResource(m_bBlinkIcon ? kIconBlink : kIconNormal);
    setWindowIcon(icon);
    if (IsInTray())
        m_tray->setIcon(icon);
    if (m_thin)
        m_thin->setWindowIcon(icon);
}

// Replaces an existing progress prefix instead of adding a second one. For "(42%) talk" and 57 the
// end mark is found at 3, its length of 3 leads to position 6, and the result is "(57%) talk". A
// negative percent returns the bare title.
std::string CMainFrame::TitleWithPercent(const std::string& title, int percent)
{
    const size_t end = title.find(kPercentEnd);
    const std::string bare = end == std::string::npos ? title : title.substr(end + sizeof kPercentEnd - 1);
    if (percent < 0)
        return bare;
    return FormatStr("(%d", percent) + kPercentEnd + bare;
}

void CMainFrame::UpdateTitle(int percent)
{
    // The value -2 rebuilds the title from the view's text and keeps the stored progress. Other
    // values are stored and change only the prefix of the present title, with -1 removing it.
    if (percent == -2) {
        const std::string file = m_hooks ? m_hooks->GetTitleText() : std::string();
        const std::string name = m_app.m_AppInfo.GetProductName();
        // The dash appears only between two non-empty parts, so an empty file title leaves just
        // the product name.
        const std::string title = file + (!file.empty() && !name.empty() ? " - " : "") + name;
        setWindowTitle(QString::fromStdString(TitleWithPercent(title, m_nTitlePercent)));
    } else {
        if (percent == m_nTitlePercent)
            return;
        m_nTitlePercent = percent;
        setWindowTitle(QString::fromStdString(TitleWithPercent(windowTitle().toStdString(), percent)));
    }
    if (m_tray)
        m_tray->setToolTip(windowTitle().left(kTrayTipMax));
}

// ---- the online wait ----

void CMainFrame::ShowOnlineWait(bool show, bool waiting)
{
    m_app.Prot(FormatStr("ONLINE_WAIT:WMUSER_OnlineWait(%d)", int(show)));
    if (!show) {
        delete m_onlineWait.data();
        return;
    }
    if (!m_hooks || m_hooks->GetPlayState() != IFrameView::kPlaying)
        return;
    // Restoring comes before the parent is chosen below, because it may delete the thin window
    // that would otherwise become the parent.
    RestoreFromMin();
    // A second request while the dialog is up changes nothing.
    if (!m_onlineWait) {
        QWidget* parent = m_thin ? m_thin.data() : static_cast<QWidget*>(this);
        m_onlineWait = new COnlineWaitDlg(
            nullptr, parent,
            [this] {
                // Queued so that the dialog's callback has returned before the stop command runs.
                QMetaObject::invokeMethod(
                    this, [this] { OnCommand(Cmd::kStop); }, Qt::QueuedConnection);
            },
            [this](const std::string& line) { m_app.Prot(line); });
        m_onlineWait->setWindowTitle(windowTitle());
        m_onlineWait->SetText(COnlineWaitDlg::WaitText(!waiting));
    }
    m_onlineWait->show();
    m_onlineWait->raise();
}

// ---- menus that follow the recording ----

QAction* CMainFrame::FindMenuAction(int cmd) const
{
    for (QAction* top : menuBar()->actions())
        if (top->menu())
            if (QAction* a = FindIn(top->menu(), cmd))
                return a;
    return nullptr;
}

// Brings title, menus, video button and find dialog in line with the view. Without a view the mask
// is 0 and the editing items go, but the channel texts stay as they were.
void CMainFrame::OnRecordingChanged()
{
    UpdateTitle(-2);
    UpdateVideoMenu(m_hooks ? m_hooks->GetVideoMask() : 0);
    UpdateVideoButton();
    SetWebEditMenu(m_hooks && m_hooks->HasEditAddress());
    if (m_hooks)
        UpdateChannelMenus(m_hooks->GetChnlNames());
    m_find->Retarget();
}

void CMainFrame::UpdateChannelMenus(const std::vector<std::string>& names)
{
    // "Channel &2: Witness": the number keeps each item its own mnemonic, the name tells the
    // channels apart.
    for (size_t i = 0; i < names.size() && i < 8; ++i) {
        const std::string text = FormatStr("%s &%d", LoadStr(kChnlName).c_str(), int(i) + 1)
            + (names[i].empty() ? std::string() : ": " + names[i]);
        // The channel items and the kNextActFirst items carry the same text. Names after the
        // eighth are ignored, and an item missing from the menus is skipped.
        for (int first : {Cmd::kChnlFirst, Cmd::kNextActFirst})
            if (QAction* a = FindMenuAction(first + int(i)))
                a->setText(QString::fromStdString(text));
    }
}

// Rebuilds the menu from the mask. A mask of 5 gives streams 1 and 3, with the commands
// kVideoFirst and kVideoFirst + 2.
void CMainFrame::UpdateVideoMenu(uint32_t videoMask)
{
    m_videoMenu->clear();
    for (int i = 0; i < 32; ++i) {
        if (!((videoMask >> i) & 1u))
            continue;
        const int cmd = Cmd::kVideoFirst + i;
        QAction* a = m_videoMenu->addAction(QString::fromStdString(LoadStr(58844, i + 1)));
        a->setData(cmd);
        connect(a, &QAction::triggered, this, [this, cmd] { OnCommand(cmd, true); });
    }
    // An empty mask leaves one disabled entry, so the menu still has something to show.
    if (m_videoMenu->isEmpty()) {
        QAction* a = m_videoMenu->addAction(QString::fromStdString(LoadStr(60284)));
        a->setData(Cmd::kVideoMenu);
        a->setEnabled(false);
    }
}

void CMainFrame::SetWebEditMenu(bool on)
{
    // Old items are removed first, so repeated calls do not pile them up. Deleting an action takes
    // it out of its menu, which lets the loop move on to the next match and end.
    for (int cmd : {Cmd::kWebEditBegin, Cmd::kWebEditEnd})
        while (QAction* a = FindMenuAction(cmd))
            delete a;
    QAction* url = on ? FindMenuAction(Cmd::kOpenUrl) : nullptr;
    if (!url)
        return;
    QMenu* popup = nullptr;
    // An action can belong to several widgets, so the menu among them has to be picked out. The
    // new items go into that menu.
    for (QObject* o : url->associatedObjects())
        if (auto* m = qobject_cast<QMenu*>(o))
            popup = m;
    if (!popup)
        return;
    const QList<QAction*> all = popup->actions();
    const qsizetype at = all.indexOf(url);
    // Both items are inserted before the one that followed the URL item, so they stand after it as
    // begin, then end. If it was the last item, the null pointer makes insertAction append.
    QAction* before = at + 1 < all.size() ? all[at + 1] : nullptr;
    for (const auto& item : {std::pair {Cmd::kWebEditBegin, 60022}, {Cmd::kWebEditEnd, 60023}}) {
        const int cmd = item.first;
        auto* a = new QAction(QString::fromStdString(LoadStr(unsigned(item.second))), popup);
        a->setData(cmd);
        connect(a, &QAction::triggered, this, [this, cmd] { OnCommand(cmd, true); });
        popup->insertAction(before, a);
    }
}

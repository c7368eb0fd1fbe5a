// The program's main window: a fixed-size frame with the main menu and the main toolbar that
// holds the player view. It is the main frame of the docking family, owns the system hot keys,
// the tray icon and the device-change notices, runs the close protocol (at most one close at a
// time; a close that meets a running long operation is repeated every 200 ms until it can go
// ahead) and answers the session's end.
#pragma once
#include "MessError.h"
#include "DockFrame.h"
#include "DeviceMonitor.h"
#include "FramePanes.h"
#include "FrameState.h"
#include "AccelTable.h"
#include "HotKeys.h"
#include "MainTipMap.h"
#include "MultiDisplay.h"
#include "OnlineWaitDlg.h"
#include "ToolBarEx2.h"
#include "ToolBarMgr.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CFrameFind;
class CMainApp;
class CSessionNotify;
class CWorkFile;
class CCadBookList;
class CMenuSystem;
class CMenuTool;
class COptToolBarStore;
class CToolBarEx2;
class IFrameView;
class QSessionManager;
class QSocketNotifier;
class QSystemTrayIcon;
class QAction;

class QMenu;

class CMainFrame : public CDockFrame, public CFrameState {
    Q_OBJECT
public:
    // Why a close did not happen.
    enum CloseReason { kClosed = 0, kPostponed = 1, kNotSaved = 2, kSealPending = 3, kClientsHold = 4 };

    explicit CMainFrame(CMainApp& app);
    ~CMainFrame() override;

    // Raised while a close runs and for good once the frame is going away.
    static int CloseCounter();
    int LastCloseReason() const { return m_nLastCloseReason; }
    bool IsCloseRetryPending() const { return m_closeRetry.isActive(); }

    // The size until the view is there.
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 260;
    // The frame's height follows its view's form; its width is the user's, down to the
    // narrowest its layouts allow.
    void FitToView();

    // The player view: its widget fills the frame's client area; hooks answer the frame's
    // questions (null: the frame runs without a view).
    void SetView(QWidget* view, IFrameView* hooks);
    QWidget* View() const { return m_view; }
    // The compact thin window while it exists (none yet: null).
    QWidget* ThinWindow() const { return m_thin; }
    void SetThinWindow(QWidget* thin) { m_thin = thin, m_bThinOwned = false; }

    // The first show at start-up: placement from the profile, then visible unless hidden.
    void ShowFrame(bool visible);
    // Minimised in the way of the option "MinMode": 0 taskbar, 1 tray (the taskbar where the
    // desktop has no tray), 2 the thin window (the taskbar while none can be made).
    void MinimizeByMode();
    void RestoreFromMin();
    int MinMode() const { return m_nMinMode; }
    bool IsInTray() const;
    // Makes the thin window (none: the thin view is not offered); the frame owns what it returns.
    using ThinFactory = std::function<QWidget*(CMainFrame& frame)>;
    void SetThinFactory(ThinFactory make) { m_makeThin = std::move(make); }
    void EnterThinView();
    void LeaveThinView();
    // The tray's menu as it opens: play, pause and stop by the view's rules.
    QMenu* TrayMenu();
    void UpdateTrayMenu();

    // The icon blinks every 800 ms while playback runs (never in the assistive view).
    void SetBlink(bool on);
    bool IsBlinking() const { return m_blink.isActive(); }
    bool IsBlinkIconShown() const { return m_bBlinkIcon; }
    // -2: the recording's title and the program's name; -1: no progress prefix; 0..100 the
    // progress of a long operation as "(55%) " in front.
    void UpdateTitle(int percent);
    // The title with the progress prefix of percent (-1: without one), one prefix at most.
    static std::string TitleWithPercent(const std::string& title, int percent);
    // The names of channels 1..8 in the channel and next-activity items (missing: unchanged).
    void UpdateChannelMenus(const std::vector<std::string>& names);
    // The video-windows popup: one item per video stream of the mask, or "(empty)".
    void UpdateVideoMenu(uint32_t videoMask);
    // A recording was opened or closed: title, video popup, server-editing items and channel
    // names follow it.
    void OnRecordingChanged();
    // The server-editing items behind "Open URL..." (on) or out of the menu (off).
    void SetWebEditMenu(bool on);
    QAction* FindMenuAction(int cmd) const;

    // The normal-position rectangle (for another instance starting).
    QRect NormalRect() const;

    // The docked panes: made in their slots through the installed factory when first shown
    // (showCmd: ShowCmd), destroyed by the closes.
    void ShowBookFrame(int showCmd) { m_Panes.Show(PaneKind::Book, showCmd); }
    void ShowNoteFrame(int showCmd) { m_Panes.Show(PaneKind::Note, showCmd); }
    void ShowSndImgFrame(int showCmd) { m_Panes.Show(PaneKind::SndImg, showCmd); }
    void CloseBookFrame() { m_Panes.Close(PaneKind::Book); }
    void CloseNoteFrame() { m_Panes.Close(PaneKind::Note); }
    void CloseSndImgFrame() { m_Panes.Close(PaneKind::SndImg); }
    bool HasSndImgPane() const { return m_Panes.Has(PaneKind::SndImg); }
    CFramePanes& Panes() { return m_Panes; }
    // The panes whose options say they were shown; at start-up the frame comes to the front
    // again after each.
    void ShowPanesByOptions(int showCmd, bool raiseAfterEach);
    // The find-in-files window while it exists (none: null); it takes the docket definition
    // again when the options changed it.
    void SetFindFilesWnd(QObject* wnd) { m_ffindWnd = wnd; }
    QObject* FindFilesWnd() const { return m_ffindWnd.data(); }

    // The find and replace dialog over the open recording's notes.
    CFrameFind& FindNotes() { return *m_find; }
    // The open recording (none: null) and the pane whose list had the focus last (PaneKind).
    CWorkFile* WorkFile() const;
    int LastListKind() const { return m_nLastListKind; }

    // The commands the frame runs itself; every other one goes to the view. byMenu: a channel
    // item chosen in the menu (the view then knows it was not a key).
    void OnCommand(int cmd, bool byMenu = false);
    // The bookmark window's commands: those of the view go there, the others to the window.
    void OnBookCommand(int cmd);
    void SetBookCommandTarget(std::function<bool(int cmd)> target) { m_bookTarget = std::move(target); }
    // A system-wide hot key by its entry id.
    void OnHotKey(uint16_t id);
    // The note that playback waits for new data of a recording still being written: shown only
    // while playback runs; waiting false says first that the end was reached.
    void ShowOnlineWait(bool show, bool waiting);
    COnlineWaitDlg* OnlineWaitDlg() const { return m_onlineWait.data(); }
    class CSpeechDlg* SpeechDlg() const { return m_pSpeechDlg; }
    class CCadProcDlg* CadDlg() const { return m_pCadDlg; }
    // Before the recording goes: a running channel-activity detection is stopped (its worker
    // joined) and the detector's dialog closed.
    void StopChnlActivity();
    // The video button shows whether a video window is open (changed only when it differs).
    void UpdateVideoButton();
    // The autopause dialog: 1 opens, -1 closes, 0 toggles.
    void ShowAPauseDlg(int mode);
    QWidget* APauseDlg() const { return m_apause; }
    // What the close asks while automation clients hold the player: 1 close, 0 stay. Tests
    // put an answer in; none: the dialog.
    static void SetCloseCOMAsker(std::function<int(QWidget* owner)> ask);
    // Shows the help topic of the context id (0: the contents) from the local HTML help.
    void WinHelp(uint32_t contextId);
    // Where help topics are opened (tests); none: the desktop's browser.
    static void SetHelpOpener(std::function<bool(const std::string& file)> open);
    static std::string HelpFolder();
    // The help pages of a program at programPath: PREFIX/share/HalvernPlayer/help when it is
    // installed in PREFIX/bin, else help/ beside it (the build).
    static std::string HelpFolderOf(const std::string& programPath);

    // The session is ending: 1 when the program may go (and has closed its recording), 0
    // with the reason when it must stay.
    int QueryEndSession(std::string* reason);
    void ReloadHotKeys();
    // The tool tips of the frame's commands, read again with the hot keys as they are now.
    void RebuildTipMap();
    // The toolbar buttons and the menu items with keys take the rule pass's answers (every
    // 250 ms and after each command).
    void UpdateCmdUI();
    void ReconnectFootCtrl();
    // Another program said pedal messages come from it (Msg::PedalRedirect).
    bool IsPedalRedirect() const { return m_bPedalRedirect; }
    // Where those messages go instead of the view (the wizard's event page; null: the view).
    void SetPedalForward(QObject* target) { m_pedalForward = target; }
    void OnDevicesChanged();

    // The file the last Msg::OpenFile asked for (handed to the view when there is one).
    const std::string& RequestedFile() const { return m_strRequestedFile; }
    CToolBarMgr& ToolBars() { return m_ToolBarMgr; }
    CToolBarEx2* MainBar() const { return m_MainBar; }
    CHotKeys& HotKeys() { return m_HotKeys; }
    const CAccelTable& Accelerators() const { return m_Accel; }
    const CMainTipMap& TipMap() const { return m_TipMap; }

    // The services the frame itself installs (CmdSvc bits): the thin window, the help pages.
    uint32_t FrameServices() const;
    // CFrameState
    bool IsCmdEnabled(int cmd) override;
    int GetCmdCheck(int cmd, bool forMenu) override;
    int GetCmdRadio(int cmd) override { return (void)cmd, -1; }
    // CDockFrame
    std::string GetMonitorId(const QWidget* w) const override;
    // A pane closed by the user: its option says it is no longer shown.
    void OnDockFrameClosed(CDockFrame* frame) override;
    bool GetMonitorRect(const std::string& id, QRect* out) const override;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void BuildMenu();
    void BuildToolBars();
    void InitHotKeys();
    void StartDeviceMonitor();
    void StartEndSignal();
    void StartSessionNotify();
    void OnAppMsg(class AppMsgEvent* m);
    void FillRecentFiles(QMenu* file);
    void AddTrayIcon();
    void RemoveTrayIcon();
    void HideAll(bool minimize);
    int MinModeOffered() const;
    void MinimizeFromOutside();
    void ShowAll(bool normal);
    void UpdateIcon(bool phase);
    void ToggleAssistive();
    void ToggleAlwaysTop(std::string& log);
    void ToggleThin(std::string& log);
    void ShowCadDlg();
    bool FlipOpt(const char* name);
    bool HotKeysLocked() const;
    int CloseWithClients();
    void OnCommitData(QSessionManager& manager);
    int CloseSteps();
    void OnDestroy();

    CMainApp& m_app;
    // The toolbars keep their layouts in the options (made before the bars, when the options are there).
    std::unique_ptr<COptToolBarStore> m_toolBarStore;
    CToolBarMgr m_ToolBarMgr;
    CToolBarEx2* m_MainBar = nullptr;
    CToolBarEx2* m_MenuBar = nullptr;
    std::unique_ptr<CMenuSystem> m_SysMenu;
    std::unique_ptr<CMenuTool> m_ToolItemsMenu;
    CHotKeys m_HotKeys;
    CAccelTable m_Accel;
    CMainTipMap m_TipMap;
    CMultiDisplay m_Monitors;
    hvk::platform::DeviceMonitor m_devices;
    // The session notices record their failures here: they never reach the user (the frame
    // runs on without them), so they must not wait in the application's error object.
    CMessError m_sessErr;
    std::unique_ptr<CSessionNotify> m_SessNotify;
    QSocketNotifier* m_devNotifier = nullptr;
    QSocketNotifier* m_endNotifier = nullptr;
    bool m_bSignalEnd = false;
    QTimer m_devSettle;
    QSystemTrayIcon* m_tray = nullptr;
    QPointer<QWidget> m_view;
    IFrameView* m_hooks = nullptr;
    QPointer<QWidget> m_thin;
    ThinFactory m_makeThin;
    bool m_bThinOwned = false;
    std::function<bool(int)> m_bookTarget;
    QPointer<QWidget> m_apause;
    QPointer<COnlineWaitDlg> m_onlineWait;
    class CSpeechDlg* m_pSpeechDlg = nullptr; // cleared by the dialog when it goes
    class CCadProcDlg* m_pCadDlg = nullptr;   // likewise
    // The detector's bookmarks go to the recording the dialog was made for.
    std::unique_ptr<CCadBookList> m_cadBooks;
    int m_nVideoBtnImage = 0; // the picture the video button shows now
    QMenu* m_trayMenu = nullptr;
    QMenu* m_videoMenu = nullptr;
    QTimer m_blink;
    bool m_bBlinkIcon = false;
    int m_nTitlePercent = -1;
    QTimer m_closeRetry;
    QTimer m_cmdUi;
    QList<QAction*> m_keyActions;
    int m_nLastCloseReason = -1;
    int m_nMinMode = -1;
    int m_nLastListKind = 0;
    bool m_bPedalRedirect = false;
    QPointer<QObject> m_pedalForward;
    bool m_bEndSession = false;
    bool m_bDisabledByFFind = false;
    bool m_bDisabledByFWeb = false;
    bool m_bDestroyed = false;
    std::string m_strRequestedFile;
    CFramePanes m_Panes {this};
    QPointer<QObject> m_ffindWnd;
    std::unique_ptr<CFrameFind> m_find;
};

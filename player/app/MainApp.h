// The player's application object: start-up (InitInstance) and shut-down (ExitInstance) of the
// program, the funnel of every message and error box, the application-wide services, and the
// members every part of the player reads (options, log, identity, devices, the long-operation
// values). Exactly one exists; main builds it after InitProgramGlobals.
#pragma once
#include "AppInfo.h"
#include "AppInstances.h"
#include "CommandIds.h"
#include "CommonRmd.h"
#include "DiscMaster.h"
#include "EventLogSrc.h"
#include "MixerDevs.h"
#include "RecentFiles.h"
#include "WaveDevs.h"
#include "WorkFile.h"

#include <QPointer>
#include <QRect>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hvk::platform {
class ICredStore;
}
class CDebugProt;
class CMainFrame;
class CMainOpt;
class CMessError;
class C_Exception;
class IAppBoxUi;
class QObject;
class QTimer;
class QWidget;

class CAppBookDialogs;
class CAppBookWndHost;
class CAppCoreHost;
class CAppPaneFactory;
class CAppSndImgHost;
class CAppThinHost;
class CHvBaseCore;
class CHvPlayerCoreMod;
class CMainViewSetup;
class CVqsNet;

class CMainApp {
public:
    // The arguments as main received them (the program path first).
    CMainApp(int argc, char** argv);
    ~CMainApp();
    CMainApp(const CMainApp&) = delete;
    CMainApp& operator=(const CMainApp&) = delete;

    static CMainApp* Instance() { return s_instance; }

    // ---- start-up and shut-down ----
    // The start-up sequence; false ends the program (ExitInstance follows in every case).
    bool InitInstance();
    // The exit code of the program.
    int ExitInstance();
    // True when InitInstance ended on a failure (not on a switch that ends the program on
    // purpose): the program then exits non-zero.
    bool StartFailed() const { return m_bStartFailed; }
    // Set by main once the event loop has ended.
    void SetExitCode(int code) { m_nExitCode = code; }

    // The file to open at start: the start option's file or the first recent file (with
    // ".hvk" tried when the path does not exist), a link of the program's URL protocols
    // unchanged, or empty. A file that is not there is reported in the error box.
    std::string GetStartFile();
    // Posts the start file (possibly empty) to the main frame as Msg::OpenFile.
    void PostStartFile();
    static bool IsHvkUrl(const std::string& text);

    // Settings versions and the conversion of settings of older versions.
    void UpgradeSettings();
    bool UpgradeProfiles(const std::string& root, int scope, int32_t version, int32_t build);
    bool UpgradeUserOptions(const std::string& root, int32_t version, int32_t build);
    // Deletes the attachment copies earlier runs extracted (start and end of the program).
    void ClearOpenAttachList();

    // ---- recent files (the commands of the File menu's list) ----
    static constexpr int kRecentFirstCmd = Cmd::kRecentFirst;
    static constexpr int kRecentLastCmd = Cmd::kRecentLast;
    void AddToRecentFileList(const std::string& path);
    std::string GetRecentFile(int cmd) const;
    void RemoveRecentFile(int cmd);
    // Opens the entry through the opener; a file gone meanwhile is reported and dropped.
    bool OnOpenRecentFile(int cmd);
    const CRecentFileList& RecentFiles() const { return m_RecentFiles; }
    // Where a chosen recent file goes (the player view); none: to the main frame as OpenFile.
    void SetRecentFileOpener(std::function<void(const std::string&)> open) { m_openRecent = std::move(open); }

    std::string GetRegRoot() const { return m_AppInfo.GetRegistryRoot(); }
    const std::string& GetModulePath() const { return m_strModulePath; }
    // The header of the debug log: product, installation, command line and the system block.
    std::string GetInstallInfo() const;
    // One line into the debug log (CR LF added by the log's rules).
    void Prot(const std::string& text, bool stamp = true) const;
    bool IsProtFileOpen() const;
    bool IsProtActive() const;
    bool IsProtUsed() const { return IsProtActive() || IsProtFileOpen(); }
    // The state text of the log's status samples (reads only atomic snapshots).
    static std::string GetLogStateText(void* owner);
    // The player view's playing flag and its video outputs by stream, for the log's state
    // text: set on the UI thread, read on the log's timer thread. An output with a playback
    // graph shows the rate its repaint filter last published.
    std::atomic<bool> m_bViewPlaying {false};
    static constexpr int kNoVideoOut = -1;
    static constexpr int kVideoOutNoGraph = -2;
    static constexpr int kVideoOutGraph = 0;
    std::array<std::atomic<int>, 32> m_VideoOutKinds;
    // False when the options could not be read: nothing saves them automatically then, so a
    // failed read never overwrites the stored settings with defaults.
    bool AreOptionsLoaded() const { return m_bOptLoaded; }

    // ---- message boxes and error reporting ----
    // The screen side of the boxes; null restores the Qt boxes. Tests put a recorder in.
    static void SetBoxUi(IAppBoxUi* ui);
    // Shows a box (icon and owner by the application's rules, both logged) and returns the
    // pressed button's result. While a client's automation call runs no box is shown: an
    // error or a question goes to the call (which fails with its text) and the box's
    // unattended answer is returned (MsgBox::UnattendedAnswer).
    int DoMessageBox(const std::string& text, uint32_t type);
    // title: a text, or a string id when titleId is not 0 (empty when the string is missing).
    int ShowMessage(
        const std::string& text, uint32_t type, const std::string& title = {}, QWidget* foreground = nullptr);
    int ShowMessage(const std::string& text, uint32_t type, unsigned titleId, QWidget* foreground = nullptr);
    // The owner of the application's boxes: the thin window while it is open, else the
    // active modal window or the main frame; null without a main frame or when hidden.
    QWidget* GetMsgBoxOwner() const;
    // The error box for the error in err (g_MessErr when null); nothing without an error or
    // while a caller further up collects the first error. During a client's automation call
    // the error goes to the call instead of a box.
    void MessErrBox(CMessError* err = nullptr, QWidget* foreground = nullptr);
    std::string GetErrInfoText(CMessError* err) const;
    // The automation object while it serves a client's call (boxes go to it); null otherwise.
    CHvBaseCore* ServedCall() const;
    // Exceptions that escaped an event handler of our windows: the error box; once the main
    // window is closing, then the end of the process with status 70.
    static void ProcessWndProcException(C_Exception* e, uint32_t msg);

    // ---- application-wide services ----
    // Writes the option set; a save the user did not ask for (automatic, e.g. on closing) is
    // skipped when the options could not be read at start.
    bool SaveOpt(bool force, bool automatic = false);
    bool CanWriteOpt();
    bool IsMultiInstance();
    // The instances on the session bus; null when none could be reached. Tests set a fake
    // before InitInstance.
    IAppInstances* Instances() const { return m_pInstances.get(); }
    void SetInstances(std::unique_ptr<IAppInstances> instances) { m_pInstances = std::move(instances); }
    // The audio-CD burner, made on first use and kept to the end of the program; null (the
    // error in err, a local object when none) when it cannot be had. A later call tries again.
    IDiscMaster* GetDiscMaster(CMessError* err = nullptr);
    bool CheckDiscRecorder(const std::string& drive, CMessError* err = nullptr);
    // The first volume path of every drive the burner sees (empty without a burner).
    std::vector<std::string> ListDiscDrives();
    static void SetDiscMasterFactory(DiscMasterFactory make);
    static bool HasDiscMasterFactory();
    // The network thread of the server requests, made at start-up and installed for them.
    CVqsNet* Net() const { return m_pNet.get(); }
    void SetLastEdit(QWidget* edit, int start, int end);
    QWidget* GetLastEdit(int* start, int* end) const;
    // The window that stands for the program now: the thin window when open, else the frame.
    QWidget* GetVisibleMainWnd() const;
    // The last play position remembered for the recording (0 when none).
    int32_t GetLastPos(const std::string& file);
    void SetLastPos(int32_t position, const std::string& file);

    CAppInfo m_AppInfo;
    // The product and version text (the first line of reports).
    std::string GetProductText() const { return m_AppInfo.GetVersionText(); }
    CMainOpt* m_pMainOpt = nullptr;
    CDebugProt* m_pDebugProt = nullptr;
    CEventLogSrc m_EventLog;
    CMainFrame* m_pMainWnd = nullptr;
    // The automation module while "CoreUse" is on; null otherwise.
    std::unique_ptr<CHvPlayerCoreMod> m_pCoreMod;
    CMainViewSetup* ViewSetup() const { return m_pViewSetup.get(); }
    // The note windows' services (null before the main frame is made).
    CAppBookWndHost* BookWndHost() const { return m_pBookHost.get(); }
    // The foot control (null until the main frame exists).
    class CAppFootCtrl* FootCtrl() const { return m_pFootCtrl.get(); }
    CWaveDevs m_WaveInDevs;
    CWaveDevs m_WaveOutDevs;
    CMixerDevs m_MixerDevs;
    int m_nPlayNeedFreq = 0;
    // The largest wave format record of the installed codecs.
    int m_nAcmMaxFmtSize = 0;
    bool AssistiveView = false;
    bool m_bLargeFonts = false;
    bool m_bHighColor = false;
    int m_nInstallKind = 0;
    int m_nOptScope = 0;
    int m_nAccess = -1;
    // The start's show command: 1 normal, 6 minimised.
    int m_nCmdShow = 1;
    // Normal-position rectangles of an instance that was already running at start.
    QRect m_rcOtherMain;
    QRect m_rcOtherThin;
    // The long operation of the program, shared with the open recording's workers (they poll
    // it) and read by the log's status samples: atomics only. The four names are the ones
    // the windows use.
    CWorkFile::LongOp m_LongOp;
    std::atomic<int>& LongOpKind = m_LongOp.nKind;
    std::atomic<bool>& LongOpCancelable = m_LongOp.bCancellable;
    std::atomic<bool>& LongOpAsking = m_LongOp.bPause;
    std::atomic<bool>& LongOpCancel = m_LongOp.bCancel;

private:
    bool InitBody();
    bool ReadOptions();
    bool CheckInstalledVersion();
    void StartDebugLog();
    void DumpStartOptions();
    void FindOtherInstance();
    void StartInstances();
    void ReadScreenFlags();
    void InstallNetFiles();
    void FillDevices();
    bool CreateMainFrame();
    void StartFootCtrl();
    // The export dialogs' boxes go through the application's box funnel.
    void InstallExportBoxes();
    // Server editing for the view: sessions with the configured server, their wait window
    // over the main frame, the end of editing told to the frame.
    std::unique_ptr<class IWebEditServer> MakeWebEditServer();
    void ReportEvent(unsigned strId);
    bool Fail(const char* site, uint32_t code);
    void RegisterServerSwitch(bool reg);
    QWidget* OwnerFor(QWidget* foreground);

    static CMainApp* s_instance;
    std::vector<std::string> m_args;
    std::string m_strModulePath;
    CCommonRmd m_rmd;
    std::unique_ptr<QTimer> m_logTimer;
    std::unique_ptr<QObject> m_inputBlock;
    // The player view and its services; the frame holds the view, so this goes after the frame.
    // Before the view: an export the view runs ends before its engine goes.
    std::unique_ptr<class CAppExportEngine> m_pExportEngine;
    std::unique_ptr<class CAppTextExport> m_pTextExport;
    std::unique_ptr<class CAppClipboard> m_pClipboard;
    std::unique_ptr<class CAppExportDialogs> m_pExportDialogs;
    std::unique_ptr<class IWebEditServer> m_pWebEdit;
    std::unique_ptr<CMainViewSetup> m_pViewSetup;
    // The docket, note and symbol windows' view of the program, their dialogs and the panes.
    std::unique_ptr<CAppBookWndHost> m_pBookHost;
    std::unique_ptr<CAppBookDialogs> m_pBookDialogs;
    std::unique_ptr<class CAppBookFrameHost> m_pBookFrameHost;
    std::unique_ptr<CAppPaneFactory> m_pPaneFactory;
    std::unique_ptr<CAppSndImgHost> m_pSndImgHost;
    std::unique_ptr<CAppThinHost> m_pThinHost;
    std::unique_ptr<class CAppBookHistDlg> m_pBookHist;
    std::unique_ptr<CAppCoreHost> m_pCoreHost;
    std::unique_ptr<IAppInstances> m_pInstances;
    // The foot control; after the instances, which it tells when it lets a device go.
    std::unique_ptr<class CAppFootCtrl> m_pFootCtrl;
    std::unique_ptr<IDiscMaster> m_pDiscMaster;
    std::unique_ptr<CVqsNet> m_pNet;
    // Saved logon passwords: the secret service, else the settings store (installed).
    std::unique_ptr<hvk::platform::ICredStore> m_pCredStore;
    CRecentFileList m_RecentFiles;
    std::function<void(const std::string&)> m_openRecent;
    std::string m_strOtherInstance; // logged once the log runs
    std::string m_strMsgCaption;
    QPointer<QWidget> m_hMsgForeground;
    QPointer<QWidget> m_hLastEdit;
    int m_nLastEditStart = 0;
    int m_nLastEditEnd = 0;
    bool m_bStartFailed = false;
    bool m_bOptLoaded = false;
    int m_nExitCode = 0;
};

// Seconds of a time text: digits with an optional point, "m" minutes, "h" hours ("1.5m" 90).
double ParseTimeText(const std::string& text);

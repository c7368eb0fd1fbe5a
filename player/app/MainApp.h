// The player's application object: start-up (InitInstance) and shut-down (ExitInstance) of the
// program, and the members every part of the player reads (options, log, identity, the
// long-operation values). Exactly one exists; main builds it after InitProgramGlobals.
#pragma once
#include "AppInfo.h"
#include "CommonRmd.h"
#include "EventLogSrc.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDebugProt;
class CMainFrame;
class CMainOpt;
class C_Exception;
class QTimer;

class CMainApp {
public:
    // The arguments as main received them (the program path first).
    CMainApp(int argc, char** argv);
    ~CMainApp();
    CMainApp(const CMainApp&) = delete;
    CMainApp& operator=(const CMainApp&) = delete;

    static CMainApp* Instance() { return s_instance; }

    // The start-up sequence; false ends the program (ExitInstance follows in every case).
    bool InitInstance();
    // The exit code of the program.
    int ExitInstance();
    // True when InitInstance ended on a failure (not on a switch that ends the program on
    // purpose): the program then exits non-zero.
    bool StartFailed() const { return m_bStartFailed; }
    // Set by the main window once the event loop is asked to end because of an error.
    void SetExitCode(int code) { m_nExitCode = code; }

    // The file to open at start: the command line's file (with ".hvk" tried when the path
    // does not exist), a link of the program's URL protocols unchanged, or empty. A file that
    // is not there is reported in the error box, never dropped silently.
    std::string GetStartFile();
    // Posts the start file (possibly empty) to the main frame as Msg::OpenFile.
    void PostStartFile();
    static bool IsHvkUrl(const std::string& text);

    std::string GetRegRoot() const { return m_AppInfo.GetRegistryRoot(); }
    const std::string& GetModulePath() const { return m_strModulePath; }
    // The header of the debug log: product, installation, command line and the system block.
    std::string GetInstallInfo() const;
    // One line into the debug log (CR LF added by the log's rules).
    void Prot(const std::string& text, bool stamp = true) const;
    bool IsProtFileOpen() const;
    // The state text of the log's status samples (reads only atomic snapshots).
    static std::string GetLogStateText(void* owner);
    // False when the options could not be read: nothing saves them automatically then, so a
    // failed read never overwrites the stored settings with defaults.
    bool AreOptionsLoaded() const { return m_bOptLoaded; }

    // The error box of the application error object; tests put a recorder in.
    using ErrorBoxFn = std::function<void()>;
    static void SetErrorBoxFn(ErrorBoxFn fn);
    static void MessErrBox();
    // A plain message box (text, icon type); tests put a recorder in.
    using MessageBoxFn = std::function<void(const std::string& text, uint32_t type)>;
    static void SetMessageBoxFn(MessageBoxFn fn);
    static void MessageBox(const std::string& text, uint32_t type);

    // Exceptions that escaped an event handler of our windows: the error box, or, once the
    // main window is closing, the end of the process with status 70.
    static void ProcessWndProcException(C_Exception* e, uint32_t msg);

    CAppInfo m_AppInfo;
    CMainOpt* m_pMainOpt = nullptr;
    CDebugProt* m_pDebugProt = nullptr;
    CEventLogSrc m_EventLog;
    CMainFrame* m_pMainWnd = nullptr;
    bool AssistiveView = false;
    int m_nInstallKind = 0;
    int m_nOptScope = 0;
    int m_nAccess = -1;
    // The long-operation values: read by worker threads and the log's status samples.
    std::atomic<int> LongOpKind {0};
    std::atomic<int> LongOpCancelable {0};
    std::atomic<int> LongOpAsking {0};
    std::atomic<int> LongOpCancel {0};

private:
    bool InitBody();
    bool ReadOptions();
    bool CheckInstalledVersion();
    void StartDebugLog();
    bool CreateMainFrame();
    void ReportEvent(unsigned strId);
    bool Fail(const char* site, uint32_t code);

    static CMainApp* s_instance;
    std::vector<std::string> m_args;
    std::string m_strModulePath;
    CCommonRmd m_rmd;
    std::unique_ptr<QTimer> m_logTimer;
    bool m_bStartFailed = false;
    bool m_bOptLoaded = false;
    int m_nExitCode = 0;
};

#include "MainApp.h"

#include "C_Exception.h"
#include "DebugProt.h"
#include "CrashReport.h"
#include "DebugProtText.h"
#include "FolderUtil.h"
#include "ImageSet.h"
#include "WaveOutFmtQuery.h"
#include "WorkPlay.h"
#include "InstallInfo.h"
#include "AppMsgEvent.h"
#include "MainFrame.h"
#include "MainOpt.h"
#include "MessErrBox.h"
#include "RegDefs.h"
#include "STLHelper.h"
#include "WndGuard.h"

#include <QApplication>
#include <QFont>
#include <QMessageBox>
#include <QTimer>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

bool AppStringsRegistered();

CMainApp* CMainApp::s_instance = nullptr;

namespace {
constexpr uint32_t kEventInfo = 0x40000001;
constexpr uint32_t kErrMutexTimeout = 1460;

CMainApp::ErrorBoxFn& ErrorBox()
{
    static CMainApp::ErrorBoxFn fn;
    return fn;
}

CMainApp::MessageBoxFn& MessageBoxHook()
{
    static CMainApp::MessageBoxFn fn;
    return fn;
}

std::string ReadModulePath()
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// The desktop's default font as the note windows' fallback.
LOGFONT LogFontOf(const QFont& font)
{
    LOGFONT lf;
    lf.lfHeight = font.pixelSize() > 0 ? -font.pixelSize() : -font.pointSize() * 96 / 72;
    lf.lfWeight = font.weight() >= QFont::Bold ? 700 : 400;
    lf.lfItalic = font.italic() ? 1 : 0;
    std::strncpy(lf.lfFaceName, font.family().toUtf8().constData(), sizeof lf.lfFaceName - 1);
    return lf;
}
} // namespace

CMainApp::CMainApp(int argc, char** argv) : m_rmd(&m_pDebugProt)
{
    AppStringsRegistered();
    s_instance = this;
    for (int i = 0; i < argc; ++i)
        m_args.emplace_back(argv[i] ? argv[i] : "");
    // Every error object logs through the application's log from here on.
    m_pDebugProt = new CDebugProt();
    g_MessErr.SetProt(m_pDebugProt, &m_rmd);
    m_pMainOpt = new CMainOpt();
}

CMainApp::~CMainApp()
{
    delete m_pMainWnd;
    m_pMainWnd = nullptr;
    m_logTimer.reset();
    SetWndProcExceptionHandler(nullptr);
    if (m_pDebugProt) {
        Prot("~CMainApp");
        m_pDebugProt->Stop(true);
        // The error objects must not reach the log once it is gone.
        g_MessErr.SetProt(nullptr, nullptr);
        delete m_pDebugProt;
        m_pDebugProt = nullptr;
    }
    delete m_pMainOpt;
    m_pMainOpt = nullptr;
    s_instance = nullptr;
}

bool CMainApp::InitInstance()
{
    try {
        if (InitBody())
            return true;
    } catch (C_Exception* e) {
        g_MessErr.SetError("UA1IH5P1GZD9HDN", static_cast<uint32_t>(e->GetCode()), e->GetText(), e->GetTrace());
        e->Delete();
        MessErrBox();
        m_bStartFailed = true;
    }
    return false;
}

bool CMainApp::Fail(const char* site, uint32_t code)
{
    if (site)
        g_MessErr.AddPoint(site);
    (void)code;
    MessErrBox();
    m_bStartFailed = true;
    return false;
}

void CMainApp::ReportEvent(unsigned strId)
{
    m_EventLog.Report(kEventInfo, LoadStr(strId, m_AppInfo.GetProductName().c_str()));
}

bool CMainApp::InitBody()
{
    const std::string root = GetRegRoot();
    m_EventLog.Register(m_AppInfo.GetProductKey());
    ReportEvent(60507);

    m_strModulePath = ReadModulePath();
    if (m_strModulePath.empty() && !m_args.empty())
        m_strModulePath = m_args[0];
    if (qApp) {
        QCoreApplication::setApplicationName(QString::fromStdString(m_AppInfo.GetProductName()));
        QCoreApplication::setOrganizationName(QString::fromStdString(m_AppInfo.GetCompanyKey()));
    }

    std::vector<const char*> argv;
    for (const auto& a : m_args)
        argv.push_back(a.c_str());
    m_pMainOpt->ParseCmdLine(static_cast<int>(argv.size()), argv.data());
    // The registration switches end the program at once, on purpose.
    if (m_pMainOpt->GetRegServer() || m_pMainOpt->GetUnregServer())
        return false;

    if (!CheckInstalledVersion())
        return false;
    if (!GetInstallSettings(root, &m_nInstallKind, &m_nOptScope, &m_nAccess))
        return Fail("DD7PK5PU8A2HIKH", 0);
    if (!ReadOptions())
        return Fail(nullptr, kErrMutexTimeout);
    AssistiveView = m_pMainOpt->GetOptBool("ViewAccMode");

    StartDebugLog();
    Prot("InitInstance>>");
    if (qApp)
        CMainOpt::SetDefaultGuiFont(LogFontOf(QApplication::font()));
    SetWndProcExceptionHandler(&CMainApp::ProcessWndProcException);
    InstallImageSetIcons();
    // Playback: the engine the work file calls (with its codec check on opening) and the
    // devices' answer to the play formats' question.
    InstallWorkPlayback();
    InstallWaveOutFmtQuery();
    if (m_pDebugProt->IsActive()) {
        std::string dump;
        CMainOpt::DumpOptions(*m_pMainOpt, dump);
        Prot("Options of started app:\r\n" + dump + "\r\n", false);
    }
    // Started for automation only: no window.
    if (m_pMainOpt->GetAutomationStart())
        return false;

    if (!CreateMainFrame())
        return Fail("MO5NETHSUEDMAS4", 0);
    PostStartFile();
    Prot("InitInstance<<");
    return true;
}

bool CMainApp::IsHvkUrl(const std::string& text)
{
    return text.size() > 7 && ::strncasecmp(text.c_str(), "hvkhttp", 7) == 0;
}

std::string CMainApp::GetStartFile()
{
    std::string file;
    if (m_pMainOpt->GetOptBool("SULoadThis"))
        file = m_pMainOpt->GetOptStr("SULoadFile");
    // "SULoadLast" takes the first recent file; the recent-file list does not exist yet, so
    // it gives no file.
    if (file.empty() || IsHvkUrl(file))
        return file;
    std::string found;
    if (FindFileByTypes(file, FTM_HVK, &found))
        return found;
    g_MessErr.SetError("QK7N2XWD4RMB8TF", 0, LoadStr(60553, file.c_str()), {}, 0x30);
    MessErrBox();
    return {};
}

void CMainApp::PostStartFile()
{
    PostAppMsg(m_pMainWnd, Msg::OpenFile, 0, 0, GetStartFile());
}

bool CMainApp::CheckInstalledVersion()
{
    unsigned major = 0, minor = 0, build = 0;
    if (!GetInstalledVersion(GetRegRoot(), &major, &minor, &build))
        return Fail("45LTPYXKAJBWWZ3", 0);
    if (IsSameVersion(major, minor, build, unsigned(m_AppInfo.m_majorVersion), unsigned(m_AppInfo.m_minorVersion),
            unsigned(m_AppInfo.m_buildNumber)))
        return true;
    MessageBox(LoadStr(60567, m_AppInfo.GetVersionText().c_str()), 0x30);
    m_bStartFailed = true;
    return false;
}

bool CMainApp::ReadOptions()
{
    const auto hive = m_nOptScope == 1 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    m_bOptLoaded = m_pMainOpt->ReadRegOpt(GetRegRoot(), hive);
    if (m_bOptLoaded)
        return true;
    g_MessErr.AddPoint("9R33TN599HDHGV6");
    if (g_MessErr.GetCode() == kErrMutexTimeout)
        return false;
    MessErrBox();
    return true;
}

void CMainApp::StartDebugLog()
{
    CMainOpt& o = *m_pMainOpt;
    m_pDebugProt->Setup(FormatStr("%X", static_cast<unsigned>(::getpid())), true, o.GetOptBool("DebugMultiAccess"),
        static_cast<uint32_t>(o.GetOptInt("DebugLockTimeOut")),
        static_cast<uint32_t>(o.GetOptInt("DebugLockRetryDelay")),
        static_cast<uint32_t>(o.GetOptInt("Debug1AutoClearDays")),
        static_cast<uint32_t>(o.GetOptInt("Debug1HideProtLen")), false, m_AppInfo.GetProductKey(), "hide_gen.log",
        &CMainApp::GetLogStateText, this, &m_EventLog);
    if (o.GetOptBool("DebugUse1")) {
        const std::string path = o.GetOptStr("DebugFile1");
        m_pDebugProt->Start(path.c_str(), GetInstallInfo(), true);
    } else if (o.GetOptInt("Debug1HideProtLen") > 0) {
        m_pDebugProt->Start(nullptr, GetInstallInfo(), true);
    }
    if (!m_pDebugProt->IsActive())
        o.SetOptInt("DebugStartOn1", 0, true);
    // Hardware faults are reported into the log's file (standard error without one).
    InstallCrashReport(IsProtFileOpen() ? m_pDebugProt->GetLogPath() : std::string(),
        FormatStr("%X", static_cast<unsigned>(::getpid())));
    // The log's lag figure compares its own heartbeat with this timer of the UI thread.
    if (qApp) {
        m_logTimer = std::make_unique<QTimer>();
        QObject::connect(m_logTimer.get(), &QTimer::timeout, [this] {
            if (m_pDebugProt)
                m_pDebugProt->OnWindowTimer();
        });
        m_logTimer->start(1000);
    }
}

bool CMainApp::CreateMainFrame()
{
    m_pMainWnd = new CMainFrame(*this);
    m_pMainWnd->show();
    m_pMainWnd->raise();
    m_pMainWnd->activateWindow();
    return true;
}

int CMainApp::ExitInstance()
{
    Prot("ExitInstance>>");
    const int code = m_nExitCode;
    Prot(FormatStr("ExitInstance<<(%d)", code));
    ReportEvent(60508);
    if (m_pDebugProt)
        m_pDebugProt->Flush();
    return code;
}

std::string CMainApp::GetInstallInfo() const
{
    std::string s = "Product: " + m_AppInfo.GetVersionText() + "\r\n";
    s += FormatStr("Install: %s, %s, %s (%d,%d,%d)\r\n", m_nInstallKind == 1 ? "Common app" : "Single app",
        m_nOptScope == 1 ? "Options for all" : "Options for one",
        (m_nAccess == 1 || m_nOptScope != 1) ? "Access full" : "Access read", m_nInstallKind, m_nOptScope, m_nAccess);
    std::string cmd;
    for (const auto& a : m_args)
        cmd += "<" + a + ">";
    s += "CmdLine: " + cmd + "\r\n";
    return s + GetSystemText();
}

void CMainApp::Prot(const std::string& text, bool stamp) const
{
    if (m_pDebugProt && !text.empty())
        m_pDebugProt->Write(text + "\r\n", stamp);
}

bool CMainApp::IsProtFileOpen() const
{
    return m_pDebugProt && !m_pDebugProt->GetLogPath().empty() && m_pDebugProt->IsActive();
}

std::string CMainApp::GetLogStateText(void* owner)
{
    const auto* app = static_cast<const CMainApp*>(owner);
    if (!app)
        return {};
    return FormatStr("LongOp=%d,%d", app->LongOpKind.load(), app->LongOpCancel.load());
}

void CMainApp::SetErrorBoxFn(ErrorBoxFn fn)
{
    ErrorBox() = std::move(fn);
}

void CMainApp::MessErrBox()
{
    if (ErrorBox()) {
        ErrorBox()();
        return;
    }
    if (qApp)
        ShowMessErrBox(QApplication::activeWindow(), "", &g_MessErr, g_MessErr.FormatInfo(false, false), "");
}

void CMainApp::SetMessageBoxFn(MessageBoxFn fn)
{
    MessageBoxHook() = std::move(fn);
}

void CMainApp::MessageBox(const std::string& text, uint32_t type)
{
    if (MessageBoxHook()) {
        MessageBoxHook()(text, type);
        return;
    }
    if (!qApp)
        return;
    const auto icon = (type & 0xF0) == 0x30 ? QMessageBox::Warning : QMessageBox::Information;
    QMessageBox box(icon, QCoreApplication::applicationName(), QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
}

void CMainApp::ProcessWndProcException(C_Exception* e, uint32_t msg)
{
    if (CMainFrame::CloseCounter() > 0) {
        // No box can be shown on a window that is going away: end with a failure status so
        // that scripts and clients see that the program did not end cleanly.
        if (s_instance && s_instance->m_pDebugProt) {
            s_instance->Prot(FormatStr("Exception while closing (m=0x%X): %s", msg, e ? e->GetText().c_str() : ""));
            s_instance->m_pDebugProt->Flush();
        }
        std::_Exit(70);
    }
    ::ProcessWndProcException(e, msg);
}

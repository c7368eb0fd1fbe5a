/*
 * Brings the player up, wires its services together and takes them down again. InitInstance wraps
 * InitBody, which goes from the command line, version check and options through log, network and
 * playback services to the main frame; a false return ends the start, and m_bStartFailed tells a
 * failure from an intended end. Much of the wiring puts raw pointers to objects owned here into
 * global hooks, so the destructor clears such a hook before its object dies. ExitInstance ends the
 * running services while frame and log still exist; the destructor does the rest.
 */
#include "MainApp.h"
#include "AppDiscMaster.h"

#include "AppFootCtrl.h"
#include "ModuleList.h"
#include "AppCoreHost.h"
#include "AppExportDialogs.h"
#include "AppExportEngine.h"
#include "TxtToPdf.h"
#include "AppTextExport.h"
#include "ExpUiBox.h"
#include "ViewHost.h"
#include "HvPlayerCoreMod.h"
#include "MainViewSetup.h"

#include "AppBookDialogs.h"
#include "AppBookFrameHost.h"
#include "AppBookHistDlg.h"
#include "AppBookWndHost.h"
#include "BookFrame.h"
#include "AppBoxUi.h"
#include "AppPaneFactory.h"
#include "AppSndImgHost.h"
#include "AppThinFrame.h"
#include "AppThinHost.h"
#include "AppMsgEvent.h"
#include "CertViewDlg.h"
#include "ExpOptDialogs.h"
#include "VideoSurfaceFactory.h"
#include "HvBaseCoreMod.h"
#include "C_Exception.h"
#include "CrashReport.h"
#include "DebugProt.h"
#include "DebugProtText.h"
#include "DpiInfo.h"
#include "FileDlgExt.h"
#include "FolderUtil.h"
#include "HvkLink.h"
#include "IFile.h"
#include "IFileCache.h"
#include "ImageSet.h"
#include "IndexBackground.h"
#include "SearchIndexDb.h"
#include "InputBlockFilter.h"
#include "InstallInfo.h"
#include "FrameFind.h"
#include "MainFrame.h"
#include "MainOpt.h"
#include "MainOptFolders.h"
#include "RegDefs.h"
#include "STLHelper.h"
#include "VqsNet.h"
#include "WebEditMgr.h"
#include "WebSess.h"
#include "SecretServiceStore.h"
#include "WFmtCodec.h"
#include "WaveOutFmtQuery.h"
#include "WndGuard.h"
#include "WorkWnd.h"
#include "WndPlacement.h"
#include "WorkFile.h"
#include "WorkPlay.h"

#include <QApplication>
#include <QFont>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/utsname.h>
#include <unistd.h>

bool AppStringsRegistered();

// Set near the start of the constructor and cleared as the destructor's last step, so it still
// points here while the members' owners are taken down one by one.
CMainApp* CMainApp::s_instance = nullptr;

namespace {

// The work windows' messages and timers run inside the window-procedure guard.
void InstallWorkWndGuard()
{
    CWorkWnd::SetGuard([](const char* site, uint32_t msg, intptr_t w, intptr_t l, const std::function<void()>& handle) {
        CWndGuard::Run(site, GuardEventParams {msg, uint64_t(w), uint64_t(l)}, handle);
    });
}
// The one error code for which ReadOptions ends the start; after other errors the program goes on.
constexpr uint32_t kErrMutexTimeout = 1460;
constexpr int kShowNormal = 1;
constexpr int kShowMinimize = 6;

// The desktop's default font as the note windows' fallback.
LOGFONT LogFontOf(const QFont& font)
{
    LOGFONT lf;
    // QFont gives a pixel size of -1 when the font was set in points; the points are then
    // converted at 96 dpi: 9 pt gives -9 * 96 / 72 = -12. The division truncates, so 10 pt gives
    // -13.
    lf.lfHeight = font.pixelSize() > 0 ? -font.pixelSize() : -font.pointSize() * 96 / 72;
    lf.lfWeight = font.weight() >= QFont::Bold ? 700 : 400;
    lf.lfItalic = font.italic() ? 1 : 0;
    std::strncpy(lf.lfFaceName, font.family().toUtf8().constData(), sizeof lf.lfFaceName - 1);
    return lf;
}

// The context is the main frame that CreateMainFrame hands to SetPlacementCallbacks. A null one
// yields an empty id here and false in MonitorRectOf.
std::string MonitorIdOf(const QWidget* w, void* context)
{
    auto* frame = static_cast<CMainFrame*>(context);
    return frame ? frame->GetMonitorId(w) : std::string();
}

bool MonitorRectOf(const std::string& id, QRect* out, void* context)
{
    auto* frame = static_cast<CMainFrame*>(context);
    return frame && frame->GetMonitorRect(id, out);
}
} // namespace

// m_rmd gets the address of the log pointer, not its value, because the log itself is created only
// in the body.
CMainApp::CMainApp(int argc, char** argv) : m_rmd(&m_pDebugProt)
{
    AppStringsRegistered();
    s_instance = this;
    for (auto& r : m_VideoOutKinds)
        r.store(kNoVideoOut);
    // The arguments are copied, so m_args does not depend on argv later. A null entry becomes an
    // empty string, since a std::string must not be built from a null pointer.
    for (int i = 0; i < argc; ++i)
        m_args.emplace_back(argv[i] ? argv[i] : "");
    // Every error object logs through the application's log from here on.
    m_pDebugProt = new CDebugProt();
    g_MessErr.SetProt(m_pDebugProt, &m_rmd);
    m_pMainOpt = new CMainOpt();
}

CMainApp::~CMainApp()
{
    // The order below matters. The input filter was built with the frame's pointer and is watching
    // the application's events, so it goes before the frame is deleted.
    m_inputBlock.reset();
    // The module is only told to end here, while the frame still exists. Its object is destroyed
    // further down, ahead of the host it was built on.
    if (m_pCoreMod)
        m_pCoreMod->Term();
    delete m_pMainWnd;
    m_pMainWnd = nullptr;
    // CreateMainFrame leaves a factory installed earlier in place, and that one is not this
    // object's to remove, hence the comparison.
    if (InstalledPaneFactory() == m_pPaneFactory.get())
        InstallPaneFactory(nullptr);
    m_pViewSetup.reset();
    // m_pClipboard is destroyed with the members after this body, so the global pointer to it has
    // to be cleared before that.
    SetTextClipboard(nullptr);
    // Windows and sessions are gone: no request runs any more.
    CVqsNet::Install(nullptr);
    m_pNet.reset();
    hvk::platform::InstallCredStore(nullptr);
    m_pCredStore.reset();
    // Network files log to this application: none is made once it is gone.
    SetWorkNetFileFactory(nullptr);
    SetWorkFooterConnFactory(nullptr);
    // Both settings were given the address of m_rmd, a member of this object; empty ones replace
    // them so that the address does not outlive it.
    CIFileHttp::SetDefaults({});
    CIFile::SetConfig({});
    m_pCoreMod.reset();
    m_pCoreHost.reset();
    m_pInstances.reset();
    // The timer's handler reads m_pDebugProt, so the timer goes before the log is stopped and
    // deleted.
    m_logTimer.reset();
    CWorkWnd::SetGuard(nullptr);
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

// Only a thrown C_Exception pointer is caught; other exceptions pass to the caller. Its data go
// into g_MessErr before Delete, because the box is shown when the exception object is already
// gone. A plain false from InitBody is passed on without a further box.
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

// Registration from the command line: no box, a failure is told on stderr and in the system
// log, and the program ends with a failure.
void CMainApp::RegisterServerSwitch(bool reg)
{
    // An error left from earlier would otherwise be told as the reason of this registration's
    // failure.
    g_MessErr.Clear();
    if (CHvBaseCoreMod::RegisterServer(reg, m_strModulePath))
        return;
    const std::string why = (reg ? "RegServer: " : "UnregServer: ") + g_MessErr.FormatInfo(true, false);
    std::fputs((why + "\n").c_str(), stderr);
    m_EventLog.Report(EVT_ID_ERROR, why);
    m_bStartFailed = true;
}

// A nonzero code sets a new error at the site. Code 0 with a site adds that site to the error a
// called function has already set, and a null site with code 0 shows that error as it stands. The
// result is false in each case, so a caller can write "return Fail(...)".
bool CMainApp::Fail(const char* site, uint32_t code)
{
    if (code)
        g_MessErr.SetError(site, code);
    else if (site)
        g_MessErr.AddPoint(site);
    MessErrBox();
    m_bStartFailed = true;
    return false;
}

void CMainApp::ReportEvent(unsigned strId)
{
    m_EventLog.Report(EVT_ID_INFORMATION, LoadStr(strId, m_AppInfo.GetProductName().c_str()));
}

// Returns true only with the main frame up. False has two meanings: a failure, with m_bStartFailed
// set, or an intended end after a registration switch or an automation start. The steps depend on
// each other, so the order must be kept.
bool CMainApp::InitBody()
{
    m_EventLog.Register(m_AppInfo.GetProductKey());
    ReportEvent(60507);

    m_strModulePath = hvk::platform::MainProgramPath();
    // Without a path from the platform, the name the program was called by has to do;
    // RegisterServerSwitch passes it on.
    if (m_strModulePath.empty() && !m_args.empty())
        m_strModulePath = m_args[0];
    if (qApp) {
        QCoreApplication::setApplicationName(QString::fromStdString(m_AppInfo.GetProductName()));
        QCoreApplication::setOrganizationName(QString::fromStdString(m_AppInfo.GetCompanyKey()));
    }

    std::vector<const char*> argv;
    // These pointers refer to the strings in m_args, which must not change until the command line
    // is parsed.
    for (const auto& a : m_args)
        argv.push_back(a.c_str());
    m_pMainOpt->ParseCmdLine(static_cast<int>(argv.size()), argv.data());
    // The registration switches end the program at once, on purpose.
    if (m_pMainOpt->GetRegServer() || m_pMainOpt->GetUnregServer()) {
        // With both switches given, registering wins, as only the first switch's value is passed.
        RegisterServerSwitch(m_pMainOpt->GetRegServer());
        return false;
    }

    if (!CheckInstalledVersion())
        return false;
    // Must come before ReadOptions, which picks the registry hive by the m_nOptScope filled in
    // here. Code 0 in the Fail call keeps the error set by the function and adds the site to it.
    if (!GetInstallSettings(GetRegRoot(), &m_nInstallKind, &m_nOptScope, &m_nAccess))
        return Fail("DD7PK5PU8A2HIKH", 0);
    // Runs ahead of ReadOptions, so the options are read from the settings as this step leaves
    // them.
    UpgradeSettings();
    if (!ReadOptions())
        return Fail(nullptr, 0);
    AssistiveView = m_pMainOpt->GetOptBool("ViewAccMode");
    StartInstances();
    FindOtherInstance();

    StartDebugLog();
    Prot("InitInstance>>");
    // FindOtherInstance ran before the log was set up, so its line was kept in a member and is
    // written only now.
    if (!m_strOtherInstance.empty())
        Prot(m_strOtherInstance);
    if (qApp) {
        const CDpiInfo dpi;
        const int small = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
        const int big = QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize);
        // The scale is a factor: 1.25 is logged as 125%.
        Prot(FormatStr("System DPI: %d%%, SmallIcon: %d, BigIcon: %d", int(dpi.GetScale() * 100), small, big));
        CMainOpt::SetDefaultGuiFont(LogFontOf(QApplication::font()));
    }
    DumpStartOptions();
    CFileDlgExt::SetRootRegPath(GetRegRoot() + "\\FileDlg");
    SetWndProcExceptionHandler(&CMainApp::ProcessWndProcException);
    InstallWorkWndGuard();
    InstallImageSetIcons();
    CCertViewDlg::Install();
    CExpOptDialogs::Install();
    // The audio-CD burner; a factory installed before (a test's) stays.
    if (!HasDiscMasterFactory())
        SetDiscMasterFactory(&CAppDiscMaster::Make);
    // Static because only its address is installed and the destructor does not take it out again:
    // it has to live as long as the program.
    static VideoSurfaceFactory surfaces;
    SetVideoSurfaceFactory(&surfaces);
    // Playback: the engine the work file calls (with its codec check on opening) and the
    // devices' answer to the play formats' question.
    InstallWorkPlayback();
    InstallWaveOutFmtQuery();
    InstallNetFiles();
    // Every request to the web access server runs on this thread; it trusts the authorities of
    // "NetCAFile" (the system's when empty) and names the program as its agent.
    m_pNet
        = std::make_unique<CVqsNet>(CVqsNet::Config {m_pMainOpt->GetOptStr("NetCAFile"), m_AppInfo.GetProductName()});
    // The global hook gets a bare pointer; m_pNet stays the owner, and the destructor clears the
    // hook before it frees the object.
    CVqsNet::Install(m_pNet.get());
    // Saved passwords go to the desktop's secret service when the session bus offers one.
    m_pCredStore = hvk::platform::ChooseCredStore(QDBusConnection::sessionBus(), CWebSess::MakeSettingsStore());
    hvk::platform::InstallCredStore(m_pCredStore.get());
    // A size of 0 means failure, with the reason already in g_MessErr, so Fail is called with code
    // 0 and only adds its site.
    m_nAcmMaxFmtSize = int(WFmtMaxSize(&g_MessErr));
    if (m_nAcmMaxFmtSize == 0)
        return Fail("GE5TS8AH4YW2JR8", 0);
    ClearOpenAttachList();

    // Started for automation only: no window.
    if (m_pMainOpt->GetAutomationStart())
        return false;

    ReadScreenFlags();
    // The limits are set before the list is read. The list has to be there before PostStartFile,
    // because GetStartFile may take its first entry.
    m_RecentFiles.Init(m_pMainOpt->GetOptInt("ViewRecentFilesCnt"), m_pMainOpt->GetOptInt("ViewRecentFilesLen"));
    m_RecentFiles.ReadList();
    // CreateMainFrame decides by this value whether the frame is shown or minimized, so it is set
    // first.
    m_nCmdShow = m_pMainOpt->GetOptBool("SUMin") ? kShowMinimize : kShowNormal;
    FillDevices();

    if (!CreateMainFrame())
        return Fail("MO5NETHSUEDMAS4", 0);
    // Needs the frame, which receives the message.
    PostStartFile();
    // The user's search index catches up with the recordings changed since the last run.
    CIndexBackground::Program().Kick(CSearchIndexDb::DefaultPath());
    Prot("InitInstance<<");
    return true;
}

// Recordings opened by URL: the work file reads them through the block cache and follows one
// the server still records through a footer connection. Cache files an earlier run left are
// removed first.
void CMainApp::InstallNetFiles()
{
    CMainOpt& o = *m_pMainOpt;
    // The options must have been read by now. The log pointer given to both settings is the
    // address of a member, which the destructor takes back by setting empty ones.
    CIFileHttp::Defaults http;
    http.caFile = o.GetOptStr("NetCAFile");
    http.userAgent = m_AppInfo.GetProductName();
    http.log = &m_rmd;
    http.getOnlySuffix = o.GetOptStr("IFileGetOnlySuffix");
    CIFileHttp::SetDefaults(http);
    CIFile::Config file;
    file.cachePrefix = m_AppInfo.GetShortName();
    file.log = &m_rmd;
    file.share.shortHostA = o.GetOptStr("IFileShareHostA");
    file.share.apiHostA = o.GetOptStr("IFileShareApiA");
    file.share.fileHostB = o.GetOptStr("IFileShareHostB");
    file.share.webHostC = o.GetOptStr("IFileShareHostC");
    file.share.directHostC = o.GetOptStr("IFileShareDirectC");
    CIFile::SetConfig(file);
    // The removal uses the same prefix as the configuration above, so it looks for the names the
    // cache is told to use. Changing one without the other would leave old files behind.
    CIFileCache::RemoveStale(GetTempFolder(o), file.cachePrefix);
    // The factories go in last, when the defaults and the configuration are complete.
    SetWorkNetFileFactory(&CIFile::MakeNetFile);
    SetWorkFooterConnFactory(&CIFile::MakeFooterConn);
}

void CMainApp::StartInstances()
{
    if (!m_pInstances) {
        AppInstanceHooks hooks;
        // The hooks look at m_pMainWnd when they are called, not now: InitBody starts the
        // instances long before the frame exists. Until then they answer with an empty rectangle
        // or a null receiver.
        hooks.mainRect = [this] { return m_pMainWnd ? m_pMainWnd->NormalRect() : QRect(); };
        hooks.thinRect = [this] {
            QWidget* thin = m_pMainWnd ? m_pMainWnd->ThinWindow() : nullptr;
            return thin ? thin->normalGeometry() : QRect();
        };
        hooks.receiver = [this]() -> QObject* { return m_pMainWnd; };
        m_pInstances = MakeDBusInstances(std::move(hooks));
    }
    std::string why;
    // After a failed start m_pInstances becomes null, and FindOtherInstance, StartFootCtrl's
    // callback and ExitInstance test for that.
    if (m_pInstances->Start(&why))
        return;
    // Without a session bus the player runs alone.
    m_pInstances.reset();
    // The reason is the box's text: code 6's own text ("Bad file descriptor") says nothing here.
    g_MessErr.SetError("BTKUNY7UFKSLFGI", 6, why);
    MessErrBox();
}

void CMainApp::FindOtherInstance()
{
    // Emptied first, so that without another instance both rectangles stay null and
    // m_strOtherInstance gets no text.
    m_rcOtherMain = QRect();
    m_rcOtherThin = QRect();
    if (!m_pInstances || !m_pInstances->GetOtherRects(&m_rcOtherMain, &m_rcOtherThin))
        return;
    const QRect& r = m_rcOtherMain;
    m_strOtherInstance = FormatStr("Other instance: main (%d,%d,%d,%d)", r.x(), r.y(), r.width(), r.height());
}

void CMainApp::ReadScreenFlags()
{
    const QScreen* screen = qApp ? QGuiApplication::primaryScreen() : nullptr;
    if (!screen)
        return;
    // A screen of 96 dots per inch stays below the limit, one of 120 reaches it. Without a screen
    // the method has already returned and both flags keep their values.
    m_bLargeFonts = screen->logicalDotsPerInchX() >= 120;
    m_bHighColor = screen->depth() >= 16;
}

void CMainApp::FillDevices()
{
    m_WaveOutDevs.Init(0);
    if (m_pMainOpt->GetOptBool("MixerInit"))
        m_MixerDevs.Init();
    m_nPlayNeedFreq = m_pMainOpt->GetOptInt("PlayNeedFreq");
}

bool CMainApp::IsHvkUrl(const std::string& text)
{
    return CHvkLink::IsHvkUrl(text);
}

std::string CMainApp::GetStartFile()
{
    std::string file;
    // A fixed start file goes before the last one used. With neither option set the name stays
    // empty.
    if (m_pMainOpt->GetOptBool("SULoadThis"))
        file = m_pMainOpt->GetOptStr("SULoadFile");
    else if (m_pMainOpt->GetOptBool("SULoadLast"))
        file = m_RecentFiles.Get(0);
    // Links and URLs are returned unchecked, as the search below is for files on disk.
    if (file.empty() || IsHvkUrl(file) || CWorkFile::IsUrl(file))
        return file;
    std::string found;
    if (FindFileByTypes(file, FTM_HVK, &found))
        return found;
    // A file that is gone is said so, never dropped silently.
    g_MessErr.SetError("QK7N2XWD4RMB8TF", 0, LoadStr(60553, file.c_str()), {}, 0x30);
    MessErrBox();
    return {};
}

void CMainApp::PostStartFile()
{
    // GetStartFile runs before the message is posted, so the box about a missing file appears
    // during the start. A message goes out even when there is nothing to open, then with an empty
    // text.
    PostAppMsg(m_pMainWnd, Msg::OpenFile, 0, 0, GetStartFile());
}

// Three outcomes: an installed version that can't be read ends in Fail, one equal in all three
// numbers gives true, and a different one shows a message with this program's version and ends the
// start.
bool CMainApp::CheckInstalledVersion()
{
    struct utsname os { };
    ::uname(&os);
    Prot(FormatStr("OS: %s %s %s", os.sysname, os.release, os.machine));
    unsigned major = 0, minor = 0, build = 0;
    if (!GetInstalledVersion(GetRegRoot(), &major, &minor, &build))
        return Fail("45LTPYXKAJBWWZ3", 0);
    if (IsSameVersion(major, minor, build, unsigned(m_AppInfo.m_majorVersion), unsigned(m_AppInfo.m_minorVersion),
            unsigned(m_AppInfo.m_buildNumber)))
        return true;
    // No error object is set for a mere difference, so the box is shown directly instead of
    // through Fail, and the failure flag has to be set by hand.
    DoMessageBox(LoadStr(60567, m_AppInfo.GetVersionText().c_str()), MsgBox::kSystemModal | MsgBox::kIconWarning);
    m_bStartFailed = true;
    return false;
}

bool CMainApp::ReadOptions()
{
    // Scope 1 means options shared by the whole machine; any other value reads the user's own.
    const auto hive = m_nOptScope == 1 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    m_bOptLoaded = m_pMainOpt->ReadRegOpt(GetRegRoot(), hive);
    if (m_bOptLoaded)
        return true;
    g_MessErr.AddPoint("9R33TN599HDHGV6");
    // On a timeout the box is left to the caller's Fail. Any other read error is shown here and
    // the start goes on, with m_bOptLoaded false.
    if (g_MessErr.GetCode() == kErrMutexTimeout)
        return false;
    MessErrBox();
    return true;
}

void CMainApp::StartDebugLog()
{
    CMainOpt& o = *m_pMainOpt;
    // Setup has to come before Start. The process id in hex tells the instances apart: process
    // 4660 is "1234".
    m_pDebugProt->Setup(FormatStr("%X", static_cast<unsigned>(::getpid())), true, o.GetOptBool("DebugMultiAccess"),
        static_cast<uint32_t>(o.GetOptInt("DebugLockTimeOut")),
        static_cast<uint32_t>(o.GetOptInt("DebugLockRetryDelay")),
        static_cast<uint32_t>(o.GetOptInt("Debug1AutoClearDays")),
        static_cast<uint32_t>(o.GetOptInt("Debug1HideProtLen")), false, m_AppInfo.GetProductKey(), "hide_gen.log",
        &CMainApp::GetLogStateText, this, &m_EventLog);
    // An explicit log file goes first. Without one, a positive hidden length still starts the log,
    // with no path; otherwise it stays inactive.
    if (o.GetOptBool("DebugUse1")) {
        const std::string path = o.GetOptStr("DebugFile1");
        m_pDebugProt->Start(path.c_str(), GetInstallInfo(), true);
    } else if (o.GetOptInt("Debug1HideProtLen") > 0) {
        m_pDebugProt->Start(nullptr, GetInstallInfo(), true);
    }
    // Reached both when no log was asked for and when a start did not succeed; the start option is
    // then set to 0.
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
        // One beat a second. QTimer fires from the event loop, so a blocked UI thread delays the
        // beats, and that delay is what the lag figure can show.
        m_logTimer->start(1000);
    }
}

void CMainApp::DumpStartOptions()
{
    // Leaves early so that the option dump and both registry texts are not built for nothing.
    if (!IsProtUsed())
        return;
    std::string dump;
    CMainOpt::DumpOptions(*m_pMainOpt, dump);
    Prot("Options of started app:\r\n" + dump + "\r\n", false);
    Prot(COptProf::ReadRegOptText(HKEY_LOCAL_MACHINE, GetRegRoot(), true, true) + "\r\n", false);
    Prot(COptProf::ReadRegOptText(HKEY_CURRENT_USER, GetRegRoot(), true, true) + "\r\n", false);
}

void CMainApp::InstallExportBoxes()
{
    // The result is the user's answer. An error object that holds an error is shown in place of
    // the text and counts as acknowledged. A question is true only for Yes, and its second button,
    // No, is the default, so a bare Enter does not agree. Info and warning boxes give true however
    // they are closed.
    SetExpBoxFn([this](QWidget*, ExpBoxKind kind, const std::string& text, CMessError* err) {
        switch (kind) {
        case ExpBoxKind::Error:
            if (err && err->IsError()) {
                MessErrBox(err);
                return true;
            }
            return DoMessageBox(text, ViewBox::kOk | ViewBox::kIconError) == ViewBox::kIdOk;
        case ExpBoxKind::Question:
            return DoMessageBox(text, ViewBox::kYesNo | ViewBox::kIconQuestion | ViewBox::kDefButton2)
                == ViewBox::kIdYes;
        case ExpBoxKind::Info: DoMessageBox(text, ViewBox::kOk | ViewBox::kIconInfo); return true;
        default: DoMessageBox(text, ViewBox::kOk | ViewBox::kIconWarning); return true;
        }
    });
}

// Builds the objects in order of dependence, since they are handed on as references and raw
// pointers: frame, view setup, hosts, pane factory, export services, hooks, core module. Only then
// are the frame and its panes shown.
bool CMainApp::CreateMainFrame()
{
    m_pMainWnd = new CMainFrame(*this);
    SetPlacementCallbacks(&MonitorIdOf, &MonitorRectOf, m_pMainWnd);
    m_pViewSetup = std::make_unique<CMainViewSetup>(*this, m_LongOp, m_pMainWnd);
    // Needs the view made by the view setup one line above.
    StartFootCtrl();
    m_pMainWnd->SetView(m_pViewSetup->View(), m_pViewSetup.get());
    m_pViewSetup->View()->SetFramePanes(&m_pMainWnd->Panes());
    m_pBookHost = std::make_unique<CAppBookWndHost>(*this);
    m_pBookDialogs = std::make_unique<CAppBookDialogs>(*this, *m_pBookHost);
    m_pViewSetup->Commands().SetBookDialogs(m_pBookDialogs.get());
    m_pBookFrameHost = std::make_unique<CAppBookFrameHost>(*this);
    m_pPaneFactory = std::make_unique<CAppPaneFactory>(*m_pBookHost, *m_pBookFrameHost, m_AppInfo);
    m_pSndImgHost = std::make_unique<CAppSndImgHost>(*this);
    m_pPaneFactory->SetSndImg(m_pSndImgHost.get(), &m_pMainWnd->Accelerators());
    m_pThinHost = std::make_unique<CAppThinHost>(*this);
    m_pMainWnd->SetThinFactory([this](CMainFrame& f) { return new CAppThinFrame(*m_pThinHost, &f); });
    m_pBookHist = std::make_unique<CAppBookHistDlg>(*this);
    m_pViewSetup->View()->SetBookHistDlg(m_pBookHist.get());
    m_pMainWnd->SetBookCommandTarget([frame = m_pMainWnd](int cmd) {
        // The book pane may be missing or, from another factory, of another class. The cast then
        // gives null and the command is dropped, yet still reported as handled.
        if (auto* book = dynamic_cast<CBookFrame*>(frame->Panes().Frame(PaneKind::Book)))
            book->OnBookCommand(cmd);
        return true;
    });
    // A factory installed before (a test's) keeps the panes.
    if (!InstalledPaneFactory())
        InstallPaneFactory(m_pPaneFactory.get());
    m_pExportEngine = std::make_unique<CAppExportEngine>(
        [this]() -> CImDiscMaster* {
            // Asked anew at each call. A disc master from another factory fails the cast, and the
            // engine gets null.
            auto* burner = dynamic_cast<CAppDiscMaster*>(GetDiscMaster(nullptr));
            return burner ? &burner->Master() : nullptr;
        },
        m_pViewSetup->View());
    // The text-to-PDF component of the PDF export; one installed before (a test's) stays.
    if (!GetPdfCreatorFactory())
        SetPdfCreatorFactory(&CTxtToPdf::Make);
    m_pExportDialogs = std::make_unique<CAppExportDialogs>(*m_pMainOpt, &m_rmd);
    m_pExportDialogs->SetDiscServices(
        [this](const std::string& drive, CMessError* err) { return CheckDiscRecorder(drive, err); },
        [this] { return ListDiscDrives(); });
    InstallExportBoxes();
    m_pWebEdit = MakeWebEditServer();
    CMainView* mainView = m_pViewSetup->View();
    m_pViewSetup->Host().SetReopenWeb(
        [mainView](const std::string& address) { return mainView->ReopenWebFile(address); });
    m_pViewSetup->View()->SetExportServices({m_pExportEngine.get(), m_pExportDialogs.get(), m_pWebEdit.get()});
    m_pTextExport = std::make_unique<CAppTextExport>();
    m_pClipboard = std::make_unique<CAppClipboard>();
    SetTextClipboard(m_pClipboard.get());
    m_pViewSetup->Commands().SetTextExport(m_pTextExport.get());
    CMainFrame* frame = m_pMainWnd;
    m_pViewSetup->Host().SetTitleUpdate([frame] { frame->OnRecordingChanged(); });
    m_pViewSetup->Host().SetBlinkHook([frame](bool on) { frame->SetBlink(on); });
    m_pViewSetup->Host().SetTitleProgressHook([frame](int percent) { frame->UpdateTitle(percent); });
    // QPointer turns null once the frame is deleted. The destructor deletes the frame before the
    // view setup that holds this hook, so a call in between finds no frame and does nothing.
    m_pViewSetup->Host().SetChnlActivityStop([f = QPointer<CMainFrame>(frame)] {
        if (f)
            f->StopChnlActivity();
    });
    m_pViewSetup->Host().SetRecordingClosedHook([f = QPointer<CMainFrame>(frame)] {
        if (f)
            f->FindNotes().Retarget();
    });
    if (m_pMainOpt->GetOptBool("CoreUse")) {
        // The host comes first because the module is built on it; the destructor frees them the
        // other way round.
        m_pCoreHost = std::make_unique<CAppCoreHost>(*this);
        m_pCoreMod = std::make_unique<CHvPlayerCoreMod>(*m_pCoreHost);
        if (!m_pCoreMod->Init())
            return Fail(nullptr, 0); // the module said why, at its site
    }
    if (qApp) {
        m_inputBlock = std::make_unique<CInputBlockFilter>(LongOpKind, m_pMainWnd);
        // A filter on the application object sees the events of all windows, not just the frame's.
        qApp->installEventFilter(m_inputBlock.get());
    }
    // The thin view stands in for the frame only where a thin window exists: the program
    // never starts with no window at all.
    const bool thin = m_pMainOpt->GetOptBool("ViewThinView") && m_pMainWnd->ThinWindow();
    // With a minimized start the frame is first prepared hidden, together with its panes, and
    // MinimizeByMode below then brings it to its minimized form. A thin view keeps the frame
    // hidden as well.
    const bool shown = !thin && m_nCmdShow != kShowMinimize;
    m_pMainWnd->ShowFrame(shown);
    // The panes shown when the program last ran, hidden with a frame that starts hidden.
    m_pMainWnd->ShowPanesByOptions(shown ? ShowCmd::kShowNormal : ShowCmd::kHide, true);
    if (m_nCmdShow == kShowMinimize)
        m_pMainWnd->MinimizeByMode();
    return true;
}

void CMainApp::StartFootCtrl()
{
    m_pFootCtrl = std::make_unique<CAppFootCtrl>(*this);
    // The callback tests m_pInstances at each call, because it is null when the player runs alone.
    m_pFootCtrl->Setup([this] {
        if (m_pInstances)
            m_pInstances->SendToOthers(Msg::FootCtrlDev);
    });
    m_pFootCtrl->SetView(m_pViewSetup->View());
    m_pViewSetup->View()->SetFootCtrl(m_pFootCtrl.get());
}

// Runs before the destructor, with frame and log still there. The order counts: the foot control
// devices are released before m_pInstances stops, and the closing log lines come after the
// services have ended.
int CMainApp::ExitInstance()
{
    Prot("ExitInstance>>");
    // The devices go while the other instances can still be told.
    if (m_pFootCtrl)
        m_pFootCtrl->Map().DisconnectFCtrl(0, nullptr);
    m_pDiscMaster.reset();
    CIndexBackground::Program().Shutdown();
    ClearOpenAttachList();
    if (m_pInstances)
        m_pInstances->Stop();
    const int code = m_nExitCode;
    Prot(FormatStr("ExitInstance<<(%d)", code));
    ReportEvent(60508);
    // The log stays open until the destructor, so the lines so far are written out here.
    if (m_pDebugProt)
        m_pDebugProt->Flush();
    return code;
}

std::string CMainApp::GetInstallInfo() const
{
    std::string s = "Product: " + m_AppInfo.GetVersionText() + "\r\n";
    // Access matters only for shared options: scope 1 with access 2 reads "Access read", while any
    // other scope reads "Access full" whatever the access value. The raw numbers follow in
    // brackets.
    s += FormatStr("Install: %s, %s, %s (%d,%d,%d)\r\n", m_nInstallKind == 1 ? "Common app" : "Single app",
        m_nOptScope == 1 ? "Options for all" : "Options for one",
        (m_nAccess == 1 || m_nOptScope != 1) ? "Access full" : "Access read", m_nInstallKind, m_nOptScope, m_nAccess);
    std::string cmd;
    // The brackets keep empty arguments and those with blanks recognizable: "a b" and "" give "<a
    // b><>".
    for (const auto& a : m_args)
        cmd += "<" + a + ">";
    s += "CmdLine: " + cmd + "\r\n";
    return s + GetSystemText();
}

// Does nothing without a log or with an empty text, so callers need no test of their own. A line
// end is added here; the dumps in DumpStartOptions bring one too and so end with a blank line.
void CMainApp::Prot(const std::string& text, bool stamp) const
{
    if (m_pDebugProt && !text.empty())
        m_pDebugProt->Write(text + "\r\n", stamp);
}

// Asks for a path as well as an active log, because a log can be started without a path.
// StartDebugLog uses this to choose where crash reports go.
bool CMainApp::IsProtFileOpen() const
{
    return m_pDebugProt && !m_pDebugProt->GetLogPath().empty() && m_pDebugProt->IsActive();
}

// True also for an active log that has no path, unlike IsProtFileOpen.
bool CMainApp::IsProtActive() const
{
    return m_pDebugProt && m_pDebugProt->IsActive();
}

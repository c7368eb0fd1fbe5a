#include "AppFakes.h"
#include "AppTestApp.h"
#include "HvBaseCoreMod.h"
#include "HvPlayerCoreMod.h"
#include "DebugProt.h"
#include "EventLogSyslog.h"
#include "InstallInfo.h"
#include "VqsNet.h"
#include "InstallRecord.h"
#include "MainOpt.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "MainView.h"
#include "MainViewSetup.h"
#include "MessError.h"
#include "MutexHolder.h"
#include "OptProf.h"
#include "RegAccess.h"
#include "RegDefs.h"
#include "TempConfigRoot.h"
#include "WaitUntil.h"
#include "WorkWnd.h"
#include "STLHelper.h"
#include "VRePaintFltr.h"
#include "ViewHostQt.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include <QWidget>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstring>
#include <sys/wait.h>

namespace {
class MainAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The options' cross-process lock lives in the runtime folder: each test its own, so a
        // test that holds it never blocks another running at the same time.
        ::setenv("XDG_RUNTIME_DIR", config.Dir().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (config.Dir() + "/data").c_str(), 1);
        AppTestApp();
        g_MessErr.Clear();
        CMainApp::SetBoxUi(&ui);
        logPath = config.Dir() + "/debug.txt";
        ASSERT_TRUE(WriteInstallRecord(CAppInfo(), config.Dir(), nullptr));
    }
    void TearDown() override
    {
        CMainApp::SetBoxUi(nullptr);
        ::unsetenv("XDG_DATA_HOME");
    }

    // The application with a command line: the program path, a log file, then args; the
    // bus of instances is a fake.
    std::unique_ptr<CMainApp> MakeApp(std::vector<std::string> extra = {})
    {
        args = {"hvplayer", "-DebugFile1", logPath};
        args.insert(args.end(), extra.begin(), extra.end());
        argv.clear();
        for (auto& a : args)
            argv.push_back(a.data());
        auto app = std::make_unique<CMainApp>(static_cast<int>(argv.size()), argv.data());
        auto fake = std::make_unique<FakeInstances>();
        instances = fake.get();
        app->SetInstances(std::move(fake));
        return app;
    }
    std::string LogText(CMainApp& app)
    {
        if (app.m_pDebugProt)
            app.m_pDebugProt->Flush();
        std::ifstream in(logPath);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int Boxes() const { return int(ui.errors.size()); }

    TempConfigRoot config;
    std::string logPath;
    std::vector<std::string> args;
    std::vector<char*> argv;
    FakeBoxUi ui;
    FakeInstances* instances = nullptr;
};
} // namespace

TEST_F(MainAppTest, StartsWithTheFrameAndEndsWithExitCodeZero)
{
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    EXPECT_FALSE(app->StartFailed());
    ASSERT_NE(app->m_pMainWnd, nullptr);
    EXPECT_EQ(app->m_pMainWnd->windowTitle(), "Halvern Player");
    // Its height holds the form; the user may widen it.
    EXPECT_EQ(app->m_pMainWnd->minimumHeight(), app->m_pMainWnd->maximumHeight());
    EXPECT_GT(app->m_pMainWnd->maximumWidth(), app->m_pMainWnd->minimumWidth());
    EXPECT_TRUE(app->AreOptionsLoaded());
    // The view's export commands reach the program's export engine.
    EXPECT_NE(app->ViewSetup()->View()->GetExportServices().engine, nullptr);
    // The server requests have their network thread, named after the product.
    ASSERT_NE(app->Net(), nullptr);
    EXPECT_EQ(CVqsNet::Installed(), app->Net());
    EXPECT_EQ(app->Net()->GetConfig().userAgent, "Halvern Player");
    EXPECT_TRUE(app->m_pMainWnd->close());
    EXPECT_EQ(app->ExitInstance(), 0);
    const std::string log = LogText(*app);
    EXPECT_NE(log.find("Product: Halvern Player 7.8 (build 871), 64 bit"), std::string::npos);
    EXPECT_NE(log.find("CmdLine: <hvplayer><-DebugFile1><" + logPath + ">"), std::string::npos);
    EXPECT_NE(log.find("InitInstance<<"), std::string::npos);
    EXPECT_NE(log.find("MainFrame: OnClose<<(0, why_not=0)"), std::string::npos);
    EXPECT_NE(log.find("ExitInstance<<(0)"), std::string::npos);
    EXPECT_EQ(Boxes(), 0);
}

// The debug log's status line: while the view plays, its video outputs in stream order, the
// rate their repaint filter last measured for those with a playback graph; nothing stopped.
TEST_F(MainAppTest, TheLogStateTextShowsTheVideoRatesWhilePlaying)
{
    auto app = MakeApp();
    CViewHostQt host(*app);
    uint32_t now = 0;
    CVRePaintFltr repaint([] { return false; }, 0, [&] { return now; });
    repaint.Run();
    for (; now <= 1000; now += 40) {
        auto p = std::make_shared<VideoSample>();
        p->data.assign(4, 0);
        repaint.Receive(p);
    }
    ASSERT_EQ(CVRePaintFltr::GetPublishedRate(0), 25);
    host.PublishLogState(true, 0b101, 0b001);
    EXPECT_EQ(CMainApp::GetLogStateText(app.get()), "v25/");
    host.PublishLogState(false, 0b101, 0b001);
    EXPECT_EQ(CMainApp::GetLogStateText(app.get()), "");
    host.PublishLogState(true, 0, 0);
    EXPECT_EQ(CMainApp::GetLogStateText(app.get()), "");
}

// What escapes a handler of a work window's message is caught by the program's guard and
// reported in the error box, with the message and its parameters as the catch point.
TEST_F(MainAppTest, AWorkWindowsHandlerRunsInsideTheGuard)
{
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    {
        CWorkWnd wnd(nullptr);
        wnd.SetHandler(CWorkWnd::Handler([](uint32_t, intptr_t, intptr_t) { throw std::runtime_error("handler"); }));
        PostWorkMsg(&wnd, WMUSER_PlayedPos, 0x12, 0x34);
        ASSERT_TRUE(WaitUntil([&] { return Boxes() > 0; }));
    }
    EXPECT_EQ(Boxes(), 1);
    EXPECT_NE(g_MessErr.GetTextExt().find(FormatStr("HU5UGUHMC89MGIA m=0x%X, wp=0x12, lp=0x34", WMUSER_PlayedPos)),
        std::string::npos)
        << g_MessErr.GetTextExt();
    g_MessErr.Clear();
    EXPECT_TRUE(app->m_pMainWnd->close());
    app->ExitInstance();
}

// Switches that end the program on purpose: no window, no failure, no box.
TEST_F(MainAppTest, RegistrationAndAutomationSwitchesEndWithoutAWindow)
{
    // (A leading '/' names a file on this system, so "/RegServer" is no switch.)
    std::vector<std::string> events;
    hvk::platform::SetEventLogHook([&](const std::string&, hvk::platform::EventSeverity, const std::string& t) {
        events.push_back(t.substr(t.find(' ') + 1));
    });
    for (const char* sw : {"-RegServer", "--unregserver", "-UNREGSERVER", "-Embedding", "-Automation"}) {
        events.clear();
        auto app = MakeApp({sw});
        const bool started = app->InitInstance();
        EXPECT_FALSE(started) << sw;
        EXPECT_FALSE(app->StartFailed()) << sw;
        EXPECT_EQ(app->m_pMainWnd, nullptr) << sw;
        EXPECT_EQ(app->ExitInstance(), 0) << sw;
        EXPECT_EQ(events, (std::vector<std::string> {"Halvern Player was launched.", "Halvern Player was closed."}))
            << sw;
        // Registration writes the server's entries naming the program and the bus's
        // interface description; unregistering removes both.
        const bool unreg = ::strcasestr(sw, "unregserver") != nullptr;
        const bool reg = !unreg && ::strcasestr(sw, "regserver") != nullptr;
        if (reg || unreg) {
            EXPECT_EQ(std::filesystem::exists(CHvBaseCoreMod::InterfaceFile()), reg) << sw;
            CRegAccess server;
            std::string path;
            const std::string key
                = std::string("Software\\Classes\\CLSID\\") + CHvBaseCoreMod::kClsId + "\\LocalServer32";
            const bool found
                = server.OpenIfExists(HKEY_CURRENT_USER, key.c_str(), KEY_READ) == 1 && server.ReadStr("", &path) == 1;
            EXPECT_EQ(found, reg) << sw;
            if (reg) {
                EXPECT_EQ(path, app->GetModulePath());
            }
        }
    }
    EXPECT_EQ(Boxes(), 0);
    hvk::platform::SetEventLogHook(nullptr);
}

// A held options mutex (1460) ends start-up with a failure; the box is shown once.
TEST_F(MainAppTest, OptionsMutexTimeoutEndsStartUpAsAFailure)
{
    const std::string name = COptProf::GetMutexName(HKEY_CURRENT_USER, CAppInfo().GetRegistryRoot() + "\\Profiles");
    const pid_t pid = hvktest::SpawnMutexHolder(name);
    auto app = MakeApp();
    COptProf::SetMutexWaitMs(200);
    const bool started = app->InitInstance();
    COptProf::SetMutexWaitMs(0);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_FALSE(started);
    EXPECT_TRUE(app->StartFailed());
    ASSERT_EQ(Boxes(), 1);
    EXPECT_EQ(ui.errors[0].type, 1460u);
    EXPECT_NE(g_MessErr.GetPoint().find("9R33TN599HDHGV6"), std::string::npos);
    EXPECT_EQ(app->m_pMainWnd, nullptr);
}

// A close during a long operation is postponed and repeated every 200 ms until the
// operation is over; an operation that may be interrupted is asked to stop.
TEST_F(MainAppTest, CloseDuringALongOperationWaitsForItsEnd)
{
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame* frame = app->m_pMainWnd;
    app->LongOpKind = 14;
    app->LongOpCancelable = 1;
    ui.answer = MsgBox::kIdYes; // the view asks whether to interrupt the operation
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(frame->LastCloseReason(), CMainFrame::kPostponed);
    EXPECT_EQ(app->LongOpCancel.load(), 1);
    EXPECT_TRUE(frame->IsCloseRetryPending());
    EXPECT_EQ(CMainFrame::CloseCounter(), 0);
    app->LongOpKind = 0;
    EXPECT_TRUE(WaitUntil([&] { return !frame->isVisible(); }));
    EXPECT_EQ(frame->LastCloseReason(), CMainFrame::kClosed);
    // Once closed, no further close is processed.
    EXPECT_GT(CMainFrame::CloseCounter(), 0);
    app->ExitInstance();
}

// The file of the command line as the frame receives it.
TEST_F(MainAppTest, StartFileTable)
{
    // A real recording, so that the view opening it has nothing to report.
    const std::string rec = config.Dir() + "/court.hvk";
    std::filesystem::copy_file(std::string(HVK_TEST_BINARY_DIR) + "/sample/court-sample.hvk", rec);
    struct Case {
        const char* title;
        std::string arg;
        std::string posted;
        int boxes;
    } cases[] = {
        {"Path", rec, rec, 0},
        {"PathWithoutExtension", config.Dir() + "/court", rec, 0},
        {"Missing", config.Dir() + "/gone.hvk", "", 1},
        {"Link", "hvkhttps://srv/rec?id=1", "hvkhttps://srv/rec?id=1", 0},
        {"None", "", "", 0},
    };
    for (const auto& c : cases) {
        ui.errors.clear();
        auto app = c.arg.empty() ? MakeApp() : MakeApp({c.arg});
        ASSERT_TRUE(app->InitInstance()) << c.title;
        QCoreApplication::sendPostedEvents(app->m_pMainWnd);
        EXPECT_EQ(app->m_pMainWnd->RequestedFile(), c.posted) << c.title;
        EXPECT_EQ(Boxes(), c.boxes) << c.title;
        if (c.boxes) {
            EXPECT_NE(g_MessErr.GetText().find("gone.hvk\" is not found."), std::string::npos) << c.title;
        }
    }
}

// Without the record of this version start-up refuses with 60567 and exits as a failure.
TEST_F(MainAppTest, MissingOrOtherInstalledVersionRefusesToStart)
{
    for (int build : {-1, 870}) {
        ui.messages.clear();
        CRegAccess::DeleteKeyTree(
            HKEY_LOCAL_MACHINE, (CAppInfo().GetRegistryRoot() + "\\ProductVersion").c_str(), nullptr);
        if (build > 0) {
            CRegAccess reg;
            ASSERT_EQ(reg.Open(HKEY_LOCAL_MACHINE, (CAppInfo().GetRegistryRoot() + "\\ProductVersion").c_str(),
                          KEY_ALL_ACCESS),
                1);
            reg.SetDword("MajorVer", 7);
            reg.SetDword("MinorVer", 80);
            reg.SetDword("NumbBuild", uint32_t(build));
        }
        auto app = MakeApp();
        EXPECT_FALSE(app->InitInstance()) << build;
        EXPECT_TRUE(app->StartFailed()) << build;
        EXPECT_EQ(app->m_pMainWnd, nullptr) << build;
        ASSERT_EQ(ui.messages.size(), 1u) << build;
        EXPECT_EQ(ui.messages[0].text, "The Halvern Player 7.8 (build 871), 64 bit has not been installed.");
        EXPECT_EQ(ui.messages[0].type, MsgBox::kSystemModal | MsgBox::kIconWarning);
    }
}

// "SULoadLast" opens the first recent file, and nothing (without a box) while the list is empty.
TEST_F(MainAppTest, LoadLastTakesTheFirstRecentFile)
{
    const std::string rec = config.Dir() + "/last.hvk";
    std::ofstream(rec) << "x";
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    app->m_pMainOpt->SetOptBool("SULoadThis", 0);
    app->m_pMainOpt->SetOptBool("SULoadLast", 1);
    EXPECT_EQ(app->GetStartFile(), "");
    app->AddToRecentFileList(rec);
    EXPECT_EQ(app->GetStartFile(), rec);
    EXPECT_EQ(Boxes(), 0);
    // A recent file deleted meanwhile: the box names it and the entry goes.
    std::filesystem::remove(rec);
    EXPECT_TRUE(app->OnOpenRecentFile(CMainApp::kRecentFirstCmd));
    ASSERT_EQ(Boxes(), 1);
    EXPECT_NE(ui.errors[0].text.find("last.hvk\" is not found."), std::string::npos);
    EXPECT_EQ(app->RecentFiles().GetSize(), 0);
}

// The first start writes both version records; converting the common profiles of 7.70
// without write access to the machine's settings is refused with 60546, and start-up goes on.
TEST_F(MainAppTest, SettingsVersions)
{
    const std::string root = CAppInfo().GetRegistryRoot();
    {
        auto app = MakeApp();
        ASSERT_TRUE(app->InitInstance());
        unsigned ma = 0, mi = 0, bu = 0;
        ASSERT_TRUE(GetProfVersion(0, root, &ma, &mi, &bu));
        EXPECT_EQ((std::vector<unsigned> {ma, mi, bu}), (std::vector<unsigned> {7, 80, 871}));
        ASSERT_TRUE(GetOptionVersion(root, &ma, &mi, &bu));
        EXPECT_EQ((std::vector<unsigned> {ma, mi, bu}), (std::vector<unsigned> {7, 80, 871}));
        EXPECT_EQ(Boxes(), 0);
        app->m_pMainWnd->close();
    }
    {
        CRegAccess reg;
        ASSERT_EQ(reg.Open(HKEY_LOCAL_MACHINE, (root + "\\ProductVersion").c_str(), KEY_ALL_ACCESS), 1);
        reg.SetDword("CommonReg", 1);
        reg.SetDword("CommonSet", 1);
        reg.SetDword("SetAccess", 0);
    }
    ASSERT_TRUE(SetProfVersion(1, root, 7, 70, 800));
    hvk::platform::regtest::SetMachineReadOnly(1);
    auto app = MakeApp();
    EXPECT_TRUE(app->InitInstance());
    ASSERT_GE(Boxes(), 1);
    EXPECT_EQ(ui.errors[0].text, "The Administrator must launch Halvern Player to convert the register data.");
    EXPECT_NE(ui.errors[0].points.find("9ZJTLZZ38BU9HYG"), std::string::npos);
    hvk::platform::regtest::SetMachineReadOnly(-1);
}

// Without a session bus the player runs alone: the box says so and start-up goes on.
TEST_F(MainAppTest, NoBusIsShownAndStartUpGoesOn)
{
    auto app = MakeApp();
    instances->bus = false;
    ASSERT_TRUE(app->InitInstance());
    ASSERT_EQ(Boxes(), 1);
    EXPECT_EQ(ui.errors[0].type, 6u);
    EXPECT_NE(ui.errors[0].points.find("BTKUNY7UFKSLFGI"), std::string::npos);
    EXPECT_EQ(ui.errors[0].text.rfind("no bus", 0), 0u) << "the box gives the reason: " << ui.errors[0].text;
    EXPECT_EQ(app->Instances(), nullptr);
    EXPECT_FALSE(app->IsMultiInstance());
}

// A second instance is told apart by the bus, starts where the first one's frame is, and
// hands the hot keys back to the others when its frame goes.
TEST_F(MainAppTest, SecondInstance)
{
    auto app = MakeApp();
    instances->count = 2;
    instances->other = QRect(40, 50, 600, 260);
    ASSERT_TRUE(app->InitInstance());
    EXPECT_TRUE(app->IsMultiInstance());
    EXPECT_EQ(app->m_rcOtherMain, instances->other);
    EXPECT_TRUE(app->m_pMainWnd->close());
    EXPECT_EQ(instances->sent, std::vector<Msg> {Msg::HotKeysReload});
    EXPECT_NE(LogText(*app).find("Other instance: main (40,50,600,260)"), std::string::npos);
}

// Secrets never reach the log's option dump.
TEST_F(MainAppTest, StartDumpHidesSecrets)
{
    {
        CMainOpt opt;
        ASSERT_TRUE(opt.ReadRegOpt(CAppInfo().GetRegistryRoot(), HKEY_CURRENT_USER));
        const uint8_t pw[] = {'h', 'u', 'n', 't', 'e', 'r', '2', '2'};
        opt.SetOptBin("FWebPassword", pw, sizeof pw);
        ASSERT_TRUE(opt.WriteRegOpt(nullptr, false));
    }
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    const std::string log = LogText(*app);
    EXPECT_NE(log.find("Options of started app:"), std::string::npos);
    EXPECT_EQ(log.find("hunter22"), std::string::npos);
    EXPECT_EQ(log.find("68756E746572"), std::string::npos);
    EXPECT_EQ(log.find("68 75 6E"), std::string::npos);
}

// Options that could not be read (other than the lock's time-out) are shown, start-up goes on
// with defaults, and nothing saves those defaults over the stored settings on its own.
TEST_F(MainAppTest, UnreadableOptionsAreNeverSavedAutomatically)
{
    const std::string store = hvk::platform::RegStoreFile(HKEY_CURRENT_USER);
    ASSERT_FALSE(store.empty());
    hvk::platform::regtest::CloseStores();
    std::filesystem::create_directories(std::filesystem::path(store).parent_path());
    std::ofstream(store, std::ios::trunc) << "not a settings store";
    auto app = MakeApp();
    EXPECT_TRUE(app->InitInstance());
    EXPECT_FALSE(app->AreOptionsLoaded());
    ASSERT_GE(Boxes(), 1);
    // The version records of the same store fail first; each is shown and start-up goes on.
    EXPECT_EQ(ui.errors.back().points.rfind("9R33TN599HDHGV6", 0), 0u);
    EXPECT_TRUE(app->SaveOpt(false, true));
    hvk::platform::regtest::CloseStores();
    std::ifstream in(store);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "not a settings store");
}

// An installation record that cannot be read ends start-up as a failure, with the site of the
// step in the error box.
TEST_F(MainAppTest, UnreadableInstallationRecordFails)
{
    const struct {
        const char* value;
        const char* site;
    } cases[] = {{"NumbBuild", "45LTPYXKAJBWWZ3"}, {"CommonReg", "DD7PK5PU8A2HIKH"}};
    for (const auto& c : cases) {
        ui.errors.clear();
        ASSERT_TRUE(WriteInstallRecord(CAppInfo(), config.Dir(), nullptr));
        {
            CRegAccess reg;
            ASSERT_EQ(reg.Open(HKEY_LOCAL_MACHINE, (CAppInfo().GetRegistryRoot() + "\\ProductVersion").c_str(),
                          KEY_ALL_ACCESS),
                1);
            reg.SetStr(c.value, "not a number");
        }
        auto app = MakeApp();
        EXPECT_FALSE(app->InitInstance()) << c.value;
        EXPECT_TRUE(app->StartFailed()) << c.value;
        ASSERT_EQ(Boxes(), 1) << c.value;
        EXPECT_NE(ui.errors[0].points.find(c.site), std::string::npos) << ui.errors[0].points;
    }
}

// A saved thin view without a thin window to show still starts with the frame on the screen.
TEST_F(MainAppTest, ThinViewOptionWithoutAThinWindowShowsTheFrame)
{
    {
        CMainOpt opt;
        ASSERT_TRUE(opt.ReadRegOpt(CAppInfo().GetRegistryRoot(), HKEY_CURRENT_USER));
        opt.SetOptBool("ViewThinView", 1);
        ASSERT_TRUE(opt.WriteRegOpt(nullptr, false));
    }
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    EXPECT_TRUE(app->m_pMainWnd->isVisible());
}

namespace {
// A client of the running player on the session bus ("CoreUse" on).
class AutomationClient {
public:
    AutomationClient() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "automation-client")) { }
    ~AutomationClient() { Leave(); }
    QDBusMessage Call(const char* method, const QVariantList& args = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(
            "HvPlayerLib.HvPlayerCore", "/HvPlayerCore", "HvPlayerLib.IHvPlayerCore", method);
        m.setArguments(args);
        QDBusPendingCall pending = m_bus.asyncCall(m);
        WaitUntil([&] { return pending.isFinished(); });
        return pending.reply();
    }
    void Leave()
    {
        m_bus = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus("automation-client");
    }

private:
    QDBusConnection m_bus;
};

void SetCoreUse()
{
    CMainOpt opt;
    ASSERT_TRUE(opt.ReadRegOpt(CAppInfo().GetRegistryRoot(), HKEY_CURRENT_USER));
    opt.SetOptBool("CoreUse", 1);
    ASSERT_TRUE(opt.WriteRegOpt(nullptr, false));
}
} // namespace

// With "CoreUse" on, a program of the same user drives the running player over the session
// bus: it opens the sample, plays it, asks and stops.
TEST_F(MainAppTest, AutomationBusClientOpensPlaysAndStops)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus (runs under dbus-run-session)";
    SetCoreUse();
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance()) << g_MessErr.GetText();
    ASSERT_NE(app->m_pCoreMod, nullptr);
    AutomationClient client;
    const auto call = [&](const char* method, const QVariantList& args = {}) { return client.Call(method, args); };
    const QString sample = HVK_TEST_BINARY_DIR "/sample/court-sample.hvk";
    QDBusMessage reply = call("OpenFile", {sample});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(call("NameFile").arguments().value(0).toString(), sample);
    reply = call("StartPlay", {true});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_TRUE(call("Playing").arguments().value(0).toBool());
    EXPECT_EQ(call("StopPlay").type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(WaitUntil([&] { return !call("Playing").arguments().value(0).toBool(); }));
    EXPECT_EQ(call("OpenFile", {QString("/")}).errorName(), "HvPlayerLib.Error.E_INVALIDARG");
    EXPECT_TRUE(app->m_pCoreMod->HasClients());
    client.Leave();
    EXPECT_TRUE(WaitUntil([&] { return !app->m_pCoreMod->HasClients(); }));
    app->ExitInstance();
}

// A damaged recording opened by a client shows no box: the call fails at once with the open's
// own error text (also in ErrorInfo), and the user sees nothing.
TEST_F(MainAppTest, AutomationBusDamagedOpenAnswersWithoutABox)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus (runs under dbus-run-session)";
    SetCoreUse();
    const std::string damaged = config.Dir() + "/damaged.hvk";
    {
        std::ifstream in(HVK_TEST_BINARY_DIR "/sample/court-sample.hvk", std::ios::binary);
        std::string head(2048, '\0');
        in.read(head.data(), std::streamsize(head.size()));
        std::ofstream(damaged, std::ios::binary).write(head.data(), in.gcount());
    }
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance()) << g_MessErr.GetText();
    ui.errors.clear();
    ui.messages.clear();
    AutomationClient client;
    const QDBusMessage reply = client.Call("OpenFile", {QString::fromStdString(damaged)});
    EXPECT_EQ(reply.errorName(), "HvPlayerLib.Error.E_FAIL");
    EXPECT_FALSE(reply.errorMessage().isEmpty());
    EXPECT_NE(reply.errorMessage(), "The operation failed without a specific cause.");
    EXPECT_EQ(client.Call("ErrorInfo").arguments().value(0).toString(), reply.errorMessage());
    EXPECT_EQ(Boxes(), 0) << (ui.errors.empty() ? "" : ui.errors[0].text);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(app->ServedCall(), nullptr) << "the call is over";
    // The user's own open of the same file still shows its error box.
    app->ViewSetup()->View()->OpenLocalFile(damaged, false);
    EXPECT_EQ(Boxes(), 1);
    client.Leave();
    app->ExitInstance();
}

// "CoreUse" has no options page: the installer sets it (or another yes/no or number option)
// for the user who runs it, and refuses names and values the player does not take.
TEST_F(MainAppTest, InstallerSetsAUserOption)
{
    const auto run = [](const std::string& arg) {
        const int status
            = std::system((std::string(HVK_INSTALLER) + " --user-option '" + arg + "' >/dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("NoSuchOption=1"), 2);
    EXPECT_EQ(run("CoreUse=2"), 2) << "a yes/no option takes 0 or 1";
    EXPECT_EQ(run("CoreUse=yes"), 2);
    EXPECT_EQ(run("PlayDev=1"), 2) << "a text option is not set this way";
    ASSERT_EQ(run("CoreUse=1"), 0);
    hvk::platform::regtest::CloseStores();
    CMainOpt opt;
    ASSERT_TRUE(opt.ReadRegOpt(CAppInfo().GetRegistryRoot(), HKEY_CURRENT_USER));
    EXPECT_EQ(opt.GetOptBool("CoreUse"), 1);
}

// A box nobody may be asked answers Cancel where it has one, else its default button.
TEST(MsgBoxUnattended, CancelWhereOfferedElseTheDefault)
{
    // Declared here, not taken by a using-directive: the options' host has answers of the same
    // names in the global namespace.
    using MsgBox::kAbortRetryIgnore, MsgBox::kDefButton2, MsgBox::kIconError, MsgBox::kIdAbort, MsgBox::kIdCancel,
        MsgBox::kIdNo, MsgBox::kIdOk, MsgBox::kIdYes, MsgBox::kOk, MsgBox::kOkCancel, MsgBox::kRetryCancel,
        MsgBox::kYesNo, MsgBox::kYesNoCancel;
    const std::pair<uint32_t, int> cases[]
        = {{kOk, kIdOk}, {kOk | kIconError, kIdOk}, {kOkCancel, kIdCancel}, {kYesNoCancel, kIdCancel}, {kYesNo, kIdYes},
            {kYesNo | kDefButton2, kIdNo}, {kAbortRetryIgnore, kIdAbort}, {kRetryCancel, kIdCancel}};
    for (const auto& [type, answer] : cases)
        EXPECT_EQ(MsgBox::UnattendedAnswer(type), answer) << type;
}

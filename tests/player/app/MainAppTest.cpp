#include "AppTestApp.h"
#include "DebugProt.h"
#include "InstallRecord.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "MessError.h"
#include "MutexHolder.h"
#include "OptProf.h"
#include "RegAccess.h"
#include "RegDefs.h"
#include "TempConfigRoot.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace {
class MainAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The options' cross-process lock lives in the runtime folder: each test its own, so a
        // test that holds it never blocks another running at the same time.
        ::setenv("XDG_RUNTIME_DIR", config.Dir().c_str(), 1);
        AppTestApp();
        g_MessErr.Clear();
        CMainApp::SetErrorBoxFn([this] {
            ++boxes;
            boxCode = g_MessErr.GetCode();
        });
        CMainApp::SetMessageBoxFn([this](const std::string& text, uint32_t) { messages.push_back(text); });
        logPath = config.Dir() + "/debug.txt";
        ASSERT_TRUE(WriteInstallRecord(CAppInfo(), config.Dir(), nullptr));
    }
    void TearDown() override
    {
        CMainApp::SetErrorBoxFn(nullptr);
        CMainApp::SetMessageBoxFn(nullptr);
    }

    // The application with a command line: the program path, a log file, then args.
    std::unique_ptr<CMainApp> MakeApp(std::vector<std::string> extra = {})
    {
        args = {"hvplayer", "-DebugFile1", logPath};
        args.insert(args.end(), extra.begin(), extra.end());
        argv.clear();
        for (auto& a : args)
            argv.push_back(a.data());
        return std::make_unique<CMainApp>(static_cast<int>(argv.size()), argv.data());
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

    TempConfigRoot config;
    std::string logPath;
    std::vector<std::string> args;
    std::vector<char*> argv;
    int boxes = 0;
    uint32_t boxCode = 0;
    std::vector<std::string> messages;
};
} // namespace

TEST_F(MainAppTest, StartsWithTheFrameAndEndsWithExitCodeZero)
{
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    EXPECT_FALSE(app->StartFailed());
    ASSERT_NE(app->m_pMainWnd, nullptr);
    EXPECT_EQ(app->m_pMainWnd->windowTitle(), "Halvern Player");
    EXPECT_EQ(app->m_pMainWnd->minimumSize(), app->m_pMainWnd->maximumSize());
    EXPECT_TRUE(app->AreOptionsLoaded());
    EXPECT_TRUE(app->m_pMainWnd->close());
    EXPECT_EQ(app->ExitInstance(), 0);
    const std::string log = LogText(*app);
    EXPECT_NE(log.find("Product: Halvern Player 7.8 (build 871), 64 bit"), std::string::npos);
    EXPECT_NE(log.find("CmdLine: <hvplayer><-DebugFile1><" + logPath + ">"), std::string::npos);
    EXPECT_NE(log.find("InitInstance<<"), std::string::npos);
    EXPECT_NE(log.find("MainFrame: OnClose<<(0, why_not=0)"), std::string::npos);
    EXPECT_NE(log.find("ExitInstance<<(0)"), std::string::npos);
    EXPECT_EQ(boxes, 0);
}

// Switches that end the program on purpose: no window, no failure, no box.
TEST_F(MainAppTest, RegistrationAndAutomationSwitchesEndWithoutAWindow)
{
    // (A leading '/' names a file on this system, so "/RegServer" is no switch.)
    for (const char* sw : {"-RegServer", "--unregserver", "-UNREGSERVER", "-Embedding", "-Automation"}) {
        auto app = MakeApp({sw});
        const bool started = app->InitInstance();
        EXPECT_FALSE(started) << sw;
        EXPECT_FALSE(app->StartFailed()) << sw;
        EXPECT_EQ(app->m_pMainWnd, nullptr) << sw;
        EXPECT_EQ(app->ExitInstance(), 0) << sw;
    }
    EXPECT_EQ(boxes, 0);
}

// A held options mutex (1460) ends start-up with a failure; the box is shown once.
TEST_F(MainAppTest, OptionsMutexTimeoutEndsStartUpAsAFailure)
{
    const std::string name = COptProf::GetMutexName(HKEY_CURRENT_USER, CAppInfo().GetRegistryRoot() + "\\Profiles");
    const pid_t pid = hvktest::SpawnMutexHolder(name);
    auto app = MakeApp();
    const bool started = app->InitInstance();
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_FALSE(started);
    EXPECT_TRUE(app->StartFailed());
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(boxCode, 1460u);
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
    const std::string rec = config.Dir() + "/court.hvk";
    std::ofstream(rec) << "x";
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
        boxes = 0;
        auto app = c.arg.empty() ? MakeApp() : MakeApp({c.arg});
        ASSERT_TRUE(app->InitInstance()) << c.title;
        QCoreApplication::sendPostedEvents(app->m_pMainWnd);
        EXPECT_EQ(app->m_pMainWnd->RequestedFile(), c.posted) << c.title;
        EXPECT_EQ(boxes, c.boxes) << c.title;
        if (c.boxes) {
            EXPECT_NE(g_MessErr.GetText().find("gone.hvk\" is not found."), std::string::npos) << c.title;
        }
    }
}

// Without the record of this version start-up refuses with 60567 and exits as a failure.
TEST_F(MainAppTest, MissingOrOtherInstalledVersionRefusesToStart)
{
    for (int build : {-1, 870}) {
        messages.clear();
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
        ASSERT_EQ(messages.size(), 1u) << build;
        EXPECT_EQ(messages[0], "The Halvern Player 7.8 (build 871), 64 bit has not been installed.");
    }
}

// The box funnel, the application's services and the frame's close protocol with the view.
#include "ProgramTestEnv.h"
#include "AppFakes.h"
#include "AppTestApp.h"
#include "CommandIds.h"
#include "EventLogSyslog.h"
#include "InputBlockFilter.h"
#include "InstallRecord.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "MainOpt.h"
#include "MessError.h"
#include "TempConfigRoot.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {
class AppServicesTest : public ProgramTestEnv {
protected:
    void TearDown() override
    {
        ProgramTestEnv::TearDown();
        hvk::platform::SetEventLogHook(nullptr);
    }
    void Start()
    {
        ProgramTestEnv::Start();
        ASSERT_FALSE(HasFatalFailure());
        frame->SetView(nullptr, &view);
        ui.errors.clear();
        ui.messages.clear();
    }

    FakeFrameView view;
};
} // namespace

// A box without an icon gets the error icon for OK, Abort-Retry-Ignore and Retry-Cancel and
// the warning icon for the others; a given icon stays.
TEST_F(AppServicesTest, BoxIconRules)
{
    Start();
    const struct {
        uint32_t type, shown;
    } cases[] = {
        {MsgBox::kOk, MsgBox::kOk | MsgBox::kIconError},
        {MsgBox::kAbortRetryIgnore, MsgBox::kAbortRetryIgnore | MsgBox::kIconError},
        {MsgBox::kRetryCancel, MsgBox::kRetryCancel | MsgBox::kIconError},
        {MsgBox::kYesNo, MsgBox::kYesNo | MsgBox::kIconWarning},
        {MsgBox::kOkCancel, MsgBox::kOkCancel | MsgBox::kIconWarning},
        {MsgBox::kYesNoCancel, MsgBox::kYesNoCancel | MsgBox::kIconWarning},
        {MsgBox::kOk | MsgBox::kIconInfo, MsgBox::kOk | MsgBox::kIconInfo},
        {MsgBox::kYesNo | MsgBox::kIconQuestion, MsgBox::kYesNo | MsgBox::kIconQuestion},
    };
    for (const auto& c : cases) {
        ui.messages.clear();
        ui.answer = MsgBox::kIdNo;
        EXPECT_EQ(app->DoMessageBox("text", c.type), MsgBox::kIdNo);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].type, c.shown) << c.type;
        EXPECT_EQ(ui.messages[0].title, "Halvern Player");
    }
}

// Owner: the frame; a visible thin window takes over; a given foreground window wins; a
// title given as a missing string id becomes the application's name, and the caption is
// used once only.
TEST_F(AppServicesTest, BoxOwnerAndTitle)
{
    Start();
    app->DoMessageBox("a", MsgBox::kOk);
    EXPECT_EQ(ui.messages.back().owner, frame);
    QWidget thin;
    thin.show();
    frame->SetThinWindow(&thin);
    app->DoMessageBox("b", MsgBox::kOk);
    EXPECT_EQ(ui.messages.back().owner, &thin);
    EXPECT_EQ(app->GetVisibleMainWnd(), &thin);
    frame->SetThinWindow(nullptr);
    QWidget fg;
    app->ShowMessage("c", MsgBox::kOk, "Caption", &fg);
    EXPECT_EQ(ui.messages.back().owner, &fg);
    EXPECT_EQ(ui.messages.back().title, "Caption");
    app->DoMessageBox("d", MsgBox::kOk);
    EXPECT_EQ(ui.messages.back().title, "Halvern Player");
    EXPECT_EQ(ui.messages.back().owner, frame);
    app->ShowMessage("e", MsgBox::kOk, 9u);
    EXPECT_EQ(ui.messages.back().title, "Halvern Player");
}

// The error box: nothing without an error or while a caller collects the first error; an
// error record in the event log and the details with the log header and the option dump.
TEST_F(AppServicesTest, ErrorBoxRules)
{
    Start();
    std::vector<std::string> events;
    hvk::platform::SetEventLogHook([&](const std::string&, hvk::platform::EventSeverity sev, const std::string& t) {
        if (sev == hvk::platform::EventSeverity::Error)
            events.push_back(t);
    });
    app->MessErrBox();
    EXPECT_TRUE(ui.errors.empty());
    CMessError keep;
    keep.SetKeepFirst(1);
    keep.SetError("AAAAAAAAAAAAAAA", 5, "kept");
    app->MessErrBox(&keep);
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_TRUE(events.empty());
    g_MessErr.SetError("BBBBBBBBBBBBBBB", 5, "shown", {}, 0, "Own caption");
    app->MessErrBox();
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0].title, "Own caption");
    EXPECT_EQ(ui.errors[0].owner, frame);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find("BBBBBBBBBBBBBBB"), std::string::npos);
    EXPECT_EQ(ui.lastDetails.rfind("Product: Halvern Player", 0), 0u);
    EXPECT_NE(ui.lastDetails.find(std::string(40, '-') + "\r\nERRORINFO>> Point: BBBBBBBBBBBBBBB"), std::string::npos);
}

TEST(ParseTimeText, Table)
{
    const struct {
        const char* text;
        double seconds;
    } cases[] = {{"", 0}, {"abc", 0}, {"90", 90}, {"1.5m", 90}, {"2h", 7200}, {"05m", 300}, {"1.2.3", 1.23},
        {"1m2h", 43200}, {"0.25", 0.25}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ParseTimeText(c.text), c.seconds) << c.text;
}

// While a long operation runs, input reaches only the controls that interrupt it.
TEST_F(AppServicesTest, LongOperationBlocksInputButTheCancelControl)
{
    Start();
    QWidget w;
    auto* edit = new QLineEdit(&w);
    auto* cancel = new QPushButton("Cancel", &w);
    CInputBlockFilter::SetPassThrough(cancel);
    w.show();
    auto press = [](QWidget* target) {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QApplication::sendEvent(target, &e);
    };
    int clicks = 0;
    QObject::connect(cancel, &QPushButton::clicked, [&] { ++clicks; });
    app->LongOpKind = 1;
    press(edit);
    EXPECT_EQ(edit->text(), "");
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QKeyEvent spaceUp(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(cancel, &space);
    QApplication::sendEvent(cancel, &spaceUp);
    EXPECT_EQ(clicks, 1);
    app->LongOpKind = 0;
    press(edit);
    EXPECT_EQ(edit->text(), "a");
}

// The close reasons: 0 closed (the recording closed first), 1 postponed by a long operation,
// 2 changes not saved, 3 sealing still to be written.
TEST_F(AppServicesTest, CloseReasons)
{
    Start();
    view.saved = false;
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(frame->LastCloseReason(), CMainFrame::kNotSaved);
    view.saved = true;
    view.sealPending = 1;
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(frame->LastCloseReason(), CMainFrame::kSealPending);
    view.sealPending = 0;
    app->LongOpKind = 8;
    app->LongOpCancelable = true;
    view.cancelAnswer = 0; // the user keeps the operation running
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(frame->LastCloseReason(), CMainFrame::kPostponed);
    EXPECT_FALSE(frame->IsCloseRetryPending());
    app->LongOpKind = 0;
    EXPECT_EQ(view.closes, 0);
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(frame->LastCloseReason(), CMainFrame::kClosed);
    EXPECT_EQ(view.closes, 1);
    EXPECT_EQ(view.stops, 4);
}

// The session's end: refused while a long operation runs or changes are not saved, else
// the recording is closed and the program may go.
TEST_F(AppServicesTest, SessionEnd)
{
    Start();
    std::string why;
    app->LongOpKind = 1;
    EXPECT_EQ(frame->QueryEndSession(&why), 0);
    EXPECT_EQ(why, "CancelWaitProc");
    app->LongOpKind = 0;
    view.saved = false;
    EXPECT_EQ(frame->QueryEndSession(&why), 0);
    EXPECT_EQ(why, "SaveModify");
    view.saved = true;
    EXPECT_EQ(frame->QueryEndSession(&why), 1);
    EXPECT_EQ(view.closes, 1);
}

// An installed program finds the help pages where the installation puts them; one in the
// build finds them beside itself.
TEST(HelpFolder, InstalledUnderShareElseBesideTheProgram)
{
    namespace fs = std::filesystem;
    const fs::path prefix = fs::temp_directory_path() / ("hvk-help-" + std::to_string(::getpid()));
    fs::create_directories(prefix / "bin");
    const std::string program = (prefix / "bin" / "hvplayer").string();
    EXPECT_EQ(CMainFrame::HelpFolderOf(program), (prefix / "bin" / "help").string());
    fs::create_directories(prefix / "share" / "HalvernPlayer" / "help");
    EXPECT_EQ(CMainFrame::HelpFolderOf(program), fs::canonical(prefix / "share" / "HalvernPlayer" / "help").string());
    fs::remove_all(prefix);
}

// Help topics are local HTML files by context id; a missing topic is an error box.
TEST_F(AppServicesTest, HelpTopics)
{
    Start();
    std::vector<std::string> opened;
    CMainFrame::SetHelpOpener([&](const std::string& f) {
        opened.push_back(f);
        return true;
    });
    const std::string dir = CMainFrame::HelpFolder();
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/20097.html") << "<html></html>";
    frame->WinHelp(0x20097);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], dir + "/20097.html");
    frame->WinHelp(0x20001);
    EXPECT_EQ(opened.size(), 1u);
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0].text, "Failed to launch help: the page " + dir + "/index.html could not be opened.");
    EXPECT_NE(g_MessErr.GetTextExt().find("context=0x20001"), std::string::npos);
    std::filesystem::remove(dir + "/20097.html");
    CMainFrame::SetHelpOpener(nullptr);
}

// A device change reconnects a foot control that reports a fault, only with foot control on.
TEST_F(AppServicesTest, DeviceChangeReconnectsAFaultyFootControl)
{
    Start();
    view.footStatus = 3;
    frame->OnDevicesChanged();
    EXPECT_TRUE(view.footCalls.empty());
    app->m_pMainOpt->SetOptBool("FCEnable", 1);
    frame->OnDevicesChanged();
    EXPECT_EQ(view.footCalls, (std::vector<bool> {false, true}));
    view.footStatus = 0;
    frame->OnDevicesChanged();
    EXPECT_EQ(view.footCalls.size(), 2u);
}

// The frame's menu and toolbar carry the player's commands (never the ones this system drops)
// and hand them to the view; recent files fill the File menu when it opens.
TEST_F(AppServicesTest, MenuAndToolbarCommandsReachTheView)
{
    Start();
    QAction* open = frame->MainBar()->ActionOf(Cmd::kOpen);
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(open->toolTip().isEmpty());
    open->trigger();
    EXPECT_EQ(view.commands, std::vector<int> {Cmd::kOpen});
    QMenu* file = frame->menuBar()->actions().at(0)->menu();
    ASSERT_NE(file, nullptr);
    std::vector<int> cmds;
    for (QMenu* m : frame->menuBar()->findChildren<QMenu*>())
        for (QAction* a : m->actions())
            cmds.push_back(a->data().toInt());
    for (int dropped : {Cmd::kExportDvd, Cmd::kWebEditBegin, Cmd::kWebEditEnd})
        EXPECT_EQ(std::count(cmds.begin(), cmds.end(), dropped), 0) << dropped;
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), Cmd::kOpenUrl), 1);

    const std::string a = config.Dir() + "/a.hvk", b = config.Dir() + "/b.hvk";
    std::ofstream(a) << "a";
    std::ofstream(b) << "b";
    app->AddToRecentFileList(a);
    app->AddToRecentFileList(b);
    QMetaObject::invokeMethod(file, "aboutToShow");
    QStringList texts;
    for (QAction* act : file->actions())
        if (act->data().toInt() >= CMainApp::kRecentFirstCmd && act->data().toInt() <= CMainApp::kRecentLastCmd)
            texts << act->text();
    EXPECT_EQ(texts, (QStringList {QString::fromStdString("&1 " + b), QString::fromStdString("&2 " + a)}));
    for (QAction* act : file->actions())
        if (act->data().toInt() == CMainApp::kRecentFirstCmd + 1)
            act->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !view.opened.empty(); }));
    EXPECT_EQ(view.opened.back(), a);
}

namespace {
struct FakeBurner : IDiscMaster {
    bool Init() override
    {
        if (!initOk)
            err.SetError("INITINITINITINI", 1, "no drive");
        return initOk;
    }
    bool GetRecorder(const std::string&, std::string* id) override
    {
        if (denied) {
            err.SetError("RECRECRECRECREC", 5, {});
            return false;
        }
        *id = "rec0";
        return true;
    }
    CMessError& Err() override { return err; }
    CMessError err {1};
    bool initOk = true, denied = false;
};
} // namespace

// No burner library: 60523 with code 2, tried again on the next call; a user without burning
// rights gets 60526 with the drive in the details.
TEST_F(AppServicesTest, DiscBurner)
{
    Start();
    CMessError err(1);
    CMainApp::SetDiscMasterFactory(nullptr);
    EXPECT_EQ(app->GetDiscMaster(&err), nullptr);
    EXPECT_EQ(err.GetCode(), 2u);
    EXPECT_EQ(err.GetText(), "You must install the disc burning library libburn (package libburn4).");
    CMainApp::SetDiscMasterFactory([] {
        auto b = std::make_unique<FakeBurner>();
        b->denied = true;
        return b;
    });
    err.Clear();
    EXPECT_FALSE(app->CheckDiscRecorder("/dev/sr0", &err));
    EXPECT_EQ(err.GetText().rfind("This computer does not have sufficient privileges", 0), 0u);
    EXPECT_NE(err.GetTextExt().find("/dev/sr0"), std::string::npos);
    EXPECT_NE(err.GetPoint().find("LRR66WWMHBE7ZDC"), std::string::npos);
    EXPECT_EQ(app->GetDiscMaster(&err), app->GetDiscMaster(&err)); // kept once made
    CMainApp::SetDiscMasterFactory(nullptr);
}

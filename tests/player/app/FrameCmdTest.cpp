// The main frame's own commands, their states, the hot keys, the minimise modes with the thin
// window and the tray, the blinking icon, the title's progress and the close while automation
// clients hold the player.
#include "ProgramTestEnv.h"
#include "AppCoreHost.h"
#include "AppMsgEvent.h"
#include "AppFakes.h"
#include "AppTestApp.h"
#include "CadProcDlg.h"
#include "MainView.h"
#include "DpiInfo.h"
#include "FrameFind.h"
#include "ComboBoxExt.h"
#include "CommandIds.h"
#include "ImageSet.h"
#include "HvPlayerCoreMod.h"
#include "InstallRecord.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "MainOpt.h"
#include "MainViewSetup.h"
#include "PaneFactory.h"
#include "MessError.h"
#include "RegDefs.h"
#include "SpeechDlg.h"
#include "TempConfigRoot.h"
#include "ToolBarEx2.h"
#include "WaitUntil.h"
#include "WorkFile.h"
#include "WorkMsg.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>

#include <filesystem>
#include <thread>

namespace {

// The view as the frame sees it, with its answers set by the test and every command kept with
// its flag.
struct StateView : FakeFrameView {
    PlayState state = kNoFile;
    std::string title;
    bool enabled = true;
    std::vector<std::pair<int, bool>> flagged;
    int modalSets = 0;
    bool IsCommandEnabled(int) const override { return enabled; }
    void DoCommand(int id, bool byMouse) override
    {
        FakeFrameView::DoCommand(id, byMouse);
        flagged.emplace_back(id, byMouse);
        if (id == Cmd::kPause && state == kPlaying)
            state = kPaused;
        else if (id == Cmd::kPause && state == kPaused)
            state = kPlaying;
    }
    PlayState GetPlayState() const override { return state; }
    std::string GetTitleText() const override { return title; }
    void SetModalOpen(bool on) override { modalSets += on ? 1 : 0; }
    uint32_t videoMask = 0;
    bool editAddress = false;
    std::vector<std::string> names;
    uint32_t GetVideoMask() const override { return videoMask; }
    bool HasEditAddress() const override { return editAddress; }
    std::vector<std::string> GetChnlNames() const override { return names; }
    CWorkFile* wf = nullptr;
    bool videoWnd = false;
    CWorkFile* GetWorkFile() const override { return wf; }
    bool HasVideoWindow() const override { return videoWnd; }
};

class FrameCmdTest : public ProgramTestEnv {
protected:
    void SetUp() override
    {
        ProgramTestEnv::SetUp();
        Start();
        ASSERT_FALSE(HasFatalFailure());
        frame->SetView(nullptr, &view);
    }
    void TearDown() override
    {
        CMainFrame::SetCloseCOMAsker(nullptr);
        ProgramTestEnv::TearDown();
    }
    void Run() { QCoreApplication::processEvents(); }

    StateView view;
};

// One progress prefix at most: a new percent replaces the old one, -1 takes it away.
TEST(FrameTitle, PercentPrefix)
{
    const struct {
        const char* title;
        int percent;
        const char* shown;
    } rows[] = {
        {"rec.hvk - Player", 40, "(40%) rec.hvk - Player"},
        {"(40%) rec.hvk - Player", 55, "(55%) rec.hvk - Player"},
        {"(55%) rec.hvk - Player", -1, "rec.hvk - Player"},
        {"rec.hvk - Player", -1, "rec.hvk - Player"},
        {"", 0, "(0%) "},
    };
    for (const auto& r : rows)
        EXPECT_EQ(CMainFrame::TitleWithPercent(r.title, r.percent), r.shown) << r.title << " " << r.percent;
}

// The recording's part, a dash and the program's name; the progress stays in front while a
// long operation runs.
TEST_F(FrameCmdTest, TitleFollowsTheRecordingAndTheProgress)
{
    const std::string name = app->m_AppInfo.GetProductName();
    frame->UpdateTitle(-2);
    EXPECT_EQ(frame->windowTitle().toStdString(), name);
    view.title = "rec.hvk";
    frame->UpdateTitle(-2);
    EXPECT_EQ(frame->windowTitle().toStdString(), "rec.hvk - " + name);
    frame->UpdateTitle(40);
    frame->UpdateTitle(55);
    EXPECT_EQ(frame->windowTitle().toStdString(), "(55%) rec.hvk - " + name);
    frame->UpdateTitle(-1);
    EXPECT_EQ(frame->windowTitle().toStdString(), "rec.hvk - " + name);
}

// A channel chosen in the menu reaches the view with flag 1; the same channel by its hot key
// with flag 0.
TEST_F(FrameCmdTest, ChannelFromMenuAndFromHotKey)
{
    frame->OnCommand(Cmd::kChnlFirst + 2, true);
    frame->OnHotKey(16);
    Run();
    ASSERT_EQ(view.flagged.size(), 2u);
    EXPECT_EQ(view.flagged[0], std::make_pair(Cmd::kChnlFirst + 2, true));
    EXPECT_EQ(view.flagged[1], std::make_pair(Cmd::kChnlFirst + 2, false));
    // Other menu commands reach it unflagged.
    frame->OnCommand(Cmd::kPlay, true);
    EXPECT_EQ(view.flagged.back(), std::make_pair(Cmd::kPlay, false));
}

// While a modal dialog of the player is open the hot keys do nothing.
TEST_F(FrameCmdTest, HotKeysAreLockedWhileAModalDialogIsOpen)
{
    QDialog modal(frame);
    modal.setModal(true);
    modal.show();
    ASSERT_TRUE(WaitUntil([] { return QApplication::activeModalWidget() != nullptr; }, 2000));
    frame->OnHotKey(2);
    Run();
    EXPECT_TRUE(view.commands.empty());
    modal.hide();
    ASSERT_TRUE(WaitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 2000));
    frame->OnHotKey(2);
    Run();
    EXPECT_EQ(view.commands, std::vector<int> {Cmd::kPlay});
}

// Hot key 12 opens the autopause dialog and, although the dialog is modal, closes it again;
// running playback is paused around it and goes on afterwards.
TEST_F(FrameCmdTest, AutopauseKeyTogglesItsDialogAndPlaybackResumes)
{
    view.state = IFrameView::kPlaying;
    bool wasOpen = false;
    QTimer::singleShot(0, frame, [&] {
        wasOpen = frame->APauseDlg() != nullptr;
        frame->OnHotKey(12);
    });
    frame->OnHotKey(12);
    EXPECT_TRUE(wasOpen);
    EXPECT_EQ(frame->APauseDlg(), nullptr);
    EXPECT_EQ(view.state, IFrameView::kPlaying);
    EXPECT_EQ(std::count(view.commands.begin(), view.commands.end(), Cmd::kPause), 2);
    EXPECT_EQ(view.modalSets, 1);
}

// The bookmark window's own commands reach it only while it is shown; those of the view go to
// the view.
TEST_F(FrameCmdTest, BookmarkCommandsRouting)
{
    std::vector<int> book;
    frame->SetBookCommandTarget([&](int cmd) { return book.push_back(cmd), true; });
    opt->SetOptBool("ViewShowBook", false);
    frame->OnBookCommand(Cmd::kBookDelete);
    EXPECT_TRUE(book.empty());
    opt->SetOptBool("ViewShowBook", true);
    frame->OnBookCommand(Cmd::kBookDelete);
    EXPECT_EQ(book, std::vector<int> {Cmd::kBookDelete});
    frame->OnBookCommand(Cmd::kNewBookmark);
    EXPECT_EQ(view.commands, std::vector<int> {Cmd::kNewBookmark});
    EXPECT_EQ(book.size(), 1u);
}

// The check marks of the channel commands follow "PlayChnls"; option items follow their option;
// commands without a mark answer -1.
TEST_F(FrameCmdTest, CheckStates)
{
    opt->SetOptInt("PlayChnls", -1);
    EXPECT_EQ(frame->GetCmdCheck(Cmd::kPlayAll, true), 1);
    EXPECT_EQ(frame->GetCmdCheck(Cmd::kChnlFirst + 2, true), 0);
    opt->SetOptInt("PlayChnls", 0b100);
    EXPECT_EQ(frame->GetCmdCheck(Cmd::kPlayAll, true), 0);
    EXPECT_EQ(frame->GetCmdCheck(Cmd::kChnlFirst + 2, true), 1);
    EXPECT_EQ(frame->GetCmdCheck(Cmd::kChnlFirst + 1, true), 0);
    for (bool on : {true, false}) {
        opt->SetOptBool("ViewAlwaysTop", on);
        EXPECT_EQ(frame->GetCmdCheck(Cmd::kAlwaysTop, true), on ? 1 : 0);
    }
    view.state = IFrameView::kPaused;
    EXPECT_EQ(frame->GetCmdCheck(Cmd::kPause, true), 1);
    EXPECT_EQ(frame->GetCmdCheck(Cmd::kClose, true), -1);
}

// The frame's own commands stay enabled whatever the view says; the others follow the view.
TEST_F(FrameCmdTest, EnabledStates)
{
    view.enabled = false;
    for (int cmd : {Cmd::kCustomize, Cmd::kToolbar, Cmd::kAlwaysTop, Cmd::kShowPlayCh, Cmd::kShowRecLv1,
             Cmd::kShowRecLv2, Cmd::kSelShow, Cmd::kMenuBar, Cmd::kMenuPopup})
        EXPECT_TRUE(frame->IsCmdEnabled(cmd)) << cmd;
    // Help needs its pages; the thin view has its window in the program.
    EXPECT_EQ(frame->IsCmdEnabled(Cmd::kHelpTopics),
        QFileInfo::exists(QString::fromStdString(CMainFrame::HelpFolder() + "/index.html")));
    EXPECT_TRUE(frame->IsCmdEnabled(Cmd::kThinView));
    EXPECT_FALSE(frame->IsCmdEnabled(Cmd::kPlay));
    view.enabled = true;
    EXPECT_TRUE(frame->IsCmdEnabled(Cmd::kPlay));
}

// Always on top flips its option.
TEST_F(FrameCmdTest, AlwaysOnTopFlipsItsOption)
{
    opt->SetOptBool("ViewAlwaysTop", false);
    frame->OnCommand(Cmd::kAlwaysTop);
    EXPECT_TRUE(opt->GetOptBool("ViewAlwaysTop"));
    frame->OnCommand(Cmd::kAlwaysTop);
    EXPECT_FALSE(opt->GetOptBool("ViewAlwaysTop"));
}

// The assistive view is refused while a recording is open; otherwise it is stored for the next
// start and the program closes.
TEST_F(FrameCmdTest, AssistiveViewChange)
{
    view.state = IFrameView::kStopped;
    frame->OnCommand(Cmd::kAccMode);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Please close the open file first.");
    view.state = IFrameView::kNoFile;
    const bool before = opt->GetOptBool("ViewAccMode");
    frame->OnCommand(Cmd::kAccMode);
    EXPECT_NE(opt->GetOptBool("ViewAccMode"), before);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_NE(ui.messages[1].text.find("Change of the Assistive View was successful."), std::string::npos);
}

// Mode 2 shows the thin window in place of the frame; hot key 1 and the menu's thin-view item
// bring the main window back.
TEST_F(FrameCmdTest, ThinWindowModeAndBack)
{
    frame->ShowFrame(true);
    opt->SetOptInt("MinMode", 2);
    int made = 0;
    frame->SetThinFactory([&](CMainFrame&) { return ++made, new QWidget; });
    frame->MinimizeByMode();
    ASSERT_NE(frame->ThinWindow(), nullptr);
    EXPECT_EQ(frame->MinMode(), 2);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(frame->GetCmdCheck(Cmd::kThinView, true), 1);
    frame->OnHotKey(1);
    EXPECT_EQ(frame->ThinWindow(), nullptr);
    EXPECT_EQ(frame->MinMode(), -1);
    EXPECT_TRUE(frame->isVisible());

    frame->MinimizeByMode();
    ASSERT_NE(frame->ThinWindow(), nullptr);
    frame->OnCommand(Cmd::kThinView);
    EXPECT_EQ(frame->ThinWindow(), nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(made, 2);
}

// Minimised by the window manager in mode 2: the thin window takes over from the taskbar.
TEST_F(FrameCmdTest, MinimisedFromOutsideGoesByMode)
{
    frame->ShowFrame(true);
    opt->SetOptInt("MinMode", 2);
    frame->SetThinFactory([](CMainFrame&) { return new QWidget; });
    frame->showMinimized();
    ASSERT_TRUE(WaitUntil([&] { return frame->ThinWindow() != nullptr; }, 2000));
    EXPECT_EQ(frame->MinMode(), 2);
    frame->RestoreFromMin();
    EXPECT_EQ(frame->MinMode(), -1);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->isMinimized());
    // Mode 0 stays on the taskbar.
    opt->SetOptInt("MinMode", 0);
    frame->showMinimized();
    Run();
    EXPECT_EQ(frame->MinMode(), 0);
    EXPECT_EQ(frame->ThinWindow(), nullptr);
}

// Tray mode on a desktop without a tray falls back to the taskbar; mode 2 goes to the compact
// player.
TEST_F(FrameCmdTest, TrayModeWithoutATrayUsesTheTaskbar)
{
    frame->ShowFrame(true);
    for (int mode : {1, 2}) {
        opt->SetOptInt("MinMode", mode);
        frame->MinimizeByMode();
        const bool tray = QSystemTrayIcon::isSystemTrayAvailable() && mode == 1;
        // Mode 2 goes to the compact player, which the program has.
        EXPECT_EQ(frame->MinMode(), tray ? 1 : mode == 2 ? 2 : 0) << mode;
        EXPECT_EQ(frame->IsInTray(), tray);
        frame->RestoreFromMin();
        EXPECT_EQ(frame->MinMode(), -1);
        EXPECT_FALSE(frame->IsInTray());
        EXPECT_TRUE(frame->isVisible());
    }
}

// The tray menu: Play only while not playing, Pause checked while paused.
TEST_F(FrameCmdTest, TrayMenuFollowsThePlayState)
{
    auto item = [&](int cmd) {
        for (QAction* a : frame->TrayMenu()->actions())
            if (a->data().toInt() == cmd)
                return a;
        return static_cast<QAction*>(nullptr);
    };
    view.state = IFrameView::kStopped;
    frame->UpdateTrayMenu();
    EXPECT_TRUE(item(Cmd::kPlay)->isEnabled());
    EXPECT_FALSE(item(Cmd::kPause)->isChecked());
    view.state = IFrameView::kPaused;
    frame->UpdateTrayMenu();
    EXPECT_FALSE(item(Cmd::kPlay)->isEnabled());
    EXPECT_TRUE(item(Cmd::kPause)->isChecked());
    item(Cmd::kStop)->trigger();
    Run();
    EXPECT_EQ(view.commands, std::vector<int> {Cmd::kStop});
}

// The icon blinks while playback runs and is the normal one once it stops.
TEST_F(FrameCmdTest, IconBlinksWhilePlaying)
{
    frame->SetBlink(true);
    EXPECT_TRUE(frame->IsBlinking());
    EXPECT_TRUE(frame->IsBlinkIconShown());
    frame->SetBlink(false);
    EXPECT_FALSE(frame->IsBlinking());
    EXPECT_FALSE(frame->IsBlinkIconShown());
    app->AssistiveView = true;
    frame->SetBlink(true);
    EXPECT_FALSE(frame->IsBlinking());
}

// The server-editing items sit behind "Open URL..." only while switched on; the video popup
// lists the streams or "(empty)".
TEST_F(FrameCmdTest, MenusThatFollowTheRecording)
{
    frame->SetWebEditMenu(false);
    EXPECT_EQ(frame->FindMenuAction(Cmd::kWebEditBegin), nullptr);
    EXPECT_EQ(frame->FindMenuAction(Cmd::kWebEditEnd), nullptr);
    frame->SetWebEditMenu(true);
    frame->SetWebEditMenu(true);
    ASSERT_NE(frame->FindMenuAction(Cmd::kWebEditBegin), nullptr);
    auto* fileMenu = qobject_cast<QMenu*>(frame->FindMenuAction(Cmd::kWebEditBegin)->parent());
    ASSERT_NE(fileMenu, nullptr);
    const QList<QAction*> file = fileMenu->actions();
    const qsizetype url = file.indexOf(frame->FindMenuAction(Cmd::kOpenUrl));
    ASSERT_GE(url, 0);
    EXPECT_EQ(file[url + 1]->data().toInt(), Cmd::kWebEditBegin);
    EXPECT_EQ(file[url + 2]->data().toInt(), Cmd::kWebEditEnd);
    EXPECT_EQ(file.count(frame->FindMenuAction(Cmd::kWebEditBegin)), 1);

    frame->UpdateVideoMenu(0b101);
    ASSERT_NE(frame->FindMenuAction(Cmd::kVideoFirst), nullptr);
    EXPECT_EQ(frame->FindMenuAction(Cmd::kVideoFirst + 2)->text(), "Video Stream &3");
    EXPECT_EQ(frame->FindMenuAction(Cmd::kVideoFirst + 1), nullptr);
    frame->UpdateVideoMenu(0);
    EXPECT_EQ(frame->FindMenuAction(Cmd::kVideoFirst), nullptr);

    frame->UpdateChannelMenus({"Judge", "Witness"});
    EXPECT_EQ(frame->FindMenuAction(Cmd::kChnlFirst + 1)->text(), "Channel &2: Witness");
    EXPECT_EQ(frame->FindMenuAction(Cmd::kNextActFirst + 1)->text(), "Channel &2: Witness");
}

// Opening and closing a recording bring title, video popup, server-editing items and channel
// names along.
TEST_F(FrameCmdTest, RecordingChangeUpdatesTheMenus)
{
    view.title = "court.hvk";
    view.videoMask = 0b10;
    view.editAddress = true;
    view.names = {"Judge"};
    frame->OnRecordingChanged();
    EXPECT_EQ(frame->windowTitle().toStdString().rfind("court.hvk - ", 0), 0u);
    EXPECT_NE(frame->FindMenuAction(Cmd::kVideoFirst + 1), nullptr);
    EXPECT_NE(frame->FindMenuAction(Cmd::kWebEditBegin), nullptr);
    EXPECT_EQ(frame->FindMenuAction(Cmd::kChnlFirst)->text(), "Channel &1: Judge");
    view = StateView();
    frame->OnRecordingChanged();
    EXPECT_EQ(frame->FindMenuAction(Cmd::kVideoFirst + 1), nullptr);
    EXPECT_EQ(frame->FindMenuAction(Cmd::kWebEditBegin), nullptr);
    EXPECT_EQ(frame->windowTitle().toStdString(), app->m_AppInfo.GetProductName());
}

// The speech dialog opens once and is hidden and shown with the frame.
TEST_F(FrameCmdTest, SpeechDialogIsOneAndFollowsTheFrame)
{
    frame->ShowFrame(true);
    frame->OnCommand(Cmd::kSpeech);
    CSpeechDlg* first = frame->SpeechDlg();
    ASSERT_NE(first, nullptr);
    frame->OnCommand(Cmd::kSpeech);
    EXPECT_EQ(frame->SpeechDlg(), first);
    opt->SetOptInt("MinMode", 0);
    frame->MinimizeByMode();
    EXPECT_FALSE(first->isVisible());
    frame->RestoreFromMin();
    EXPECT_TRUE(first->isVisible());
    delete first;
    EXPECT_EQ(frame->SpeechDlg(), nullptr);
}

// The online-wait dialog shows only while playback runs; the end of the file is said first
// when the wait is not for more data yet; a second request changes nothing; "Stop Playback"
// stops as the Stop command does and takes the dialog down; hiding removes it and the next
// wait makes a new one.
TEST_F(FrameCmdTest, OnlineWaitDialog)
{
    frame->ShowFrame(true);
    view.state = IFrameView::kPaused;
    frame->ShowOnlineWait(true, true);
    EXPECT_EQ(frame->OnlineWaitDlg(), nullptr);
    view.state = IFrameView::kPlaying;
    frame->ShowOnlineWait(true, false);
    ASSERT_NE(frame->OnlineWaitDlg(), nullptr);
    const std::string text = frame->OnlineWaitDlg()->Text().toStdString();
    EXPECT_EQ(text.rfind("End of file reached.\nThe program is waiting for new data.", 0), 0u);
    COnlineWaitDlg* first = frame->OnlineWaitDlg();
    frame->ShowOnlineWait(true, true);
    EXPECT_EQ(frame->OnlineWaitDlg(), first);
    EXPECT_EQ(first->Text().toStdString(), text);
    frame->ShowOnlineWait(false, false);
    EXPECT_EQ(frame->OnlineWaitDlg(), nullptr);
    frame->ShowOnlineWait(true, true);
    ASSERT_NE(frame->OnlineWaitDlg(), nullptr);
    EXPECT_EQ(frame->OnlineWaitDlg()->Text().toStdString().rfind("The program", 0), 0u);
    view.commands.clear();
    frame->OnlineWaitDlg()->accept();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame->OnlineWaitDlg(), nullptr);
    EXPECT_NE(std::find(view.commands.begin(), view.commands.end(), Cmd::kStop), view.commands.end());
}

// The play loop's thread posts the wait under the work file's message number to the frame.
TEST_F(FrameCmdTest, OnlineWaitPostedByThePlayLoopReachesTheFrame)
{
    frame->ShowFrame(true);
    view.state = IFrameView::kPlaying;
    std::thread([f = frame] { PostWorkMsg(f, WMUSER_OnlineWait, 1, 1); }).join();
    QCoreApplication::processEvents();
    ASSERT_NE(frame->OnlineWaitDlg(), nullptr);
    PostWorkMsg(frame, WMUSER_OnlineWait, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->OnlineWaitDlg(), nullptr);
}

// Closing while automation clients hold the player asks first: Cancel keeps it running with
// the recording open, "Close Application" lets the clients go and closes.
TEST_F(FrameCmdTest, CloseAsksWhileClientsHoldThePlayer)
{
    CAppCoreHost host(*app);
    app->m_pCoreMod = std::make_unique<CHvPlayerCoreMod>(host);
    app->m_pCoreMod->Module().Lock();
    int asked = 0, answer = 0;
    CMainFrame::SetCloseCOMAsker([&](QWidget*) { return ++asked, answer; });
    frame->ShowFrame(true);
    frame->close();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(frame->LastCloseReason(), CMainFrame::kClientsHold);
    EXPECT_EQ(view.closes, 0);
    EXPECT_TRUE(app->m_pCoreMod->HasClients());
    answer = 1;
    frame->close();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(frame->LastCloseReason(), CMainFrame::kClosed);
    EXPECT_FALSE(app->m_pCoreMod->HasClients());
    app->m_pCoreMod.reset();
}

} // namespace

namespace {
// A client that asked for the close while it still holds the player: the recording closes,
// the frame hides and stays until the client leaves the bus, then the program ends.
TEST(FrameBus, ClientCloseRequestEndsWhenTheClientLeaves)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus (runs under dbus-run-session)";
    TempConfigRoot config;
    ::setenv("XDG_RUNTIME_DIR", config.Dir().c_str(), 1);
    AppTestApp();
    g_MessErr.Clear();
    FakeBoxUi ui;
    CMainApp::SetBoxUi(&ui);
    ASSERT_TRUE(WriteInstallRecord(CAppInfo(), config.Dir(), nullptr));
    {
        CMainOpt opt;
        ASSERT_TRUE(opt.ReadRegOpt(CAppInfo().GetRegistryRoot(), HKEY_CURRENT_USER));
        opt.SetOptBool("CoreUse", 1);
        ASSERT_TRUE(opt.WriteRegOpt(nullptr, false));
    }
    static char prog[] = "hvplayer";
    static char* argv[] = {prog, nullptr};
    auto app = std::make_unique<CMainApp>(1, argv);
    app->SetInstances(std::make_unique<FakeInstances>());
    ASSERT_TRUE(app->InitInstance()) << g_MessErr.GetText();
    ASSERT_NE(app->m_pCoreMod, nullptr);
    CMainFrame* frame = app->m_pMainWnd;
    frame->ShowFrame(true);
    int asked = 0;
    CMainFrame::SetCloseCOMAsker([&](QWidget*) { return ++asked, 0; });
    {
        QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "close-client");
        QDBusMessage m = QDBusMessage::createMethodCall(
            "HvPlayerLib.HvPlayerCore", "/HvPlayerCore", "HvPlayerLib.IHvPlayerCore", "CloseFile");
        m.setArguments({true});
        QDBusPendingCall pending = client.asyncCall(m);
        ASSERT_TRUE(WaitUntil([&] { return pending.isFinished(); }));
        ASSERT_EQ(pending.reply().type(), QDBusMessage::ReplyMessage) << pending.reply().errorMessage().toStdString();
        ASSERT_TRUE(WaitUntil([&] { return frame->LastCloseReason() == CMainFrame::kClientsHold; }));
        EXPECT_FALSE(frame->isVisible());
        EXPECT_EQ(asked, 0);
        EXPECT_TRUE(app->m_pCoreMod->HasClients());
    }
    QDBusConnection::disconnectFromBus("close-client");
    EXPECT_TRUE(WaitUntil([&] { return frame->LastCloseReason() == CMainFrame::kClosed; }));
    EXPECT_EQ(asked, 0);
    CMainFrame::SetCloseCOMAsker(nullptr);
    app->ExitInstance();
    app.reset();
    CMainApp::SetBoxUi(nullptr);
}
} // namespace

namespace {

// The picture of a toolbar button is the one of that image id.
bool ShowsImage(QAction* a, int id)
{
    const int edge = CDpiInfo().GetIconSize(false);
    return a && a->icon().pixmap(edge).toImage() == ImageIcon(id, edge).pixmap(edge).toImage();
}

} // namespace

// The detector needs a recording; it is one dialog, brought forward by the command again; the
// view's close stops a running detection (the worker joined, the long operation cleared) and
// closes the dialog before the recording goes.
TEST_F(FrameCmdTest, ActivityDetectorIsOneAndTheCloseStopsIt)
{
    const std::string sample = std::string(HVK_TEST_BINARY_DIR) + "/sample/court-sample.hvk";
    if (!std::filesystem::exists(sample))
        GTEST_SKIP() << "no sample recording built";
    frame->ShowFrame(true);
    frame->OnCommand(Cmd::kCad);
    EXPECT_EQ(frame->CadDlg(), nullptr) << "no recording, no detector";

    CWorkFile wf(nullptr);
    wf.SetOptions(opt);
    ASSERT_TRUE(wf.OpenWFile(sample, false, 0, false)) << g_MessErr.GetText();
    view.wf = &wf;
    frame->OnCommand(Cmd::kCad);
    CCadProcDlg* first = frame->CadDlg();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    frame->OnCommand(Cmd::kCad);
    EXPECT_EQ(frame->CadDlg(), first);

    first->OnStartInterrupt();
    EXPECT_TRUE(first->IsRunning());
    // The program's view hands its close to the frame first, whatever the frame's view hooks.
    app->ViewSetup()->CloseFile(0, 0, 1);
    EXPECT_EQ(frame->CadDlg(), nullptr);
    EXPECT_EQ(wf.GetLongOp().nKind.load(), 0);
    Run();

    frame->OnCommand(Cmd::kCad);
    EXPECT_NE(frame->CadDlg(), nullptr) << "made again after it went";
    frame->StopChnlActivity();
    EXPECT_EQ(frame->CadDlg(), nullptr);
}

// In the running program the detector's turns become bookmarks of the open recording's model
// (what the bookmark list, the sound image and a save read), and the list is told to refill.
TEST_F(FrameCmdTest, ActivityDetectorAddsItsBookmarksToTheOpenRecording)
{
    const std::string sample = std::string(HVK_TEST_BINARY_DIR) + "/sample/court-sample.hvk";
    if (!std::filesystem::exists(sample))
        GTEST_SKIP() << "no sample recording built";
    const std::string copy = config.Dir() + "/cad.hvk";
    std::filesystem::copy_file(sample, copy);
    CMainView* mainView = app->ViewSetup()->View();
    frame->SetView(mainView, app->ViewSetup());
    frame->ShowFrame(true);
    ASSERT_EQ(mainView->OpenLocalFile(copy, false), 1) << g_MessErr.GetText();
    frame->OnCommand(Cmd::kCad);
    CCadProcDlg* dlg = frame->CadDlg();
    ASSERT_NE(dlg, nullptr);
    dlg->OnStartInterrupt();
    ASSERT_TRUE(WaitUntil([&] { return !dlg->IsRunning(); }));
    ASSERT_NE(mainView->WorkFile(), nullptr);
    EXPECT_EQ(mainView->WorkFile()->book.GetCadCnt(), 3) << "one bookmark per turn of the sample";
    EXPECT_TRUE(mainView->WorkFile()->book.AnyChanged.load()) << "kept by the next save";
    frame->StopChnlActivity();
    mainView->CloseFile(1, 0, 0);
}

// Find and Replace of the frame and of the bookmark window open one dialog on the open
// recording; the other form takes its place; the dialog follows the recording's close and open.
// A replacement of the file notes reaches the recording through the notes window.
TEST_F(FrameCmdTest, FindDialogFollowsTheOpenRecording)
{
    const std::string sample = std::string(HVK_TEST_BINARY_DIR) + "/sample/court-sample.hvk";
    if (!std::filesystem::exists(sample))
        GTEST_SKIP() << "no sample recording built";
    const std::string copy = config.Dir() + "/find.hvk";
    std::filesystem::copy_file(sample, copy);
    CMainView* mainView = app->ViewSetup()->View();
    frame->SetView(mainView, app->ViewSetup());
    frame->ShowFrame(true);
    frame->OnCommand(Cmd::kFindInNotes);
    EXPECT_EQ(frame->FindNotes().Dialog(), nullptr) << "no recording, no dialog";

    ASSERT_EQ(mainView->OpenLocalFile(copy, false), 1) << g_MessErr.GetText();
    frame->OnCommand(Cmd::kFindInNotes);
    QPointer<CFindDlg> find = frame->FindNotes().Dialog();
    ASSERT_TRUE(find);
    EXPECT_EQ(find->Form(), CFindDlg::kFindForm);
    find->FindCombo()->setEditText("synthetic");
    EXPECT_TRUE(find->FindNextButton()->isEnabled());

    frame->OnBookCommand(Cmd::kReplaceInNotes);
    EXPECT_FALSE(find);
    CFindDlg* replace = frame->FindNotes().Dialog();
    ASSERT_NE(replace, nullptr);
    EXPECT_EQ(replace->Form(), CFindDlg::kReplaceForm);
    replace->FindCombo()->setEditText("synthetic");
    EXPECT_TRUE(replace->ReplaceButton()->isEnabled());

    CWorkFile* wf = mainView->WorkFile();
    ASSERT_NE(wf, nullptr);
    const std::string notes = wf->info.GetNotesText();
    const size_t at = notes.find("synthetic");
    ASSERT_NE(at, std::string::npos);
    FindShowPrm prm;
    prm.pos = CFindPos(-1, FP_FILENOTES, int32_t(at), int32_t(at + 9));
    prm.strText = "artificial";
    prm.bReplace = 1;
    CFrameFind::Show(&prm, &frame->FindNotes());
    // The notes window takes the place after the current event, replaces it and selects it.
    EXPECT_TRUE(WaitUntil([&] { return wf->info.GetNotesText().find("artificial speech") != std::string::npos; }));
    EXPECT_TRUE(app->m_pMainOpt->GetOptBool("ViewShowFNote")) << "the notes window was asked for";

    mainView->CloseFile(1, 0, 0);
    EXPECT_FALSE(replace->FindNextButton()->isEnabled());
    EXPECT_FALSE(replace->ReplaceButton()->isEnabled());
    ASSERT_EQ(mainView->OpenLocalFile(copy, false), 1) << g_MessErr.GetText();
    EXPECT_TRUE(replace->FindNextButton()->isEnabled());
    mainView->CloseFile(1, 0, 0);
}

// Replace in the running program, from the bookmark window: a word in a docket field is replaced
// and the pass goes on to the file notes, whose hit is replaced in its turn although the dialog
// kept the focus (the window that shows a hit is where the next step starts); both are in the
// recording after its close and reopen.
TEST_F(FrameCmdTest, ReplaceGoesFromADocketFieldToTheFileNotes)
{
    const std::string sample = std::string(HVK_TEST_BINARY_DIR) + "/sample/court-sample.hvk";
    if (!std::filesystem::exists(sample))
        GTEST_SKIP() << "no sample recording built";
    const std::string copy = config.Dir() + "/replace.hvk";
    std::filesystem::copy_file(sample, copy);
    CMainView* mainView = app->ViewSetup()->View();
    frame->SetView(mainView, app->ViewSetup());
    frame->ShowFrame(true);
    ASSERT_EQ(mainView->OpenLocalFile(copy, false), 1) << g_MessErr.GetText();
    CWorkFile* wf = mainView->WorkFile();
    ASSERT_NE(wf, nullptr);
    auto docket = [&] {
        for (const CBookItem& it : mainView->WorkFile()->book.GetItemsCopy())
            if (it.Kind() == BK_DOCKET)
                return it.PublNote;
        return std::string();
    };
    auto notes = [&] { return mainView->WorkFile()->info.GetNotesText(); };
    ASSERT_NE(docket().find("Sample hearing"), std::string::npos);
    ASSERT_NE(notes().find("real hearing"), std::string::npos);

    // The bookmark list had the focus last (its first row, the docket, selected).
    Run();
    PostAppMsg(frame, Msg::ListFocus, intptr_t(PaneKind::Book), 0);
    ASSERT_TRUE(WaitUntil([&] { return frame->LastListKind() == int(PaneKind::Book); }));
    frame->OnBookCommand(Cmd::kReplaceInNotes);
    CFindDlg* dlg = frame->FindNotes().Dialog();
    ASSERT_NE(dlg, nullptr);
    dlg->FindCombo()->setEditText("hearing");
    dlg->ReplaceCombo()->setEditText("trial");
    dlg->FindNextButton()->click();
    Run();
    ASSERT_EQ(dlg->Session()->ShownHits().size(), 1u);
    EXPECT_EQ(dlg->Session()->ShownHits().back().field, FP_DOCKCOMMENT);
    dlg->ReplaceButton()->click();
    EXPECT_TRUE(WaitUntil([&] { return docket().find("Sample trial") != std::string::npos; })) << docket();
    // After the pause the pass shows the hit in the file notes; Replace takes that one.
    ASSERT_TRUE(WaitUntil([&] {
        const CFindSession& s = *dlg->Session();
        return !s.IsReplacePending() && s.ShownHits().back().field == FP_FILENOTES;
    }));
    Run();
    dlg->ReplaceButton()->click();
    EXPECT_TRUE(WaitUntil([&] { return notes().find("real trial") != std::string::npos; })) << notes();
    EXPECT_NE(docket().find("Sample trial"), std::string::npos) << "the docket was replaced once";

    mainView->CloseFile(0, 1, 0); // as File > Close: the changes are saved
    ASSERT_EQ(mainView->WorkFile(), nullptr);
    ASSERT_EQ(mainView->OpenLocalFile(copy, false), 1) << g_MessErr.GetText();
    EXPECT_NE(docket().find("Sample trial"), std::string::npos) << docket();
    EXPECT_NE(notes().find("real trial"), std::string::npos) << notes();
    mainView->CloseFile(1, 0, 0);
}

// The video button tells by its picture whether a video window is open; the menu item by its
// check mark.
TEST_F(FrameCmdTest, VideoButtonPictureFollowsTheVideoWindows)
{
    QAction* button = frame->MainBar() ? frame->MainBar()->ActionOf(Cmd::kVideo) : nullptr;
    ASSERT_NE(button, nullptr);
    for (const bool open : {true, false, true}) {
        view.videoWnd = open;
        EXPECT_EQ(frame->GetCmdCheck(Cmd::kVideo, false), -1);
        EXPECT_TRUE(ShowsImage(button, open ? 394 : 337)) << open;
        EXPECT_EQ(frame->GetCmdCheck(Cmd::kVideo, true), open ? 1 : 0);
    }
    // A command the view ran (the video toggle) and a recording change refresh it too.
    view.videoWnd = false;
    frame->OnCommand(Cmd::kVideo);
    EXPECT_TRUE(ShowsImage(button, 337));
    view.videoWnd = true;
    frame->OnRecordingChanged();
    EXPECT_TRUE(ShowsImage(button, 394));
}

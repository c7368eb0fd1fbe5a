#include "AppFakes.h"
#include "AppMsgEvent.h"
#include "AppTestApp.h"
#include "BookDialogs.h"
#include "DebugProt.h"
#include "ExpOpt.h"
#include "InstallRecord.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "MainOpt.h"
#include "MainView.h"
#include "MainViewSetup.h"
#include "MessError.h"
#include "RegDefs.h"
#include "RegNode.h"
#include "RegValue.h"
#include "SealArea.h"
#include "TempConfigRoot.h"
#include "TextExport.h"
#include "ViewCommands.h"
#include "WorkFile.h"
#include "player/workfile/WorkTestRecording.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

constexpr int kCmdExpTxt = 32863, kCmdCopyTxt = 32864, kCmdNewBookmark = 32868, kCmdNewDocket = 32882;

struct FakeBookDialogs : IBookDialogs {
    bool RunCopyTxt(QWidget*) override
    {
        modalSeen = view && view->IsModalOpen();
        return copyOk;
    }
    std::string RunExpTxt(QWidget*, const std::string& name) override
    {
        expName = name;
        return expPath;
    }
    bool RunDocket(QWidget*, DocketDlgRequest& req) override
    {
        docketOpenSeen = commands && commands->IsDocketDlgOpen();
        defSeen = req.def;
        req.values.SetText(0, "Case 12/2026");
        return docketOk;
    }
    void CloseSymbolDialog() override { ++symbolCloses; }

    CMainView* view = nullptr;
    CViewCommands* commands = nullptr;
    bool copyOk = true, docketOk = true;
    bool modalSeen = false, docketOpenSeen = false;
    const CHvkDockDef* defSeen = nullptr;
    std::string expPath, expName;
    int symbolCloses = 0;
};

// The messages posted to the view that announce a new item: (id, 1) each.
struct NewItemSpy : QObject {
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == AppMsgEvent::EventType()) {
            auto* m = static_cast<AppMsgEvent*>(e);
            if (m->GetMsg() == Msg::BookItemNew)
                posted.push_back({uint32_t(m->WParam()), int(m->LParam())});
        }
        return false;
    }
    std::vector<std::pair<uint32_t, int>> posted;
};

struct FakeTextExport : ITextExport {
    bool CopyTxt(CWorkFile&, const TextExportChoice& c, CMessError* err) override { return Done("copy", c, err); }
    bool ExpTxt(CWorkFile&, const std::string& path, const TextExportChoice& c, CMessError* err) override
    {
        return Done("export " + path, c, err);
    }
    bool Done(const std::string& call, const TextExportChoice& c, CMessError* err)
    {
        calls.push_back(call);
        last = c;
        if (!ok)
            err->SetError("TESTTXTEXP00001", 5, "The clipboard is in use.");
        return ok;
    }
    bool ok = true;
    std::vector<std::string> calls;
    TextExportChoice last;
};

// The running program with its frame and view, a plain recording of four seconds open.
class ViewCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_RUNTIME_DIR", config.Dir().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (config.Dir() + "/data").c_str(), 1);
        AppTestApp();
        g_MessErr.Clear();
        CMainApp::SetBoxUi(&ui);
        ASSERT_TRUE(WriteInstallRecord(CAppInfo(), config.Dir(), nullptr));
    }
    void TearDown() override
    {
        if (app && app->m_pMainWnd)
            app->m_pMainWnd->close();
        app.reset();
        CMainApp::SetBoxUi(nullptr);
        ::unsetenv("XDG_DATA_HOME");
    }
    void Start(std::vector<std::string> extra = {})
    {
        args = {"hvplayer", "-DebugFile1", config.Dir() + "/debug.txt"};
        args.insert(args.end(), extra.begin(), extra.end());
        for (auto& a : args)
            argv.push_back(a.data());
        app = std::make_unique<CMainApp>(int(argv.size()), argv.data());
        app->SetInstances(std::make_unique<FakeInstances>());
        ASSERT_TRUE(app->InitInstance());
        setup = app->ViewSetup();
        ASSERT_NE(setup, nullptr);
        view = setup->View();
        dialogs.view = view;
        dialogs.commands = &setup->Commands();
        setup->Commands().SetBookDialogs(&dialogs);
        setup->Commands().SetTextExport(&text);
    }
    void OpenRecording()
    {
        const std::string path = config.Dir() + "/court.hvk";
        structHvkTabl t;
        t.nAudioLen = 4 * 16000, t.nPosStep = 1, t.items = {{0, 0}};
        const std::vector<uint8_t> data(size_t(t.nAudioLen), 0);
        COneErrInfo err;
        ASSERT_TRUE(hvktest::WriteRecording(path, hvktest::PcmMeta(1), t, data.data(), data.size(), nullptr, &err));
        ASSERT_EQ(view->OpenLocalFile(path, false), 1);
        wf = view->WorkFile();
        wf->play->dCurSec = 1.5;
    }
    void Run(int id) { setup->DoCommand(id, false); }
    // The start-up's message with the file to open reaches the view.
    void DeliverStartFile() { QCoreApplication::sendPostedEvents(app->m_pMainWnd); }
    int Items(uint32_t kind)
    {
        int n = 0;
        for (const CBookItem& it : wf->book.GetItemsCopy())
            n += it.Kind() == kind;
        return n;
    }

    TempConfigRoot config;
    std::vector<std::string> args;
    std::vector<char*> argv;
    FakeBoxUi ui;
    std::unique_ptr<CMainApp> app;
    CMainViewSetup* setup = nullptr;
    CMainView* view = nullptr;
    CWorkFile* wf = nullptr;
    FakeBookDialogs dialogs;
    FakeTextExport text;
};

} // namespace

TEST_F(ViewCommandsTest, NewBookmarkAtThePlayPositionOutsideSealedSegments)
{
    Start();
    OpenRecording();
    NewItemSpy spy;
    view->installEventFilter(&spy);
    Run(kCmdNewBookmark);
    ASSERT_EQ(Items(BK_BOOKMARK), 1);
    const CBookItem mark = wf->book.GetItemsCopy().back();
    EXPECT_EQ(mark.Pos, int64_t(wf->GetCurPos()));
    QCoreApplication::sendPostedEvents(view);
    EXPECT_EQ(spy.posted, (std::vector<std::pair<uint32_t, int>> {{mark.Id, 1}}));

    // A position inside a sealed segment is refused with the message; nothing is added.
    BookArea sealed;
    sealed.BeginPos = 0;
    sealed.EndPos = wf->GetCurPos() + 100;
    sealed.State = SAS_SEALED;
    wf->book.SetSealMap({sealed});
    wf->play->dCurSec = 1.0;
    Run(kCmdNewBookmark);
    Run(kCmdNewDocket);
    EXPECT_EQ(Items(BK_BOOKMARK), 1);
    EXPECT_EQ(Items(BK_DOCKET), 0);
    ASSERT_EQ(ui.messages.size(), 2u);
    for (const auto& box : ui.messages)
        EXPECT_EQ(box.text.rfind("You are attempting to enter a bookmark into a sealed segment.", 0), 0u);
    EXPECT_EQ(dialogs.symbolCloses, 0); // refused before the dialog
}

TEST_F(ViewCommandsTest, CopyAndExportAsTextWithTheCopyOptions)
{
    Start();
    OpenRecording();
    CMainOpt& o = *app->m_pMainOpt;
    o.SetOptBool("CopyTxtFNote", 0);
    o.SetOptInt("CopyTxtBM", 5);
    o.SetOptBool("CopyTxtSelMark", 1);

    dialogs.copyOk = false;
    Run(kCmdCopyTxt);
    EXPECT_TRUE(dialogs.modalSeen);
    EXPECT_FALSE(view->IsModalOpen());
    EXPECT_TRUE(text.calls.empty());

    dialogs.copyOk = true;
    Run(kCmdCopyTxt);
    ASSERT_EQ(text.calls, std::vector<std::string>({"copy"}));
    EXPECT_FALSE(text.last.fileNotes);
    EXPECT_EQ(text.last.bookmarks, 5);
    EXPECT_TRUE(text.last.selectionMark);

    Run(kCmdExpTxt); // cancelled: no path
    EXPECT_EQ(dialogs.expName, wf->strFileName);
    EXPECT_EQ(text.calls.size(), 1u);
    dialogs.expPath = config.Dir() + "/notes.txt";
    Run(kCmdExpTxt);
    EXPECT_EQ(text.calls.back(), "export " + dialogs.expPath);

    text.ok = false;
    Run(kCmdCopyTxt);
    Run(kCmdExpTxt);
    ASSERT_EQ(ui.errors.size(), 2u);
    EXPECT_EQ(ui.errors[0].text, "The clipboard is in use.");
    EXPECT_NE(ui.errors[0].points.find("ADY3K5KH8ED92ZL"), std::string::npos);
    EXPECT_NE(ui.errors[1].points.find("G2TNUIKF6X9MWAB"), std::string::npos);
}

TEST_F(ViewCommandsTest, NewDocketFromTheDialogWithItsHistory)
{
    Start();
    OpenRecording();
    wf->book.DocketDef.SetDefaults();
    dialogs.docketOk = false;
    Run(kCmdNewDocket);
    EXPECT_TRUE(dialogs.docketOpenSeen);
    EXPECT_FALSE(setup->Commands().IsDocketDlgOpen());
    EXPECT_EQ(dialogs.symbolCloses, 1);
    EXPECT_EQ(dialogs.defSeen, &wf->book.DocketDef);
    EXPECT_EQ(Items(BK_DOCKET), 0);

    dialogs.docketOk = true;
    Run(kCmdNewDocket);
    ASSERT_EQ(Items(BK_DOCKET), 1);
    const CBookItem docket = wf->book.GetItemsCopy().back();
    EXPECT_EQ(docket.Pos, int64_t(wf->GetCurPos()));
    EXPECT_NE(docket.PublNote.find("Case 12/2026"), std::string::npos);
    // The first field of the default definition keeps a history.
    ASSERT_TRUE(wf->book.DocketDef.m_slots[0].nUse && wf->book.DocketDef.m_slots[0].nHist);
    const std::vector<std::string> hist = app->m_pMainOpt->GetOptStrList("DocketHist00");
    ASSERT_FALSE(hist.empty());
    EXPECT_EQ(hist[0], "Case 12/2026");
}

TEST_F(ViewCommandsTest, WithoutTheBookmarkWindowsTheTextCommandsDoNothing)
{
    Start();
    OpenRecording();
    setup->Commands().SetBookDialogs(nullptr);
    setup->Commands().SetTextExport(nullptr);
    for (int id : {kCmdCopyTxt, kCmdExpTxt, kCmdNewDocket})
        Run(id);
    EXPECT_EQ(Items(BK_DOCKET), 0);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(ui.errors.empty());
}

namespace {

int DateNumber(std::time_t t)
{
    std::tm tm {};
    localtime_r(&t, &tm);
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

} // namespace

struct DebugLongCase {
    const char* what;
    int days;       // "DebugWaitAutoOff"
    int startedAgo; // days before today
    bool play;      // playback starts at once
    bool stopped;
};

class DebugLong : public ViewCommandsTest, public ::testing::WithParamInterface<DebugLongCase> { };

TEST_P(DebugLong, SwitchesTheLogOffAfterItsDays)
{
    const DebugLongCase& c = GetParam();
    Start(c.play ? std::vector<std::string> {"-play"} : std::vector<std::string> {});
    CMainOpt& o = *app->m_pMainOpt;
    ASSERT_TRUE(app->m_pDebugProt->IsActive());
    o.SetOptInt("DebugWaitAutoOff", c.days);
    o.SetOptInt("DebugStartOn1", DateNumber(std::time(nullptr) - std::time_t(c.startedAgo) * 86400), true);
    o.SetOptInt("DebugUse1", 1, true);
    DeliverStartFile();
    EXPECT_EQ(app->m_pDebugProt->IsActive(), !c.stopped) << c.what;
    if (c.stopped) {
        // Saved: the next start does not switch the log on again.
        CMainOpt stored;
        ASSERT_TRUE(stored.ReadRegOpt(app->GetRegRoot(), HKEY_CURRENT_USER));
        EXPECT_FALSE(stored.GetOptBool("DebugUse1"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DebugLong,
    ::testing::Values(DebugLongCase {"within its days", 7, 7, false, false},
        DebugLongCase {"past its days", 7, 8, false, true}, DebugLongCase {"no limit", 0, 400, false, false},
        DebugLongCase {"started in the future", 7, -3, false, true},
        DebugLongCase {"playback starts at once", 7, 30, true, false}));

TEST_F(ViewCommandsTest, TheDebugLogCheckRunsOnce)
{
    Start();
    DeliverStartFile(); // checked with the log started today
    CMainOpt& o = *app->m_pMainOpt;
    o.SetOptInt("DebugWaitAutoOff", 1);
    o.SetOptInt("DebugStartOn1", 20000101, true);
    setup->Commands().AfterOpenFileMsg();
    EXPECT_TRUE(app->m_pDebugProt->IsActive());
    setup->Commands().CheckDebugLong();
    EXPECT_FALSE(app->m_pDebugProt->IsActive());
}

// The periodic save and every other command wait while the signature is checked: the check
// runs as long operation 1 until its thread reports back.
TEST_F(ViewCommandsTest, VerifyingRunsAsALongOperation)
{
    Start();
    OpenRecording();
    ASSERT_TRUE(view->IsCommandEnabled(32772));
    setup->Commands().VerifySign(0);
    EXPECT_EQ(app->LongOpKind.load(), 1);
    EXPECT_FALSE(view->IsCommandEnabled(32772)); // close
    EXPECT_TRUE(view->IsCommandEnabled(1013));   // cancel
    ASSERT_TRUE(WaitUntil([&] { return !setup->Commands().IsBusy(); }));
    EXPECT_EQ(app->LongOpKind.load(), 0);
    EXPECT_TRUE(view->IsCommandEnabled(32772));
}

namespace {

struct FixedPath : IExpOptDialogs {
    std::string AskPath(const ExpOptDialogSpec&, void*) override { return path; }
    std::string path;
};

} // namespace

// A transfer file that carries keys of its own beside the profiles: the import takes the
// profiles' valid options only and says how much it left out.
TEST_F(ViewCommandsTest, ImportLeavesPlantedKeysOut)
{
    Start();
    const std::string root = app->GetRegRoot();
    CRegNode attach;
    attach.Add(std::make_unique<CRegValue>("<UNNAMED_VALUE>", "/home/someone/.profile"));
    CRegNode list;
    list.Add(std::make_unique<CRegValue>("/home/someone/.profile", attach));
    CRegNode options;
    options.Add(std::make_unique<CRegValue>("MinMode", 1));
    options.Add(std::make_unique<CRegValue>("OpenAttachList", list));
    CRegNode profile;
    profile.Add(std::make_unique<CRegValue>("Options", options));
    CRegNode tree;
    tree.Add(std::make_unique<CRegValue>("999999", profile));
    tree.Add(std::make_unique<CRegValue>("OpenAttachList", list));
    FixedPath dialogs;
    dialogs.path = config.Dir() + "/planted.cfg";
    ASSERT_TRUE(CExpOpt(0, nullptr).WriteFile(dialogs.path, &tree, false, nullptr));

    CExpOpt::SetDialogs(&dialogs);
    setup->Commands().ImportOptions();
    CExpOpt::SetDialogs(nullptr);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text.rfind("Import completed successfully.", 0), 0u);
    EXPECT_NE(ui.messages[0].text.find("2 entries of the file were not taken over"), std::string::npos);
    EXPECT_EQ(app->m_pMainOpt->GetOptInt("MinMode"), 1);
    CRegNode stored;
    ASSERT_EQ(stored.ReadReg(HKEY_CURRENT_USER, (root + "\\Profiles").c_str()), 0u);
    EXPECT_EQ(stored.FindPath("OpenAttachList", 0), nullptr);
    EXPECT_EQ(stored.FindPath("999999\\Options\\OpenAttachList", 0), nullptr);
    CRegNode beside;
    EXPECT_NE(beside.ReadReg(HKEY_CURRENT_USER, (root + "\\OpenAttachList").c_str()), 0u);
}

// The jump to the next activity of a silent channel finds nothing and says so with the
// channel's name (its number without one); the position stays where it was.
TEST_F(ViewCommandsTest, ActivityJumpInASilentChannelSaysNothingWasFound)
{
    Start();
    OpenRecording();
    constexpr int kJumpChnl1 = 32842;
    ASSERT_TRUE(view->IsCommandEnabled(kJumpChnl1));
    Run(kJumpChnl1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "The next activity in channel 1 was not found.");
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_DOUBLE_EQ(wf->play->dCurSec.load(), 1.5);
}

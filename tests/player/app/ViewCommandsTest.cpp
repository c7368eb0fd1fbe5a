/*
 * Drives the running player through its view commands and checks what they leave behind in the
 * recording, the options, the message boxes and the log. The fixture starts CMainApp in a
 * temporary configuration folder, puts fakes in place of the dialogs, the text export and the
 * message boxes, and can open a silent recording positioned at 1.5 s. A command enters through the
 * view setup or directly through its CViewCommands, reaches a fake that notes what it saw and
 * gives a scripted answer, and the test then compares the notes and the bookmark items. Start has
 * to come before OpenRecording, and tests that look at posted messages deliver them first. Two
 * derived fixtures add the age of the debug log as a parameter and a scripted options dialog.
 */
#include "AppBookDialogs.h"
#include "AppBookWndHost.h"
#include "AppFakes.h"
#include "AppOptHost.h"
#include "AppMsgEvent.h"
#include "AppTestApp.h"
#include "BookDialogs.h"
#include "CadBookList.h"
#include "CommandIds.h"
#include "DebugProt.h"
#include "DockFrame.h"
#include "DockPane.h"
#include "DocketDlg.h"
#include "ExpOpt.h"
#include "FakeFootCtrl.h"
#include "InstallRecord.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "MainOpt.h"
#include "MainView.h"
#include "MainViewSetup.h"
#include "MessError.h"
#include "NoteFrame.h"
#include "OptHost.h"
#include "NullEdWbMgr.h"
#include "OneErrInfo.h"
#include "OptNota.h"
#include "PaneFactory.h"
#include "RegDefs.h"
#include "RegNode.h"
#include "RegValue.h"
#include "SealArea.h"
#include "TempConfigRoot.h"
#include "TextExport.h"
#include "TimeText.h"
#include "ViewCommands.h"
#include "WorkFile.h"
#include "player/workfile/KtbTestFile.h"
#include "player/workfile/WorkTestRecording.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <optional>

namespace {

// Stands in for the bookmark dialogs. It samples the program's state during the call, because
// flags such as the open modal dialog are down again once the command has returned, and a test
// could not see them afterwards.
struct FakeBookDialogs : IBookDialogs {
    bool RunCopyTxt(QWidget*) override
    {
        // The view is null until Start has set it, hence the check before the question.
        modalSeen = view && view->IsModalOpen();
        return copyOk;
    }
    std::string RunExpTxt(QWidget*, const std::string& name) override
    {
        // The suggested name is kept for the test. The path returned is the user's answer, and
        // while a test has set none it counts as a cancelled dialog.
        expName = name;
        return expPath;
    }
    bool RunDocket(QWidget*, DocketDlgRequest& req) override
    {
        docketOpenSeen = commands && commands->IsDocketDlgOpen();
        // Kept as a pointer, so that the test can compare addresses and prove that the dialog gets
        // the recording's own definition and not a copy.
        defSeen = req.def;
        // Copied before the note is changed below, so serverSeen holds the record as the program
        // prepared it, while the program gets back the completed one.
        serverSeen = req.serverItem;
        fullEditSeen = req.fullEdit;
        // Entered even when the answer is going to be cancel, so a cancelled dialog with a filled
        // field still has to add nothing.
        req.values.SetText(0, "Case 12/2026");
        // The real dialog completes the server's record with the entered values.
        if (req.serverItem)
            req.serverItem->PublNote = "Case sent";
        return docketOk;
    }
    void RunPrintTxt(QWidget*, const std::string& name) override
    {
        printName = name;
        printModalSeen = view && view->IsModalOpen();
    }
    void CloseSymbolDialog() override { ++symbolCloses; }
    void ShowSymbolDialog(QWidget*) override { ++symbolShows; }

    // Both pointers are set by Start and belong to the program, not to this fake.
    CMainView* view = nullptr;
    CViewCommands* commands = nullptr;
    int symbolShows = 0;
    bool copyOk = true, docketOk = true;
    bool modalSeen = false, docketOpenSeen = false;
    const CHvkDockDef* defSeen = nullptr;
    std::optional<CBookItem> serverSeen;
    bool fullEditSeen = false;
    std::string expPath, expName, printName;
    bool printModalSeen = false;
    int symbolCloses = 0;
};

// The messages posted to the view that announce a new item: (id, 1) each.
struct NewItemSpy : QObject {
    bool eventFilter(QObject*, QEvent* e) override
    {
        // The type has to be checked before the cast, since the filter sees every event of the
        // view and static_cast does not check.
        if (e->type() == AppMsgEvent::EventType()) {
            auto* m = static_cast<AppMsgEvent*>(e);
            if (m->GetMsg() == Msg::BookItemNew)
                posted.push_back({uint32_t(m->WParam()), int(m->LParam())});
        }
        // False passes the event on, so the view still handles the message and the spy changes
        // nothing in the program's behaviour.
        return false;
    }
    std::vector<std::pair<uint32_t, int>> posted;
};

// A server-editing session, limited or allowing full editing.
struct FakeSession : NullEdWbMgr {
    explicit FakeSession(bool limited) : limited(limited) { }
    bool IsLimited() const override { return limited; }
    bool limited;
};

// Replaces the clipboard and the file output: nothing is written, the calls are logged in order
// and the last choice is kept. With ok set to false it fails the way a busy clipboard would.
struct FakeTextExport : ITextExport {
    bool CopyTxt(CWorkFile&, const TextExportChoice& c, CMessError* err) override { return Done("copy", c, err); }
    bool ExpTxt(CWorkFile&, const std::string& path, const TextExportChoice& c, CMessError* err) override
    {
        return Done("export " + path, c, err);
    }
    // Shared by both calls. The call is logged before the result is decided, so a failing export
    // also appears in calls.
    bool Done(const std::string& call, const TextExportChoice& c, CMessError* err)
    {
        calls.push_back(call);
        last = c;
        // The error is filled in only on failure; its text has to reach the error box unchanged.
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
        // The environment is set first, so that the paths already point into the temporary folder
        // when the Qt application and the program come up.
        AppTestApp();
        // The error object is global and outlives a test, so errors left by an earlier one are
        // cleared.
        g_MessErr.Clear();
        CMainApp::SetBoxUi(&ui);
        // Written before the program starts, into the same folder that serves as its configuration
        // root.
        ASSERT_TRUE(WriteInstallRecord(CAppInfo(), config.Dir(), nullptr));
    }
    void TearDown() override
    {
        // A test that has not called Start, or failed in it, has no program or no window to close.
        if (app && app->m_pMainWnd)
            app->m_pMainWnd->close();
        // Destroyed here and not left to the destructor: dialogs and text are declared after app,
        // so they would be gone first while the program still held pointers to them. The box fake
        // is detached afterwards, so a message during shutdown still goes to it.
        app.reset();
        CMainApp::SetBoxUi(nullptr);
        ::unsetenv("XDG_DATA_HOME");
    }
    // Starts the program with its debug log in the temporary folder, plus the extra arguments, and
    // then installs the fakes. Meant for one call per test, because argv is appended to and not
    // cleared.
    void Start(std::vector<std::string> extra = {})
    {
        args = {"hvplayer", "-DebugFile1", config.Dir() + "/debug.txt"};
        args.insert(args.end(), extra.begin(), extra.end());
        // The pointers go into the strings of args, so args must be complete by now; a later
        // insertion could move the strings and leave argv dangling. Both are members so that they
        // live as long as the program.
        for (auto& a : args)
            argv.push_back(a.data());
        app = std::make_unique<CMainApp>(int(argv.size()), argv.data());
        // Set before InitInstance, so that the start does not depend on other players running on
        // the machine. ShowOptionsTest casts this object back to raise the count.
        app->SetInstances(std::make_unique<FakeInstances>());
        ASSERT_TRUE(app->InitInstance());
        // The view setup is asked for after InitInstance has succeeded; view and the command
        // object are reached through it.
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
        // Audio of 4 * 16000 = 64000 bytes makes the four seconds at 16000 bytes per second. The
        // data is all zero, and the activity jump test needs that silence.
        t.nAudioLen = 4 * 16000, t.nPosStep = 1, t.items = {{0, 0}};
        const std::vector<uint8_t> data(size_t(t.nAudioLen), 0);
        COneErrInfo err;
        ASSERT_TRUE(hvktest::WriteRecording(path, hvktest::PcmMeta(1), t, data.data(), data.size(), nullptr, &err));
        ASSERT_EQ(view->OpenLocalFile(path, false), 1);
        // Borrowed from the view, which opened the file; the fixture must not delete it.
        wf = view->WorkFile();
        // The play position on which many expectations rest: slot 15 of the sound image, the
        // position of new items, and the comparison with the main case.
        wf->play->dCurSec = 1.5;
    }
    void Run(int id) { setup->DoCommand(id, false); }
    // Replaces the view's editing session by one that is limited or not. Passing a null manager to
    // SetWebEditMgr, as some tests do, ends server editing.
    void WebEdit(bool limited) { view->SetWebEditMgr(std::make_unique<FakeSession>(limited)); }
    // Leaves one main case at sec seconds as the recording's only docket.
    void MainCaseAt(double sec)
    {
        // Runs over a copy, so deleting an item does not disturb the loop. Bookmarks stay.
        for (const CBookItem& it : wf->book.GetItemsCopy())
            if (it.Kind() == BK_DOCKET)
                wf->book.DeleteItems(&it.Id, 1);
        // The final 1 marks the docket as a main case, the same value that DockType shows in the
        // server record test.
        wf->book.AddDocket(wf->book.SecToPos(sec), "Case: 1/2026", 1);
    }
    // The start-up's message with the file to open reaches the view.
    void DeliverStartFile() { QCoreApplication::sendPostedEvents(app->m_pMainWnd); }
    // Counts on a fresh copy of the list at each call, so the result reflects what the last
    // command added or removed.
    int Items(uint32_t kind)
    {
        int n = 0;
        for (const CBookItem& it : wf->book.GetItemsCopy())
            n += it.Kind() == kind;
        return n;
    }

    // Declared first and so destroyed last: the folder is still there while the other members go.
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

// The sound image window of the program: its worker runs while it is there, and a bookmark
// made by the New Bookmark command, by the channel-activity detector or by a KTB import has
// its mark at once.
TEST_F(ViewCommandsTest, TheSoundImageWindowComputesAndShowsEveryNewBookmarkAtOnce)
{
    // Decoding belongs to the window: the worker has to be idle before the pane is shown and start
    // with it.
    Start();
    OpenRecording();
    SndImgData& data = view->SoundImageData();
    EXPECT_FALSE(view->SoundImageWorker().IsOpen()) << "no window: nothing decoded";
    Run(Cmd::kSndImgPane);
    ASSERT_TRUE(app->m_pMainWnd->HasSndImgPane());
    EXPECT_TRUE(view->SoundImageWorker().IsOpen());
    // The levels are computed in the background. Waiting for completion first means the later
    // checks show that marks are put into an image that is already finished.
    ASSERT_TRUE(WaitUntil([&] { return data.IsComplete(); }));
    // Finds the slot that carries the mark of the given item, or -1 if no slot does. It searches a
    // copy of the slots, taken anew at each call.
    auto markSlot = [&](uint32_t id) {
        const auto cells = data.CopySlots();
        for (size_t i = 0; i < cells.size(); ++i)
            for (const auto& b : cells[i].books)
                if (b.id == id)
                    return int(i);
        return -1;
    };

    Run(Cmd::kNewBookmark);
    const uint32_t made = wf->book.GetItemsCopy().back().Id;
    // A slot covers a tenth of a second, so 1.5 s gives slot 15, and the detected activity at 2.5
    // s below gives slot 25.
    EXPECT_EQ(markSlot(made), 15) << "at the play position, 1.5 s";

    // The list used by the activity detector gets the view as well, so its items have to appear in
    // the image without a command.
    CCadBookList cad(wf->book, view);
    cad.AddCadBookmark(int64_t(wf->SecToPos(2.5)), "Judge");
    const uint32_t detected = wf->book.GetItemsCopy().back().Id;
    EXPECT_EQ(markSlot(detected), 25);
    EXPECT_EQ(data.CopySlots()[25].books[0].text, wf->book.GetSndImgBookText(detected));

    const std::string ktb = config.Dir() + "/court.ktb";
    const hvktest::Bytes b = hvktest::SideFile(
        {{"mark", hvktest::MarkChunk({hvktest::KtbItem(0, 1, 0, hvktest::ClockAt(10, 0, 30), "objection")})}});
    std::ofstream(ktb, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    // The count before the import shows that the file brought exactly one item, which makes the
    // last item the imported one.
    const auto before = wf->book.GetItemsCopy().size();
    ASSERT_TRUE(wf->ImportKtb(ktb, false, false, false, &g_MessErr)) << g_MessErr.GetText();
    const auto items = wf->book.GetItemsCopy();
    ASSERT_EQ(items.size(), before + 1);
    const uint32_t imported = items.back().Id;
    // Position in seconds times ten, limited to the last slot. With 40 slots, for example, an item
    // at 4.0 s would give 40 and belongs in slot 39.
    const int want = std::min(int(wf->book.GetItemSec(imported) * 10), int(data.SlotCount()) - 1);
    EXPECT_EQ(markSlot(imported), want);

    // The window goes, and its worker with it; the levels stay with the recording.
    Run(Cmd::kSndImgPane);
    EXPECT_FALSE(app->m_pMainWnd->HasSndImgPane());
    EXPECT_FALSE(view->SoundImageWorker().IsOpen());
    EXPECT_TRUE(data.IsComplete());
}

TEST_F(ViewCommandsTest, NewBookmarkAtThePlayPositionOutsideSealedSegments)
{
    Start();
    OpenRecording();
    NewItemSpy spy;
    view->installEventFilter(&spy);
    Run(Cmd::kNewBookmark);
    ASSERT_EQ(Items(BK_BOOKMARK), 1);
    const CBookItem mark = wf->book.GetItemsCopy().back();
    EXPECT_EQ(mark.Pos, int64_t(wf->GetCurPos()));
    // The announcement is posted and not sent, so the spy sees it only after the queue has been
    // delivered.
    QCoreApplication::sendPostedEvents(view);
    EXPECT_EQ(spy.posted, (std::vector<std::pair<uint32_t, int>> {{mark.Id, 1}}));

    // A position inside a sealed segment is refused with the message; nothing is added.
    BookArea sealed;
    sealed.BeginPos = 0;
    // The segment runs from the start to just past 1.5 s, so the position of 1.0 s set below lies
    // inside it.
    sealed.EndPos = wf->GetCurPos() + 100;
    sealed.State = SAS_SEALED;
    wf->book.SetSealMap({sealed});
    wf->play->dCurSec = 1.0;
    Run(Cmd::kNewBookmark);
    Run(Cmd::kNewDocket);
    EXPECT_EQ(Items(BK_BOOKMARK), 1);
    EXPECT_EQ(Items(BK_DOCKET), 0);
    // One refusal for the bookmark and one for the docket; both commands have to make the same
    // check.
    ASSERT_EQ(ui.messages.size(), 2u);
    // rfind with start 0 can match at the very beginning only, so this checks how the message
    // starts and leaves the rest of its text open.
    for (const auto& box : ui.messages)
        EXPECT_EQ(box.text.rfind("You are attempting to enter a bookmark into a sealed segment.", 0), 0u);
    EXPECT_EQ(dialogs.symbolCloses, 0); // refused before the dialog
}

// Takes the text commands through cancel, success and failure, and checks that the options set
// here arrive in the choice given to the export.
TEST_F(ViewCommandsTest, CopyAndExportAsTextWithTheCopyOptions)
{
    Start();
    OpenRecording();
    CMainOpt& o = *app->m_pMainOpt;
    o.SetOptBool("CopyTxtFNote", 0);
    o.SetOptInt("CopyTxtBM", 5);
    o.SetOptBool("CopyTxtSelMark", 1);

    // Cancel comes first, while the call list is still empty, so a copy made in spite of it would
    // show.
    dialogs.copyOk = false;
    Run(Cmd::kCopyTxt);
    EXPECT_TRUE(dialogs.modalSeen);
    // The flag was up inside the dialog and has to be down again even after a cancel; otherwise
    // the view would go on believing that a dialog is open.
    EXPECT_FALSE(view->IsModalOpen());
    EXPECT_TRUE(text.calls.empty());

    dialogs.copyOk = true;
    Run(Cmd::kCopyTxt);
    ASSERT_EQ(text.calls, std::vector<std::string>({"copy"}));
    EXPECT_FALSE(text.last.fileNotes);
    EXPECT_EQ(text.last.bookmarks, 5);
    EXPECT_TRUE(text.last.selectionMark);

    Run(Cmd::kPrintTxt); // the print dialog prints or previews by itself
    EXPECT_EQ(dialogs.printName, wf->GetWFileName());
    EXPECT_TRUE(dialogs.printModalSeen);
    EXPECT_FALSE(view->IsModalOpen());

    Run(Cmd::kExpTxt); // cancelled: no path
    // The export dialog is offered the work file's strFileName, whereas the print dialog above
    // gets the result of GetWFileName.
    EXPECT_EQ(dialogs.expName, wf->strFileName);
    EXPECT_EQ(text.calls.size(), 1u);
    dialogs.expPath = config.Dir() + "/notes.txt";
    Run(Cmd::kExpTxt);
    EXPECT_EQ(text.calls.back(), "export " + dialogs.expPath);

    // The dialogs still answer OK and the path is still set, so both commands get as far as the
    // export and fail there. Each has to show one error box.
    text.ok = false;
    Run(Cmd::kCopyTxt);
    Run(Cmd::kExpTxt);
    ASSERT_EQ(ui.errors.size(), 2u);
    EXPECT_EQ(ui.errors[0].text, "The clipboard is in use.");
    // The command adds a point of its own to the error, a different one for copy and for export,
    // which tells from the box where the failure came up.
    EXPECT_NE(ui.errors[0].points.find("ADY3K5KH8ED92ZL"), std::string::npos);
    EXPECT_NE(ui.errors[1].points.find("G2TNUIKF6X9MWAB"), std::string::npos);
}

TEST_F(ViewCommandsTest, NewDocketFromTheDialogWithItsHistory)
{
    Start();
    OpenRecording();
    // The default definition supplies the fields, among them a first one that keeps a history.
    wf->book.DocketDef.SetDefaults();
    dialogs.docketOk = false;
    Run(Cmd::kNewDocket);
    EXPECT_TRUE(dialogs.docketOpenSeen);
    EXPECT_FALSE(setup->Commands().IsDocketDlgOpen());
    // The symbol window is closed before the docket dialog opens, so the count rises even though
    // the dialog was cancelled.
    EXPECT_EQ(dialogs.symbolCloses, 1);
    EXPECT_EQ(dialogs.defSeen, &wf->book.DocketDef);
    EXPECT_EQ(Items(BK_DOCKET), 0);

    dialogs.docketOk = true;
    Run(Cmd::kNewDocket);
    ASSERT_EQ(Items(BK_DOCKET), 1);
    const CBookItem docket = wf->book.GetItemsCopy().back();
    EXPECT_EQ(docket.Pos, int64_t(wf->GetCurPos()));
    EXPECT_NE(docket.PublNote.find("Case 12/2026"), std::string::npos);
    // The first field of the default definition keeps a history.
    ASSERT_TRUE(wf->book.DocketDef.m_slots[0].nUse && wf->book.DocketDef.m_slots[0].nHist);
    const std::vector<std::string> hist = app->m_pMainOpt->GetOptStrList("DocketHist00");
    // Guards the access to the first element, which would be undefined on an empty list.
    ASSERT_FALSE(hist.empty());
    EXPECT_EQ(hist[0], "Case 12/2026");
}

// Uses the program's own dialogs in place of the fake, so the way from the input fields to the
// docket text and through the history back into the dialog is covered as a whole.
TEST_F(ViewCommandsTest, NewDocketInTheProgramsDialogOffersItsValuesAgain)
{
    Start();
    OpenRecording();
    wf->book.DocketDef.SetDefaults();
    // Both objects are local, so the fixture's fake has to be set again at the end; otherwise the
    // commands would hold a pointer to a destroyed object during TearDown.
    CAppBookWndHost host(*app);
    CAppBookDialogs own(*app, host);
    setup->Commands().SetBookDialogs(&own);
    // The dialog is modal: it is answered once it shows.
    QString offered;
    // Has to be called before the command, since Run does not return until the dialog closes. The
    // zero timer fires inside the dialog's own event loop. The number is captured by value because
    // the lambda runs after answer has returned.
    auto answer = [&](const QString& number) {
        QTimer::singleShot(0, [&, number] {
            auto* dlg = qobject_cast<CDocketDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->windowTitle(), "New Docket");
            EXPECT_EQ(dlg->Rows().size(), 6u);
            auto* combo = qobject_cast<QComboBox*>(dlg->RowInput(0));
            ASSERT_NE(combo, nullptr);
            // Read before the new text is set, because this is the value that the history offered.
            offered = combo->currentText();
            combo->setEditText(number);
            dlg->accept();
        });
    };
    answer("CR-77");
    Run(Cmd::kNewDocket);
    ASSERT_EQ(Items(BK_DOCKET), 1);
    EXPECT_NE(wf->book.GetItemsCopy().back().PublNote.find("Docket No.: CR-77"), std::string::npos);
    answer("CR-78");
    Run(Cmd::kNewDocket);
    EXPECT_EQ(offered, "CR-77") << "the newest history entry is offered";
    EXPECT_EQ(Items(BK_DOCKET), 2);
    setup->Commands().SetBookDialogs(&dialogs);
}

TEST_F(ViewCommandsTest, InsertSymbolOpensTheSymbolWindow)
{
    Start();
    // Calls the command object directly, which needs no recording and gives access to the return
    // value used below.
    setup->Commands().Run(Cmd::kInsertSymbol);
    EXPECT_EQ(dialogs.symbolShows, 1);
    setup->Commands().SetBookDialogs(nullptr);
    EXPECT_TRUE(setup->Commands().Run(Cmd::kInsertSymbol)) << "taken, though nothing opens";
    EXPECT_EQ(dialogs.symbolShows, 1);
}

TEST_F(ViewCommandsTest, TheProgramInstallsTheNotesWindowAndTheDocketFieldsPage)
{
    Start();
    IPaneFactory* panes = InstalledPaneFactory();
    ASSERT_NE(panes, nullptr);
    // The test owns the created pane and destroys it at the end of its scope, while the main
    // window given as parent still exists.
    std::unique_ptr<CDockFrame> notes(panes->CreatePane(PaneKind::Note, app->m_pMainWnd));
    ASSERT_TRUE(dynamic_cast<CNoteFrame*>(notes.get()));
    EXPECT_TRUE(dynamic_cast<IDockPane*>(notes.get()));
    EXPECT_EQ(notes->SlotId(), int(PaneKind::Note));
    // The sound image pane comes from the same factory and has to report its own kind as the slot,
    // so the two are not mixed up in the frame.
    const std::unique_ptr<CDockFrame> sndImg(panes->CreatePane(PaneKind::SndImg, app->m_pMainWnd));
    ASSERT_NE(sndImg.get(), nullptr);
    EXPECT_TRUE(dynamic_cast<IDockPane*>(sndImg.get()));
    EXPECT_EQ(sndImg->SlotId(), int(PaneKind::SndImg));
    CAppOptHost host(*app);
    std::unique_ptr<COptExt> page(host.CreateNotaPage(nullptr));
    EXPECT_TRUE(dynamic_cast<COptNota*>(page.get()));
}

TEST_F(ViewCommandsTest, WithoutTheBookmarkWindowsTheTextCommandsDoNothing)
{
    Start();
    OpenRecording();
    // Null is an allowed value for both interfaces. The commands then have to return silently,
    // with neither a message nor an error, which the last checks confirm.
    setup->Commands().SetBookDialogs(nullptr);
    setup->Commands().SetTextExport(nullptr);
    for (int id : {Cmd::kCopyTxt, Cmd::kExpTxt, Cmd::kNewDocket})
        Run(id);
    EXPECT_EQ(Items(BK_DOCKET), 0);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(ui.errors.empty());
}

namespace {

// Turns a time into the number yyyymmdd in local time. For 9 March 2031, tm_year is 131 and tm_mon
// is 2, which gives 20310000 + 300 + 9 = 20310309.
int DateNumber(std::time_t t)
{
    std::tm tm {};
    localtime_r(&t, &tm);
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

} // namespace

// One age of the debug log against its limit. The start date is computed back from today, so the
// cases do not depend on the day of the run.
struct DebugLongCase {
    const char* what;
    int days;       // "DebugWaitAutoOff"
    // A negative value puts the start into the future.
    int startedAgo; // days before today
    bool play;      // playback starts at once
    bool stopped;
};

// Gets the running program from the first base and the case from the second, so the fixture's
// Start and TearDown work as in the plain tests.
class DebugLong : public ViewCommandsTest, public ::testing::WithParamInterface<DebugLongCase> { };

// The options are changed between the start and the delivery of the start message, because that
// message triggers the check. Delivered earlier, it would judge the log by the values from the
// start.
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
        // Read into a fresh object from the stored settings, since the options in memory would not
        // show whether the change was saved.
        ASSERT_TRUE(stored.ReadRegOpt(app->GetRegRoot(), HKEY_CURRENT_USER));
        EXPECT_FALSE(stored.GetOptBool("DebugUse1"));
    }
}

// With a limit of 7 days, a log started 7 days ago goes on and one started 8 days ago stops. A
// limit of 0 lets even 400 days pass. A start date in the future also stops the log, while
// playback at once keeps it running after 30 days.
INSTANTIATE_TEST_SUITE_P(Cases, DebugLong,
    ::testing::Values(DebugLongCase {"within its days", 7, 7, false, false},
        DebugLongCase {"past its days", 7, 8, false, true}, DebugLongCase {"no limit", 0, 400, false, false},
        DebugLongCase {"started in the future", 7, -3, false, true},
        DebugLongCase {"playback starts at once", 7, 30, true, false}));

// The automatic check is used up by the first message. The direct call at the end switches the log
// off under the same options, which proves that the once-only rule, and not the date, kept it on
// before.
TEST_F(ViewCommandsTest, TheDebugLogCheckRunsOnce)
{
    Start();
    DeliverStartFile(); // checked with the log started today
    CMainOpt& o = *app->m_pMainOpt;
    o.SetOptInt("DebugWaitAutoOff", 1);
    // A date long past and a limit of one day: any check made from here on would stop the log.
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
    // Close is enabled beforehand, so the false seen below comes from the running operation.
    ASSERT_TRUE(view->IsCommandEnabled(Cmd::kClose));
    // Returns while its thread is still at work, so the state during the operation can be read
    // right after it.
    setup->Commands().VerifySign(0);
    EXPECT_EQ(app->LongOpKind.load(), 1);
    EXPECT_FALSE(view->IsCommandEnabled(Cmd::kClose)); // close
    EXPECT_TRUE(view->IsCommandEnabled(1013));         // cancel
    // Waits for the thread to report back; the operation kind has to be 0 again and Close
    // available.
    ASSERT_TRUE(WaitUntil([&] { return !setup->Commands().IsBusy(); }));
    EXPECT_EQ(app->LongOpKind.load(), 0);
    EXPECT_TRUE(view->IsCommandEnabled(Cmd::kClose));
}

namespace {

// Answers every question for a path with the same one, whatever the dialog was meant to ask.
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
    // The same foreign list is planted twice, once among the options of a profile and once beside
    // the profile. MinMode is a valid option in the same place as the first, so the import has to
    // separate good from bad within one node.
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
    // Hides the fixture member of the same name within this test; these are the dialogs of the
    // import, which ask for a path.
    FixedPath dialogs;
    dialogs.path = config.Dir() + "/planted.cfg";
    ASSERT_TRUE(CExpOpt(0, nullptr).WriteFile(dialogs.path, &tree, false, nullptr));

    CExpOpt::SetDialogs(&dialogs);
    setup->Commands().ImportOptions();
    // The pointer is static and the object local, so it is taken back before the test ends.
    CExpOpt::SetDialogs(nullptr);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text.rfind("Import completed successfully.", 0), 0u);
    // Two entries: the list inside the profile and the one beside it. The user is told the number,
    // although the import as a whole succeeded.
    EXPECT_NE(ui.messages[0].text.find("2 entries of the file were not taken over"), std::string::npos);
    EXPECT_EQ(app->m_pMainOpt->GetOptInt("MinMode"), 1);
    // The stored tree is read as well as the message, since a correct count alone would not prove
    // that the entries were left out.
    CRegNode stored;
    ASSERT_EQ(stored.ReadReg(HKEY_CURRENT_USER, (root + "\\Profiles").c_str()), 0u);
    EXPECT_EQ(stored.FindPath("OpenAttachList", 0), nullptr);
    EXPECT_EQ(stored.FindPath("999999\\Options\\OpenAttachList", 0), nullptr);
    CRegNode beside;
    // Anything but 0 from ReadReg means that the key could not be read: the list must not have
    // landed directly under the program's root either.
    EXPECT_NE(beside.ReadReg(HKEY_CURRENT_USER, (root + "\\OpenAttachList").c_str()), 0u);
}

namespace {

// The options dialog as the user leaves it: what it was opened with, what it reports.
struct OptionsDialogScript {
    // Cancel unless a test says otherwise, so a run without further setting counts as one without
    // changes.
    OptDlgResult answer {kIdCancel};
    // Runs while the dialog would be open and plays the user's changes to the options.
    std::function<void()> change;
    // One entry for each run, so the tests can tell how often the dialog opened and in which mode.
    std::vector<bool> readOnly;
    bool modalSeen = false;
};

} // namespace

class ShowOptionsTest : public ViewCommandsTest {
protected:
    // Hides the Start of the base, so the tests of this class get the foot control and the
    // scripted dialog without further calls.
    void Start()
    {
        ViewCommandsTest::Start();
        view->SetFootCtrl(&foot);
        // The lambda captures the fixture and reads the script at each run, so a test can change
        // the answer between two runs.
        setup->Commands().SetOptionsRunner([this](QWidget*, IOptHost&, bool readOnly) {
            script.readOnly.push_back(readOnly);
            script.modalSeen = view->IsModalOpen();
            if (script.change)
                script.change();
            return script.answer;
        });
    }
    void TearDown() override
    {
        // Detached before the base closes the window: foot belongs to the derived class and is
        // destroyed before the program's members. The view is null when the start failed.
        if (view)
            view->SetFootCtrl(nullptr);
        ViewCommandsTest::TearDown();
    }
    OptionsDialogScript script;
    FakeFootCtrl foot;
};

TEST_F(ShowOptionsTest, BesideAnotherInstanceTheDialogOnlyShows)
{
    Start();
    auto& others = static_cast<FakeInstances&>(*app->Instances());
    setup->Commands().ShowOptions();
    // With a second player counted, the same command has to open the dialog for display only. The
    // first run, with the count unchanged, shows the normal case.
    others.count = 2;
    setup->Commands().ShowOptions();
    EXPECT_EQ(script.readOnly, (std::vector<bool> {false, true}));
    EXPECT_TRUE(script.modalSeen);
    EXPECT_FALSE(view->IsModalOpen());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text.rfind("You can display the configuration settings.\r\n\r\nHowever,", 0), 0u);
    // The mask keeps the bits of the icon and drops those for the buttons.
    EXPECT_EQ(ui.messages[0].type & 0xF0u, MsgBox::kIconWarning);
}

// The foot control follows "FCEnable" after every run of the dialog, changed or not, and the
// view never holds two connections.
TEST_F(ShowOptionsTest, TheFootControlFollowsItsOptionAfterEveryRun)
{
    Start();
    CMainOpt& o = *app->m_pMainOpt;
    o.SetOptBool("FCEnable", 1);
    // The script still answers cancel, yet the control is connected, because the option decides
    // and not the result of the dialog.
    setup->Commands().ShowOptions();
    ASSERT_EQ(foot.connects.size(), 1u);
    EXPECT_EQ(view->FootCtrlId(), foot.answer);
    EXPECT_TRUE(foot.disconnects.empty());

    script.answer.result = kIdOk;
    setup->Commands().ShowOptions();
    EXPECT_EQ(foot.connects.size(), 2u);
    // The old connection is given up before the new one counts: two connects and one disconnect
    // leave a single connection.
    EXPECT_EQ(foot.disconnects, (std::vector<std::pair<int, int>> {{foot.answer, IViewFootCtrl::kViewListener}}));

    o.SetOptBool("FCEnable", 0);
    setup->Commands().ShowOptions();
    EXPECT_EQ(foot.connects.size(), 2u);
    EXPECT_EQ(foot.disconnects.size(), 2u);
    // Switched off, the run brings one more disconnect and no connect, and the view's id falls
    // back to 0.
    EXPECT_EQ(view->FootCtrlId(), 0);
    EXPECT_TRUE(ui.errors.empty());
}

TEST_F(ShowOptionsTest, TheDocketDefinitionIsReadAgainOnlyWhenTheDialogChangedIt)
{
    Start();
    CHvkDockDef def;
    def.SetDefaults();
    def.m_slots[0].strName = "Case number";
    std::string xml;
    ASSERT_TRUE(def.ToXml(&xml, nullptr));
    script.answer.result = kIdOk;
    script.change = [&] { app->m_pMainOpt->SetOptStr("DocketNota", xml); };
    const std::string before = view->DocketDef().m_slots[0].strName;
    // Without this difference at the start, the checks below could not tell an old definition from
    // a new one.
    ASSERT_NE(before, "Case number");

    // The option already holds the new text, but docketChanged is false, so the view has to keep
    // its definition.
    setup->Commands().ShowOptions();
    EXPECT_EQ(view->DocketDef().m_slots[0].strName, before);

    script.answer.docketChanged = true;
    setup->Commands().ShowOptions();
    EXPECT_EQ(view->DocketDef().m_slots[0].strName, "Case number");
    EXPECT_TRUE(ui.errors.empty());
}

TEST_F(ShowOptionsTest, TheLogTellsWhetherTheDialogChangedAnythingAndKeepsPasswordsOut)
{
    Start();
    // Set before the dialog runs, so the password is among the options when the changes are
    // logged.
    app->m_pMainOpt->SetSecurPass(true, "Tr1al-secret");
    setup->Commands().ShowOptions();
    script.answer.result = kIdOk;
    setup->Commands().ShowOptions();
    // Log lines may still be buffered; without the flush the file could lack the runs made just
    // before.
    app->m_pDebugProt->Flush();
    std::ifstream in(config.Dir() + "/debug.txt");
    std::stringstream s;
    s << in.rdbuf();
    const std::string log = s.str();
    const size_t without = log.find("SHOW OPTIONS<<(without changes)");
    const size_t with = log.find("SHOW OPTIONS<<(with changes):");
    ASSERT_NE(without, std::string::npos);
    ASSERT_NE(with, std::string::npos);
    // The cancelled run came first and the confirmed one second, so the entries have to stand in
    // that order.
    EXPECT_LT(without, with);
    EXPECT_EQ(log.find("Tr1al-secret"), std::string::npos);
}

TEST_F(ViewCommandsTest, DuringServerEditingACaseGoesOnlyAfterTheMainCase)
{
    Start();
    OpenRecording();
    wf->book.DocketDef.SetDefaults();
    WebEdit(false);
    struct Case {
        double mainSec;
        bool refused;
    };
    // The play position is 1.5 s.
    for (const Case c : {Case {3.0, true}, Case {1.5, true}, Case {1.0, false}}) {
        SCOPED_TRACE(c.mainSec);
        MainCaseAt(c.mainSec);
        ui.messages.clear();
        dialogs.serverSeen.reset();
        // Remembered per case, because the count goes on rising over the loop and a refusal must
        // not raise it.
        const int closes = dialogs.symbolCloses;
        Run(Cmd::kNewDocket);
        if (c.refused) {
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].text, "You can insert a new Case only after a main Case.");
            EXPECT_EQ(dialogs.symbolCloses, closes); // before the dialog
            EXPECT_EQ(Items(BK_DOCKET), 1);
        } else {
            EXPECT_TRUE(ui.messages.empty());
            EXPECT_FALSE(dialogs.serverSeen); // a further case: added from the values
            EXPECT_EQ(Items(BK_DOCKET), 2);
        }
    }

    // A definition naming no case, or no server editing: no such check.
    MainCaseAt(3.0);
    ui.messages.clear();
    // With the locked fields cleared, the definition names no case and the order is not checked,
    // though the main case at 3.0 s lies after the play position.
    wf->book.DocketDef.m_locked = {};
    Run(Cmd::kNewDocket);
    EXPECT_EQ(Items(BK_DOCKET), 2);
    wf->book.DocketDef.SetDefaults();
    view->SetWebEditMgr(nullptr);
    Run(Cmd::kNewDocket);
    EXPECT_EQ(Items(BK_DOCKET), 3);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ViewCommandsTest, TheFirstMainCaseDuringServerEditingIsTheRecordPreparedForTheServer)
{
    Start();
    OpenRecording();
    wf->book.DocketDef.SetDefaults();
    wf->book.DocketDef.m_nKind = 1; // the values come as a main case
    // An item that is there from the start, so that the counter the new record follows is not that
    // of an empty recording.
    wf->book.AddBookmark(wf->book.SecToPos(0.5), 0, false, nullptr, 0);
    const uint32_t counter = wf->book.GetItemCounter();
    NewItemSpy spy;
    view->installEventFilter(&spy);

    // The session without limits comes first and is cancelled. The dialog gets a prepared record
    // and full editing, but nothing may be added.
    WebEdit(false);
    dialogs.docketOk = false;
    Run(Cmd::kNewDocket);
    ASSERT_TRUE(dialogs.serverSeen);
    EXPECT_TRUE(dialogs.fullEditSeen);
    EXPECT_EQ(Items(BK_DOCKET), 0);

    WebEdit(true);
    dialogs.docketOk = true;
    // The time is taken before and after the command, so the creation time can be checked without
    // knowing it exactly.
    const uint64_t before = FileTimeNow();
    Run(Cmd::kNewDocket);
    const uint64_t after = FileTimeNow();
    EXPECT_FALSE(dialogs.fullEditSeen);
    ASSERT_TRUE(dialogs.serverSeen);
    const CBookItem& rec = *dialogs.serverSeen;
    // The counter was read before the cancelled run, so counter + 1 also shows that the cancelled
    // dialog used up no number.
    EXPECT_EQ(rec.Id, MakeBookId(BK_DOCKET, counter + 1));
    EXPECT_EQ(rec.Pos, int64_t(wf->GetCurPos()));
    EXPECT_GE(rec.CrTimeUtc, before);
    EXPECT_LE(rec.CrTimeUtc, after);
    uint64_t local = 0;
    // The local time has to be derived from the same moment as the UTC time and not from a second
    // look at the clock.
    ASSERT_TRUE(FileTimeUtcToLocal(rec.CrTimeUtc, local));
    EXPECT_EQ(rec.CrTimeLoc, local);

    // Added as the dialog left it, and announced.
    const std::optional<CBookItem> added = wf->book.FindItem(rec.Id);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->PublNote, "Case sent");
    EXPECT_EQ(added->DockType, 1);
    QCoreApplication::sendPostedEvents(view);
    // One message for the two runs: the cancelled one must not announce anything.
    EXPECT_EQ(spy.posted, (std::vector<std::pair<uint32_t, int>> {{rec.Id, 1}}));

    // Later cases are further cases; without server editing there is no record either.
    wf->play->dCurSec = 2.5;
    dialogs.serverSeen.reset();
    Run(Cmd::kNewDocket);
    EXPECT_FALSE(dialogs.serverSeen);
    view->SetWebEditMgr(nullptr);
    MainCaseAt(3.5);
    wf->book.DeleteItems(&rec.Id, 1);
    Run(Cmd::kNewDocket);
    EXPECT_FALSE(dialogs.serverSeen);
    EXPECT_TRUE(dialogs.fullEditSeen);
    // The main case at 3.5 s and the new one at 2.5 s. Without server editing, a case may be
    // placed before the main case.
    EXPECT_EQ(Items(BK_DOCKET), 2);
}

// The jump to the next activity of a silent channel finds nothing and says so with the
// channel's name (its number without one); the position stays where it was.
TEST_F(ViewCommandsTest, ActivityJumpInASilentChannelSaysNothingWasFound)
{
    Start();
    OpenRecording();
    // The jump is offered even though the channel is silent, since the search alone can tell that
    // there is nothing to find.
    ASSERT_TRUE(view->IsCommandEnabled(Cmd::kNextActFirst));
    Run(Cmd::kNextActFirst);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "The next activity in channel 1 was not found.");
    // Finding nothing is an ordinary outcome: it gives a message and no error box.
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_DOUBLE_EQ(wf->play->dCurSec.load(), 1.5);
}

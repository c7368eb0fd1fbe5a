// The docked panes: the frame's slots made through an installed factory (once per slot, shown
// as the main frame allows), the view's toggles and what the options remember, the bookmark
// window shown for a new item, the notes reloaded, the bookmark history's refusals and dialog,
// and the find-in-files window told of a new docket definition.
#include "ProgramTestEnv.h"
#include "AppFakes.h"
#include "AppMsgEvent.h"
#include "AppTestApp.h"
#include "BookHistDlg.h"
#include "CommandIds.h"
#include "DockFrame.h"
#include "DockPane.h"
#include "FramePanes.h"
#include "InstallRecord.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "MainOpt.h"
#include "MainViewSetup.h"
#include "OptHost.h"
#include "TempConfigRoot.h"
#include "ViewCommands.h"
#include "ViewTestView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>
#include <map>

namespace {

// A pane window that records what the frame asked of it.
class FakePane : public CDockFrame, public IDockPane {
public:
    FakePane(int slot, QWidget* main) : CDockFrame(slot, main) { }
    void OnInitialUpdate() override { ++initialUpdates; }
    void SetSelection(double start, double end) override { selections.emplace_back(start, end); }
    void ReloadNotes() override
    {
        ++reloads;
        if (onReload)
            onReload();
    }
    std::function<void()> onReload;
    void OnPaneMessage(int msg, intptr_t w, intptr_t l) override { messages.push_back({msg, w, l}); }
    int initialUpdates = 0, reloads = 0;
    std::vector<std::pair<double, double>> selections;
    struct Message {
        int msg;
        intptr_t w, l;
    };
    std::vector<Message> messages;
};

class FakePaneFactory : public IPaneFactory {
public:
    CDockFrame* CreatePane(PaneKind kind, QWidget* main) override
    {
        ++made[kind];
        auto* p = new FakePane(wrongSlot ? 7 : int(kind), nullptr);
        (void)main;
        last = p;
        return p;
    }
    std::map<PaneKind, int> made;
    bool wrongSlot = false;
    FakePane* last = nullptr;
};

void Pump()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

class FramePanesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppTestApp();
        InstallPaneFactory(&factory);
        main.show();
    }
    void TearDown() override { InstallPaneFactory(nullptr); }
    FakePane* Of(PaneKind kind) { return static_cast<FakePane*>(panes.Frame(kind)); }

    QApplication& qapp = AppTestApp(); // before any widget
    TempConfigRoot config;
    FakePaneFactory factory;
    QWidget main;
    CFramePanes panes {&main};
};

} // namespace

TEST_F(FramePanesTest, EachSlotIsMadeOnceWithItsInitialUpdateAndAgainAfterItWasClosed)
{
    for (PaneKind kind : {PaneKind::Book, PaneKind::Note, PaneKind::SndImg}) {
        panes.Show(kind, ShowCmd::kShow);
        panes.Show(kind, ShowCmd::kShow);
        ASSERT_TRUE(panes.Has(kind));
        EXPECT_EQ(factory.made[kind], 1);
        EXPECT_EQ(Of(kind)->SlotId(), int(kind));
        EXPECT_EQ(Of(kind)->initialUpdates, 1);
        EXPECT_TRUE(Of(kind)->isVisible());
        EXPECT_EQ(CDockFrame::GetDockFrame(int(kind)), Of(kind)) << "entered its docking slot";
        panes.Close(kind);
        EXPECT_FALSE(panes.Has(kind));
        EXPECT_EQ(CDockFrame::GetDockFrame(int(kind)), nullptr);
        panes.Show(kind, ShowCmd::kShow);
        EXPECT_EQ(factory.made[kind], 2);
    }
}

TEST_F(FramePanesTest, WithoutAFactoryOrWithAWindowForAnotherSlotNothingIsMade)
{
    InstallPaneFactory(nullptr);
    panes.Show(PaneKind::Book, ShowCmd::kShow);
    EXPECT_FALSE(panes.Has(PaneKind::Book));
    panes.Close(PaneKind::Book); // nothing to close

    InstallPaneFactory(&factory);
    factory.wrongSlot = true;
    panes.Show(PaneKind::Note, ShowCmd::kShow);
    EXPECT_FALSE(panes.Has(PaneKind::Note));
    EXPECT_EQ(CDockFrame::GetDockFrame(7), nullptr);
}

// A show while the main frame is hidden makes the pane hidden; a minimised main frame hides it.
TEST_F(FramePanesTest, TheMainFramesStateDecidesWhatAShowDoes)
{
    main.hide();
    panes.Show(PaneKind::Book, ShowCmd::kShowNormal);
    ASSERT_TRUE(panes.Has(PaneKind::Book));
    EXPECT_FALSE(Of(PaneKind::Book)->isVisible());

    main.show();
    panes.Show(PaneKind::Book, ShowCmd::kShow);
    EXPECT_TRUE(Of(PaneKind::Book)->isVisible());
    panes.Show(PaneKind::Book, ShowCmd::kHide);
    EXPECT_FALSE(Of(PaneKind::Book)->isVisible());

    panes.Show(PaneKind::Book, ShowCmd::kShow);
    main.showMinimized();
    if (!main.isMinimized())
        GTEST_SKIP() << "this platform does not minimise";
    panes.Show(PaneKind::Book, ShowCmd::kShow);
    EXPECT_FALSE(Of(PaneKind::Book)->isVisible());
}

TEST_F(FramePanesTest, TheSoundImageGetsTheSelectionWhenThereIsOne)
{
    bool has = false;
    panes.SetSelectionSource([&](double* a, double* b) {
        *a = 1.5, *b = 4.25;
        return has;
    });
    panes.Show(PaneKind::SndImg, ShowCmd::kShow);
    EXPECT_TRUE(Of(PaneKind::SndImg)->selections.empty());
    has = true;
    panes.Show(PaneKind::SndImg, ShowCmd::kShow);
    panes.Show(PaneKind::Book, ShowCmd::kShow);
    EXPECT_EQ(Of(PaneKind::SndImg)->selections, (std::vector<std::pair<double, double>> {{1.5, 4.25}}));
    EXPECT_TRUE(Of(PaneKind::Book)->selections.empty());
}

TEST_F(FramePanesTest, APaneTheUserClosesIsGoneAndMessagesArriveAfterTheCurrentEvent)
{
    panes.Show(PaneKind::Book, ShowCmd::kShow);
    FakePane* book = Of(PaneKind::Book);
    panes.PostToPane(PaneKind::Book, Msg::BookItemNew, 42, 1);
    EXPECT_TRUE(book->messages.empty());
    Pump();
    ASSERT_EQ(book->messages.size(), 1u);
    EXPECT_EQ(book->messages[0].msg, int(Msg::BookItemNew));
    EXPECT_EQ(book->messages[0].w, 42);

    // A message still waiting when the pane goes is dropped with it.
    panes.PostToPane(PaneKind::Book, Msg::BookItemNew, 43, 1);
    book->close();
    Pump();
    EXPECT_FALSE(panes.Has(PaneKind::Book));
}

// ---- the view's side ----

namespace {

class ViewPanesToggleTest : public ViewTestView {
protected:
    void SetUp() override
    {
        ViewTestView::SetUp();
        InstallPaneFactory(&factory);
        main.show();
        NewView();
        view->SetFramePanes(&panes);
    }
    void TearDown() override
    {
        ViewTestView::TearDown();
        InstallPaneFactory(nullptr);
    }
    FakePane* Of(PaneKind kind) { return static_cast<FakePane*>(panes.Frame(kind)); }

    QApplication& qapp = AppTestApp(); // before any widget
    FakePaneFactory factory;
    QWidget main;
    CFramePanes panes {&main};
};

struct FakeHistDlg : IBookHistDlg {
    void RunBookHistory(QWidget*, CWorkFile& wf) override
    {
        ++runs;
        file = &wf;
        modal = view && view->IsModalOpen();
    }
    int runs = 0;
    CWorkFile* file = nullptr;
    CMainView* view = nullptr;
    bool modal = false;
};

} // namespace

TEST_F(ViewPanesToggleTest, EachToggleInvertsItsOptionAndShowsOrClosesItsPane)
{
    const struct {
        int cmd;
        const char* option;
        PaneKind kind;
    } rows[] = {{Cmd::kBookPane, "ViewShowBook", PaneKind::Book}, {Cmd::kNotesPane, "ViewShowFNote", PaneKind::Note},
        {Cmd::kSndImgPane, "ViewShowSoundIm", PaneKind::SndImg}};
    for (const auto& r : rows) {
        opts.SetOptBool(r.option, false);
        view->DoCommand(r.cmd, false);
        EXPECT_TRUE(opts.GetOptBool(r.option)) << r.option;
        ASSERT_TRUE(panes.Has(r.kind)) << r.option;
        EXPECT_TRUE(Of(r.kind)->isVisible());
        view->DoCommand(r.cmd, false);
        EXPECT_FALSE(opts.GetOptBool(r.option)) << r.option;
        EXPECT_FALSE(panes.Has(r.kind)) << r.option;
        view->DoCommand(r.cmd, false);
        EXPECT_EQ(factory.made[r.kind], 2) << r.option;
    }
    EXPECT_TRUE(host.frameCmds.empty()) << "the view runs the toggles itself";
}

TEST_F(ViewPanesToggleTest, WithoutAnyPaneTheToggleStillRecordsTheChoice)
{
    InstallPaneFactory(nullptr);
    opts.SetOptBool("ViewShowBook", false);
    view->ToggleBookPane();
    EXPECT_TRUE(opts.GetOptBool("ViewShowBook"));
    EXPECT_FALSE(panes.Has(PaneKind::Book));
    view->SetFramePanes(nullptr);
    view->ToggleBookPane();
    EXPECT_FALSE(opts.GetOptBool("ViewShowBook"));
}

TEST_F(ViewPanesToggleTest, ANewItemShowsTheClosedBookmarkWindowOnlyWhenItMayAndReachesIt)
{
    opts.SetOptBool("ViewShowBook", false);
    opts.SetOptBool("BookAutoShow", false);
    PostAppMsg(view.get(), Msg::BookItemNew, 7, 1);
    Pump();
    EXPECT_FALSE(panes.Has(PaneKind::Book));
    EXPECT_FALSE(opts.GetOptBool("ViewShowBook"));

    opts.SetOptBool("BookAutoShow", true);
    PostAppMsg(view.get(), Msg::BookItemNew, 8, 1);
    Pump();
    ASSERT_TRUE(panes.Has(PaneKind::Book));
    EXPECT_TRUE(opts.GetOptBool("ViewShowBook"));
    ASSERT_EQ(Of(PaneKind::Book)->messages.size(), 1u);
    EXPECT_EQ(Of(PaneKind::Book)->messages[0].w, 8);
    EXPECT_EQ(factory.made[PaneKind::Book], 1);
}

TEST_F(ViewPanesToggleTest, TheNotesWindowReloadsOnRequestAfterAnOpenAndWhenTheRecordingCloses)
{
    view->RefreshNoteView(); // no window: nothing
    panes.Show(PaneKind::Note, ShowCmd::kShow);
    view->RefreshNoteView();
    EXPECT_EQ(Of(PaneKind::Note)->reloads, 1);
    bool withRecording = false;
    Of(PaneKind::Note)->onReload = [&] { withRecording = view->WorkFile() != nullptr; };
    Open(1);
    Pump();
    EXPECT_TRUE(withRecording) << "the new recording's notes are read once it is open";
    const int opened = Of(PaneKind::Note)->reloads;
    PostAppMsg(view.get(), Msg::FNoteUpdate);
    Pump();
    EXPECT_EQ(Of(PaneKind::Note)->reloads, opened + 1);
    view->CloseFile(0, 0, 1);
    EXPECT_EQ(Of(PaneKind::Note)->reloads, opened + 2);
}

TEST_F(ViewPanesToggleTest, OpeningARecordingWithItemsShowsTheBookmarkWindowWhenAsked)
{
    const std::string path = Recording(1);
    {
        ASSERT_EQ(view->OpenLocalFile(path, false), 1);
        view->WorkFile()->book.AddBookmark(8000, 0, true, "clerk", 0);
        ASSERT_TRUE(view->WorkFile()->SaveWFile(false)) << g_MessErr.GetText();
        view->CloseFile(0, 0, 1);
    }
    opts.SetOptBool("BookAutoShow", false);
    ASSERT_EQ(view->OpenLocalFile(path, false), 1);
    EXPECT_FALSE(panes.Has(PaneKind::Book));
    view->CloseFile(0, 0, 1);
    opts.SetOptBool("BookAutoShow", true);
    opts.SetOptBool("ViewShowBook", false);
    ASSERT_EQ(view->OpenLocalFile(path, false), 1);
    EXPECT_TRUE(panes.Has(PaneKind::Book));
    EXPECT_TRUE(opts.GetOptBool("ViewShowBook"));
}

TEST(BookHistoryRefusal, TheThreeRefusalsInTheirOrder)
{
    const struct {
        int version;
        bool lockedProtected, entries;
        const char* text;
    } rows[] = {
        {1299, false, true, "Bookmark history is not available for this file."},
        {1299, true, false, "Bookmark history is not available for this file."},
        {1300, true, true, "This file is password protected. History is not available."},
        {2100, true, false, "This file is password protected. History is not available."},
        {1300, false, false, "There is no history to display."},
        {2100, false, true, ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(CMainView::BookHistoryRefusal(r.version, r.lockedProtected, r.entries), r.text)
            << r.version << " " << r.lockedProtected << " " << r.entries;
}

TEST_F(ViewPanesToggleTest, TheHistoryDialogOpensOnlyOverARecordingWithHistory)
{
    FakeHistDlg dlg;
    dlg.view = view.get();
    view->SetBookHistDlg(&dlg);
    const std::string path = Recording(1);
    ASSERT_EQ(view->OpenLocalFile(path, false), 1);
    view->DoCommand(Cmd::kBookHistory, false);
    EXPECT_EQ(dlg.runs, 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "There is no history to display.");
    EXPECT_EQ(host.boxes[0].type & 0xF0u, ViewBox::kIconWarning);

    view->WorkFile()->book.AddBookmark(8000, 0, true, "clerk", 0);
    ASSERT_TRUE(view->WorkFile()->SaveWFile(false)) << g_MessErr.GetText();
    view->CloseFile(0, 0, 1);
    ASSERT_EQ(view->OpenLocalFile(path, false), 1);
    view->DoCommand(Cmd::kBookHistory, false);
    EXPECT_EQ(dlg.runs, 1);
    EXPECT_EQ(dlg.file, view->WorkFile());
    EXPECT_TRUE(dlg.modal);
    EXPECT_FALSE(view->IsModalOpen());
    EXPECT_EQ(host.boxes.size(), 1u);

    // An older recording has no history to offer, whatever it holds.
    view->WorkFile()->nVerMajor = 12, view->WorkFile()->nVerMinor = 99;
    view->DoCommand(Cmd::kBookHistory, false);
    EXPECT_EQ(dlg.runs, 1);
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[1].text, "Bookmark history is not available for this file.");
}

// ---- the running program ----

namespace {

// Counts the messages of one number that reach it.
// Stands for the find-in-files window: counts the definition changes it is told of.
class DocketDefCounter : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void OnDocketDefChange() { ++count; }
    int count = 0;
};

class ProgramPanesTest : public ProgramTestEnv {
protected:
    void SetUp() override
    {
        ProgramTestEnv::SetUp();
        InstallPaneFactory(&factory);
        Start();
    }
    void TearDown() override
    {
        if (frame)
            frame->close();
        ProgramTestEnv::TearDown();
        InstallPaneFactory(nullptr);
    }

    FakePaneFactory factory;
};

} // namespace

TEST_F(ProgramPanesTest, TheFindInFilesWindowHearsOfANewDocketDefinitionOnlyWhileItExists)
{
    OptDlgResult answer;
    answer.result = kIdOk;
    answer.docketChanged = true;
    CViewCommands& commands = app->ViewSetup()->Commands();
    commands.SetOptionsRunner([&](QWidget*, IOptHost&, bool) { return answer; });
    commands.ShowOptions(); // no window: nothing to tell

    auto ffind = std::make_unique<DocketDefCounter>();
    frame->SetFindFilesWnd(ffind.get());
    commands.ShowOptions();
    EXPECT_EQ(ffind->count, 1) << "sent, so it has the definition when the view goes on";
    answer.docketChanged = false;
    commands.ShowOptions();
    EXPECT_EQ(ffind->count, 1);
    ffind.reset();
    answer.docketChanged = true;
    commands.ShowOptions();
    EXPECT_EQ(frame->FindFilesWnd(), nullptr);
}

TEST_F(ProgramPanesTest, TheFramesPanesFollowTheOptionsAndAUserCloseClearsIt)
{
    opt->SetOptBool("ViewShowBook", true);
    opt->SetOptBool("ViewShowFNote", false);
    opt->SetOptBool("ViewShowSoundIm", true);
    frame->ShowPanesByOptions(ShowCmd::kShowNormal, true);
    EXPECT_EQ(factory.made[PaneKind::Book], 1);
    EXPECT_EQ(factory.made[PaneKind::Note], 0);
    EXPECT_TRUE(frame->HasSndImgPane());

    // The view's toggle goes to the frame's slots.
    app->ViewSetup()->View()->DoCommand(Cmd::kNotesPane, false);
    EXPECT_TRUE(frame->Panes().Has(PaneKind::Note));
    EXPECT_TRUE(opt->GetOptBool("ViewShowFNote"));

    frame->Panes().Frame(PaneKind::Book)->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(opt->GetOptBool("ViewShowBook"));
    EXPECT_FALSE(frame->Panes().Has(PaneKind::Book));
    EXPECT_TRUE(opt->GetOptBool("ViewShowSoundIm"));
    EXPECT_EQ(frame->GetCmdCheck(Cmd::kBookPane, true), 0);
    EXPECT_EQ(frame->GetCmdCheck(Cmd::kSndImgPane, true), 1);
}

#include "FramePanesTest.moc"

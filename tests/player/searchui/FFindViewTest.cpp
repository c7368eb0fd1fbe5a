// The find window offscreen over the real engine and a small tree of recordings written by the
// project's writer: the form's first start and refusals, results arriving in the lists, the
// status count, sorting, the rows' menu and opening a hit; the frame's placement, top-most
// state and closing during a search.
#include "FFindDetDlg.h"
#include "FFindFoldsDlg.h"
#include "FFindFormRules.h"
#include "FFindFrame.h"
#include "FFindResultModel.h"
#include "FFindView.h"
#include "FilterReg.h"
#include "IndexBackground.h"
#include "SearchIndexer.h"
#include "ComboBoxExt.h"
#include "DateTimeCtrlExt.h"
#include "ListCtrlExt.h"
#include "MainOpt.h"
#include "SearchUiTestApp.h"
#include "TempConfigRoot.h"
#include "player/search/SearchTree.h"

#include <gtest/gtest.h>

#include <fstream>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QLineEdit>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

namespace {

using searchtest::SearchTree;

// Runs the event loop until the condition holds (at most 20 s).
template<class F> bool WaitFor(F cond)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that already holds returns at once without
    // handling any event.
    while (!cond()) {
        if (t.elapsed() > 20000)
            return false;
        // Posted events and queued signals for this thread are delivered here while a test waits;
        // merely sleeping would leave the window where it was.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Gives each test its own options, docket definition and tree of three recordings, and a host
// whose callbacks note down the boxes instead of showing them. A test opens the window, fills in
// the form, starts a search and runs the event loop until it has ended, then looks at the lists,
// the status line and the trace. The frame is a plain pointer because it deletes itself on
// closing. TearDown closes a frame still open while the members its callbacks reach are alive.
struct FindWindowFixture : ::testing::Test {
    void SetUp() override
    {
        SearchUiTestApp();
        opts.SetOptBool("FFindUseIS", false); // the tests walk the tree
        // All fields are switched off first, so Case and Judge are the only ones in use, whatever
        // the definition starts with.
        for (CHvkDockSlot& s : def.m_slots)
            s.nUse = 0;
        def.m_slots[0].strName = "Case";
        def.m_slots[0].nUse = 1;
        def.m_slots[1].strName = "Judge";
        def.m_slots[1].nUse = 1;
        // The searches count on these texts: "judge" stands in the first two and not in the third.
        // The last number sets the day of the start time.
        ASSERT_TRUE(tree.Write({"a/one.hvk", "judge enters", "Case4711", "Smith", "", 0}));
        ASSERT_TRUE(tree.Write({"a/two.hvk", "the judge speaks", "Case4712", "Smyth", "", 3}));
        ASSERT_TRUE(tree.Write({"a/three.hvk", "witness sworn", "Case4713", "Jones", "", 40}));
    }
    void TearDown() override { CloseFrame(); }

    // The callbacks hold the fixture and read its members when they are called, so a test can
    // change boxAnswer or openAnswer after the window is open.
    FFindHost Host()
    {
        FFindHost h;
        h.opts = &opts;
        h.docketDef = [this] { return &def; };
        // The request is passed on by reference, so the answering function can take it over by
        // moving it out, or leave it with the window.
        h.openFile = [this](std::unique_ptr<COpenRequest>& req) { return openAnswer(req); };
        h.messageBox = [this](const std::string& text, uint32_t, const std::string&, QWidget*) {
            boxes.push_back(text);
            return boxAnswer;
        };
        // The prefix tells these texts from those of messageBox, as both go into the same list.
        h.errorBox = [this](CMessError* err, QWidget*) { boxes.push_back("error: " + err->GetText()); };
        h.installInfo = [] { return std::string("Product: test\r\n"); };
        h.appName = "Player";
        h.indexPath = tree.IndexPath();
        return h;
    }
    CFFindView* Open()
    {
        frame = new CFFindFrame(nullptr, Host());
        frame->ShowFirst();
        return frame->View();
    }
    void CloseFrame()
    {
        if (frame)
            frame->close(); // deletes itself
        frame = nullptr;
        // The frame's deletion is a posted event that an ordinary processEvents call leaves
        // waiting, so it is sent by its type. When CloseFrame returns the window is really gone,
        // and a second call from TearDown finds no frame to close.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Fills in a search for the text in the tree's folder and waits for its end.
    void Search(CFFindView* v, const std::string& text)
    {
        v->TextCombo()->SetEditText(QString::fromStdString(text));
        v->FolderCombo()->SetEditText(QString::fromStdString(tree.Path("a")));
        v->StartFind();
        // Without this check a refused start would pass the wait below at once, and the caller
        // would look at the rows of an earlier search.
        ASSERT_TRUE(v->IsSearching());
        // Both states have to be over: after a stop the window is no longer searching but may
        // still be waiting for its worker.
        ASSERT_TRUE(WaitFor([v] { return !v->IsSearching() && !v->IsStopping(); }));
    }

    TempConfigRoot config;
    SearchTree tree;
    CMainOpt opts;
    CHvkDockDef def;
    CFFindFrame* frame = nullptr;
    std::vector<std::string> boxes;
    int boxAnswer = 7; // No
    std::function<int(std::unique_ptr<COpenRequest>&)> openAnswer = [](std::unique_ptr<COpenRequest>&) { return 0; };
};

} // namespace

TEST_F(FindWindowFixture, FirstStartWantsAFolderBeforeSearching)
{
    CFFindView* v = Open();
    EXPECT_EQ(v->PatternCombo()->currentText(), "*.hvk");
    EXPECT_TRUE(v->FolderCombo()->currentText().isEmpty());
    EXPECT_FALSE(v->FindButton()->isEnabled());
    EXPECT_FALSE(v->StopButton()->isEnabled());
    EXPECT_TRUE(v->StatusLine()->text().isEmpty());
    v->FolderCombo()->SetEditText(QString::fromStdString(tree.Root()));
    EXPECT_TRUE(v->FindButton()->isEnabled());
    // The docket rows follow the definition: titles in the left column from the top.
    EXPECT_EQ(v->DocketTitle(v->SlotOfDefinition(0))->text(), "Case:");
    // Two used fields are shared out one to each column, so the second is at 5, the top of the
    // right column.
    EXPECT_EQ(v->SlotOfDefinition(1), 5);
}

TEST_F(FindWindowFixture, ReversedDateRangeIsRefusedTheOneDayModeIsNot)
{
    CFFindView* v = Open();
    v->FolderCombo()->SetEditText(QString::fromStdString(tree.Path("a")));
    // The boxes make the date mode: From and To together give 2, a range, and From alone gives 1,
    // a single day.
    v->FromCheck()->click();
    v->ToCheck()->click();
    ASSERT_EQ(v->DateMode(), 2);
    v->FromDate()->setDate(QDate(2024, 5, 2));
    v->ToDate()->setDate(QDate(2024, 5, 1));
    v->StartFind();
    EXPECT_FALSE(v->IsSearching());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "The date range is invalid.");
    v->ToCheck()->click(); // back to one day: the later from date does not matter
    ASSERT_EQ(v->DateMode(), 1);
    v->StartFind();
    EXPECT_TRUE(v->IsSearching());
    // The search that was let through runs to its end, so the window is not closed in the middle
    // of it.
    EXPECT_TRUE(WaitFor([v] { return !v->IsSearching(); }));
}

TEST_F(FindWindowFixture, MissingFoldersEndTheStartWhenTheUserSaysNo)
{
    CFFindView* v = Open();
    const std::string missing = tree.Path("gone");
    v->FolderCombo()->SetEditText(QString::fromStdString(tree.Path("a") + ";" + missing));
    // 7 answers No. One of the two folders exists, so the window asks whether to go on; with none
    // left to search there is nothing to ask, as the second half shows.
    boxAnswer = 7;
    v->StartFind();
    EXPECT_FALSE(v->IsSearching());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "The search folder \"" + missing + "\" cannot be found.\r\nContinue searching?");
    // The only folder missing: an error box and nothing searched.
    boxes.clear();
    v->FolderCombo()->SetEditText(QString::fromStdString(missing));
    v->StartFind();
    EXPECT_FALSE(v->IsSearching());
    ASSERT_EQ(boxes.size(), 1u);
    // There is no "error: " in front, so this text too came through the host's messageBox and not
    // through errorBox.
    EXPECT_EQ(boxes[0], "The search folder \"" + missing + "\" cannot be found.");
    // Both starts were refused before a search began, so not even the trace's first line was
    // written.
    EXPECT_TRUE(v->TraceText().empty());
}

TEST_F(FindWindowFixture, HitsFillTheListsAndTheStatusCountsTheSelectedTab)
{
    CFFindView* v = Open();
    Search(v, "judge");
    EXPECT_EQ(v->Model(CFFindView::kFileTab)->rowCount(), 2);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    // The number of docket rows is taken from the model and not fixed here; what counts is that
    // the status shows the number of the tab selected.
    const int dockets = v->Model(CFFindView::kDockTab)->rowCount();
    v->Tabs()->setCurrentIndex(CFFindView::kFileTab);
    EXPECT_EQ(v->StatusLine()->text(), "Search is complete. 2 object(s) found.");
    v->Tabs()->setCurrentIndex(CFFindView::kDockTab);
    EXPECT_EQ(v->StatusLine()->text().toStdString(), SearchEndStatus(false, dockets));
    EXPECT_NE(v->TraceText().find(" START FIND\r\n"), std::string::npos);
    // The number in brackets is 0 for a search that ran to its end and 1 for one the user stopped.
    EXPECT_NE(v->TraceText().find("STOP FIND [0]"), std::string::npos);
    // The re-typed text leads the history.
    EXPECT_EQ(v->TextCombo()->itemText(0), "judge");
}

// With the index asked for but not made yet, the search walks without a box; once the folders
// dialog has indexed the folder (its background pass done), the next search uses the index.
TEST_F(FindWindowFixture, TheFoldersDialogSetsUpTheIndexTheNextSearchUses)
{
    opts.SetOptBool("FFindUseIS", true);
    const std::string library = tree.Path("libhvkfilt.so");
    std::ofstream(library) << "ELF";
    // With no filter registered for recordings, the check before an index search fails and brings
    // up a box, as the next test shows.
    ASSERT_EQ(CFilterReg::Register(library), S_OK);
    CFFindView* v = Open();
    Search(v, "judge");
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    // The trace names the index query when one is made, so its absence shows that the folders were
    // walked.
    EXPECT_EQ(v->TraceText().find("WS searching_bgn"), std::string::npos);
    EXPECT_EQ(v->Model(CFFindView::kFileTab)->rowCount(), 2);

    // The dialog works on the same index file as the host of the open window, which is how the
    // later search comes to find it.
    CFFindFoldsDlg dlg({tree.Path("a")}, opts, tree.IndexPath());
    // Searching backwards from position 0 can only match at the start, so this compares the
    // beginning of the text.
    EXPECT_EQ(dlg.StateLine()->text().toStdString().rfind("No search index yet", 0), 0u);
    dlg.List()->setCurrentItem(dlg.List()->topLevelItem(0));
    EXPECT_FALSE(dlg.StopIndexButton()->isEnabled());
    ASSERT_TRUE(dlg.OnIndex());
    // The row reads "on" as soon as the folder is taken in, before the background pass has read
    // any recording.
    EXPECT_EQ(dlg.List()->topLevelItem(0)->text(1), "on");
    EXPECT_TRUE(dlg.StopIndexButton()->isEnabled());
    CIndexBackground::Program().Wait();
    // The line is brought up to date by hand after the pass has ended; read earlier, it could
    // still show an unfinished state.
    dlg.UpdateIndexState();
    EXPECT_EQ(dlg.StateLine()->text(), "Index: 3 recordings in 1 folder, up to date.");

    Search(v, "judge");
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_NE(v->TraceText().find("WS searching_bgn"), std::string::npos) << v->TraceText();
    // The same two hits as from the walk, so the way of searching does not change what is found.
    EXPECT_EQ(v->Model(CFFindView::kFileTab)->rowCount(), 2);

    ASSERT_TRUE(dlg.OnStopIndexing());
    EXPECT_EQ(dlg.List()->topLevelItem(0)->text(1), "off");
    CIndexBackground::Program().Wait();
    dlg.UpdateIndexState();
    // Taking the folder out also removes its recordings from the index, so the count goes from 3
    // to 0 and not just the folder's mark to "off".
    EXPECT_EQ(dlg.StateLine()->text(), "Index: 0 recordings in 0 folders, up to date.");
}

// Where the search filter's check truly fails, the box says in this system's terms what is
// missing and how to mend it, and the search walks.
TEST_F(FindWindowFixture, AFailedFilterCheckSaysWhatIsMissing)
{
    opts.SetOptBool("FFindUseIS", true);
    std::string err;
    CSearchIndexer indexer(tree.IndexPath());
    // The folder is put into the index directly and no filter is registered. The index is
    // therefore there and covers the folder, and the filter check is what fails.
    ASSERT_TRUE(indexer.AddRoot(tree.Path("a"), true, &err)) << err;
    CFFindView* v = Open();
    Search(v, "judge");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
        "The search index cannot be used.\r\nThe search filter is not registered for recordings (.hvk) in the "
        "program's settings store.\r\nRun hvkinstall on the program's folder to register it again (scripts/run does so "
        "at every start).\r\nThe use of the index can also be turned off in the Advanced dialog.\r\n\r\nClick the OK "
        "button to search the folders without the index.");
    EXPECT_EQ(boxes[0].find("Windows"), std::string::npos);
    // The fixture still answers boxes with 7, No, yet the search goes on: this box informs and
    // does not ask.
    EXPECT_EQ(v->Model(CFFindView::kFileTab)->rowCount(), 2);
}

TEST_F(FindWindowFixture, HeaderClicksSortAscendingThenDescendingAndMoveTheArrow)
{
    CFFindView* v = Open();
    Search(v, "judge");
    QHeaderView* header = v->List(CFFindView::kFileTab)->horizontalHeader();
    // Reads the names from the model row by row, which is the order the list shows.
    auto names = [v] {
        std::vector<std::string> out;
        CFFindResultModel* m = v->Model(CFFindView::kFileTab);
        for (int r = 0; r < m->rowCount(); ++r)
            out.push_back(m->index(r, 0).data().toString().toStdString());
        return out;
    };
    v->OnColumnClick(CFFindView::kFileTab, CFFindResultModel::kColName);
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(names(), (std::vector<std::string> {"one.hvk", "two.hvk"}));
    // A second click on the same column turns the order round.
    v->OnColumnClick(CFFindView::kFileTab, CFFindResultModel::kColName);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(names(), (std::vector<std::string> {"two.hvk", "one.hvk"}));
    // Another column starts ascending and takes the arrow; the start times are day 0 and day 3.
    v->OnColumnClick(CFFindView::kFileTab, CFFindResultModel::kColStart);
    EXPECT_EQ(header->sortIndicatorSection(), int(CFFindResultModel::kColStart));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // The rows stood as two, one after the descending sort, so the order by start time really
    // moves them.
    EXPECT_EQ(names(), (std::vector<std::string> {"one.hvk", "two.hvk"}));
    // A new search removes the arrow.
    Search(v, "judge");
    EXPECT_FALSE(header->isSortIndicatorShown());
}

TEST_F(FindWindowFixture, TwoSelectedRowsGreyTheMenuADoubleClickOpensTheFirst)
{
    CFFindView* v = Open();
    Search(v, "judge");
    QTableView* list = v->List(CFFindView::kFileTab);
    EXPECT_EQ(v->BuildListMenu(CFFindView::kFileTab), nullptr); // nothing selected
    list->selectAll();
    // The caller owns the menu it gets, so each one is held until the test ends.
    std::unique_ptr<QMenu> two(v->BuildListMenu(CFFindView::kFileTab));
    ASSERT_TRUE(two);
    for (QAction* a : two->actions()) {
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        }
    }
    list->selectRow(0);
    std::unique_ptr<QMenu> one(v->BuildListMenu(CFFindView::kFileTab));
    EXPECT_TRUE(one->actions().front()->isEnabled());
    EXPECT_EQ(one->actions().front()->text(), "&Open File\tDouble-click");

    // A busy player refuses (the request stays with the window), then one takes it over.
    std::vector<std::string> asked;
    std::unique_ptr<COpenRequest> taken;
    int answer = 0;
    openAnswer = [&](std::unique_ptr<COpenRequest>& req) {
        asked.push_back(req->strPath);
        // 1 means that the player has accepted and the request has been moved out; with 0 it must
        // stay where it is, since the window still owns it.
        if (answer == 1)
            taken = std::move(req);
        return answer;
    };
    // Opens the selected row. The answer is 0 here, so the refusal has to end in a message.
    v->OpenHit(CFFindView::kFileTab);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "The file cannot be opened at this time. The program is busy processing other data.");
    answer = 1;
    v->OpenHit(CFFindView::kFileTab);
    ASSERT_EQ(asked.size(), 2u);
    ASSERT_TRUE(taken);
    // The refused attempt and the accepted one ask for the same file, so a refusal changes nothing
    // about the selection.
    EXPECT_EQ(taken->strPath, asked[0]);
    ASSERT_TRUE(taken->pHit);
    EXPECT_EQ(taken->pHit->n[1], 2); // the hit lies in a bookmark's note
    // Still the one box from the refusal; a request that is taken over shows none.
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(FindWindowFixture, DetailsOfTheSelectedRowOfTheCurrentTab)
{
    CFFindView* v = Open();
    Search(v, "Case4711");
    v->Tabs()->setCurrentIndex(CFFindView::kDockTab);
    ASSERT_GE(v->Model(CFFindView::kDockTab)->rowCount(), 1);
    v->List(CFFindView::kDockTab)->selectRow(0);
    std::vector<std::string> names;
    // Takes the place of running the dialog modally, which would wait for a user. The names are
    // copied out inside the call because the dialog is only passed in for its length.
    v->runDetails = [&](CFFindDetDlg& dlg) {
        for (int i = 0; i < dlg.List()->topLevelItemCount(); ++i)
            names.push_back(dlg.List()->topLevelItem(i)->text(0).toStdString());
    };
    v->ShowSelectedDetails();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "Case:");
    EXPECT_EQ(names.back(), "Folder:");
}

TEST_F(FindWindowFixture, StopShowsStoppingWithTheButtonsOffUntilTheWorkerIsGone)
{
    CFFindView* v = Open();
    v->TextCombo()->SetEditText("judge");
    v->FolderCombo()->SetEditText(QString::fromStdString(tree.Root()));
    v->StartFind();
    ASSERT_TRUE(v->IsSearching());
    // Only asks the worker to stop and returns before it has ended, hence the status below. The
    // end shows up once WaitFor has run the event loop.
    v->StopFind(true);
    EXPECT_EQ(v->StatusLine()->text(), "Stopping...");
    for (QPushButton* b : {v->FindButton(), v->StopButton(), v->AdvancedButton(), v->DetailsButton()})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    ASSERT_TRUE(WaitFor([v] { return !v->IsStopping(); }));
    // Only the start of the text is compared, as the count after it depends on how far the worker
    // came before the stop.
    EXPECT_TRUE(v->StatusLine()->text().startsWith("Search stopped. "));
    EXPECT_TRUE(v->FindButton()->isEnabled());
    EXPECT_NE(v->TraceText().find("STOP FIND [1]"), std::string::npos);
}

TEST_F(FindWindowFixture, ClosingDuringASearchStopsItAndStoresTheWindowsValues)
{
    CFFindView* v = Open();
    v->TextCombo()->SetEditText("judge");
    v->FolderCombo()->SetEditText(QString::fromStdString(tree.Root()));
    v->StartFind();
    v->Tabs()->setCurrentIndex(CFFindView::kDockTab);
    // The search has not been waited for, so closing has to stop it. The options are read only
    // after the window is gone, when it can no longer change them.
    CloseFrame();
    EXPECT_EQ(opts.GetOptInt("FFindLastTab"), 1);
    const std::vector<std::string> texts = opts.GetOptStrList("FFindHistText");
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "judge");
    // The next window starts from them.
    CFFindView* again = Open();
    EXPECT_EQ(again->Tabs()->currentIndex(), 1);
    EXPECT_EQ(again->TextCombo()->currentText(), "judge");
    EXPECT_EQ(again->FolderCombo()->currentText().toStdString(), tree.Root());
}

TEST_F(FindWindowFixture, FrameClosedMaximizedReopensMaximized)
{
    Open();
    frame->showMaximized();
    // A change of the window state can arrive through the event loop, so the frame is closed only
    // after it reports being maximized.
    ASSERT_TRUE(WaitFor([this] { return frame->isMaximized(); }));
    CloseFrame();
    Open();
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_EQ(frame->windowTitle(), "Find in Files - Player");
}

TEST_F(FindWindowFixture, FrameFollowsTheMainFramesTopMostState)
{
    QWidget main;
    main.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Made here and not by Open, which gives the frame no main window to follow.
    frame = new CFFindFrame(&main, Host());
    EXPECT_TRUE(frame->windowFlags() & Qt::WindowStaysOnTopHint); // taken at creation
    frame->ShowFirst();
    frame->move(40, 50);
    const QPoint at = frame->pos();
    main.setWindowFlag(Qt::WindowStaysOnTopHint, false);
    // Qt hides a window when its flags change, so the frame has to show itself again, and at the
    // place it had; the checks below cover both.
    frame->ApplyTopMost();
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->pos(), at);
    // The main window is local to the test and gone before TearDown runs, so the frame made for it
    // is closed while it still exists.
    CloseFrame();
}

TEST_F(FindWindowFixture, TextFieldsLeavingTheFocusBecomeTheInsertSymbolTarget)
{
    QWidget* target = nullptr;
    auto host = Host();
    // A start of 0 or more reports a field that has lost the focus and becomes the target. A
    // negative one takes a field back, and clears the target only if it is that same field, so
    // another field's target is kept.
    host.lastEdit = [&](QWidget* edit, int start, int) {
        if (start >= 0)
            target = edit;
        else if (target == edit)
            target = nullptr;
    };
    frame = new CFFindFrame(nullptr, host);
    frame->ShowFirst();
    CFFindView* v = frame->View();
    v->TextCombo()->SetEditText("jud");
    QFocusEvent out(QEvent::FocusOut);
    // The event is sent to the field directly, so the test does not depend on which window has the
    // focus offscreen.
    QCoreApplication::sendEvent(v->TextCombo()->lineEdit(), &out);
    EXPECT_EQ(target, static_cast<QWidget*>(v->TextCombo()->lineEdit()));
    // Closing calls lastEdit, which writes to the local target, so it must happen before the test
    // body ends and not in TearDown.
    CloseFrame(); // the closed window's field is no target any more
    EXPECT_EQ(target, nullptr);
}

// The channel-activity dialogs offscreen over the demonstration recording: options stored
// before the search, bookmarks through a list over the real bookmark model, interruption,
// closing and destroying while a search runs, and the jump dialog.
#include "BookViewList.h"
#include "ButtonStyle.h"
#include "CadJumpDlg.h"
#include "CadProcDlg.h"
#include "ChnlsActvCtrl.h"
#include "PlaybackUiTestApp.h"
#include "player/playback/PlayTestUtil.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <filesystem>

using namespace playtest;

namespace {

// SetUp skips the whole case when nothing exists at this path, so a build without the sample
// reports skipped cases, not failures.
std::string SamplePath()
{
    return std::string(HVK_TEST_BINARY_DIR) + "/sample/court-sample.hvk";
}

// The list view's part over a real bookmark model.
struct FakeList : IBookViewList {
    explicit FakeList(CWorkBook& b) : book(b) { }
    void Reload() override { ++reloads; }
    void AddCadBookmark(int64_t pos, const std::string& text) override
    {
        // The true is what makes GetCadCnt count the bookmark, and the dialog's status line and
        // the tests' totals rest on that count.
        book.AddBookmark(pos, 0, true, text.c_str(), 0);
    }
    void DeleteCadBookmarks() override { book.DeleteCad(); }
    // Held by reference, so the book has to outlive the list. The fixture declares wf before list,
    // and members go in reverse order.
    CWorkBook& book;
    int reloads = 0;
};

// Replaces the modal questions and messages with recorded ones, so a case runs without a user and
// can check afterwards what was asked, and how often.
class TestProcDlg : public CCadProcDlg {
public:
    using CCadProcDlg::CCadProcDlg;
    // The reply given to every question until a test changes it. The default lets a repeated start
    // go ahead although old bookmarks exist.
    bool answer = true;
    std::vector<QString> asked, warned;
    int errors = 0;

protected:
    bool AskYesNo(const QString& text) override
    {
        asked.push_back(text);
        return answer;
    }
    void Warn(const QString& text) override { warned.push_back(text); }
    void ShowError() override { ++errors; }
    void OnWorkerStarting() override
    {
        // Raising the pause request here, before the worker runs, leaves no moment in which a fast
        // search could finish before the test acts on it.
        if (holdAtStart)
            longOp->bPause = true;
    }

public:
    bool holdAtStart = false;
    // Must be set before a start with holdAtStart on, because OnWorkerStarting dereferences it
    // without a check.
    CWorkFile::LongOp* longOp = nullptr;
};

// Gives each case its own open recording, options and list. The options are declared first and so
// outlive the work file that keeps a pointer to them.
class CadDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt widgets need an application object, so this comes before any dialog is made.
        TestApp();
        if (!std::filesystem::exists(SamplePath()))
            GTEST_SKIP() << "no sample recording built";
        // The error object is global. Clearing it makes the text printed by a failing assertion
        // belong to this case.
        g_MessErr.Clear();
        wf = std::make_unique<CWorkFile>(nullptr);
        wf->SetOptions(&opts);
        ASSERT_TRUE(wf->OpenWFile(SamplePath(), false, 0, false)) << g_MessErr.GetText();
        list = std::make_unique<FakeList>(wf->book);
    }
    void TearDown() override
    {
        // The dialog refers to wf and list, so it goes before those members are destroyed. After a
        // skip, or after the dialog has deleted itself, dlg is null and the delete does nothing.
        delete dlg;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TestProcDlg* Make(bool withList = true)
    {
        // The dialog gets the address of dlg and is expected to set it to null when destroyed;
        // WaitEnd, TearDown and the closing tests depend on this.
        dlg = new TestProcDlg(&dlg, nullptr, *wf, withList ? list.get() : nullptr);
        return dlg;
    }
    bool WaitEnd()
    {
        // True also when the dialog has gone, so a case in which it may close must check dlg
        // before using it again.
        return hvktest::WaitFor([&] { return !dlg || !dlg->IsRunning(); });
    }
    // Starts a search that holds before its first read: the pause request is set before the
    // worker starts.
    bool StartHeld()
    {
        dlg->holdAtStart = true;
        dlg->longOp = &wf->GetLongOp();
        dlg->OnStartInterrupt();
        // Switched off again so that a later plain start in the same case is not held.
        dlg->holdAtStart = false;
        // IsRunning alone would not show that the worker has reached its hold; bHeld does, and
        // from then on the search makes no progress until it is released.
        return dlg->IsRunning() && hvktest::WaitFor([&] { return wf->GetLongOp().bHeld.load(); });
    }
    QString Status() const { return dlg->StatusLabel()->text(); }

    TestOpts opts;
    std::unique_ptr<CWorkFile> wf;
    std::unique_ptr<FakeList> list;
    TestProcDlg* dlg = nullptr;
};

TEST(CadProcDlgValues, HoldSecondsFromMilliseconds)
{
    // Exact halves go down and anything above goes up: 1500 gives 1 but 1501 gives 2, 500 gives 0
    // but 501 gives 1. Results are kept within 0 to 10, so 20000 gives 10 and -5 gives 0.
    const std::pair<int, int> cases[]
        = {{1500, 1}, {1501, 2}, {1000, 1}, {0, 0}, {499, 0}, {500, 0}, {501, 1}, {20000, 10}, {-5, 0}};
    for (auto [ms, s] : cases)
        EXPECT_EQ(CCadProcDlg::HoldSecFromMs(ms), s) << ms;
}

TEST_F(CadDlgTest, StoredHoldShowsWholeSecondsAndRestoreDefaultsFollowsTheValues)
{
    // Stored before Make, because the dialog takes its starting values from the options. 1500 ms
    // shows as 1 s, which equals the default, so there is nothing to restore.
    opts.PutInt("CadDelay", 1500);
    Make();
    EXPECT_EQ(dlg->HoldBox()->value(), 1);
    EXPECT_FALSE(dlg->RestoreButton()->isEnabled()); // 0 and 1 s are the defaults
    dlg->SensSlider()->setValue(1);
    EXPECT_TRUE(dlg->RestoreButton()->isEnabled());
    dlg->OnRestoreDefaults();
    EXPECT_EQ(dlg->SensSlider()->value(), 0);
    EXPECT_FALSE(dlg->RestoreButton()->isEnabled());
    dlg->HoldBox()->setValue(4);
    EXPECT_TRUE(dlg->RestoreButton()->isEnabled());
    EXPECT_EQ(Status(), "Detection was not executed.");
    EXPECT_FALSE(dlg->DeleteButton()->isEnabled());
}

TEST_F(CadDlgTest, DetectionStoresTheOptionsFirstAndFillsOneBookmarkPerTurn)
{
    opts.PutInt("BookShowSpeak", 0);
    Make();
    int speakers = 0;
    // The handler adds up the signal's values, so speakers can reach 1 only if the dialog asked
    // for speakers to be shown, which BookShowSpeak had switched off.
    QObject::connect(dlg, &CCadProcDlg::ShowSpeakers, [&](int on) { speakers += on; });
    // Neither value is a default, so finding them in the options and later in the detector proves
    // that they came from these controls.
    dlg->SensSlider()->setValue(-1);
    dlg->HoldBox()->setValue(3);
    dlg->OnStartInterrupt();
    // Read straight after the start, without waiting: the options must be stored before the search
    // uses them. The 3 s of the box are stored as 3000 ms.
    EXPECT_EQ(opts.GetOptInt("CadSens"), -1);
    EXPECT_EQ(opts.GetOptInt("CadDelay"), 3000);
    EXPECT_TRUE(dlg->ProgressBar()->isVisibleTo(dlg));
    EXPECT_EQ(dlg->StartButton()->text(), "Interrupt");
    // The detector belongs to the running search until the worker ends, so its settings are read
    // after the wait.
    ASSERT_TRUE(WaitEnd());
    // The search ran with them.
    EXPECT_EQ(wf->play->cad.Detector(0)->GetThreshold(), 16.0);
    EXPECT_EQ(wf->play->cad.Detector(0)->GetHold(), 3.0);
    // Back to the defaults for the turns of the sample.
    dlg->OnRestoreDefaults();
    dlg->OnStartInterrupt();
    ASSERT_TRUE(WaitEnd());
    EXPECT_EQ(dlg->errors, 0) << g_MessErr.GetText();
    EXPECT_EQ(wf->book.GetCadCnt(), 3);
    EXPECT_EQ(Status(), "Detection was executed. There are 3 CAD bookmarks.");
    EXPECT_GE(list->reloads, 1);
    EXPECT_GE(speakers, 1);
    EXPECT_EQ(dlg->StartButton()->text(), "Start Detection");
    EXPECT_TRUE(dlg->DeleteButton()->isEnabled());
    EXPECT_EQ(wf->GetLongOp().nKind, 0);
    // Starting again asks before the old ones go.
    dlg->answer = false;
    // The three bookmarks of the second run make the dialog ask, and the answer No must leave both
    // them and the idle state alone.
    dlg->OnStartInterrupt();
    ASSERT_EQ(dlg->asked.size(), 2u); // the first was for the second run
    EXPECT_FALSE(dlg->IsRunning());
    EXPECT_EQ(wf->book.GetCadCnt(), 3);
    // answer is still false here, so the count reaching 0 shows that deleting does not depend on a
    // Yes. With no bookmarks left the status falls back to its first text.
    dlg->OnDeleteBookmarks();
    EXPECT_EQ(wf->book.GetCadCnt(), 0);
    EXPECT_EQ(Status(), "Detection was not executed.");
}

TEST_F(CadDlgTest, WithoutAListWindowNoBookmarkChanges)
{
    // Added before the dialog exists, so the opening status already counts it and the start has
    // something to ask about.
    wf->book.AddBookmark(0, 0, true, "ch# Judge", 0);
    Make(false);
    EXPECT_EQ(Status(), "Detection was executed. There are 1 CAD bookmarks.");
    dlg->OnStartInterrupt();
    ASSERT_TRUE(WaitEnd());
    EXPECT_EQ(dlg->asked.size(), 1u);
    EXPECT_EQ(wf->book.GetCadCnt(), 1);
    // The search still finds the three turns, but without a list there is nothing to delete or add
    // bookmarks through, so the book keeps its one.
    EXPECT_EQ(wf->play->cad.results.size(), 3u);
    EXPECT_EQ(Status(), "Detection was executed. There are 1 CAD bookmarks.");
}

TEST_F(CadDlgTest, InterruptedRunMakesNoBookmarks)
{
    Make();
    for (bool fromView : {false, true}) {
        // Holding the worker makes sure the interruption meets a search in progress on both
        // passes; the same dialog must be able to start again after the first.
        ASSERT_TRUE(StartHeld());
        // Here the flag is set directly, past the dialog. This test does not clear bPause, so the
        // cancel has to get the worker out of its hold.
        if (fromView)
            wf->GetLongOp().bCancel = true; // the main view's answer to its own question
        else
            dlg->OnStartInterrupt(); // Interrupt
        ASSERT_TRUE(WaitEnd());
        EXPECT_EQ(Status(), "Detection was interrupted.") << fromView;
        EXPECT_EQ(wf->book.GetCadCnt(), 0);
        EXPECT_EQ(dlg->errors, 0);
        EXPECT_EQ(wf->GetLongOp().nKind, 0);
    }
}

TEST_F(CadDlgTest, ClosingWhileRunningAndAnsweringNoKeepsItRunning)
{
    Make();
    ASSERT_TRUE(StartHeld());
    dlg->answer = false;
    // Closing during a search asks first. With No the dialog stays, and since StartHeld had set
    // bPause, its clearing is also what lets the held worker continue.
    dlg->reject();
    ASSERT_EQ(dlg->asked.size(), 1u);
    EXPECT_EQ(dlg->asked[0], "Do you want to interrupt the current operation?");
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->IsRunning());
    EXPECT_FALSE(wf->GetLongOp().bPause); // the question is over: the search goes on
    ASSERT_TRUE(WaitEnd());
    ASSERT_NE(dlg, nullptr);
    // All three turns are there, so neither the hold nor the question cost the search any part of
    // the recording.
    EXPECT_EQ(wf->book.GetCadCnt(), 3);
    // Yes while running closes the dialog once the worker has ended.
    dlg->answer = true;
    ASSERT_TRUE(StartHeld());
    dlg->reject();
    // The dialog is destroyed through a deferred delete, which ordinary event processing outside
    // an event loop may leave pending, so each poll delivers it explicitly.
    ASSERT_TRUE(hvktest::WaitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return dlg == nullptr;
    }));
}

TEST_F(CadDlgTest, DestroyingTheDialogMidRunLeavesNoLongOperationFlag)
{
    Make();
    ASSERT_TRUE(StartHeld());
    // The worker is still held at this point, so the destructor has to release and end it, then
    // clear the shared operation state that the next operation on this file would find.
    delete dlg;
    EXPECT_EQ(dlg, nullptr);
    const CWorkFile::LongOp& op = wf->GetLongOp();
    EXPECT_EQ(op.nKind, 0);
    EXPECT_FALSE(op.bPause);
    EXPECT_FALSE(op.bCancel);
    EXPECT_FALSE(op.bCancellable);
    EXPECT_EQ(wf->hProgressWnd, nullptr);
    EXPECT_FALSE(wf->play->bCadRunning);
    // Delivers whatever the worker may have posted; a message still aimed at the destroyed dialog
    // would show up here.
    QCoreApplication::processEvents(); // the worker's end went with the dialog
}

TEST_F(CadDlgTest, PlayingRefusesToStart)
{
    Make();
    // Set by hand, since nothing really plays, and put back right after the call so that the rest
    // of the case sees an idle player.
    wf->play->bPlaying = true;
    dlg->OnStartInterrupt();
    wf->play->bPlaying = false;
    ASSERT_EQ(dlg->warned.size(), 1u);
    EXPECT_EQ(dlg->warned[0], "Stop playing before detection starts.");
    EXPECT_FALSE(dlg->IsRunning());
}

class TestJumpDlg : public CCadJumpDlg {
public:
    using CCadJumpDlg::CCadJumpDlg;
    int errors = 0;

protected:
    void ShowError() override { ++errors; }
};

TEST_F(CadDlgTest, JumpDialogMovesThePositionToTheNextTurnOrLeavesIt)
{
    struct Case {
        double cur;
        int chnl;
        double expect; // -1: not found
    };
    // From 5 s, channel 2 has its next turn at about 16.06 s. From 12 s, channel 0 has none left,
    // which still ends as an accepted dialog without an error.
    for (const Case c : {Case {5.0, 2, 16.06}, Case {12.0, 0, -1.0}}) {
        wf->play->dCurSec = c.cur;
        TestJumpDlg jump(nullptr, *wf, c.chnl, "Defence attorney");
        EXPECT_EQ(jump.TextLabel()->text(), "Jumping to the next activity in channel Defence attorney ...");
        double moved = -1;
        // Notes the position and returns true, as a seek that worked. If it is never called, moved
        // stays at -1.
        jump.SetSeek([&](double s) { return moved = s, true; });
        jump.show();
        ASSERT_TRUE(hvktest::WaitFor([&] { return !jump.isVisible(); }));
        EXPECT_EQ(jump.result(), QDialog::Accepted);
        EXPECT_EQ(jump.errors, 0);
        EXPECT_FALSE(jump.WasInterrupted());
        if (c.expect < 0) {
            EXPECT_EQ(jump.GetJumpPos(), -1.0);
            EXPECT_EQ(moved, -1.0);
        } else {
            // The found start may differ from the expected one by up to half a second, but the
            // seek must receive exactly the position that the dialog reports.
            EXPECT_NEAR(jump.GetJumpPos(), c.expect, 0.5);
            EXPECT_EQ(moved, jump.GetJumpPos());
        }
        EXPECT_EQ(wf->GetLongOp().nKind, 0);
    }
}

TEST_F(CadDlgTest, InterruptedJumpDoesNotMove)
{
    wf->play->dCurSec = 5.0;
    TestJumpDlg jump(nullptr, *wf, 2, "3");
    bool moved = false;
    jump.SetSeek([&](double) { return moved = true; });
    jump.show();
    jump.reject();
    // The search must have ended as soon as reject returns, while the window itself may take some
    // more event processing to disappear.
    EXPECT_FALSE(jump.IsRunning());
    ASSERT_TRUE(hvktest::WaitFor([&] { return !jump.isVisible(); }));
    EXPECT_TRUE(jump.WasInterrupted());
    EXPECT_FALSE(moved);
    EXPECT_EQ(wf->GetLongOp().nKind, 0);
}

} // namespace

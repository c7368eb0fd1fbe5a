// The player view's file check and the edits it sends while the recording is edited on the
// server.
#include "ViewCloseFakes.h"

#include "HvkDockVal.h"
#include "HvkFixNota.h"

namespace {

// Runs the view's file check on a recording with an unsaved bookmark and looks at the answer, the
// time to the next check, the errors shown and whether the edit reached the disk. A table covers
// plain, refused, waiting and busy cases; further tests follow several checks in a row, where
// earlier failures and the timer's period carry over. With server editing on, a check also sends
// the pending footer and can end the session, which closes the recording. The last table sends
// fixed notes and a docket directly and compares the result codes.
struct CheckRow {
    const char* name;
    // Sets the case up on the open recording with a pending bookmark.
    std::function<void(ViewCloseEnv&)> arrange;
    int ask;
    bool result;
    int interval; // the next check in ms
    bool saved;
    size_t errors;
};

class ViewCheckTable : public ViewCloseEnv, public ::testing::WithParamInterface<CheckRow> { };

TEST_P(ViewCheckTable, SavesAndReArms)
{
    const CheckRow& r = GetParam();
    const std::string p = Open("check.hvk");
    const uint32_t id = AddBookmark();
    r.arrange(*this);
    EXPECT_EQ(view->CheckSaveFile(r.ask), r.result);
    EXPECT_EQ(view->CheckTimerInterval(), r.interval);
    EXPECT_EQ(host.errors.size(), r.errors) << FirstError();
    EXPECT_EQ(view->WorkFile()->IsModified(), !r.saved);
    // Unsaved cases end here. For the others the file is closed and opened again, so the bookmark
    // must come from disk and not from memory.
    if (!r.saved)
        return;
    view->CloseFile(0, 0, 1);
    ASSERT_EQ(view->OpenLocalFile(p, false), 1);
    EXPECT_TRUE(view->WorkFile()->book.FindItem(id).has_value());
}

const auto kNothing = [](ViewCloseEnv&) {};
// A read-only work file stands for any save that fails.
const auto kRefused = [](ViewCloseEnv& t) { t.view->WorkFile()->bReadOnly = true; };

// False means the caller must not go on: the user cancelled, or an asking check met a long
// operation. Declining still gives true, with the edit unsaved. A failed save sets the next check
// to 60 s. A waiting server does the same without an error, but an asking check saves despite it.
// A long operation or channel detection saves nothing, shows nothing and leaves the 10 s period
// alone.
INSTANTIATE_TEST_SUITE_P(Cases, ViewCheckTable,
    ::testing::Values(CheckRow {"Saved", kNothing, 0, true, 10000, true, 0},
        CheckRow {"SavedAsked", kNothing, 1, true, 10000, true, 0},
        CheckRow {"Failed", kRefused, 0, true, 60000, false, 1},
        CheckRow {"FailedDeclined",
            [](ViewCloseEnv& t) {
                kRefused(t);
                // An asking check puts the failure to the user, so the answer has to be queued
                // beforehand. No accepts that the edit stays unsaved.
                t.host.answers = {ViewBox::kIdNo};
            },
            1, true, 60000, false, 1},
        CheckRow {"FailedCancelled",
            [](ViewCloseEnv& t) {
                kRefused(t);
                t.host.answers = {ViewBox::kIdCancel};
            },
            1, false, 60000, false, 1},
        CheckRow {"ServerWaiting", [](ViewCloseEnv& t) { t.BeginWebEdit()->event = false; }, 0, true, 60000, false, 0},
        CheckRow {
            "ServerWaitingAsked", [](ViewCloseEnv& t) { t.BeginWebEdit()->event = false; }, 1, true, 10000, true, 0},
        CheckRow {"LongOperation", [](ViewCloseEnv& t) { t.longOp.nKind = 1; }, 0, true, 10000, false, 0},
        CheckRow {"LongOperationAsked", [](ViewCloseEnv& t) { t.longOp.nKind = 13; }, 1, false, 10000, false, 0},
        CheckRow {"ChannelDetection", [](ViewCloseEnv& t) { t.view->WorkFile()->play->bCadRunning = true; }, 0, true,
            10000, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewCloseEnv, ALastingFailureIsShownOnceUntilItChanges)
{
    Open("lasting.hvk");
    AddBookmark();
    view->WorkFile()->bReadOnly = true;
    // Each check fails for the same reason, but only the first shows it; otherwise the timer would
    // bring up the same box every minute.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(view->CheckSaveFile(0));
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].rfind("The program cannot save the file \"", 0), 0u) << host.errors[0];
    EXPECT_EQ(view->CheckTimerInterval(), 60000);
    EXPECT_FALSE(g_MessErr.IsError()) << "nothing stale is left behind";

    host.answers = {ViewBox::kIdNo};
    EXPECT_TRUE(view->CheckSaveFile(1));
    EXPECT_EQ(host.errors.size(), 2u) << "an asking check shows it again";

    // A good save clears the remembered failure. That is why the same cause counts as new
    // afterwards and is shown a third time.
    view->WorkFile()->bReadOnly = false; // the folder is back
    EXPECT_TRUE(view->CheckSaveFile(0));
    EXPECT_FALSE(view->LastCheckError().IsError());
    view->WorkFile()->bReadOnly = true;
    // The save left nothing modified, so a new edit is needed before a check has anything to fail
    // on.
    AddBookmark(16000);
    EXPECT_TRUE(view->CheckSaveFile(0));
    EXPECT_EQ(host.errors.size(), 3u) << "after a good save a new failure is shown";
}

TEST_F(ViewCloseEnv, TheTimerSavesAnEditByItselfAndKeepsRunning)
{
    Open("timer.hvk");
    EXPECT_EQ(view->CheckTimerInterval(), 10000);
    AddBookmark();
    view->FireCheckTimer();
    EXPECT_FALSE(view->WorkFile()->IsModified());
    EXPECT_EQ(view->CheckTimerInterval(), 10000);
    view->WorkFile()->bReadOnly = true;
    AddBookmark(24000);
    view->FireCheckTimer();
    EXPECT_EQ(view->CheckTimerInterval(), 60000);
    // Channel detection makes the check do nothing, and the period stays at what the failure set,
    // 60 s. In the table the same case reads 10 s only because no check had failed before it.
    view->WorkFile()->play->bCadRunning = true;
    view->FireCheckTimer();
    EXPECT_EQ(view->CheckTimerInterval(), 60000) << "a check with nothing to do keeps the timer at its period";
    view->CloseFile(0, 0, 1);
    view->FireCheckTimer();
    EXPECT_EQ(view->CheckTimerInterval(), 60000) << "and so does one without a recording";
}

TEST_F(ViewCloseEnv, DuringServerEditingEachSaveIsSent)
{
    Open("sent.hvk");
    auto log = BeginWebEdit();
    AddBookmark();
    EXPECT_TRUE(view->CheckSaveFile(0));
    ASSERT_EQ(log->ops.size(), 1u);
    EXPECT_EQ(log->ops[0].text, "<footer/>");
    // Footers sent by a check are not final, so the session stays open for more edits.
    EXPECT_FALSE(log->ops[0].final);

    log->footer.clear(); // nothing pending: nothing sent
    EXPECT_TRUE(view->CheckSaveFile(0));
    EXPECT_EQ(log->ops.size(), 1u);

    // No new edit is made: a pending footer alone is enough for the check to send.
    log->footer = "<footer2/>";
    log->sendOk = false; // the server refuses: editing ends and the recording closes
    // The check returns true even though it has closed the recording. After any check during
    // server editing WorkFile() may be null, and a pointer fetched earlier must not be used.
    EXPECT_TRUE(view->CheckSaveFile(0));
    EXPECT_EQ(view->WorkFile(), nullptr);
    EXPECT_FALSE(view->IsWebEditing());
    EXPECT_EQ(log->aborts, 1);
    ASSERT_FALSE(host.errors.empty());
    EXPECT_NE(host.errors.back().find("The server did not answer.\r\nThe file will be closed."), std::string::npos)
        << host.errors.back();
}

TEST_F(ViewCloseEnv, AnEndPutOffByADialogRunsAtTheNextCheck)
{
    Open("pending.hvk");
    // The end of editing passes two gates. An open dialog puts it off, since closing would take
    // the recording away beneath it; after that the session's event must be set. Each check tries
    // again, and only the last one here closes the file.
    auto log = BeginWebEdit();
    host.modal = true;
    view->AbortWebEdit();
    ASSERT_NE(view->WorkFile(), nullptr) << "not under an open dialog";
    EXPECT_TRUE(view->IsWebEditing());
    host.modal = false;
    log->event = false;
    EXPECT_TRUE(view->CheckSaveFile(0));
    EXPECT_NE(view->WorkFile(), nullptr) << "the session is not ready yet";
    log->event = true;
    EXPECT_TRUE(view->CheckSaveFile(0));
    EXPECT_EQ(view->WorkFile(), nullptr);
    EXPECT_TRUE(log->deleted);
    EXPECT_TRUE(host.HasBox("The file will be closed."));
    EXPECT_EQ(view->CheckTimerInterval(), 10000);
}

struct SendRow {
    const char* name;
    bool webEdit, buildOk, sendOk;
    // 1 is sent, 0 means nothing went out because editing is off, the data could not be built or
    // there is no record, and -1 means the server refused.
    int result;
    // The sites added for the fixed notes and for the docket: in the application error for 0,
    // in the session's for -1.
    const char* notesSite;
    const char* dockSite;
};

class ViewSendTable : public ViewCloseEnv, public ::testing::WithParamInterface<SendRow> { };

TEST_P(ViewSendTable, FixedNotesAndDocketAnswerOneZeroOrMinusOne)
{
    const SendRow& r = GetParam();
    Open("send.hvk");
    std::shared_ptr<WebEditLog> log;
    if (r.webEdit) {
        log = BeginWebEdit();
        log->buildOk = r.buildOk, log->sendOk = r.sendOk;
    }
    structHvkFixNota notes;
    CHvkDockVal dock;
    for (const bool docket : {false, true}) {
        SCOPED_TRACE(docket ? "docket" : "fixed notes");
        // Both error objects are emptied for each pass, so the docket cannot pass on a site that
        // the fixed notes left behind.
        g_MessErr.Clear();
        view->WebEditError().Clear();
        const int got = docket ? view->WebEditSendDock(&dock, 3) : view->WebEditSendFixNota(&notes, 3);
        EXPECT_EQ(got, r.result);
        const std::string points = r.result == 0 ? g_MessErr.GetPoint() : view->WebEditError().GetPoint();
        // Rows that expect no site hold null pointers, which must not reach find().
        if (r.notesSite) {
            EXPECT_NE(points.find(docket ? r.dockSite : r.notesSite), std::string::npos) << points;
        }
        // log is null in the row without server editing; that row expects 0, so it never gets in
        // here.
        if (r.result == 1) {
            ASSERT_FALSE(log->ops.empty());
            EXPECT_EQ(log->ops.back().text, docket ? "docket" : "notes");
            EXPECT_TRUE(log->ops.back().final);
            EXPECT_EQ(log->ops.back().changed, 3);
        }
    }
    // Holds in each row, even where editing is on and sending would work.
    EXPECT_EQ(view->WebEditSendFixNota(nullptr, 1), 0) << "no record, nothing sent";
    EXPECT_NE(view->WorkFile(), nullptr) << "the calling dialog decides what follows";
}

// In NotEditing the two success flags have no effect, as no session is begun to carry them.
INSTANTIATE_TEST_SUITE_P(Cases, ViewSendTable,
    ::testing::Values(SendRow {"Sent", true, true, true, 1, nullptr, nullptr},
        SendRow {"NotEditing", false, true, true, 0, nullptr, nullptr},
        SendRow {"NotBuilt", true, false, true, 0, "S3Y4M3NKPVLDOSG", "7PUN3AZGZ17SEYP"},
        SendRow {"Refused", true, true, false, -1, "AOR22EM0GXNOTIW", "HUWLNOJQM220ZWG"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

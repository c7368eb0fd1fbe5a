// Closing the open recording from the player view, and files attached to it.
#include "CommandIds.h"
#include "ViewCloseFakes.h"

#include "WorkAttach.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace {

// Records whether the work file was still there when the output went.
class OrderVideoOut : public IViewVideoOut {
public:
    OrderVideoOut(CMainView& v, CloseHost& h) : m_view(v), m_host(h) { }
    ~OrderVideoOut() override
    {
        // The destructor asks the view for its work file while it runs, so the recorded string
        // tells whether the output went before or after the file was let go. It goes into the same
        // list as the host's calls, which fixes its place among them.
        m_host.steps.push_back(m_view.WorkFile() ? "output freed, work file there" : "output freed after");
    }
    bool IsWriterActive() const override { return false; }
    void Stop() override { }
    bool HasGraph() const override { return true; }
    bool RebuildRenderer() override { return true; }

private:
    CMainView& m_view;
    CloseHost& m_host;
};

// step, manual and videoWnd are handed to CloseFile in this order. A non-zero videoWnd also makes
// the test expect the "hide video" step.
struct CloseRow {
    const char* name;
    int step, manual, videoWnd;
    bool saved; // the pending bookmark is in the recording afterwards
};

class ViewCloseTable : public ViewCloseEnv, public ::testing::WithParamInterface<CloseRow> { };

// Closes a playing recording that has an unsaved bookmark, then opens the file again: the
// bookmark's id can be found there only if the close wrote it to disk.
TEST_P(ViewCloseTable, SavesOnlyWhenAskedAndTearsDownInOrder)
{
    const CloseRow& r = GetParam();
    // Open empties host.steps after opening, so the list compared below holds the steps of this
    // close alone.
    const std::string p = Open("close.hvk");
    const uint32_t id = AddBookmark();
    // The view owns the output through its slot, so the "output freed" step is recorded when the
    // view clears that slot. The slot must be filled before the close, or the expected list would
    // lack that step.
    view->VideoOuts()[3] = std::make_unique<OrderVideoOut>(*view, host);
    view->DoCommand(Cmd::kPlay, false);
    ASSERT_TRUE(view->IsPlaying());

    view->CloseFile(r.step, r.manual, r.videoWnd);

    EXPECT_EQ(view->WorkFile(), nullptr);
    EXPECT_FALSE(view->IsPlaying());
    EXPECT_FALSE(view->IsWebEditing());
    EXPECT_EQ(player.stops, 1);
    std::vector<std::string> want = {"stop detection", "sound image"};
    if (r.videoWnd)
        want.push_back("hide video");
    // The output has to go while the work file still exists, and the host hears "closed" only
    // after that.
    want.insert(want.end(), {"output freed, work file there", "closed"});
    EXPECT_EQ(host.steps, want);
    EXPECT_TRUE(std::all_of(view->VideoOuts().begin(), view->VideoOuts().end(), [](auto& o) { return !o; }));
    EXPECT_TRUE(host.boxes.empty()) << "a save that succeeds asks nothing";
    EXPECT_TRUE(host.errors.empty()) << FirstError();

    ASSERT_EQ(view->OpenLocalFile(p, false), 1);
    EXPECT_EQ(view->WorkFile()->book.FindItem(id).has_value(), r.saved);
}

// Only step 0 together with manual 1 saves. OpenAnother and Destroy have manual 0, and
// AfterSealing has step 1, so in these three the pending bookmark is lost.
INSTANTIATE_TEST_SUITE_P(Roads, ViewCloseTable,
    ::testing::Values(CloseRow {"MenuClose", 0, 1, 1, true}, CloseRow {"ServerReopen", 0, 1, 0, true},
        CloseRow {"OpenAnother", 0, 0, 0, false}, CloseRow {"Destroy", 0, 0, 1, false},
        CloseRow {"AfterSealing", 1, 1, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewCloseEnv, AFailedSaveAsksAndCancelKeepsTheRecordingOpen)
{
    Open("ro.hvk");
    AddBookmark();
    view->WorkFile()->bReadOnly = true; // the save is refused
    host.answers = {ViewBox::kIdCancel};
    view->CloseFile(0, 1, 1);
    ASSERT_NE(view->WorkFile(), nullptr) << "Cancel keeps it";
    // Cancel must stop the close before the sound image is released and before the outputs go,
    // since the user goes on working with this recording. Stopping the detection is the one step
    // that comes before the question.
    EXPECT_TRUE(host.steps == std::vector<std::string> {"stop detection"});
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_NE(host.errors[0].find("The program cannot save the file"), std::string::npos) << host.errors[0];
    EXPECT_TRUE(host.HasBox("Save changes to "));

    // The answers are used up one to a question. The error count below adds up over both closes:
    // one from the cancelled close, one from the second close's first attempt and one from the
    // retry after Yes, so 3.
    host.answers = {ViewBox::kIdYes, ViewBox::kIdNo}; // tried again, then left unsaved
    view->CloseFile(0, 1, 1);
    EXPECT_EQ(view->WorkFile(), nullptr);
    EXPECT_EQ(host.errors.size(), 3u) << "an asking check shows each failure";
}

TEST_F(ViewCloseEnv, ChangedSealedAreasAreEncipheredBeforeTheCloseCompletes)
{
    const std::string p = Open("seal.hvk", 4, true);
    ASSERT_TRUE(view->WorkFile()->bPassword);
    CWorkBook& book = view->WorkFile()->book;
    // The two marks bound one area. The recording has 16000 bytes a second, so 8000 is at 0.5 s
    // and 48000 at 3 s of its 4 seconds.
    ASSERT_NE(book.AddSealMark(true, 8000, 8000, 0), 0u);
    ASSERT_NE(book.AddSealMark(false, 48000, 48000, 0), 0u);
    // This flag stands for sealed areas changed since the last sealing. It makes the close start
    // the long operation first, and it must be clear again in the reopened file.
    book.SealChanged = 1;

    view->DoCommand(Cmd::kClose, false);
    ASSERT_NE(view->WorkFile(), nullptr) << "the sealing runs first";
    EXPECT_EQ(longOp.nKind.load(), 9);
    EXPECT_EQ(view->CheckTimerInterval(), 0) << "no file check under the sealing";
    // The close command has returned with the recording still open, so the test has to run the
    // event loop until the work file is gone. It gives up after 20 seconds.
    ASSERT_TRUE(WaitUntil(
        [&] {
            QCoreApplication::processEvents();
            return view->WorkFile() == nullptr;
        },
        20000))
        << FirstError();
    EXPECT_EQ(longOp.nKind.load(), 0);
    // The check interval is back to its normal value once the sealing is over, although no
    // recording is open at this point.
    EXPECT_EQ(view->CheckTimerInterval(), 10000);
    ASSERT_EQ(view->OpenLocalFile(p, false), 1);
    EXPECT_EQ(view->WorkFile()->book.GetCount(), 2) << "both seal marks were saved";
    EXPECT_FALSE(view->WorkFile()->book.SealChanged.load());
}

// ---- attaching

TEST_F(ViewCloseEnv, ALocalAttachmentIsInTheRecordingAfterAReopen)
{
    const std::string p = Open("att.hvk");
    const std::string src = Source("exhibit.pdf", 150000);
    host.attachOk = true;
    host.chosen.path = src, host.chosen.name = "exhibit.pdf";
    // The attachment is placed at the playback position, which is why the reopened item's position
    // is compared with SecToPos(1.5).
    view->WorkFile()->play->dCurSec = 1.5;
    view->DoCommand(Cmd::kAttach, false);
    ASSERT_EQ(host.attachDialogs, 1);
    EXPECT_FALSE(host.offered.sealOffered) << "not unlocked with a password";
    EXPECT_TRUE(host.errors.empty()) << FirstError();
    EXPECT_EQ(view->CheckTimerInterval(), 10000);
    // rfind with start 0 finds the text only at the very beginning, so this checks that the
    // remembered folder begins with the test's own folder.
    EXPECT_EQ(opts.GetOptStr("FoldLastAttach").rfind(dir.string(), 0), 0u);
    // Events are processed before host.passed is read, so that a message the command has queued is
    // counted too.
    QCoreApplication::processEvents();
    EXPECT_NE(std::find(host.passed.begin(), host.passed.end(), int(Msg::BookItemAttach)), host.passed.end());

    view->CloseFile(0, 1, 1);
    ASSERT_EQ(view->OpenLocalFile(p, false), 1);
    CWorkFile& wf = *view->WorkFile();
    uint32_t id = 0;
    // The top four bits of an item id hold its kind, and attachments have 10 there: their ids run
    // from 0xA0000000 to 0xAFFFFFFF.
    for (int i = 0; i < wf.book.GetCount(); ++i)
        if (wf.book.GetItemId(i) >> 28 == 10)
            id = wf.book.GetItemId(i);
    ASSERT_NE(id, 0u) << "the attachment item";
    EXPECT_EQ(wf.book.GetItemPos(id), int64_t(wf.SecToPos(1.5)));
    uint64_t off = 0, size = 0;
    std::string path;
    // Starts at a value other than the expected 0, so the check below passes only if GetAttachInfo
    // really wrote the flags.
    uint32_t flags = 9;
    ASSERT_TRUE(wf.GetAttachInfo(nullptr, id, &off, &size, &path, &flags)) << g_MessErr.GetText();
    EXPECT_EQ(size, 150000u);
    EXPECT_EQ(flags, 0u);
}

TEST_F(ViewCloseEnv, TheSealBoxIsOfferedOnlyForAnUnlockedLocalRecording)
{
    Open("sealbox.hvk", 4, true);
    CWorkBook& book = view->WorkFile()->book;
    ASSERT_NE(book.AddSealMark(true, 8000, 8000, 0), 0u);
    ASSERT_NE(book.AddSealMark(false, 48000, 48000, 0), 0u);
    book.ItemsToMarks();
    book.RebuildSealMap();                 // as if the area were sealed already
    view->WorkFile()->play->dCurSec = 1.0; // inside the sealed area
    // host.attachOk is still false, so the dialog counts as cancelled: nothing is attached, and
    // the same recording and position serve for the second half of the test.
    view->DoCommand(Cmd::kAttach, false);
    ASSERT_EQ(host.attachDialogs, 1);
    EXPECT_TRUE(host.offered.sealOffered);
    EXPECT_TRUE(host.offered.sealChecked) << "ticked inside a sealed area";

    BeginWebEdit();
    view->DoCommand(Cmd::kAttach, false);
    ASSERT_EQ(host.attachDialogs, 2);
    EXPECT_FALSE(host.offered.sealOffered) << "never while server editing";
}

TEST_F(ViewCloseEnv, ASealedAttachmentIsStoredSealed)
{
    // Open leaves the password in the options, so the second opening below can unlock the
    // recording as well.
    const std::string p = Open("sealatt.hvk", 4, true);
    host.attachOk = true;
    host.chosen.path = Source("secret.txt", 5000), host.chosen.name = "secret.txt", host.chosen.seal = true;
    view->DoCommand(Cmd::kAttach, false);
    EXPECT_TRUE(host.errors.empty()) << FirstError();
    view->CloseFile(0, 1, 1);
    ASSERT_EQ(view->OpenLocalFile(p, false), 1);
    CWorkFile& wf = *view->WorkFile();
    ASSERT_EQ(wf.book.GetCount(), 1);
    const uint32_t id = wf.book.GetItemId(0);
    uint64_t off = 0, size = 0;
    std::string path;
    uint32_t flags = 0;
    ASSERT_TRUE(wf.GetAttachInfo(nullptr, id, &off, &size, &path, &flags)) << g_MessErr.GetText();
    EXPECT_EQ(size, 5000u);
    // The bit with value 2 marks a sealed attachment. The size reported above is still that of the
    // plain source file.
    EXPECT_EQ(flags & 2, 2u) << "stored sealed";
}

TEST_F(ViewCloseEnv, NoAttachingToAReadOnlyOrGrowingRecording)
{
    Open("locked.hvk");
    host.attachOk = true;
    host.chosen.path = Source("a.txt", 10);
    for (const bool growing : {false, true}) {
        // Each pass sets exactly one obstacle: first read-only and not growing, then growing and
        // not read-only. Either alone must keep the dialog from opening.
        view->WorkFile()->bReadOnly = !growing;
        view->WorkFile()->bOnline = growing;
        view->DoCommand(Cmd::kAttach, false);
        EXPECT_EQ(host.attachDialogs, 0);
    }
    view->WorkFile()->bOnline = false;
    EXPECT_EQ(view->WorkFile()->book.GetCount(), 0);
}

TEST_F(ViewCloseEnv, AFailedLocalWriteClosesWithoutKeepingTheItem)
{
    const std::string p = Open("gone.hvk");
    host.attachOk = true;
    host.chosen.path = (dir / "missing.pdf").string(); // cannot be opened
    const uint32_t keep = AddBookmark();
    view->DoCommand(Cmd::kAttach, false);
    EXPECT_EQ(view->WorkFile(), nullptr) << "the recording is closed";
    EXPECT_TRUE(host.HasBox("The file will be closed. If you want to continue working with it then open it again."));
    ASSERT_EQ(view->OpenLocalFile(p, false), 1);
    CWorkBook& book = view->WorkFile()->book;
    EXPECT_TRUE(book.FindItem(keep).has_value()) << "the other changes were saved";
    EXPECT_EQ(book.GetCount(), 1) << "no attachment item without its data";
}

// ---- attaching during server editing

std::vector<fs::path> TempCopies()
{
    std::vector<fs::path> out;
    const std::string folder = AttachPrivateFolder(nullptr);
    // Only names that begin with "att" count as temporary copies; other files in the folder are
    // passed over. The folder must exist, as directory_iterator throws otherwise.
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind("att", 0) == 0)
            out.push_back(e.path());
    return out;
}

TEST_F(ViewCloseEnv, AServerAttachmentIsCopiedSentAndItsCopyRemoved)
{
    Open("web.hvk");
    auto log = BeginWebEdit();
    const std::string src = Source("scan.tiff", 200000);
    host.attachOk = true;
    host.chosen.path = src, host.chosen.name = "scan.tiff";
    view->DoCommand(Cmd::kAttach, false);
    EXPECT_TRUE(host.errors.empty()) << FirstError();
    ASSERT_EQ(log->attaches.size(), 1u);
    const WebEditLog::Attach& a = log->attaches[0];
    EXPECT_EQ(a.length, 200000u);
    EXPECT_EQ(a.footer, "<footer/>");
    std::ifstream in(src, std::ios::binary);
    // The fake session read the copy inside SendAttach. That is the only time to compare its
    // contents, because the file is removed before the command returns.
    EXPECT_TRUE(a.bytes == std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    EXPECT_EQ(fs::path(a.file).extension(), ".tiff");
    EXPECT_EQ(fs::path(a.file).parent_path(), fs::path(AttachPrivateFolder(nullptr)));
    EXPECT_FALSE(fs::exists(a.file)) << "the temporary copy is gone";
    EXPECT_EQ(log->waits, 1);
    EXPECT_EQ(log->hides, 1);
    ASSERT_NE(view->WorkFile(), nullptr);
    EXPECT_TRUE(view->IsWebEditing());
    // The id sent to the server must be the id of the item in the local book, or the two sides
    // would speak of different attachments.
    const auto item = view->WorkFile()->book.FindItem(a.id);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->AttachSize, 200000);
    EXPECT_EQ(view->CheckTimerInterval(), 10000);
}

struct ServerFailRow {
    const char* name;
    // Runs after the source file and the dialog's answer are set up and before the command, so a
    // row may change the file, the answer or the session's replies.
    std::function<void(ViewCloseEnv&, WebEditLog&)> arrange;
    bool copied; // the wait window was shown
};

class ViewAttachFailTable : public ViewCloseEnv, public ::testing::WithParamInterface<ServerFailRow> { };

TEST_P(ViewAttachFailTable, EndsServerEditingLeavingNoCopy)
{
    Open("webfail.hvk");
    auto log = BeginWebEdit();
    host.attachOk = true;
    host.chosen.path = Source("big.bin", 200000), host.chosen.name = "big.bin";
    GetParam().arrange(*this, *log);
    view->DoCommand(Cmd::kAttach, false);
    EXPECT_EQ(view->WorkFile(), nullptr) << "the recording is closed";
    EXPECT_FALSE(view->IsWebEditing());
    EXPECT_TRUE(log->deleted);
    EXPECT_EQ(log->aborts, 1);
    EXPECT_EQ(log->waits, GetParam().copied ? 1 : 0);
    EXPECT_EQ(log->hides, log->waits);
    // Nothing may have been sent, except in the Refused row, where the sending itself is what
    // fails.
    EXPECT_TRUE(log->attaches.empty() || !log->attachOk);
    EXPECT_TRUE(TempCopies().empty());
    EXPECT_TRUE(host.HasBox("The file will be closed.")
        || (!host.errors.empty() && host.errors.back().find("The file will be closed.") != std::string::npos));
}

// With cancelAfter at 1 the first poll compares 0 with 1 and goes on, and the second compares 1
// with 1 and cancels.
INSTANTIATE_TEST_SUITE_P(Failures, ViewAttachFailTable,
    ::testing::Values(ServerFailRow {"Over4GiB",
                          [](ViewCloseEnv& t, WebEditLog&) {
                              // Size, name and 1024 bytes of record just past the 32-bit limit.
                              const std::string name = "huge.bin";
                              // The name has 8 characters, so the size becomes 4294966264, and
                              // with 8 and 1024 added the sum is 4294967296, one more than 32 bits
                              // can hold.
                              fs::resize_file(t.host.chosen.path, 0xFFFFFFFFull - 1024 - name.size() + 1);
                              // The name's length is part of the sum. With the 7 characters of
                              // "big.bin" the total would be 4294967295, which still fits.
                              t.host.chosen.name = name;
                          },
                          false},
        ServerFailRow {"CancelledCopy", [](ViewCloseEnv&, WebEditLog& l) { l.cancelAfter = 1; }, true},
        ServerFailRow {"Refused", [](ViewCloseEnv&, WebEditLog& l) { l.attachOk = false; }, true},
        ServerFailRow {"NoFooter", [](ViewCloseEnv&, WebEditLog& l) { l.footerOk = false; }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewCloseEnv, ASessionEndedWhileTheCopyRunsStopsIt)
{
    Open("closed.hvk");
    auto log = BeginWebEdit();
    host.attachOk = true;
    host.chosen.path = Source("long.bin", 300000), host.chosen.name = "long.bin";
    // Another road ends the session and closes the recording between two blocks.
    log->onShowWait = [&] {
        // The call is queued so that it runs from the event loop after ShowWait has returned.
        // Called directly, it would delete the session while one of its own methods is still
        // running.
        QMetaObject::invokeMethod(
            view.get(), [&] { view->AbortWebEdit(); }, Qt::QueuedConnection);
    };
    view->DoCommand(Cmd::kAttach, false);
    EXPECT_EQ(view->WorkFile(), nullptr);
    EXPECT_TRUE(log->deleted);
    EXPECT_EQ(log->aborts, 1) << "ended once, by the other road";
    EXPECT_EQ(log->hides, 0) << "the session is gone: nothing more is asked of it";
    EXPECT_TRUE(log->attaches.empty());
    EXPECT_TRUE(TempCopies().empty());
}

TEST_F(ViewCloseEnv, AnAttachmentJustUnderTheLimitIsNotRefused)
{
    Open("edge.hvk");
    auto log = BeginWebEdit();
    const std::string name = "edge.bin";
    host.attachOk = true;
    host.chosen.path = Source(name.c_str(), 0), host.chosen.name = name;
    // The 8 characters of the name make the size 4294966263, and the sum with name and record is
    // exactly 4294967295, the largest that is accepted. Resizing an empty file avoids writing all
    // those bytes one by one.
    fs::resize_file(host.chosen.path, 0xFFFFFFFFull - 1024 - name.size());
    log->cancelAfter = 0; // stop at once: only the refusal before copying matters here
    view->DoCommand(Cmd::kAttach, false);
    // The wait window is shown only once the size check has passed, so a count of 1 proves that
    // the attachment was not refused.
    EXPECT_EQ(log->waits, 1) << "the copy began";
    EXPECT_TRUE(TempCopies().empty());
}

} // namespace

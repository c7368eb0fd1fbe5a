// The view's export launchers and server editing over fake engines, dialogs and servers, on a
// real recording: what reaches the engine, the long operation around it, the reports, the
// clean-up of a failed MPEG-4 export and the order of a server-editing start.
#include "AppExportEngine.h"
#include "AppTestApp.h"
#include "BookItem.h"
#include "CommandIds.h"
#include "ExportDialogs.h"
#include "ExportEngine.h"
#include "MainOpt.h"
#include "MainView.h"
#include "ViewFakes.h"
#include "WaitUntil.h"
#include "NullEdWbMgr.h"
#include "WebEditMgr.h"
#include "player/export/ExpHvkReopen.h"
#include "player/settings/OptStoreEnv.h"
#include "player/workfile/WorkTestRecording.h"

#include <gtest/gtest.h>

#include <QProgressBar>

#include <QThread>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct FakeDialogs : IExportDialogs {
    int answer = 1;
    ExportChoice choice;
    std::vector<ExportDlg> asked;
    int Run(ExportDlg kind, QWidget*, CWorkFile&, ExportChoice* out) override
    {
        asked.push_back(kind);
        *out = choice;
        if (answer < 0)
            g_MessErr.SetError("FAKEDIALOGFAIL1", 0, "no profile");
        return answer;
    }
};

struct FakeEngine : IExportEngine {
    std::atomic<int> result {1};
    std::vector<ExportOp> ops;
    std::vector<ExportJob> jobs;
    std::function<void(const ExportJob&, const ExportProgress&)> work;
    std::vector<std::string> tracksOut;
    std::vector<std::string> burned;
    bool pdf = true;
    std::atomic<bool> onUiThread {false};
    int Run(ExportOp op, CWorkFile&, const ExportJob& job, const ExportProgress& progress,
        std::vector<std::string>* tracks) override
    {
        onUiThread = QThread::currentThread() == qApp->thread();
        ops.push_back(op);
        jobs.push_back(job);
        if (work)
            work(job, progress);
        if (job.burn && tracks)
            *tracks = tracksOut;
        const int r = result.load();
        if (r < 0)
            g_MessErr.SetError("FAKEENGINEFAIL1", 0, "engine failed");
        return r;
    }
    bool BurnTracks(CWorkFile&, std::vector<std::string> tracks) override
    {
        burned = std::move(tracks);
        return true;
    }
    bool HasPdfWriter() const override { return pdf; }
};

struct FakeMgr : NullEdWbMgr {
    bool beginOk = true;
    int* begins = nullptr;
    bool Begin(CMessError&) override { return ++*begins, beginOk; }
    bool GetFileUrl(std::string* url, CMessError&) override { return *url = "hvkhttp://x/y", true; }
    bool IsLimited() const override { return true; }
};

struct FakeServer : IWebEditServer {
    bool beginOk = true;
    bool seenEditingAtBegin = true;
    int begins = 0;
    CMainView** view = nullptr;
    bool OpenedStamp(CWorkFile&, WebStamp* out, CMessError*) override { return *out = {1, 2}, true; }
    bool CurrentStamp(CWorkFile&, WebStamp* out, CMessError*) override { return *out = {1, 2}, true; }
    std::string EditUrl(CWorkFile&) override { return "hvkhttp://server/edit"; }
    std::unique_ptr<IEdWbMgr> MakeMgr(CMessError& err, const std::string&) override
    {
        auto m = std::make_unique<FakeMgr>();
        m->beginOk = beginOk;
        m->begins = &begins;
        if (!beginOk)
            err.SetError("FAKEBEGINFAILED", 0, "server refused");
        // What the view says about editing while the session is being set up.
        seenEditingAtBegin = (*view)->IsWebEditing();
        return m;
    }
};

class ViewExportTest : public OptStoreEnv {
public:
    void SetUp() override
    {
        OptStoreEnv::SetUp();
        AppTestApp();
        g_MessErr.Clear();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("viewexp-" + std::to_string(getpid()) + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        view = std::make_unique<CMainView>(opts, host, player, longOp);
        view->OnInitialUpdate();
        server.view = &raw;
        raw = view.get();
        view->SetExportServices({&engine, &dialogs, &server});
        const std::string rec = (dir / "rec.hvk").string();
        structHvkTabl t;
        t.nAudioLen = 32000, t.nPosStep = 1, t.items = {{0, 0}};
        const std::vector<uint8_t> data(32000, 0);
        COneErrInfo err;
        ASSERT_TRUE(hvktest::WriteRecording(rec, hvktest::PcmMeta(1), t, data.data(), data.size(), nullptr, &err));
        ASSERT_EQ(view->OpenLocalFile(rec, false), 1);
        dialogs.choice.path = (dir / "out" / "export.mp4").string();
    }
    void TearDown() override
    {
        view.reset();
        fs::remove_all(dir);
        OptStoreEnv::TearDown();
    }
    bool Finished()
    {
        return WaitUntil([&] { return !view->IsExportRunning() && longOp.nKind.load() == 0; });
    }

    fs::path dir;
    CMainOpt opts;
    FakeViewHost host;
    FakeViewPlayer player;
    CWorkFile::LongOp longOp;
    FakeDialogs dialogs;
    FakeEngine engine;
    FakeServer server;
    CMainView* raw = nullptr;
    std::unique_ptr<CMainView> view;
};

// The stored file type picks the engine's operation.
TEST_F(ViewExportTest, FileTypeChoosesTheOperation)
{
    const struct {
        int type;
        ExportOp op;
    } rows[] = {{1, ExportOp::WavBook}, {32, ExportOp::Hvk}, {64, ExportOp::Media}, {128, ExportOp::MediaProfile}};
    for (const auto& r : rows) {
        opts.SetOptInt("ExpWavFType", r.type);
        engine.ops.clear();
        view->ExpWav();
        ASSERT_TRUE(Finished());
        ASSERT_EQ(engine.ops.size(), 1u) << r.type;
        EXPECT_EQ(engine.ops[0], r.op) << r.type;
    }
    EXPECT_TRUE(host.errors.empty());
    // The store keeps other values out: the launcher never sees an unknown type from there.
    opts.SetOptInt("ExpWavFType", 7);
    EXPECT_NE(opts.GetOptInt("ExpWavFType"), 7);
}

// The container copy through the program's own engine: Export with the file type 32 copies
// the dialog's choice (the whole recording, then its first second); the whole-recording copy
// (file type 0, which the stored option never holds) runs through the engine's operation.
// Each copy opens in the player and its data checksum verifies; the data is the recording's.
TEST_F(ViewExportTest, ContainerCopiesThePlayerOpensAndThatVerify)
{
    CAppExportEngine real;
    view->SetExportServices({&real, &dialogs, &server});
    const std::string rec = (dir / "rec.hvk").string();
    const std::vector<uint8_t> source = exptest::Reopen(rec).data;
    ASSERT_EQ(source.size(), 32000u);
    CWorkFile wf(nullptr);
    wf.SetOptions(&opts);
    ASSERT_TRUE(wf.OpenWFile(rec, false, 0, false)) << g_MessErr.GetText();
    uint64_t oneSecond = 0; // where the recording's own look-up places the end of the first second
    ASSERT_TRUE(wf.GetXPos(1, &oneSecond, nullptr, nullptr, 0));
    auto check = [&](const std::string& path, size_t bytes, const std::string& what) {
        const exptest::Reopened copy = exptest::Reopen(path);
        EXPECT_TRUE(copy.checksumOk) << what;
        ASSERT_EQ(copy.data.size(), bytes) << what;
        EXPECT_TRUE(std::equal(copy.data.begin(), copy.data.end(), source.begin())) << what;
        CWorkFile reopened(nullptr);
        reopened.SetOptions(&opts);
        EXPECT_TRUE(reopened.OpenWFile(path, false, 0, false)) << what << ": " << g_MessErr.GetText();
    };
    opts.SetOptInt("ExpWavFType", 32);
    for (const double endSec : {-1.0, 1.0}) {
        const std::string what = "end " + std::to_string(endSec);
        dialogs.choice.path = (dir / ("copy" + std::to_string(int(endSec)) + ".hvk")).string();
        dialogs.choice.startSec = 0, dialogs.choice.endSec = endSec;
        view->ExpWav();
        ASSERT_TRUE(Finished()) << what;
        EXPECT_TRUE(host.errors.empty()) << what;
        check(dialogs.choice.path, endSec < 0 ? 32000 : size_t(oneSecond), what);
    }
    ExportJob job;
    job.path = (dir / "whole.hvk").string();
    ExportProgress progress;
    progress.cancelled = [] { return false; };
    g_MessErr.Clear();
    ASSERT_EQ(real.Run(ExportOp::HvkWhole, wf, job, progress, nullptr), 1) << g_MessErr.GetText();
    check(job.path, 32000, "whole");
}

// With neither note kind chosen the program's own items still go out: the recording's events
// become the WAV's cue points, the clerk's notes stay out.
TEST_F(ViewExportTest, WavWithNeitherNoteKindKeepsTheRecordingEvents)
{
    CAppExportEngine real;
    view->SetExportServices({&real, &dialogs, &server});
    CBookItem pause;
    pause.Id = MakeBookId(BK_PAUSE, 1);
    pause.Pos = pause.DataPos = 16000;
    view->WorkFile()->book.AddItem(pause);
    CBookItem note;
    note.Id = MakeBookId(BK_BOOKMARK, 2);
    note.Pos = note.DataPos = 8000;
    note.PublNote = "the clerk's own note";
    view->WorkFile()->book.AddItem(note);
    opts.SetOptInt("ExpWavFType", 1);
    opts.SetOptInt("ExpWavBM", 0);
    dialogs.choice.path = (dir / "events.wav").string();
    dialogs.choice.startSec = 0, dialogs.choice.endSec = -1;
    view->ExpWav();
    ASSERT_TRUE(Finished());
    EXPECT_TRUE(host.errors.empty());
    std::ifstream in(dialogs.choice.path, std::ios::binary);
    const std::string wav {std::istreambuf_iterator<char>(in), {}};
    const size_t cue = wav.find("cue ");
    ASSERT_NE(cue, std::string::npos) << "the pause is a cue point";
    ASSERT_LE(cue + 12, wav.size());
    EXPECT_EQ(uint8_t(wav[cue + 8]), 1u) << "one cue point: the pause";
    EXPECT_EQ(wav.find("the clerk's own note"), std::string::npos);
}

// The export runs off the UI thread as long operation 1, its progress reaches the view, the
// user's cancel ends it as interrupted without an error box.
TEST_F(ViewExportTest, RunsOffTheUiThreadAndAnInterruptIsNoError)
{
    std::atomic<bool> started {false};
    engine.result = 0;
    engine.work = [&](const ExportJob&, const ExportProgress& p) {
        started = true;
        p.report(40);
        while (!p.cancelled())
            std::this_thread::yield();
    };
    opts.SetOptInt("ExpWavFType", 1);
    view->ExpWav();
    ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
    EXPECT_EQ(longOp.nKind.load(), 1);
    EXPECT_TRUE(longOp.bCancellable.load());
    EXPECT_FALSE(view->IsCommandEnabled(Cmd::kExport));
    longOp.bCancel = true;
    ASSERT_TRUE(Finished());
    EXPECT_FALSE(engine.onUiThread.load());
    EXPECT_TRUE(host.errors.empty());
    EXPECT_FALSE(longOp.bCancel.load());
    EXPECT_FALSE(longOp.bCancellable.load());
}

// A running export shows its progress: the bar (after half a second) with the cancel button,
// and the percent in the title; the end takes both away.
TEST_F(ViewExportTest, AnExportShowsItsProgressUntilItEnds)
{
    std::atomic<uint64_t> now {1000};
    view->SetClockForTest([&] { return now.load(); });
    std::atomic<int> step {0};
    engine.result = 1;
    engine.work = [&](const ExportJob&, const ExportProgress& p) {
        step = 1;
        while (step.load() == 1)
            std::this_thread::yield();
        p.report(40);
        while (step.load() == 2)
            std::this_thread::yield();
        p.report(70);
        while (step.load() == 3)
            std::this_thread::yield();
    };
    opts.SetOptInt("ExpWavFType", 1);
    view->ExpWav();
    ASSERT_TRUE(WaitUntil([&] { return step.load() == 1; }));
    now += 600;
    step = 2;
    ASSERT_TRUE(WaitUntil([&] { return view->IsProgressShown(); })) << "the export's percent reached the view";
    auto* bar = view->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisibleTo(view.get()));
    EXPECT_EQ(bar->value(), 0) << "the bar starts where it appears";
    step = 3;
    ASSERT_TRUE(WaitUntil([&] { return bar->value() == 50; })) << "70 % over a base of 40";
    ASSERT_FALSE(host.titlePercents.empty());
    EXPECT_EQ(host.titlePercents.back(), 50);
    step = 4;
    ASSERT_TRUE(Finished());
    EXPECT_FALSE(bar->isVisibleTo(view.get()));
    EXPECT_EQ(host.titlePercents.back(), -1) << "the percent leaves the title";
}

// Closing the recording while an export reads it ends the export first, and with it the long
// operation.
TEST_F(ViewExportTest, ClosingEndsARunningExportFirst)
{
    std::atomic<bool> started {false};
    engine.result = 0;
    engine.work = [&](const ExportJob&, const ExportProgress& p) {
        started = true;
        while (!p.cancelled())
            std::this_thread::yield();
    };
    opts.SetOptInt("ExpWavFType", 1);
    view->ExpWav();
    ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
    view->CloseFile(1, 0, 0);
    EXPECT_EQ(view->WorkFile(), nullptr);
    EXPECT_FALSE(view->IsExportRunning());
    EXPECT_EQ(longOp.nKind.load(), 0);
    EXPECT_FALSE(longOp.bCancel.load());
}

// A sealed-segments dialog that did not ask hands on 4; one that asked hands on its choice.
TEST_F(ViewExportTest, SealedHandlingNotAskedBecomesFour)
{
    opts.SetOptInt("ExpWavFType", 1);
    for (auto [asked, passed] : {std::pair {-1, 4}, {2, 2}, {0, 0}}) {
        dialogs.choice.sealed = asked;
        view->ExpWav();
        ASSERT_TRUE(Finished());
        EXPECT_EQ(engine.jobs.back().sealed, passed) << asked;
    }
}

// Changed sealed bookmarks that are not enciphered yet: warned, nothing asked or written.
TEST_F(ViewExportTest, ChangedSealedBookmarksRefuseTheExport)
{
    view->WorkFile()->book.SealChanged = 1;
    view->ExpMP4();
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_TRUE(engine.ops.empty());
    EXPECT_TRUE(host.HasBox("You have changed sealed bookmarks."));
}

// A failed MPEG-4 export with the web player takes back what it wrote and nothing else: the
// user's files in the output folder stay.
TEST_F(ViewExportTest, FailedMp4RemovesOnlyWhatItCreated)
{
    const fs::path out = dir / "out";
    fs::create_directories(out / "old");
    std::ofstream(out / "mine.txt") << "keep";
    dialogs.choice.webPlayer = true;
    engine.result = -1;
    engine.work = [&](const ExportJob& job, const ExportProgress&) {
        fs::create_directories(out / "player" / "js");
        std::ofstream(out / "player" / "js" / "a.js") << "x";
        std::ofstream(job.path) << "partial";
    };
    view->ExpMP4();
    ASSERT_TRUE(Finished());
    EXPECT_TRUE(fs::exists(out / "mine.txt"));
    EXPECT_TRUE(fs::exists(out / "old"));
    EXPECT_FALSE(fs::exists(out / "player"));
    EXPECT_FALSE(fs::exists(out / "export.mp4"));
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(engine.jobs[0].pcmBits, 16);
    EXPECT_EQ(engine.jobs[0].pcmRate, 8000);
}

// A new output folder that a failed export made goes away whole.
TEST_F(ViewExportTest, FailedMp4RemovesTheFolderItMade)
{
    dialogs.choice.webPlayer = true;
    engine.result = -1;
    engine.work = [&](const ExportJob& job, const ExportProgress&) {
        fs::create_directories(fs::path(job.path).parent_path());
        std::ofstream(job.path) << "partial";
    };
    view->ExpMP4();
    ASSERT_TRUE(Finished());
    EXPECT_FALSE(fs::exists(dir / "out"));
}

// An audio CD whose tracks are to be burned hands them on as long operation 14.
TEST_F(ViewExportTest, AudioCdBurnHandsOverAsKind14)
{
    opts.SetOptBool("ExpCDDABurnUse", true);
    engine.tracksOut = {"t1.wav", "t2.wav"};
    view->ExpCDDA();
    ASSERT_TRUE(WaitUntil([&] { return !view->IsExportRunning() && longOp.nKind.load() == 14; }));
    EXPECT_EQ(engine.burned, engine.tracksOut);
    EXPECT_TRUE(longOp.bCancellable.load());
    EXPECT_EQ(engine.jobs[0].splitKind, opts.GetOptBool("ExpCDDASplitBook") ? 51 : 32);
}

// Without a PDF writer the PDF export says so and asks nothing.
// Asked to interrupt a burn, the user learns when the disc is write-once and would be lost.
TEST_F(ViewExportTest, InterruptingTheBurnOfAWriteOnceDiscWarnsThatItIsLost)
{
    opts.SetOptBool("ExpCDDABurnUse", true);
    engine.tracksOut = {"t1.wav"};
    view->ExpCDDA();
    ASSERT_TRUE(WaitUntil([&] { return !view->IsExportRunning() && longOp.nKind.load() == 14; }));
    for (const int writeOnce : {0, 1, -1}) {
        view->WorkFile()->nWriteOnce = writeOnce;
        host.boxes.clear();
        host.answers = {ViewBox::kIdNo};
        EXPECT_EQ(view->CancelLongOp(), 0) << writeOnce;
        ASSERT_EQ(host.boxes.size(), 1u) << writeOnce;
        EXPECT_EQ(host.boxes[0].text.rfind("Do you want to interrupt the current operation?", 0), 0u);
        EXPECT_EQ(
            host.boxes[0].text.find("You are using a disc that can only be written on once.") != std::string::npos,
            writeOnce == 1)
            << host.boxes[0].text;
    }
    EXPECT_FALSE(longOp.bCancel.load());
    view->WorkFile()->nWriteOnce = -1;
    longOp.nKind = 0;
}

TEST_F(ViewExportTest, PdfWithoutWriterIsRefused)
{
    engine.pdf = false;
    view->ExpPDF();
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_TRUE(host.HasBox("PDF writer"));
}

// Server editing counts as begun only after the server's session began: a refused begin leaves
// it off, with the session's error shown.
TEST_F(ViewExportTest, WebEditIsOnOnlyAfterBeginSucceeds)
{
    server.beginOk = false;
    view->BeginWebEdit();
    EXPECT_FALSE(server.seenEditingAtBegin);
    EXPECT_FALSE(view->IsWebEditing());
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0], "server refused");

    server.beginOk = true;
    view->BeginWebEdit();
    EXPECT_FALSE(server.seenEditingAtBegin);
    EXPECT_TRUE(view->IsWebEditing());
    EXPECT_TRUE(view->IsWebEditLimited());
    view->ResetWebEdit();
    EXPECT_FALSE(view->IsWebEditing());
    EXPECT_FALSE(view->IsWebEditLimited());
}

} // namespace

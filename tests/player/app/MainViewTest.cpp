// The player view over real recordings (made by the project's writer and by mksample), with
// the application's boxes, dialogs and playback replaced by recorders.
#include "AppMsgEvent.h"
#include "AppTestApp.h"
#include "CommandIds.h"
#include "EnterPassDlg.h"
#include "MainOpt.h"
#include "MainView.h"
#include "ViewFakes.h"
#include "WorkKey.h"
#include "WorkMsg.h"
#include "player/settings/OptStoreEnv.h"
#include "player/workfile/FakeNetFile.h"
#include "player/workfile/LiveRecorder.h"
#include "player/workfile/WorkTestRecording.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

namespace fs = std::filesystem;

namespace {

const std::string kKey = "VIEWKEY-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghij";

// A complete recording of one channel of 8 kHz PCM; protected with "secret" when asked.
void WriteTestRecording(const std::string& path, int seconds, bool protect = false)
{
    // The rate is 16000 bytes per second, which is 8000 samples of two bytes, so a two-second
    // recording holds 32000 bytes.
    CHvkMeta meta = hvktest::PcmMeta(1);
    if (protect) {
        HvkCryptInfo info;
        // "secret" is the password that later tests type into the dialog or keep in the settings.
        // Changing it here breaks the unlocking tests, which repeat the word.
        CWorkKey::MakeBlock(kKey, "secret", "override", info);
        meta.SetCrypt(info);
    }
    structHvkTabl t;
    const uint64_t bytes = uint64_t(seconds) * 16000;
    // The position table has a single entry at zero, so a recording of whatever length asked for
    // is described as one piece. The audio bytes are all zero, because these tests look at lengths
    // and positions and not at sound.
    t.nAudioLen = bytes, t.nPosStep = 1, t.items = {{0, 0}};
    const std::vector<uint8_t> data(size_t(bytes), 0);
    COneErrInfo err;
    // A fatal assertion leaves just this function. The caller still gets its path back and goes
    // on, so a failed write shows up again as a failed open.
    ASSERT_TRUE(hvktest::WriteRecording(path, meta, t, data.data(), data.size(), nullptr, &err)) << err.GetText();
}

// The file factory is given nothing but the address, so the local file that plays the server's
// copy is passed through this global. A test sets it before it opens an address, because MakeNet
// reads it when the net file is made.
std::string g_netBacking;
std::unique_ptr<IWorkNetFile> MakeNet(const std::string& url)
{
    return std::make_unique<FakeNetFile>(g_netBacking, url);
}

// Each test has a settings store and runtime folder of its own (the view clears the list of
// extracted attachments there).
class ViewTest : public OptStoreEnv {
public:
    // The base class sets up the settings store first, because NewView at the end already builds a
    // view that reads options. The folder must exist by then too, since the tests write their
    // recordings into it.
    void SetUp() override
    {
        OptStoreEnv::SetUp();
        AppTestApp();
        g_MessErr.Clear();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test's name keep parallel runs apart. A parameterised test's name
        // contains a slash, as in "OpensByEveryRoad/Row0", so the folder is nested and needs
        // create_directories.
        dir = fs::temp_directory_path() / ("view-" + std::to_string(getpid()) + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        NewView();
    }
    // The view goes first, while its recording, its options and the settings store still exist.
    // The net file factory is set for the whole process, so it is taken back here and does not
    // reach the next test.
    void TearDown() override
    {
        view.reset();
        SetWorkNetFileFactory(nullptr);
        fs::remove_all(dir);
        OptStoreEnv::TearDown();
    }
    // Also called by tests in mid-run to imitate a second start: the options stay, the view is
    // new. The old view is destroyed before the new one is built, so two views never share the
    // fakes.
    void NewView()
    {
        view.reset();
        view = std::make_unique<CMainView>(opts, host, player, longOp);
        // Fixes Shift and Ctrl as not pressed, so that channel commands do not depend on the state
        // of a real keyboard. A row that needs the keys sets them again.
        view->SetModifiersForTest(false, false);
        view->OnInitialUpdate();
    }
    std::string Recording(const char* name, int seconds = 2, bool protect = false)
    {
        const std::string p = (dir / name).string();
        WriteTestRecording(p, seconds, protect);
        return p;
    }
    // Takes ownership of the data. OnDrop is a direct call, so the data can be deleted as soon as
    // it returns.
    void Drop(QMimeData* mime)
    {
        view->OnDrop(mime);
        delete mime;
    }
    // Posted messages reach the view only while events run. A test can therefore check the state
    // between a post and its delivery, and must call this before it expects an effect.
    void Run() { QCoreApplication::processEvents(); }

    fs::path dir;
    CMainOpt opts;
    FakeViewHost host;
    FakeViewPlayer player;
    // Tests set nKind by hand to pretend that a long operation is running; 0 means that there is
    // none.
    CWorkFile::LongOp longOp;
    // Declared last, so it is destroyed before the options, the fakes and the operation state it
    // was built with.
    std::unique_ptr<CMainView> view;
};

// The ways a file name can reach the view. Give() turns each into the event or call that the view
// would get from the user or from another window.
enum class Road { CommandLine, Dialog, DropUrl, DropText, Paste, FindRequest };

// One case of the opening test. The files are made by a function and not by the table, because the
// table is built before a test has a folder to put them in.
struct OpenRow {
    const char* name;
    // The text handed to the road, and the file that must be open afterwards (empty: none).
    std::function<std::pair<std::string, std::string>(ViewTest&)> make;
    Road road;
    // An empty string is a third case: exactly one error must be shown, whatever its text. Null
    // demands that there be none.
    const char* error; // part of the error shown, or null for none
};

class ViewOpenTest : public ViewTest, public ::testing::WithParamInterface<OpenRow> {
protected:
    void Give(Road road, const std::string& text)
    {
        switch (road) {
        case Road::CommandLine:
            // The message is only queued by the post; Run() delivers it, so the open is over when
            // this branch ends.
            PostAppMsg(view.get(), Msg::OpenFile, 0, 0, text);
            Run();
            break;
        case Road::Dialog:
            // The fake dialog answers at once with this path, so the command opens the file
            // without waiting for a user.
            host.dialogPath = text, host.dialogOk = true;
            view->DoCommand(Cmd::kOpen, false);
            break;
        case Road::DropUrl: {
            auto* mime = new QMimeData;
            mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(text))});
            Drop(mime);
            break;
        }
        case Road::DropText: {
            auto* mime = new QMimeData;
            mime->setText(QString::fromStdString(text));
            Drop(mime);
            break;
        }
        case Road::Paste: {
            QApplication::clipboard()->setText(QString::fromStdString(text));
            // The key event is sent straight to the view, which needs no focus for it and has
            // handled the paste when sendEvent returns.
            QKeyEvent key(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
            QCoreApplication::sendEvent(view.get(), &key);
            break;
        }
        case Road::FindRequest: {
            auto req = std::make_unique<COpenRequest>();
            req->strPath = text;
            req->pHit = std::make_unique<FindHitRec>();
            // The request is passed by reference so that ownership can depend on the answer. With
            // 1 the view has taken it and the pointer is empty; with 0 the sender still owns it.
            ASSERT_EQ(view->SendOpenFileReq(req), 1);
            EXPECT_FALSE(req);
            EXPECT_EQ(view->WorkFile(), nullptr); // the open runs after the sender's call
            Run();
            break;
        }
        }
    }
};

// Runs the separate sample program. The quotes keep a path with spaces in one piece, and a
// non-zero exit status is recorded as a failure while the path is still returned.
std::string MkSample(ViewTest& t)
{
    const std::string p = (t.dir / "sample.hvk").string();
    const std::string cmd = std::string(HVK_MKSAMPLE) + " '" + p + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return p;
}

// The rows cover openings that must succeed and four that must leave no recording open: a missing
// file, a name of 304 characters, a folder and a file with other content. The folder is the one
// that fails without an error box.
const OpenRow kOpenRows[] = {
    {"writer recording from the command line",
        [](ViewTest& t) {
            auto p = t.Recording("a.hvk");
            return std::pair(p, p);
        },
        Road::CommandLine, nullptr},
    {"quoted command-line path with text after the quote",
        [](ViewTest& t) {
            auto p = t.Recording("q.hvk");
            // Yields the path in quotes followed by " -play". The view must take what stands
            // between the quotes and leave the rest out of the file name.
            return std::pair("\"" + p + "\" -play", p);
        },
        Road::CommandLine, nullptr},
    {"mksample recording from the Open dialog",
        [](ViewTest& t) {
            auto p = MkSample(t);
            return std::pair(p, p);
        },
        Road::Dialog, nullptr},
    {"dropped file",
        [](ViewTest& t) {
            auto p = t.Recording("d.hvk");
            return std::pair(p, p);
        },
        Road::DropUrl, nullptr},
    {"dropped path as text",
        [](ViewTest& t) {
            auto p = t.Recording("t.hvk");
            return std::pair(p, p);
        },
        Road::DropText, nullptr},
    {"pasted path",
        [](ViewTest& t) {
            auto p = t.Recording("p.hvk");
            return std::pair(p, p);
        },
        Road::Paste, nullptr},
    {"find request",
        [](ViewTest& t) {
            auto p = t.Recording("f.hvk");
            return std::pair(p, p);
        },
        Road::FindRequest, nullptr},
    {"link to a recording opens its target",
        [](ViewTest& t) {
            // The view is handed the link but must report the target, so the expected path differs
            // from the text given.
            auto p = t.Recording("target.hvk");
            const auto link = (t.dir / "link.hvk").string();
            fs::create_symlink(p, link);
            return std::pair(link, p);
        },
        Road::DropUrl, nullptr},
    {"missing file", [](ViewTest& t) { return std::pair((t.dir / "none.hvk").string(), std::string()); },
        Road::CommandLine, "is not found"},
    {"over-long path",
        [](ViewTest& t) { return std::pair((t.dir / std::string(300, 'x')).string() + ".hvk", std::string()); },
        Road::Dialog, "too long"},
    {"a folder", [](ViewTest& t) { return std::pair(t.dir.string(), std::string()); }, Road::DropUrl, nullptr},
    {"a file that is no recording",
        [](ViewTest& t) {
            const auto p = (t.dir / "junk.hvk").string();
            std::ofstream(p) << "not a recording";
            return std::pair(p, std::string());
        },
        Road::Paste, ""},
};

TEST_P(ViewOpenTest, OpensByEveryRoad)
{
    const OpenRow& r = GetParam();
    // The files are created here, inside the running test, when the fixture's folder is ready.
    const auto [text, expected] = r.make(*this);
    Give(r.road, text);
    if (expected.empty()) {
        EXPECT_EQ(view->WorkFile(), nullptr) << r.name;
    } else {
        ASSERT_NE(view->WorkFile(), nullptr) << r.name << ": " << (host.errors.empty() ? "" : host.errors[0]);
        // The view stores the resolved path. The expected one is resolved too, or the test would
        // fail where the temporary folder is itself reached through a link.
        EXPECT_EQ(view->LastOpen().strPath, fs::canonical(expected).string()) << r.name;
        EXPECT_EQ(host.recent.back(), view->LastOpen().strPath);
        EXPECT_FALSE(view->IsGrowTimerActive()) << "a complete recording is not followed";
        // A request from the find window carries a hit, which can be shown only when the recording
        // is there; the other roads carry none.
        EXPECT_EQ(host.shownHits, r.road == Road::FindRequest ? 1 : 0) << "a find hit is shown once open";
    }
    // Three cases are told apart: a text that the single error must contain, an empty text for one
    // error of any wording, and null for no error.
    if (r.error && *r.error)
        EXPECT_TRUE(host.errors.size() == 1 && host.errors[0].find(r.error) != std::string::npos) << r.name;
    else if (r.error)
        EXPECT_EQ(host.errors.size(), 1u) << r.name;
    else
        EXPECT_TRUE(host.errors.empty()) << r.name << ": " << host.errors[0];
}

// Test names may hold only letters, digits and underscores, so the rows' descriptions cannot serve
// and the index is used. A row inserted in the middle renames the tests after it; new rows at the
// end do not.
INSTANTIATE_TEST_SUITE_P(Roads, ViewOpenTest, ::testing::ValuesIn(kOpenRows),
    [](const auto& info) { return "Row" + std::to_string(info.index); });

TEST_F(ViewTest, TheSampleShowsItsNameLengthAndChannels)
{
    ASSERT_EQ(view->OpenLocalFile(MkSample(*this), false), 1);
    EXPECT_EQ(view->WorkFile()->nChnlCnt, 3);
    // Channel commands count from zero: the first command plus 1 is channel 2, and plus 3 is
    // channel 4, which a recording of three channels lacks.
    EXPECT_TRUE(view->IsCommandEnabled(Cmd::kChnlFirst + 1)) << "channel 2 of three";
    EXPECT_FALSE(view->IsCommandEnabled(Cmd::kChnlFirst + 3)) << "channel 4 is absent";
    auto* name = view->findChild<QLabel*>("name");
    auto* length = view->findChild<QLabel*>("ctrl1014");
    EXPECT_EQ(name->text().toStdString(), "sample.hvk");
    EXPECT_FALSE(length->text().isEmpty());
    EXPECT_NE(length->text(), "00:00:00.0");
}

TEST_F(ViewTest, AGrowingRecordingOpensListenOnlyAndIsRefreshedUntilClosed)
{
    hvktest::LiveRecorder rec((dir / "live.hvk").string());
    // One second is written before the open, so the view finds a recording that has content but is
    // not finished.
    rec.AppendSeconds(1);
    // With this option on, following the recording is what the user asked for, so the view must
    // not explain the listen-only mode in a box.
    opts.SetOptBool("OnlineOpen", 1);
    ASSERT_EQ(view->OpenLocalFile(rec.Path(), false), 1) << (host.errors.empty() ? "" : host.errors[0]);
    ASSERT_TRUE(view->WorkFile()->bOnline);
    EXPECT_FALSE(host.HasBox("listen-only mode")) << "no notice when following was asked for";
    EXPECT_TRUE(view->IsGrowTimerActive());
    EXPECT_NE(view->GetTitleText().find("(Listen-only)"), std::string::npos);
    EXPECT_FALSE(view->IsCommandEnabled(Cmd::kExport)) << "no export of a recording opened while recorded";
    // The refresh timer works on the open recording, so closing has to end it together with the
    // file.
    view->DoCommand(Cmd::kClose, false);
    EXPECT_EQ(view->WorkFile(), nullptr);
    EXPECT_FALSE(view->IsGrowTimerActive());
}

// A protected recording opened over the network; the marks of sealed content are set as its
// bookmarks would set them, so a wrong stored password asks for one.
class ViewPassTest : public ViewTest {
protected:
    // Opens the sealed recording through the address road and returns the view's result. The file
    // is written anew at each call, and the fake address dialog does the actual opening that the
    // real dialog would do.
    int OpenProtected()
    {
        g_netBacking = Recording("sealed.hvk", 2, true);
        SetWorkNetFileFactory(MakeNet);
        host.urlDialog = [](CWorkFile& wf, const std::string&) {
            const bool ok = wf.OpenIWFile(false);
            wf.book.HasSealMarks = 1;
            return ok ? 1 : 0;
        };
        return view->OpenUrlFile("hvkhttp://court.example/sealed.hvk", {});
    }
};

TEST_F(ViewPassTest, APasswordDialogAnswerDecidesTheLockAndTheResult)
{
    struct Case {
        const char* what;
        int dialogResult;
        int expected;
        bool unlocked;
    };
    // Cancelling is not a failure: the open still returns 1 and the recording stays locked. A
    // check that fails returns -1 and shows one error, yet the recording stays open as well.
    const Case cases[] = {
        {"accepted", WKEY_RIGHT_SEALED, 1, true},
        {"cancelled", WKEY_WRONG_SEALED, 1, false},
        {"a failed check", -1, -1, false},
    };
    for (const Case& c : cases) {
        host.passDialogs = 0;
        host.errors.clear();
        host.enterPass = [&](CWorkFile& wf) {
            // Only the accepted case runs the real password check, which sets the unlocked mark.
            // The other two just return their code, so the recording must stay locked.
            return c.dialogResult == WKEY_RIGHT_SEALED ? wf.CheckWPassword("secret") : c.dialogResult;
        };
        EXPECT_EQ(OpenProtected(), c.expected) << c.what;
        EXPECT_EQ(host.passDialogs, 1) << c.what;
        ASSERT_NE(view->WorkFile(), nullptr) << c.what << " keeps the recording open";
        EXPECT_EQ(view->WorkFile()->bPassword, c.unlocked) << c.what;
        EXPECT_EQ(host.errors.size(), c.expected < 0 ? 1u : 0u) << c.what;
    }
    // The password kept in the settings unlocks without a dialog.
    opts.SetSecurPass(true, "secret");
    host.passDialogs = 0;
    EXPECT_EQ(OpenProtected(), 1);
    EXPECT_EQ(host.passDialogs, 0);
    EXPECT_TRUE(view->WorkFile()->bPassword);
}

TEST_F(ViewTest, AnOpenWaitsForTheSealingOfChangedSealedBookmarks)
{
    const std::string first = Recording("sealed.hvk"), second = Recording("next.hvk");
    ASSERT_EQ(view->OpenLocalFile(first, false), 1);
    CWorkBook& book = view->WorkFile()->book;
    // The recording was written without a password, so the book is unlocked by hand before a
    // sealed mark can be tried.
    book.SetUnlocked(true);
    ASSERT_NE(book.AddSealMark(false, 16000, 16000, 0), 0u); // an end without a beginning: out of order
    // Marks the sealed bookmarks as changed, which is what makes the next open stop and ask.
    book.SealChanged = 1;
    // The answers are used up in order: No to saving now, then Cancel to the question about the
    // order of the marks.
    host.answers = {ViewBox::kIdNo, ViewBox::kIdCancel}; // not saved now; then the order question
    EXPECT_EQ(view->OpenLocalFile(second, false), 0);
    EXPECT_TRUE(host.HasBox("Sealed bookmarks are not in the correct order."));
    // LastOpen names the file that was asked for last, even though it was not opened. WorkFile
    // tells which recording is really open, and here the two differ.
    EXPECT_EQ(view->LastOpen().strPath, fs::canonical(second).string());
    EXPECT_EQ(fs::path(view->WorkFile()->GetWFileName()).filename(), "sealed.hvk")
        << "Cancel keeps the current recording";
}

TEST_F(ViewTest, AnOpenPutOffForSealingRunsWhenTheSealingEnds)
{
    // The first recording is protected and its password is in the settings, so it opens unlocked
    // and its sealed marks can be changed without a dialog.
    const std::string first = Recording("seal.hvk", 4, true), second = Recording("after.hvk");
    opts.SetSecurPass(true, "secret");
    ASSERT_EQ(view->OpenLocalFile(first, false), 1);
    ASSERT_TRUE(view->WorkFile()->bPassword);
    // This reference belongs to the first recording. It must not be used after the wait below,
    // because by then the second recording has replaced it.
    CWorkBook& book = view->WorkFile()->book;
    // A beginning followed by its end is in the correct order, so the question of the test above
    // does not come up and the sealing can start.
    ASSERT_NE(book.AddSealMark(true, 8000, 8000, 0), 0u);
    ASSERT_NE(book.AddSealMark(false, 48000, 48000, 0), 0u);
    book.SealChanged = 1;
    host.answers = {ViewBox::kIdNo}; // the sealing saves them
    // The result is 0 as for a cancelled open, since the second file is not open yet. That the
    // open is merely put off shows in the operation that is now running, kind 10.
    EXPECT_EQ(view->OpenLocalFile(second, false), 0) << (host.errors.empty() ? "" : host.errors[0]);
    EXPECT_EQ(longOp.nKind.load(), 10);
    EXPECT_FALSE(view->IsCommandEnabled(Cmd::kOpen)) << "no second open while the first waits";
    // The sealing runs on while events are processed here. Once its kind is back to 0, the open
    // that was put off has to have happened already.
    ASSERT_TRUE(WaitUntil([&] { return longOp.nKind.load() == 0; }, 20000));
    ASSERT_NE(view->WorkFile(), nullptr) << (host.errors.empty() ? "" : host.errors[0]);
    EXPECT_EQ(fs::path(view->WorkFile()->GetWFileName()).filename(), "after.hvk");
    EXPECT_EQ(view->CheckTimerInterval(), 10000) << "the file check runs again";
}

TEST_F(ViewTest, TwoRefreshPostsGiveOneRefresh)
{
    // Building the view has counted some refreshes already, so the test compares differences and
    // not totals.
    const int before = view->RefreshCount(), statusBefore = view->StatusUpdates();
    PostWorkMsg(view.get(), WMUSER_UpdateView);
    PostWorkMsg(view.get(), WMUSER_UpdateView);
    PostWorkMsg(view.get(), WMUSER_UpdateStatus);
    PostWorkMsg(view.get(), WMUSER_UpdateStatus);
    Run();
    Run();
    EXPECT_EQ(view->RefreshCount() - before, 1);
    EXPECT_EQ(view->StatusUpdates() - statusBefore, 1);
    // The mark that a refresh is pending must be cleared when the refresh runs. If it stayed set,
    // this later post would be swallowed and the view would stop updating.
    PostWorkMsg(view.get(), WMUSER_UpdateView);
    Run();
    Run();
    EXPECT_EQ(view->RefreshCount() - before, 2) << "a later post refreshes again";
}

TEST_F(ViewTest, MessagesForOtherWindowsArePassedOnAndTheReversePedalPlaysBackwards)
{
    ASSERT_EQ(view->OpenLocalFile(Recording("m.hvk"), false), 1);
    PostWorkMsg(view.get(), WMUSER_FNoteUpdate);
    PostWorkMsg(view.get(), WMUSER_BookUpdate);
    // The pedal message is handled by the view itself: it starts the playback and is not among the
    // messages passed on.
    PostAppMsg(view.get(), Msg::FootBackPlay);
    Run();
    // The compact player's refreshes go along; the rest is passed on as it came.
    std::erase_if(host.passed, [](int m) { return m == 1045 || m == 1046 || m == 1065; });
    EXPECT_EQ(host.passed, (std::vector<int> {WMUSER_FNoteUpdate, WMUSER_BookUpdate}));
    EXPECT_EQ(player.starts, 1);
    EXPECT_TRUE(view->IsPlaying());
    // The message reports a pause and does not cause it, so the flag is set first. The blinking
    // goes on with the start, off with the pause and on again with the resumed playback, which
    // gives true, false, true.
    view->WorkFile()->play->bPaused = true;
    PostWorkMsg(view.get(), WMUSER_PlayPause);
    Run();
    view->WorkFile()->play->bPaused = false;
    PostWorkMsg(view.get(), WMUSER_PlayPause);
    Run();
    EXPECT_EQ(host.blinks, (std::vector<bool> {true, false, true})) << "the frame blinks only while not paused";
}

TEST_F(ViewTest, OpenRequestsAreRefusedDuringALongOperation)
{
    const std::string p = Recording("r.hvk");
    auto req = std::make_unique<COpenRequest>();
    req->strPath = p;
    // The operation is looked at twice: when a request is sent, where it is refused, and again
    // when an accepted one is delivered, where it is dropped.
    longOp.nKind = 10;
    EXPECT_EQ(view->SendOpenFileReq(req), 0);
    EXPECT_TRUE(req) << "the sender keeps a refused request";
    longOp.nKind = 0;
    ASSERT_EQ(view->SendOpenFileReq(req), 1);
    // Sealing begins before the posted open runs: it is dropped, the request freed with it.
    longOp.nKind = 10;
    Run();
    EXPECT_EQ(view->WorkFile(), nullptr);
    longOp.nKind = 0;
}

TEST_F(ViewTest, AddressRequestsOpenOnlyWellFormedLinks)
{
    const std::string backing = Recording("net.hvk");
    g_netBacking = backing;
    SetWorkNetFileFactory(MakeNet);
    host.urlDialog = [](CWorkFile& wf, const std::string&) { return wf.OpenIWFile(false) ? 1 : 0; };

    // The address has the right beginning but a scheme of its own, "httpx". Sending still returns
    // 1, because the form of an address is judged on delivery.
    auto addr = std::make_unique<std::string>("hvkhttpx://court.example/a.hvk");
    std::unique_ptr<std::string> ctx;
    ASSERT_EQ(view->SendOpenUrlReq(addr, ctx), 1);
    Run();
    EXPECT_TRUE(host.urlAddresses.empty()) << "an address of another form is ignored";

    // Any running operation refuses the request, not just the sealing with its kind 10.
    longOp.nKind = 1;
    addr = std::make_unique<std::string>("hvkhttp://court.example/a.hvk");
    EXPECT_EQ(view->SendOpenUrlReq(addr, ctx), 0);
    EXPECT_TRUE(addr);
    longOp.nKind = 0;
    ASSERT_EQ(view->SendOpenUrlReq(addr, ctx), 1);
    Run();
    ASSERT_EQ(host.urlAddresses.size(), 1u);
    EXPECT_EQ(host.urlAddresses[0], "http://court.example/a.hvk");
    ASSERT_NE(view->WorkFile(), nullptr);
    EXPECT_TRUE(view->GetViewState().network);
    EXPECT_FALSE(view->IsCommandEnabled(Cmd::kExport)) << "no export of a network recording";
}

TEST_F(ViewTest, ALinkFromTheCommandLineAsksBeforeConnecting)
{
    // The answer No must end the matter before the address dialog is reached, so no address is
    // recorded by the host.
    host.answers = {ViewBox::kIdNo};
    view->OnOpenFileMsg("hvkhttps://court.example/a.hvk");
    EXPECT_TRUE(host.HasBox("https://court.example/a.hvk"));
    EXPECT_TRUE(host.urlAddresses.empty());
    // An address that carries a user name and password is refused with an error and is not passed
    // to the dialog either.
    view->OnOpenFileMsg("hvkhttp://user:pw@court.example/a.hvk");
    EXPECT_TRUE(host.urlAddresses.empty());
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_NE(host.errors[0].find("user name or password"), std::string::npos);
}

TEST_F(ViewTest, TheReopenRoadOfServerEditing)
{
    const std::string p = Recording("web.hvk", 4);
    // Each round opens the file again, because the first one, answered with No, ends with no
    // recording open.
    for (const bool yes : {false, true}) {
        ASSERT_EQ(view->OpenLocalFile(p, false), 1);
        view->WorkFile()->play->dCurSec = 2.5;
        view->DoCommand(Cmd::kPlay, false);
        ASSERT_TRUE(view->IsPlaying());
        host.answers = {yes ? ViewBox::kIdYes : ViewBox::kIdNo};
        // Stands in for fetching the edited file from the server: the same local recording is
        // opened again, which loses the position unless the view restores it.
        host.reopen = [&](const std::string& address) { return view->OpenLocalFile(address, false) == 1; };
        // Cleared after the playback has begun, so that what is recorded from here on comes from
        // the reopening.
        player.gotos.clear();
        const int starts = player.starts;
        PostAppMsg(view.get(), Msg::ReopenFile, 1);
        Run();
        EXPECT_TRUE(host.HasBox("The file has been edited by another user. To continue working"));
        if (!yes) {
            EXPECT_EQ(view->WorkFile(), nullptr) << "No leaves no recording open";
            continue;
        }
        ASSERT_NE(view->WorkFile(), nullptr);
        ASSERT_FALSE(player.gotos.empty());
        // The first number tells how to move, with 0 for a time counted from the beginning. The
        // view must return to 2.5 s, where it was before the file was closed.
        EXPECT_EQ(player.gotos.back(), std::pair(0, 2.5));
        EXPECT_EQ(player.starts, starts + 1) << "playing again as before";
    }
}

TEST_F(ViewTest, AWorkerRequestIsCancelledWhenTheRecordingCloses)
{
    ASSERT_EQ(view->OpenLocalFile(Recording("c.hvk"), false), 1);
    std::atomic<bool> stop {false}, posted {false};
    // Starts with a value that no answer in this test has, so an unchanged variable cannot pass
    // for a result.
    std::atomic<int> answer {-2};
    std::thread worker([&] {
        auto r = view->Requests().Post(view.get(), Msg::InsertDisc, 0, "");
        // Set after the post, so when the main thread sees it the request is certainly in the
        // queue.
        posted = true;
        answer = r->Wait(&stop);
    });
    // No events run meanwhile: the request is still waiting in the queue when the file closes.
    while (!posted)
        std::this_thread::yield();
    EXPECT_EQ(view->Requests().Outstanding(), 1u);
    view->DoCommand(Cmd::kClose, false);
    // No events run during the join. It returns because closing the recording has already answered
    // the waiting worker; otherwise both threads would wait for each other.
    worker.join();
    EXPECT_EQ(answer.load(), CViewRequest::kCancelled);
    // The message of the cancelled request is delivered only now, and the view has to notice that
    // nobody waits for it any more.
    Run();
    EXPECT_EQ(host.discDialogs, 0) << "a cancelled request shows nothing";

    // Answered while the view lives: the worker gets the dialog's result.
    std::thread second([&] {
        auto r = view->Requests().Post(view.get(), Msg::InsertDisc, 0, "");
        answer = r->Wait(&stop);
    });
    // The variable still holds the cancelled result of the first worker, so the wait is for a
    // change. Events must run here, because the dialog is shown on this thread while the worker is
    // blocked.
    EXPECT_TRUE(WaitUntil([&] { return answer.load() != CViewRequest::kCancelled; }, 5000));
    second.join();
    EXPECT_EQ(answer.load(), 1);
    EXPECT_EQ(
        host.discPrompt, "Please insert a blank disc into the CD/DVD drive  and press OK when the drive is ready.");
}

// A video output that has a graph and counts how often its renderer is rebuilt. Stop does nothing,
// so the counters can still be read after the view has stopped playing.
class FakeVideoOut : public IViewVideoOut {
public:
    bool rebuildOk = true;
    int rebuilds = 0;
    bool IsWriterActive() const override { return false; }
    void Stop() override { }
    bool HasGraph() const override { return true; }
    bool RebuildRenderer() override { return ++rebuilds, rebuildOk; }
};

TEST_F(ViewTest, VideoEventsRebuildEveryStreamAFewTimesThenStop)
{
    ASSERT_EQ(view->OpenLocalFile(Recording("v.hvk"), false), 1);
    view->DoCommand(Cmd::kPlay, false);
    ASSERT_TRUE(view->IsPlaying());
    // The view owns both outputs from the reset on. The plain pointers are kept just to read the
    // counters and must not be deleted here.
    auto* out9 = new FakeVideoOut;
    auto* out31 = new FakeVideoOut;
    view->VideoOuts()[9].reset(out9);
    view->VideoOuts()[31].reset(out31);
    // The parameter is 100 plus the stream's index. Stream 31 is the last valid one, which is why
    // 100 + 32 further down counts as unknown.
    PostAppMsg(view.get(), Msg::VideoEvent, 100 + 9);
    PostAppMsg(view.get(), Msg::VideoEvent, 100 + 31);
    Run();
    Run();
    EXPECT_EQ(out9->rebuilds, 1);
    EXPECT_EQ(out31->rebuilds, 1);
    EXPECT_TRUE(view->IsPlaying()) << "rebuilt renderers keep playing";
    // With the one before, stream 9 gets four events. The first three each rebuild the renderer,
    // and the fourth stops the playback.
    for (int i = 0; i < 3; ++i)
        PostAppMsg(view.get(), Msg::VideoEvent, 100 + 9);
    Run();
    Run();
    EXPECT_EQ(out9->rebuilds, 3) << "at most three rebuilds a play";
    EXPECT_FALSE(view->IsPlaying());
    view->DoCommand(Cmd::kPlay, false);
    PostAppMsg(view.get(), Msg::VideoEvent, 100 + 32);
    Run();
    Run();
    EXPECT_FALSE(view->IsPlaying()) << "no such stream: stop";
}

// One command case. "before" may be null and runs with the recording already open; "check" runs
// after the command and is required.
struct ViewCmdCase {
    const char* what;
    int id;
    bool byMouse;
    std::function<void(ViewTest&)> before;
    std::function<void(ViewTest&)> check;
};

class ViewCmdTest : public ViewTest, public ::testing::WithParamInterface<ViewCmdCase> { };

const ViewCmdCase kCmdRows[] = {
    {"Play starts and refreshes", Cmd::kPlay, false, nullptr,
        [](ViewTest& t) {
            EXPECT_EQ(t.player.starts, 1);
            EXPECT_TRUE(t.view->IsPlaying());
            EXPECT_TRUE(t.view->IsRefreshTimerActive());
        }},
    {"Play while playing stops", Cmd::kPlay, false, [](ViewTest& t) { t.view->DoCommand(Cmd::kPlay, false); },
        [](ViewTest& t) {
            EXPECT_EQ(t.player.stops, 1);
            EXPECT_FALSE(t.view->IsPlaying());
            EXPECT_FALSE(t.view->IsRefreshTimerActive());
        }},
    {"Stop while stopped does nothing", Cmd::kStop, false, nullptr, [](ViewTest& t) { EXPECT_EQ(t.player.stops, 0); }},
    {"Play without a wave output device does nothing", Cmd::kPlay, false, [](ViewTest& t) { t.host.waveOuts = 0; },
        [](ViewTest& t) { EXPECT_EQ(t.player.starts, 0); }},
    {"Go to Home", Cmd::kHome, false, [](ViewTest& t) { t.view->WorkFile()->play->dCurSec = 1.5; },
        [](ViewTest& t) {
            EXPECT_EQ(t.player.gotos, (std::vector<std::pair<int, double>> {{0, 0.0}}));
        }},
    {"Go to Home at 0 s is disabled", Cmd::kHome, false, nullptr,
        [](ViewTest& t) { EXPECT_TRUE(t.player.gotos.empty()); }},
    {"Left by the step value", Cmd::kLeft, false,
        [](ViewTest& t) {
            t.view->WorkFile()->play->dCurSec = 1.5;
            t.opts.SetOptDouble("ViewStepValue", 1.0);
        },
        [](ViewTest& t) {
            // The first number 2 means a move relative to the present position. The step of 1.0 is
            // handed on as -1.0, and the view does not work out the target of 0.5 s itself.
            EXPECT_EQ(t.player.gotos, (std::vector<std::pair<int, double>> {{2, -1.0}}));
        }},
    {"channel 1 with the mouse selects it alone", 1019, true, [](ViewTest& t) { t.opts.SetOptInt("PlayChnls", 0x3); },
        [](ViewTest& t) {
            // The option is a bit mask with channel 1 in the lowest bit. 0x3 has channels 1 and 2
            // on; a plain click leaves channel 1 alone, 0x1.
            EXPECT_EQ(t.opts.GetOptInt("PlayChnls"), 0x1);
            EXPECT_EQ(t.player.masks.back(), 0x1);
        }},
    {"channel 1 of the menu with Shift and Ctrl toggles", Cmd::kChnlFirst, false,
        [](ViewTest& t) {
            // With both keys held the command flips just its own bit: channel 1 is taken out of
            // 0x3, and channel 2 remains as 0x2.
            t.opts.SetOptInt("PlayChnls", 0x3);
            t.view->SetModifiersForTest(true, true);
        },
        [](ViewTest& t) { EXPECT_EQ(t.opts.GetOptInt("PlayChnls"), 0x2); }},
    {"Reset Level writes nothing at the defaults", 1045, false, nullptr,
        [](ViewTest& t) { EXPECT_EQ(t.player.levelSets, 0); }},
    {"Reset Level writes changed levels back", 1045, false,
        [](ViewTest& t) {
            // There are 32 levels with 100 as the default. One that differs is enough for the
            // whole set to be written back, once.
            std::vector<int32_t> l(32, 100);
            l[0] = 300;
            t.opts.SetOptIntArray("PlayChLevPlaying", l.data(), 32);
        },
        [](ViewTest& t) {
            EXPECT_EQ(t.player.levelSets, 1);
            EXPECT_EQ(t.opts.GetOptIntArray("PlayChLevPlaying")[0], 100);
        }},
    {"Stop at Selection Boundary toggles its option", Cmd::kSelStop, false, nullptr,
        [](ViewTest& t) { EXPECT_TRUE(t.opts.GetOptBool("PlaySelectStop")); }},
    {"Changing Level switches Recording Level off", Cmd::kShowRecLv1, false,
        [](ViewTest& t) { t.opts.SetOptBool("ViewShowRecLv2", 1); },
        [](ViewTest& t) {
            EXPECT_TRUE(t.opts.GetOptBool("ViewShowRecLv1"));
            EXPECT_FALSE(t.opts.GetOptBool("ViewShowRecLv2"));
        }},
    {"Font stores the chosen font", Cmd::kNotesFont, false,
        [](ViewTest& t) {
            t.host.chooseFont = [](LOGFONT* f) {
                // The fake dialog changes the face name and returns true for OK. A null function,
                // as in the next row, stands for Cancel.
                std::strcpy(f->lfFaceName, "Serif");
                return true;
            };
        },
        [](ViewTest& t) {
            const std::vector<uint8_t> b = t.opts.GetOptBin("ViewFontNoteLog");
            // The font is stored as raw bytes: five numbers of four bytes, eight single bytes and
            // a face name of 32 bytes make 60.
            ASSERT_EQ(b.size(), 60u);
            EXPECT_STREQ(CMainOpt::LogFontFromBytes(b.data()).lfFaceName, "Serif");
            EXPECT_EQ(t.host.fontChanges, 1);
        }},
    {"Font cancelled changes nothing", Cmd::kNotesFont, false, [](ViewTest& t) { t.host.chooseFont = nullptr; },
        [](ViewTest& t) { EXPECT_EQ(t.host.fontChanges, 0); }},
    {"About goes to the frame", Cmd::kAbout, false, nullptr,
        [](ViewTest& t) { EXPECT_EQ(t.host.frameCmds, std::vector<int> {Cmd::kAbout}); }},
    {"Close closes", Cmd::kClose, false, nullptr, [](ViewTest& t) { EXPECT_EQ(t.view->WorkFile(), nullptr); }},
    {"Close during a position look-up is refused", Cmd::kClose, false,
        [](ViewTest& t) { t.view->WorkFile()->nWaitState = 2; },
        [](ViewTest& t) {
            EXPECT_NE(t.view->WorkFile(), nullptr);
            // Put back to 0 before the fixture destroys the view, so that the recording can be
            // closed then.
            t.view->WorkFile()->nWaitState = 0;
        }},
};

TEST_P(ViewCmdTest, CommandActs)
{
    const ViewCmdCase& r = GetParam();
    ASSERT_EQ(view->OpenLocalFile(Recording("cmd.hvk", 4), false), 1);
    // Opening a recording may already have set channels and positions, so the lists are emptied to
    // hold the command's own effects.
    player.masks.clear();
    player.gotos.clear();
    if (r.before)
        r.before(*this);
    // Cleared after "before", which may run commands itself and would leave their lines in the
    // log.
    host.log.clear();
    // Asked before the command runs, because the command can change the answer: Close, for one,
    // takes away the recording it depends on.
    const bool enabled = view->IsCommandEnabled(r.id);
    // Called even when the command is disabled. DoCommand has to make that check itself, and the
    // comparison of the log with "enabled" proves that it does.
    view->DoCommand(r.id, r.byMouse);
    r.check(*this);
    // An enabled command is bracketed in the log; a disabled one leaves no trace.
    const bool logged = !host.log.empty() && host.log.front().rfind("COMMAND_MainView: ", 0) == 0;
    EXPECT_EQ(logged, enabled) << r.what;
}

INSTANTIATE_TEST_SUITE_P(Commands, ViewCmdTest, ::testing::ValuesIn(kCmdRows),
    [](const auto& info) { return "Row" + std::to_string(info.index); });

TEST_F(ViewTest, ReleasingALevelSliderWritesOnlyAChangedLevel)
{
    ASSERT_EQ(view->OpenLocalFile(Recording("lev.hvk"), false), 1);
    auto* slider = qobject_cast<QSlider*>(view->Control(1734));
    ASSERT_NE(slider, nullptr);
    // A value set by code sends no release signal, so the test emits it. The middle of the slider,
    // 50, equals the stored 100 percent and nothing is written.
    slider->setValue(50); // 100 percent, as stored
    emit slider->sliderReleased();
    EXPECT_EQ(player.levelSets, 0);
    slider->setValue(75);
    emit slider->sliderReleased();
    EXPECT_EQ(player.levelSets, 1);
    // The scale is not proportional: 50 stands for 100 percent, but 75 stands for 550 and not for
    // 150.
    EXPECT_EQ(opts.GetOptIntArray("PlayChLevPlaying")[0], 550);
}

TEST_F(ViewTest, TheStepBoxShowsAndSetsTheStep)
{
    opts.SetOptDouble("ViewStepValue", 300.0);
    // The box takes its text from the option when the view is built, so the option is set first
    // and a new view made. 300 seconds must appear as "5 min".
    NewView();
    auto* combo = qobject_cast<QComboBox*>(view->Control(1011));
    EXPECT_EQ(combo->currentText(), "5 min");
    // Selecting an entry by code would not send this signal, which Qt keeps for the user's choice.
    // Entry 10 is one hour, 3600 seconds.
    emit combo->activated(10);
    EXPECT_EQ(opts.GetOptDouble("ViewStepValue"), 3600.0);
}

TEST_F(ViewTest, DraggingThePositionJumpsOnlyOnRelease)
{
    ASSERT_EQ(view->OpenLocalFile(Recording("drag.hvk", 4), false), 1);
    auto* slider = qobject_cast<QSlider*>(view->Control(1000));
    auto* time = view->findChild<QLabel*>("ctrl1012");
    // Emitting the signal does not put the slider into its pressed state, so the move and the
    // release are emitted by hand as well.
    emit slider->sliderPressed();
    slider->setValue(100);
    emit slider->sliderMoved(100);
    EXPECT_TRUE(player.gotos.empty());
    EXPECT_EQ(time->text(), "00:00:02.0 ") << "the time follows the thumb";
    // The value 100 is the middle of the slider and the recording lasts 4 s, so the release jumps
    // to 2.0 s.
    emit slider->sliderReleased();
    EXPECT_EQ(player.gotos, (std::vector<std::pair<int, double>> {{0, 2.0}}));
}

TEST_F(ViewTest, ThePasswordDialogStaysOpenUntilTheRightPassword)
{
    g_netBacking = Recording("pw.hvk", 1, true);
    CWorkFile wf(nullptr);
    ASSERT_TRUE(wf.OpenWFile(g_netBacking, false, 0, false));
    std::vector<std::string> boxes;
    // The last argument receives the text of each message box, so a wrong password does not stop
    // the test at a box.
    CEnterPassDlg dlg(wf, "Player", nullptr, [&](const std::string& t) { boxes.push_back(t); });
    // The prompt names the recording it unlocks.
    EXPECT_EQ(dlg.Prompt()->text(), "Password of the recording \"pw.hvk\":");
    EXPECT_EQ(dlg.Prompt()->buddy(), dlg.Edit());
    dlg.Edit()->setText("wrong");
    dlg.accept();
    EXPECT_EQ(boxes, std::vector<std::string> {"The password is invalid."});
    // The result is set when a dialog finishes, so 0 after accept() shows that the wrong password
    // has kept it from closing.
    EXPECT_EQ(dlg.result(), 0) << "still open";
    EXPECT_TRUE(dlg.Edit()->text().isEmpty()) << "the entry is emptied";
    dlg.Edit()->setText("secret");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_GE(dlg.GetResult(), WKEY_RIGHT);
    EXPECT_TRUE(wf.bPassword);
}

TEST_F(ViewTest, OptionsAreSavedAtTheEndOnlyWhenTheyWereRead)
{
    struct Case {
        bool loaded, noSave;
        int saves;
    };
    // Saving needs both conditions: options that were read and no ban on saving. Defaults used in
    // place of unreadable options must not overwrite the stored ones.
    for (const Case& c : {Case {true, false, 1}, Case {false, false, 0}, Case {true, true, 0}}) {
        host.saves = 0;
        host.loaded = c.loaded, host.noSave = c.noSave;
        view->OnDestroy();
        EXPECT_EQ(host.saves, c.saves) << c.loaded << c.noSave;
    }
}

TEST_F(ViewTest, AnUnreadableDocketDefinitionIsKeptAsItWas)
{
    // The text is cut off in the middle of a tag, so reading it must fail.
    const std::string stored = "<DocketDef version=\"99\"><broken";
    opts.SetOptStr("DocketNota", stored);
    host.errors.clear();
    // A new view reads the definition again. It must show one error, work with the defaults, and
    // leave the stored text alone with a copy beside it.
    NewView();
    EXPECT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(opts.GetOptStr("DocketNota"), stored);
    EXPECT_EQ(opts.GetOptStr("DocketNota.bak"), stored);
    CHvkDockDef defaults;
    defaults.SetDefaults();
    EXPECT_EQ(view->DocketDef().m_nCount, defaults.m_nCount);
    // A second start keeps the first copy.
    opts.SetOptStr("DocketNota", stored + "2");
    NewView();
    EXPECT_EQ(opts.GetOptStr("DocketNota.bak"), stored);
}

} // namespace

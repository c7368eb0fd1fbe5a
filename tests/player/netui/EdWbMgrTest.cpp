// The server editing manager against the fake web access server on loopback: its operations on
// the worker with the UI thread's events running, Cancel, the rebuild question, edit operations
// behind a running one, the abandoned editing, attachments with their kept copies, the notice
// to the main frame.
#include "EdWbMgr.h"

#include "player/net/FakeVqsServer.h"
#include "HvkDockVal.h"
#include "HvkFixNota.h"
#include "HvkFNote.h"
#include "MessError.h"
#include "OffscreenApp.h"
#include "WaitUntil.h"
#include "player/net/NetTestUtil.h"
#include "player/net/XmlLeaves.h"
#include "player/workfile/WorkTestRecording.h"
#include "WorkFile.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// The wait window as the manager drives it; onShow runs at each show, inside the manager's call.
struct FakeWait : IEdWbWait {
    // Both pointers refer to members of the fixture, so a test can swap the callback after the
    // manager has made its window. The fixture's members must outlive the window.
    std::function<void(bool)>* onShow;
    std::vector<bool>* shows;
    FakeWait(std::function<void(bool)>* f, std::vector<bool>* s) : onShow(f), shows(s) { }
    void Show(bool cancelEnabled) override
    {
        // The show is recorded before the callback runs, so a callback that looks at the list
        // already finds its own entry.
        shows->push_back(cancelEnabled);
        // An empty std::function throws when called, and a test that sets no callback leaves it
        // empty.
        if (*onShow)
            (*onShow)(cancelEnabled);
    }
};

// Reads the file as raw bytes, without line end conversion. A file that can't be opened gives an
// empty string, which a comparison with expected content then reports.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test its own fake server with answers that let an editing succeed from start to
// finish. A test then replaces or holds the one answer it is about, makes a manager with Make()
// and judges it by the requests the server received and by the counters below.
class EdWbMgrTest : public ::testing::Test, public NetFixtureBase {
protected:
    EdWbMgrTest() : vqs(server)
    {
        // Qt allows one application object per process, while the fixture is constructed anew for
        // every test.
        if (!QCoreApplication::instance())
            hvktest::OffscreenApp("NetUiTests");
        prm.strSearchPage = vqs.SearchPage();
        // The answers echo the command and the file id F-17, the same id that Make() hands to the
        // manager.
        vqs.SetAnswer("ReqFileOps", R"({"ReqFileOps":"F-17","CanPlay":1,"CanEdit":1})");
        vqs.SetAnswer("EditFlPl", R"({"EditFlPl":"F-17","CanEdCase":1})");
        vqs.SetAnswer("EdFlPlOp", R"({"EdFlPlOp":"F-17"})");
        vqs.SetAnswer("ClosEdPl", R"({"ClosEdPl":"F-17"})");
        vqs.SetAnswer("RestLHvk", R"({"RestLHvk":"F-17"})");
        vqs.SetUploadAnswer(R"({"EdFlPlAtt":"F-17"})");
        // The directory takes its name from the server's CA file, which puts it beside that file.
        // The destructor removes it with all its content.
        dir = server.CaFile() + ".edwb";
        std::filesystem::create_directories(dir);
    }
    ~EdWbMgrTest() override
    {
        // The error_code overload reports a failed removal through ec instead of throwing, which
        // would end the process if it happened in a destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Builds a manager whose callbacks all lead back to the fixture. They capture this, so the
    // manager must be gone before the fixture is. The settings and the rebuild answer are read
    // when the callback runs, so a test may still change them after this call.
    std::unique_ptr<CEdWbMgr> Make()
    {
        EdWbMgrHost host;
        host.readPrm = [this] { return prm; };
        host.makeWait = [this](CEdWbMgr&) { return std::make_unique<FakeWait>(&onShow, &shows); };
        host.notifyOwner = [this] { ++notices; };
        host.askRebuild = [this](const std::string&) {
            ++asked;
            return rebuildAnswer;
        };
        host.net = &net;
        return std::make_unique<CEdWbMgr>(&err, "F-17", host);
    }
    // The temporary stream is destroyed at the end of its statement, so the bytes are flushed and
    // the file is closed before the path is returned.
    std::string TempFile(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Counts from the start of the test, across several managers if there are any. A test that
    // cares about one step takes the count before it and compares.
    size_t Count(const std::string& command) const { return vqs.CommandBodies(command).size(); }

    CFakeVqsServer vqs;
    WebSessPrm prm;
    CMessError err;
    std::string dir;
    std::function<void(bool)> onShow;
    std::vector<bool> shows;
    // Atomic, so the count stays right whichever thread the notice comes from.
    std::atomic<int> notices {0};
    int asked = 0;
    bool rebuildAnswer = false;
};

TEST_F(EdWbMgrTest, BeginsSendsAndFinishes)
{
    auto mgr = Make();
    ASSERT_TRUE(mgr->Begin(err)) << err.GetText();
    EXPECT_TRUE(mgr->MayEditCaseFields());
    EXPECT_FALSE(mgr->IsLimited());
    // Cancel is offered while the session starts and the rights are asked, not later.
    ASSERT_GE(shows.size(), 2u);
    // With at least two shows, the first one offering Cancel and the last one not, the switch must
    // have happened within Begin.
    EXPECT_TRUE(shows.front());
    EXPECT_FALSE(shows.back());
    EXPECT_FALSE(mgr->IsWaitShown());
    ASSERT_TRUE(mgr->SendEditOp("<op/>", true, 0, err)) << err.GetText();
    // The whole body is compared, so the order of the fields counts too: session, command with the
    // file id, then the text.
    EXPECT_EQ(vqs.CommandBodies("EdFlPlOp").back(), "Sess=" + kSess + kSep + "EdFlPlOp=F-17" + kSep + "EdOpData=<op/>");
    ASSERT_TRUE(mgr->Finish(err)) << err.GetText();
    EXPECT_EQ(Count("ClosEdPl"), 1u);
    // An editing that ends normally is not announced to the owner.
    EXPECT_EQ(notices.load(), 0);
}

// A recording of the project's writer, opened as the view has it.
std::unique_ptr<CWorkFile> OpenRecording(const std::string& path)
{
    structHvkTabl t;
    // The audio length in the table equals the size of the buffer written below, 16000 bytes.
    t.nAudioLen = 16000, t.nPosStep = 1, t.items = {{0, 0}};
    const std::vector<uint8_t> audio(16000, 0);
    // Failure to write or to open gives a null pointer, which the caller has to check before using
    // the file.
    if (!hvktest::WriteRecording(path, hvktest::PcmMeta(1), t, audio.data(), audio.size()))
        return nullptr;
    auto wf = std::make_unique<CWorkFile>(nullptr);
    if (!wf->OpenWFile(path, false, 0, false))
        return nullptr;
    return wf;
}

// The texts the manager builds for the view go through the session to the server as one value
// each, and the server reads every value back as it was written, line breaks and all.
TEST_F(EdWbMgrTest, TheRealEditTextsReachTheServerAndReadBackEqual)
{
    const std::string rec = dir + "/edit.hvk";
    auto wf = OpenRecording(rec);
    ASSERT_TRUE(wf) << g_MessErr.GetText();
    auto mgr = Make();
    ASSERT_TRUE(mgr->Begin(err)) << err.GetText();

    structHvkFixNota oneLine, multiLine;
    oneLine.items = {{"Title", "one line"}};
    // This text has line breaks, an empty line and the characters &, < and >, so it reads back
    // equal only if escaping and line ends survive the whole way.
    multiLine.items = {{"Minutes", "first line\r\nsecond [1E7XBPFXUD] line\r\n\r\nlast & <end>"}};
    CHvkDockVal dock(0);
    dock.SetText(0, "Judge Ada\r\nof the court");
    // The file notes as the user changed them and the view saved them while editing.
    wf->bWebEditing = true;
    WorkNotesData notes;
    wf->info.GetData(notes);
    notes.strText = "file note\r\nsecond line";
    wf->info.SetData(notes);
    ASSERT_TRUE(wf->SaveWFile()) << g_MessErr.GetText();

    struct Case {
        const char* name;
        std::function<bool(std::string*)> build;
        std::string expected; // a value the server must read back among the leaves
    };
    // The builders are run later, in the loop, while the expected values are computed here. The
    // docket's value comes from the dock's own formatting, not from a literal.
    const Case cases[] = {
        {"one-line note", [&](std::string* o) { return mgr->GetFixNotaEditText(*wf, oneLine, 1, o, err); }, "one line"},
        {"multi-line note", [&](std::string* o) { return mgr->GetFixNotaEditText(*wf, multiLine, 1, o, err); },
            multiLine.items[0].strText},
        {"docket", [&](std::string* o) { return mgr->GetDockEditText(*wf, dock, 1, o, err); },
            dock.FormatText(nullptr, false)},
        {"footer", [&](std::string* o) { return mgr->GetFooterText(*wf, o, err); }, notes.strText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        ASSERT_TRUE(c.build(&text)) << err.GetText();
        ASSERT_TRUE(mgr->SendEditOp(text, true, 1, err)) << err.GetText() << " " << err.GetPoint();
        // The last recorded body is the operation just sent, as SendEditOp was asked to wait for
        // its end.
        const auto fields = CFakeVqsServer::SplitBody(vqs.CommandBodies("EdFlPlOp").back());
        // Exactly three fields means that nothing inside the text was taken for a field separator.
        ASSERT_EQ(fields.size(), 3u);
        EXPECT_EQ(fields[2].first, "EdOpData");
        EXPECT_EQ(fields[2].second, text);
        bool found = false;
        // The element that carries the value is not fixed by the test: one leaf with equal text is
        // enough.
        for (const auto& leaf : XmlLeaves(fields[2].second))
            found = found || leaf.second == c.expected;
        EXPECT_TRUE(found) << fields[2].second;
    }
    // The footer also goes after each save, in the background.
    notes.strText = "changed again\r\n";
    wf->info.SetData(notes);
    ASSERT_TRUE(wf->SaveWFile()) << g_MessErr.GetText();
    std::string footer;
    ASSERT_TRUE(mgr->GetFooterText(*wf, &footer, err));
    // With false the call returns while the operation may still be running, so the test polls for
    // its end before looking at the result.
    ASSERT_TRUE(mgr->SendEditOp(footer, false, 0, err)) << err.GetText();
    ASSERT_TRUE(WaitUntil([&] { return mgr->IsEventSignalled(); }));
    EXPECT_FALSE(mgr->IsAborted());
    EXPECT_EQ(notices.load(), 0);
    ASSERT_TRUE(mgr->Finish(err)) << err.GetText();
    // The manager goes first, then the work file, and the recording is deleted from disk once
    // neither object is left.
    mgr.reset();
    wf.reset();
    std::remove(rec.c_str());
}

// Cancel pressed while the worker's request waits on the server: the editing is abandoned and
// the start fails without an error of its own.
void CancelWhileWaiting(
    std::unique_ptr<CEdWbMgr> mgr, CLoopbackHttpServer& server, CMessError& err, std::function<void(bool)>& onShow)
{
    // The raw pointer is for the callback, while the parameter keeps ownership until this function
    // returns.
    CEdWbMgr* m = mgr.get();
    // The window may be shown with Cancel more than once, but the button is to be pressed a single
    // time.
    bool pressed = false;
    onShow = [&, m](bool cancelEnabled) {
        if (!cancelEnabled || pressed)
            return;
        pressed = true;
        // The timer puts the press into the event loop, after Show has returned, as a real click
        // would come. It first waits until the server holds a request, so that the cancel meets
        // one under way.
        QTimer::singleShot(0, [&, m] {
            EXPECT_TRUE(WaitUntil([&] { return server.HeldCount() > 0; }));
            m->UserCancel();
        });
    };
    EXPECT_FALSE(mgr->Begin(err));
    // The callback refers to local variables of this function and must not stay behind in the
    // fixture.
    onShow = nullptr;
    EXPECT_TRUE(mgr->IsAborted());
    EXPECT_TRUE(mgr->IsCancelled());
    EXPECT_FALSE(err.IsError()) << err.GetText() << " " << err.GetPoint();
    // The held requests are let go before the manager is destroyed on return.
    server.ReleaseHeld();
}

TEST_F(EdWbMgrTest, CancelWhileTheRightsAreAsked)
{
    vqs.SetHold("ReqFileOps", true);
    CancelWhileWaiting(Make(), server, err, onShow);
    // The start stopped at the rights: the command that opens the editing was not sent.
    EXPECT_EQ(Count("EditFlPl"), 0u);
}

TEST_F(EdWbMgrTest, CancelWhileTheSessionStarts)
{
    // This handler takes the place of the fake's own answers and holds whatever request comes in,
    // so the start can't get as far as asking for the rights.
    server.SetHandler([](const Req&) {
        Resp r {200, "OK", {}, "<html></html>"};
        r.hold = true;
        return r;
    });
    CancelWhileWaiting(Make(), server, err, onShow);
    EXPECT_EQ(Count("ReqFileOps"), 0u);
}

TEST_F(EdWbMgrTest, TheRebuildQuestionFailsTheStartWithoutAnError)
{
    // The extra UnableEd field in an otherwise normal answer is what brings up the rebuild
    // question.
    vqs.SetAnswer("EditFlPl", R"({"EditFlPl":"F-17","UnableEd":"unprepared"})");
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        rebuildAnswer = ok;
        asked = 0;
        err.Clear();
        // The server keeps its record over both passes, so the request is counted as a difference:
        // 0 after a refusal, 1 after consent.
        const size_t before = Count("RestLHvk");
        auto mgr = Make();
        EXPECT_FALSE(mgr->Begin(err));
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(Count("RestLHvk") - before, ok ? 1u : 0u);
        EXPECT_FALSE(err.IsError()) << err.GetText();
        EXPECT_TRUE(mgr->IsAborted());
    }
}

TEST_F(EdWbMgrTest, AnEditOperationWaitsWithoutCancelForTheRunningOneThenSends)
{
    auto mgr = Make();
    ASSERT_TRUE(mgr->Begin(err)) << err.GetText();
    vqs.SetHold("EdFlPlOp", true);
    ASSERT_TRUE(mgr->SendEditOp("first", false, 0, err)) << err.GetText();
    ASSERT_TRUE(WaitUntil([&] { return server.HeldCount() > 1; })); // the status and the operation
    EXPECT_FALSE(mgr->IsEventSignalled());
    // Drops the shows made by Begin, so that the size checked below belongs to the second
    // operation alone.
    shows.clear();
    onShow = [&](bool) {
        // The hold is lifted before the release. In the other order the second operation could be
        // held as well, with nothing left to let it go.
        vqs.SetHold("EdFlPlOp", false);
        QTimer::singleShot(0, [&] { server.ReleaseHeld(); });
    };
    ASSERT_TRUE(mgr->SendEditOp("second", true, 0, err)) << err.GetText();
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_FALSE(shows[0]);
    const auto bodies = vqs.CommandBodies("EdFlPlOp");
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_NE(bodies[1].find("EdOpData=second"), std::string::npos);
}

TEST_F(EdWbMgrTest, FinishWaitsForTheRunningOperation)
{
    auto mgr = Make();
    ASSERT_TRUE(mgr->Begin(err)) << err.GetText();
    vqs.SetHold("EdFlPlOp", true);
    ASSERT_TRUE(mgr->SendEditOp("last", false, 0, err));
    ASSERT_TRUE(WaitUntil([&] { return server.HeldCount() > 1; }));
    // The hold on the operation can stay, since the close that follows is a different command and
    // is answered at once.
    onShow = [&](bool) { QTimer::singleShot(0, [&] { server.ReleaseHeld(); }); };
    const size_t closesBefore = Count("ClosEdPl");
    ASSERT_TRUE(mgr->Finish(err)) << err.GetText();
    EXPECT_EQ(Count("ClosEdPl"), closesBefore + 1);
    // The close went out only after the operation had its answer.
    std::vector<std::string> order;
    // The bodies are walked in the order the server recorded them. The command is the second
    // field, after the session, and shorter bodies are skipped.
    for (const std::string& b : vqs.Bodies()) {
        const auto f = CFakeVqsServer::SplitBody(b);
        if (f.size() > 1 && (f[1].first == "EdFlPlOp" || f[1].first == "ClosEdPl"))
            order.push_back(f[1].first);
    }
    EXPECT_EQ(order, (std::vector<std::string> {"EdFlPlOp", "ClosEdPl"}));
}

TEST_F(EdWbMgrTest, AfterAnAbortNothingIsSentAndTheChangeIsNotTakenAsSaved)
{
    auto mgr = Make();
    ASSERT_TRUE(mgr->Begin(err));
    mgr->Abort();
    const size_t before = Count("EdFlPlOp");
    // The refusal has to be visible to the caller: it returns false, sets an error whose text says
    // the change is not saved, and leaves the server's count as it was.
    EXPECT_FALSE(mgr->SendEditOp("lost", true, 0, err));
    EXPECT_EQ(Count("EdFlPlOp"), before);
    EXPECT_EQ(err.GetCode(), 1223u);
    EXPECT_NE(err.GetText().find("not saved"), std::string::npos);
    EXPECT_FALSE(mgr->Finish(err));
}

TEST_F(EdWbMgrTest, AbortWithNoticeDuringAnOperationPostsNothing)
{
    vqs.SetHold("ReqFileOps", true);
    auto mgr = Make();
    CEdWbMgr* m = mgr.get();
    onShow = [&, m](bool cancelEnabled) {
        if (!cancelEnabled)
            return;
        onShow = nullptr;
        QTimer::singleShot(0, [&, m] {
            WaitUntil([&] { return server.HeldCount() > 0; });
            m->Abort(true, false);
            // Begin is still on the stack here, waiting for the held request, so the manager
            // counts as busy even though it was just aborted.
            EXPECT_TRUE(m->IsBusy());
            vqs.SetHold("ReqFileOps", false);
            server.ReleaseHeld();
        });
    };
    EXPECT_FALSE(mgr->Begin(err));
    EXPECT_TRUE(mgr->IsAborted());
    // The caller of Begin learns of the abort from its false result, so no notice is posted on top
    // of it.
    EXPECT_EQ(notices.load(), 0);
}

TEST_F(EdWbMgrTest, AFailedStatusRequestTellsTheFrameOnceNoOperationRuns)
{
    vqs.SetStatusAnswer("", false);
    auto mgr = Make();
    ASSERT_TRUE(mgr->Begin(err)) << err.GetText();
    vqs.SetHold("EdFlPlOp", true);
    ASSERT_TRUE(mgr->SendEditOp("pending", false, 0, err));
    // One held request is enough here, as the status requests are answered at once in this test.
    ASSERT_TRUE(WaitUntil([&] { return server.HeldCount() > 0; }));
    // From now on the status requests bring a critical error, which aborts the editing while the
    // operation is still held.
    vqs.SetStatusAnswer(R"({"CritErr":"gone"})", false);
    ASSERT_TRUE(WaitUntil([&] { return mgr->IsAborted(); }, 5000));
    EXPECT_EQ(notices.load(), 0); // the operation in flight has not ended
    vqs.SetHold("EdFlPlOp", false);
    server.ReleaseHeld();
    ASSERT_TRUE(WaitUntil([&] { return mgr->IsEventSignalled() && notices.load() > 0; }));
    // One more poll after the notice, to show that asking again doesn't post a second one.
    mgr->IsEventSignalled();
    EXPECT_EQ(notices.load(), 1);
}

TEST_F(EdWbMgrTest, AttachmentsAreUploadedAndTheirCopiesKeptUntilTheEnd)
{
    auto mgr = Make();
    ASSERT_TRUE(mgr->Begin(err));
    const std::string a = TempFile("a.pdf", "first"), b = TempFile("b.txt", "second one");
    // The first number is the one GetAttach looks the copy up by later.
    ASSERT_TRUE(mgr->SendAttach(5, 5, a, "<footer/>", err)) << err.GetText();
    ASSERT_TRUE(mgr->SendAttach(9, 10, b, "<footer/>", err)) << err.GetText();
    const auto uploads = vqs.Bodies("/vqs/Lrx_Vqs_Upload_AttReq.htm");
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_NE(uploads[1].find("name=\"EdOpData\"\r\n\r\n<footer/>\r\n"), std::string::npos);
    EXPECT_NE(uploads[1].find("application/octet-stream\r\n\r\nsecond one\r\n--"), std::string::npos);
    // Asked for in the reverse order of the uploads, so a lookup that went by position would
    // return the wrong content.
    std::string p9, p5;
    ASSERT_TRUE(mgr->GetAttach(9, &p9));
    ASSERT_TRUE(mgr->GetAttach(5, &p5));
    EXPECT_EQ(ReadAll(p9), "second one");
    EXPECT_EQ(ReadAll(p5), "first");
    EXPECT_FALSE(mgr->GetAttach(7, nullptr));
    // The kept copy may be read and written by its owner and by nobody else, which is mode 0600.
    const auto mode = std::filesystem::status(p9).permissions();
    EXPECT_EQ(
        mode & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Destroying the manager is enough to remove the copies, even though Finish was not called.
    mgr.reset();
    EXPECT_FALSE(std::filesystem::exists(p9));
    EXPECT_FALSE(std::filesystem::exists(p5));
}

} // namespace

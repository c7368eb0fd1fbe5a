/*
 * Drives a CFileAnalyzCtl through a fake dialog host and checks the file names it derives, the
 * report targets it refuses, the boxes it shows and the files it leaves in a temporary folder.
 * StartStop starts a run or asks to interrupt the running one. The worker's messages go to the
 * host's queue, from which the test's thread takes them and hands them to OnMessage, as a dialog's
 * message loop would. Each message carries a run id, counted from 1 for each controller, so a late
 * message of a stopped run can be told from those of the next.
 */
#include "AnalyzFixture.h"
#include "FileAnalyzCtl.h"
#include "MessError.h"
#include "Tarnlib/Include/Files/TempDir.h"
#include "DiagTestText.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>

namespace {

namespace fs = std::filesystem;

void WriteAll(const std::string& path, const std::string& text)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // content is on disk before the caller goes on. Binary mode keeps line ends as given.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

struct Posted {
    uint32_t msg;
    intptr_t w, l;
    uint32_t runId;
};

// Records the boxes and queues the worker's messages for the test's thread.
class FakeHost : public IAnalyzDlgHost {
public:
    // These records have no lock, unlike the queue and the gate, so they must be touched on the
    // test's thread only.
    std::vector<std::string> warnings, questions, summaries;
    std::vector<bool> summaryErrorIcon;
    int errorBoxes = 0;
    bool answer = true;
    // Called in place of the answer (the worker may be released there).
    std::function<bool()> onQuestion;
    // The worker waits in its first progress message until the gate opens.
    std::atomic<bool> gated {false};

    void Warn(const std::string& text) override { warnings.push_back(text); }
    bool AskYesNo(const std::string& text) override
    {
        questions.push_back(text);
        return onQuestion ? onQuestion() : answer;
    }
    void ErrorBox() override { ++errorBoxes; }
    void Summary(const std::string& text, bool errorIcon) override
    {
        // Both vectors grow together: entry i of summaryErrorIcon belongs to entry i of summaries.
        summaries.push_back(text);
        summaryErrorIcon.push_back(errorIcon);
    }
    void PostFromWorker(uint32_t msg, intptr_t w, intptr_t l, uint32_t runId) override
    {
        // Runs on the worker's thread. The message is queued before the gate is tested, so the
        // test can see the first progress message while the worker is held in this call. Waiting
        // on the condition releases m_lock, which lets WaitFor and OpenGate in.
        std::unique_lock<std::mutex> g(m_lock);
        m_queue.push_back({msg, w, l, runId});
        m_cond.notify_all();
        if (gated && msg == WMUSER_AnalyzProgress)
            m_cond.wait(g, [this] { return m_open; });
    }
    void Prot(const std::string& text) override { prot += text; }
    void OpenGate()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_open = true;
        m_cond.notify_all();
    }
    // Waits until a message of the run arrived that matches, and returns everything queued
    // up to it.
    std::vector<Posted> WaitFor(uint32_t msg, uint32_t runId)
    {
        // The predicate empties the queue into got at each wake-up and stops at the first match,
        // so later messages stay queued for the next call. Messages of other runs met on the way
        // are returned too. After 30 seconds without a match the expectation fails and the caller
        // gets what had arrived, instead of hanging.
        std::unique_lock<std::mutex> g(m_lock);
        std::vector<Posted> got;
        const bool ok = m_cond.wait_for(g, std::chrono::seconds(30), [&] {
            while (!m_queue.empty()) {
                got.push_back(m_queue.front());
                m_queue.pop_front();
                if (got.back().msg == msg && got.back().runId == runId)
                    return true;
            }
            return false;
        });
        EXPECT_TRUE(ok);
        return got;
    }
    std::string prot;

private:
    std::mutex m_lock;
    std::condition_variable m_cond;
    std::deque<Posted> m_queue;
    // Once set it stays set, so after OpenGate no further progress message waits, even while gated
    // is still true.
    bool m_open = false;
};

// Gives each test its own folder with a valid recording rec.hvk, whose bytes are kept in m_bytes
// to prove later that the recording was not altered.
class FileAnalyzCtlTest : public testing::Test {
protected:
    void SetUp() override
    {
        const AnalyzFixture f = AnalyzFixture::Clean();
        m_bytes.assign(f.b.begin(), f.b.end());
        WriteAll(Src(), m_bytes);
    }
    std::string Src() const { return m_dir.Path("rec.hvk"); }
    std::string P(const std::string& name) const { return m_dir.Path(name); }
    // Hands every queued message of the run to the controller until its end.
    void RunToEnd(uint32_t runId)
    {
        // WaitFor returns once the end message is there, so the controller gets the whole run in
        // one go and in posting order, with the end last.
        for (const Posted& p : host.WaitFor(WMUSER_AnalyzEnd, runId))
            ctl.OnMessage(p.msg, p.w, p.l, p.runId);
    }

    // Members are destroyed in reverse order: ctl goes first, while the host and err it was given
    // still exist, and the folder goes last.
    TempDir m_dir;
    std::string m_bytes;
    FakeHost host;
    CMessError err;
    CFileAnalyzCtl ctl {host, err, "Halvern Player 7.80"};
};

TEST_F(FileAnalyzCtlTest, DefaultNamesFollowTheSourceAndKeepAChosenFolder)
{
    struct Case {
        const char* name;
        bool useLog, useFoot;
        const char* logBefore;
        const char* log;
        const char* foot;
    } const cases[] = {
        {"both ticked, empty edits", true, true, "", "/court/3/rec.txt", "/court/3/rec_footer.dat"},
        {"log in another folder", true, false, "/reports/old.txt", "/reports/rec.txt", ""},
        {"nothing ticked", false, false, "/reports/old.txt", "", ""},
    };
    for (const auto& c : cases) {
        CFileAnalyzCtl x(host, err, "p");
        x.fields.bUseLog = c.useLog;
        x.fields.bUseFoot = c.useFoot;
        x.fields.strLog = c.logBefore;
        // SetSource must come after the fields are filled, since it works from them: with the log
        // at /reports/old.txt the folder /reports is kept and the name becomes rec.txt, while an
        // empty edit takes the recording's folder. A report that is not ticked ends with an empty
        // name.
        x.SetSource("/court/3/rec.hvk");
        EXPECT_EQ(x.fields.strLog, c.log) << c.name;
        EXPECT_EQ(x.fields.strFoot, c.foot) << c.name;
    }
    // Unticking empties the name.
    CFileAnalyzCtl x(host, err, "p");
    x.SetSource("/court/3/rec.hvk");
    x.SetUseFoot(true);
    EXPECT_EQ(x.fields.strFoot, "/court/3/rec_footer.dat");
    x.SetUseFoot(false);
    EXPECT_EQ(x.fields.strFoot, "");
}

TEST_F(FileAnalyzCtlTest, AReportFileThatIsTheRecordingOrTheOtherReportIsRefused)
{
    // A comparison of the names as text would miss all of these: a symbolic link, a hard link and
    // a path with a detour each reach the recording under another spelling.
    fs::create_symlink(Src(), P("link.txt"));
    fs::create_hard_link(Src(), P("hard.txt"));
    const std::string dotted = m_dir.Dir() + "/./rec.hvk";
    struct Case {
        const char* name;
        std::string log, foot;
        std::string warning;
    } const cases[] = {
        {"log is a link to the recording", P("link.txt"), "", "the HVK file to be analyzed and the log file."},
        {"log is a hard link", P("hard.txt"), "", "the HVK file to be analyzed and the log file."},
        {"log spelled with ./", dotted, "", "the HVK file to be analyzed and the log file."},
        {"footer is the recording", "", Src(), "the HVK file to be analyzed and the footer file."},
        {"footer is the log", P("r.txt"), m_dir.Dir() + "/../" + fs::path(m_dir.Dir()).filename().string() + "/r.txt",
            "the log file and the footer file."},
        {"no log name", "", "", "You must specify a log file."},
    };
    for (const auto& c : cases) {
        host.warnings.clear();
        // The log counts as ticked if it has a name or if both names are empty. So the "footer is
        // the recording" case runs without a log, and the last case has a ticked log with no name,
        // which brings the warning about the missing log file.
        ctl.fields = {Src(), c.log, c.foot, !c.log.empty() || c.foot.empty(), !c.foot.empty()};
        EXPECT_FALSE(ctl.StartStop(30)) << c.name;
        EXPECT_FALSE(ctl.IsRunning());
        ASSERT_EQ(host.warnings.size(), 1u) << c.name;
        EXPECT_NE(host.warnings[0].find(c.warning), std::string::npos) << c.name << ": " << host.warnings[0];
        // Nothing was created or written.
        EXPECT_EQ(ReadAll(Src()), m_bytes) << c.name;
        EXPECT_FALSE(fs::exists(P("r.txt"))) << c.name;
    }
}

TEST_F(FileAnalyzCtlTest, AnExistingLogAnsweredNoCreatesNothing)
{
    WriteAll(P("rec.txt"), "old report");
    host.answer = false;
    ctl.fields = {Src(), P("rec.txt"), P("rec_footer.dat"), true, true};
    EXPECT_FALSE(ctl.StartStop(30));
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_NE(host.questions[0].find("already exists"), std::string::npos);
    EXPECT_EQ(ReadAll(P("rec.txt")), "old report");
    // The two entries are the recording and the old log. The question is therefore settled before
    // any output file is created.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.Dir()), {}), 2); // the footer file was not made
}

TEST_F(FileAnalyzCtlTest, ARunWritesBothFilesAndSumsUp)
{
    WriteAll(P("rec_footer.dat"), "an older footer copy");
    ctl.fields = {Src(), P("rec.txt"), P("rec_footer.dat"), true, true};
    ASSERT_TRUE(ctl.StartStop(30));
    // No message has been handed to the controller yet, so the run still counts as running however
    // far the worker has got.
    EXPECT_TRUE(ctl.IsRunning());
    RunToEnd(1);
    EXPECT_FALSE(ctl.IsRunning());
    ASSERT_EQ(host.summaries.size(), 1u);
    EXPECT_EQ(host.summaries[0],
        "Analysis of the HVK file is complete.\r\n\r\nControl block integrity:   passed\r\nSynchronization:   "
        "passed\r\nControl sum:   passed\r\n");
    EXPECT_FALSE(host.summaryErrorIcon[0]);
    const std::string log = ReadAll(P("rec.txt"));
    EXPECT_EQ(log.rfind("Halvern Player 7.80\r\n", 0), 0u);
    EXPECT_NE(log.find(" Analyze process started\r\n===="), std::string::npos);
    EXPECT_NE(log.find(" All Done\r\n"), std::string::npos);
    const std::string foot = ReadAll(P("rec_footer.dat"));
    EXPECT_EQ(foot.rfind("Halvern Player 7.80\r\n", 0), 0u);
    EXPECT_NE(foot.find("footer: offset = 0x"), std::string::npos);
    // The three entries are the recording, the log and the footer file. The older footer copy has
    // been replaced, as the new first line above shows.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.Dir()), {}), 3); // no work file left
    EXPECT_NE(host.prot.find("Start analyz: src=[" + Src() + "] log=["), std::string::npos);
}

TEST_F(FileAnalyzCtlTest, StopAnsweredYesEndsTheRunAndItsLateEndIsIgnored)
{
    // Holds the worker inside its first progress message, so that the run cannot finish before the
    // second StartStop asks its question.
    host.gated = true;
    // The gate has to open while the question is being answered: the log is expected to be
    // complete as soon as StartStop returns, and a worker still held could not write its last
    // line.
    host.onQuestion = [this] {
        host.OpenGate();
        return true;
    };
    ctl.SetBlockSize(256);
    ctl.fields = {Src(), P("rec.txt"), "", true, false};
    ASSERT_TRUE(ctl.StartStop(30));
    host.WaitFor(WMUSER_AnalyzProgress, 1);
    EXPECT_TRUE(ctl.StartStop(30)); // the question, answered Yes
    EXPECT_FALSE(ctl.IsRunning());
    EXPECT_EQ(host.questions.back(), "Do you want to interrupt the current operation?");
    const std::string log = ReadAll(P("rec.txt"));
    // The closing text is 13 characters plus CR and LF, hence 15.
    EXPECT_EQ(log.substr(log.size() - 15), "User aborted!\r\n");
    // A new run has started when the stopped one's end arrives: it is not taken for the new one's.
    host.gated = false;
    WriteAll(P("rec.txt"), "");
    ASSERT_TRUE(ctl.StartStop(30));
    // OnMessage returns false for these because their run id is 1 while run 2 is going on. Were
    // the old end accepted, the new run would be marked as finished while its worker is still
    // busy.
    for (const Posted& p : host.WaitFor(WMUSER_AnalyzEnd, 1))
        EXPECT_FALSE(ctl.OnMessage(p.msg, p.w, p.l, p.runId));
    EXPECT_TRUE(ctl.IsRunning());
    RunToEnd(2);
    EXPECT_FALSE(ctl.IsRunning());
    // The one summary belongs to run 2; a stopped run shows none.
    EXPECT_EQ(host.summaries.size(), 1u);
}

TEST_F(FileAnalyzCtlTest, SummaryOfFailedAndUncheckedVerdicts)
{
    bool errorIcon = false;
    using namespace AnalyzBits;
    // One failed verdict is enough for the error icon, while n/a alone does not bring it up.
    EXPECT_EQ(CFileAnalyzCtl::SummaryText(kIntegFailed | kSyncNa | kSumNa, &errorIcon),
        "Analysis of the HVK file is complete.\r\n\r\nControl block integrity:   failed\r\nSynchronization:   "
        "n/a\r\nControl sum:   n/a\r\n");
    EXPECT_TRUE(errorIcon);
    // errorIcon is still true from the call before, so this also checks that the function writes
    // false and does not merely leave the flag alone.
    CFileAnalyzCtl::SummaryText(kIntegPassed | kSyncPassed | kSumNa, &errorIcon);
    EXPECT_FALSE(errorIcon);
}

TEST_F(FileAnalyzCtlTest, AMissingSourceShowsTheErrorBox)
{
    // A name that leads to no file goes through err and the error box, whereas an empty name,
    // further down, is met by a plain warning. Both reports are unticked so that no other check
    // answers first.
    ctl.fields = {P("none.hvk"), "", "", false, false};
    EXPECT_FALSE(ctl.StartStop(30));
    EXPECT_EQ(host.errorBoxes, 1);
    EXPECT_TRUE(err.IsError());
    ctl.fields = {"", "", "", false, false};
    EXPECT_FALSE(ctl.StartStop(30));
    EXPECT_EQ(host.warnings.back(), "You must specify a HVK file to be analyzed.");
}

} // namespace

/*
 * Runs the debug log against real files in a temporary folder and compares the text that comes
 * out, mostly by regular expressions and by the order of marker words. A typical test calls Setup,
 * then Start with a path for a real file or with null for the hidden ring log alone, writes, and
 * reads the result back. Writing is done by a thread of the log, so a test has to call Flush or
 * Stop before it reads, or poll for effects such as a write error. Stop(false) ends the real file
 * and lets the hidden log go on; Stop(true) ends both. The later tests make the writer or the
 * heartbeat hang and check that Stop leaves them after its limit.
 */
#include "DebugProt.h"
#include "EventLogSrc.h"
#include "EventLogSyslog.h"
#include "LogTestUtil.h"
#include "MessError.h"
#include "SecretFilter.h"
#include "Win32Error.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace logtest;

namespace {

class DebugProtTest : public ::testing::Test {
protected:
    // The state folder is redirected before a test creates its log, so the hidden log lands in
    // state/HvkTest under the temporary folder.
    void SetUp() override { state_ = std::make_unique<ScopedStateHome>(dir_.File("state")); }

    void SetupLog(CDebugProt& log, bool multi = true, uint32_t hideKiB = 1000, CEventLogSrc* ev = nullptr)
    {
        // The tag 1F2C begins the log's lines, and the expressions below look for it. A hideKiB of
        // 0 means no hidden log, and multi false opens the real file exclusively.
        log.Setup("1F2C", false, multi, 300, 10, 0, hideKiB, true, "HvkTest", "hide_gen.log", nullptr, nullptr, ev);
    }
    std::string Log() const { return ReadFile(dir_.File("debug.txt")); }
    std::string HiddenTail(CDebugProt& log)
    {
        std::string t;
        // Asks for up to 1 GiB, far more than the rings here hold, so the whole hidden log comes
        // back. The false leaves out the CURRENT TRACE frame lines.
        log.GetCurrentTrace(1u << 30, &t, false);
        return t;
    }

    // Declared before state_, so the folder is still there when the redirection is undone.
    TempDir dir_;
    std::unique_ptr<ScopedStateHome> state_;
};

// Matches stamps such as 07-23:59:01.004. Year and month are not in them, which is why a change of
// date gets a line of its own.
const char* kStamp = "[0-9]{2}-[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}";

} // namespace

TEST_F(DebugProtTest, LineFormatStartAndStopBlocks)
{
    CDebugProt log;
    SetupLog(log);
    ASSERT_TRUE(log.Start(dir_.File("debug.txt").c_str(), "HEADER LINE\r\n", true));
    // Later lines of one text are indented by two spaces, which tells them from new entries: this
    // comes out as "two" and then "  lines".
    EXPECT_EQ(log.Write("two\r\nlines\r\n"), 0u);
    EXPECT_EQ(log.Write("\r\n", false), 0u); // two characters: unchanged
    // The second argument false leaves out the stamp but not the tag. A leading line break
    // therefore gives "1F2C " on a line of its own, then the indented "abc".
    EXPECT_EQ(log.Write("\r\nabc", false), 0u);
    log.Stop(true);
    const std::string text = Log();
    const std::regex start(
        "^\r\n={60}\r\nSTART PROTOCOL [0-9]{4}\\.[0-9]{2}\\.[0-9]{2}-[0-9:.]{12} \\(GMT[+-][0-9]+:[0-9]{2}\\) "
        "1F2C \\(gen\\) \\(OS [0-9:]+\\)\r\nHEADER LINE\r\n-{60}\r\n");
    EXPECT_TRUE(std::regex_search(text, start)) << text;
    EXPECT_TRUE(std::regex_search(
        text, std::regex(std::string("1F2C ") + kStamp + " two\r\n  lines\r\n1F2C \r\n1F2C \r\n  abc")))
        << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("STOP PROTOCOL [0-9.:-]+ 1F2C \\(gen\\)\r\n={60}\r\n$"))) << text;
}

TEST_F(DebugProtTest, DateLineCarriesPendingTextAndHalfStatusLine)
{
    CDebugProt log;
    SetupLog(log);
    ASSERT_TRUE(log.Start(dir_.File("debug.txt").c_str(), "", true));
    // The third argument true defers the text: it waits for a later normal write.
    log.Write("held back\r\n", true, true);
    // One status sample is half a line and waits for its partner.
    log.WriteEx("s1", true, true, true);
    log.SetLastDate("2000.01.01"); // as if the last stamped line came before midnight
    // The stored date differs from today, so this write first brings out everything pending, then
    // the date line, then itself. Were the date line put first, the older texts would seem to
    // belong to the new day.
    log.Write("after midnight\r\n");
    log.Stop(true);
    const std::string text = Log();
    const std::string today = GetDateText(true);
    const size_t held = text.find("held back");
    const size_t half = text.find("CPU:s1\r\n");
    const size_t dateLine = text.find("1F2C " + today + " (CURRENT DATE)\r\n");
    const size_t after = text.find("after midnight");
    ASSERT_NE(held, std::string::npos) << text;
    ASSERT_NE(half, std::string::npos) << text;
    ASSERT_NE(dateLine, std::string::npos) << text;
    EXPECT_LT(held, half);
    EXPECT_LT(half, dateLine);
    EXPECT_LT(dateLine, after);
    // The date line also renews the stored date, so it is not repeated.
    EXPECT_EQ(Count(text, "(CURRENT DATE)"), 1u);
}

TEST_F(DebugProtTest, StatusSamplesAndDeferredTexts)
{
    CDebugProt log;
    SetupLog(log);
    ASSERT_TRUE(log.Start(dir_.File("debug.txt").c_str(), "", true));
    log.WriteEx("a1", true, false, true);
    // Two samples share one stamped line, "CPU:a1 a2".
    log.WriteEx("a2", true, false, true); // completes the line
    log.WriteEx("b1", true, false, true);
    log.Write("normal\r\n"); // flushes the half line first
    log.Write("d1\r\n", true, true);
    log.Write("d2\r\n", true, true);
    // Flush waits for queued texts but does not release deferred ones. The normal write of n2
    // does, and puts them in front of itself in their own order.
    log.Flush();
    EXPECT_EQ(Log().find("d1"), std::string::npos); // deferred texts wait
    log.Write("n2\r\n");
    log.Stop(true);
    const std::string text = Log();
    EXPECT_TRUE(std::regex_search(text,
        std::regex(std::string("1F2C ") + kStamp + " CPU:a1 a2\r\n1F2C " + kStamp + " CPU:b1\r\n1F2C " + kStamp
            + " normal\r\n")))
        << text;
    const size_t d1 = text.find("d1"), d2 = text.find("d2"), n2 = text.find("n2");
    ASSERT_NE(n2, std::string::npos);
    EXPECT_LT(d1, d2);
    EXPECT_LT(d2, n2);
}

TEST_F(DebugProtTest, ModeWordsOfHiddenAndRealStarts)
{
    CDebugProt log;
    SetupLog(log);
    // A null path starts the hidden log alone and still counts as success.
    ASSERT_TRUE(log.Start(nullptr, "H\r\n", true));
    EXPECT_TRUE(log.IsHideOpen());
    log.Write("only hidden\r\n");
    std::string t = HiddenTail(log);
    EXPECT_NE(t.find(") 1F2C (hide) (OS "), std::string::npos) << t;
    // A later start with a path while the hidden log runs: " (real)", no separator lines.
    ASSERT_TRUE(log.Start(dir_.File("debug.txt").c_str(), "H\r\n", false));
    log.Write("both\r\n");
    log.Stop(false); // partial: the hidden log goes on
    log.Write("hidden again\r\n");
    const std::string real = Log();
    EXPECT_NE(real.find("only hidden"), std::string::npos) << real; // copied from the ring
    EXPECT_NE(real.find(" 1F2C (real) (OS "), std::string::npos) << real;
    // With false as its third argument Start writes no separator, and the partial stop adds none
    // either.
    EXPECT_EQ(Count(real, std::string(60, '=')), 1u) << real; // the ring's own start only
    EXPECT_NE(real.find("STOP PROTOCOL"), std::string::npos);
    EXPECT_EQ(real.find("hidden again"), std::string::npos);
    log.Stop(true);
    EXPECT_FALSE(log.IsHideOpen());
    // The full stop has closed the hidden log, so the test opens the ring file itself to see what
    // really is on disk.
    CHideProtFile ring;
    ring.SetLimits(1000, false, 100, 10, true);
    ASSERT_TRUE(ring.OpenInFolder(dir_.File("state/HvkTest"), "hide_gen.log"));
    ASSERT_EQ(ring.ReadTail(1u << 20, &t), 0u);
    EXPECT_NE(t.find("hidden again"), std::string::npos);
    EXPECT_TRUE(std::regex_search(t, std::regex("STOP PROTOCOL [0-9.:-]+ 1F2C \\(hide\\)\r\n={60}\r\n$"))) << t;
    // After a full stop a write is refused, unlike a write before Setup, which the next test sees
    // accepted.
    EXPECT_EQ(log.Write("x\r\n"), hvk::platform::kErrInvalidHandle); // set up, idle
}

TEST_F(DebugProtTest, TextBeforeSetupFollowsTheFirstHeader)
{
    CDebugProt log;
    EXPECT_TRUE(log.IsActive());
    // Neither Setup nor Start has run, yet the text is accepted with 0.
    EXPECT_EQ(log.Write("early\r\n"), 0u);
    SetupLog(log);
    ASSERT_TRUE(log.Start(dir_.File("debug.txt").c_str(), "HDR\r\n", true));
    log.Stop(true);
    const std::string text = Log();
    const size_t hdr = text.find("HDR\r\n" + std::string(60, '-'));
    ASSERT_NE(hdr, std::string::npos) << text;
    EXPECT_GT(text.find("early"), hdr);
}

TEST_F(DebugProtTest, CurrentTraceReport)
{
    CDebugProt log;
    SetupLog(log);
    std::string t;
    log.GetCurrentTrace(65535, &t, true);
    // Two different answers: "not running" before Start whatever the size asked for, and "OFF" for
    // a size of 0 while the log runs.
    EXPECT_EQ(t, "CURRENT TRACE is not running.\r\n");
    ASSERT_TRUE(log.Start(nullptr, "", true));
    log.GetCurrentTrace(0, &t, true);
    EXPECT_EQ(t, "CURRENT TRACE is OFF.\r\n");
    log.Write("marker text\r\n");
    // Without it the marker could still be in the queue when the trace is read.
    log.Flush();
    log.GetCurrentTrace(65535, &t, true);
    // rfind with position 0 tests the beginning of the text only.
    EXPECT_EQ(t.rfind("CURRENT TRACE>>\r\n", 0), 0u);
    EXPECT_NE(t.find("marker text"), std::string::npos);
    // 17 is the length of the closing line: 15 characters and the line break.
    EXPECT_EQ(t.substr(t.size() - 17), "CURRENT TRACE<<\r\n");
    EXPECT_EQ(log.GetCurrentTrace(10, nullptr, true), hvk::platform::kErrInvalidParameter);
}

TEST_F(DebugProtTest, SeveralThreadsWithStopStartCycles)
{
    CDebugProt log;
    // The ring has to keep all 1600 lines with their headers, as the check below looks for the
    // oldest too; a small one would overwrite them.
    SetupLog(log, true, 30000);
    ASSERT_TRUE(log.Start(dir_.File("debug.txt").c_str(), "", true));
    std::atomic<bool> done {false};
    // One list per writer thread, so they need no lock. They are read after the join.
    std::vector<std::vector<std::string>> queued(4);
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < 400; ++i) {
                // The closing bar keeps a short number from matching inside a longer one: "w1-4|"
                // is not part of "w1-40|".
                const std::string line = "w" + std::to_string(w) + "-" + std::to_string(i) + "|";
                // Mixes stamped with unstamped and normal with deferred texts. Only accepted lines
                // are noted, since a refused one need not appear.
                if (log.Write(line + "\r\n", i % 2 == 0, i % 7 == 0) == 0)
                    queued[static_cast<size_t>(w)].push_back(line);
            }
        });
    std::thread cycler([&] {
        for (int c = 0; c < 10 && !done; ++c) {
            // A partial stop: the real file comes and goes while the hidden log keeps collecting,
            // which is why the check reads the hidden one.
            log.Stop(false);
            log.Start(dir_.File("debug.txt").c_str(), "", true);
        }
    });
    for (auto& t : writers)
        t.join();
    done = true;
    cycler.join();
    // Brings out texts still deferred. The last line of each writer is one of them, as 399 is 57
    // times 7, and Flush alone would leave it waiting.
    log.Write("last\r\n");
    log.Flush();
    // Every text that was accepted reaches the hidden log exactly once, in its thread's order.
    const std::string ring = HiddenTail(log);
    for (const auto& lines : queued) {
        size_t prev = 0;
        for (const auto& l : lines) {
            const size_t p = ring.find(l);
            ASSERT_NE(p, std::string::npos) << l;
            EXPECT_EQ(Count(ring, l), 1u) << l;
            EXPECT_GE(p, prev) << l;
            prev = p;
        }
    }
    log.Stop(true);
}

TEST_F(DebugProtTest, FailedWriteGoesToEventAndHiddenLogAndTheWriterComesBack)
{
    std::vector<std::string> events;
    // The hook is global to the process and refers to a local list, so it is taken out before the
    // test returns.
    hvk::platform::SetEventLogHook([&](const std::string&, hvk::platform::EventSeverity s, const std::string& t) {
        if (s == hvk::platform::EventSeverity::Error)
            events.push_back(t);
    });
    {
        // Declared before the log that is given its address, so it outlives the log.
        CEventLogSrc ev;
        ASSERT_TRUE(ev.Register("HvkTest"));
        CDebugProt log;
        // No hidden log. /dev/full accepts the open and refuses every write; it is opened
        // shared, as an exclusive open would fail while another test program holds it.
        SetupLog(log, true, 0, &ev);
        log.Start("/dev/full", "", false);
        log.Write("lost line\r\n");
        // The error arises in the writer thread, so it is polled for, at most 200 times 10 ms, or
        // 2 s.
        for (int i = 0; i < 200 && log.GetLastLogError() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(log.GetLastLogError(), hvk::platform::kErrDiskFull);
        // With no hidden log to fall back on, the failed file ends the whole log. The next test
        // has one and stays open.
        EXPECT_FALSE(log.IsActive());
        EXPECT_NE(log.Write("nobody writes this\r\n"), 0u); // reported, not dropped silently
        // A later start runs a writer again.
        ASSERT_TRUE(log.Start(dir_.File("debug.txt").c_str(), "", false));
        EXPECT_EQ(log.Write("written again\r\n"), 0u);
        log.Flush();
        EXPECT_NE(Log().find("written again"), std::string::npos);
        log.Stop(true);
    }
    hvk::platform::SetEventLogHook(nullptr);
    ASSERT_FALSE(events.empty());
    // 112 is the disk-full code as it appears in the text; the path in brackets names the file
    // that failed.
    EXPECT_NE(events[0].find("REAL-TRACE ERR=112 [/dev/full]"), std::string::npos) << events[0];
}

TEST_F(DebugProtTest, FailedWriteLeavesAStopLineInTheHiddenLog)
{
    CDebugProt log;
    SetupLog(log, true, 100); // shared: other test programs open /dev/full too
    log.Start("/dev/full", "", true);
    log.Write("goes to the ring\r\n");
    for (int i = 0; i < 200 && log.GetLastLogError() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The failed real file is given up while the hidden log stays open, so the next write is still
    // accepted and kept.
    EXPECT_TRUE(log.IsHideOpen()); // hidden only now
    log.Write("still logged\r\n");
    log.Flush();
    // The writer leaves its stop line once it has noted the error: a loaded machine may be a
    // moment later than the error's report.
    const std::regex stop("\r\nSTOP PROTOCOL [0-9.:-]+ 1F2C REAL-TRACE ERR=112 \\[/dev/full\\]\r\n");
    std::string ring = HiddenTail(log);
    for (int i = 0; i < 200 && !std::regex_search(ring, stop); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ring = HiddenTail(log);
    }
    EXPECT_TRUE(std::regex_search(ring, stop)) << ring;
    EXPECT_NE(ring.find("still logged"), std::string::npos);
    log.Stop(true);
}

TEST_F(DebugProtTest, WithoutMultiAccessASecondLogCannotOpenTheFile)
{
    CDebugProt a, b;
    SetupLog(a, false, 0);
    SetupLog(b, false, 0);
    ASSERT_TRUE(a.Start(dir_.File("debug.txt").c_str(), "", false));
    // The error object is global. Clearing it first means that point and code below come from the
    // second Start; clearing it afterwards leaves nothing behind for other tests.
    g_MessErr.Clear();
    EXPECT_FALSE(b.Start(dir_.File("debug.txt").c_str(), "", false));
    EXPECT_EQ(g_MessErr.GetPoint(), "J2YR8V6YY4VMBWZ");
    EXPECT_EQ(g_MessErr.GetCode(), hvk::platform::kErrSharingViolation);
    g_MessErr.Clear();
}

TEST_F(DebugProtTest, TwoProcessesAppendWholeLines)
{
    const std::string path = dir_.File("debug.txt");
    const std::string payload(180, 'p');
    std::vector<pid_t> kids;
    for (int k = 0; k < 2; ++k) {
        // The parent has no log of its own when it forks. A child inherits only the calling
        // thread, so a log made earlier would be without its writer there.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            CDebugProt log;
            log.Setup(
                k ? "B" : "A", false, true, 2000, 1, 0, 0, true, "HvkTest", "hide_gen.log", nullptr, nullptr, nullptr);
            if (!log.Start(path.c_str(), "", false))
                _exit(2);
            for (int i = 0; i < 500; ++i) {
                // The tag is written into the text as well, so a reader can compare it with the
                // one the log puts in front: "A <stamp> A17:ppp...:end".
                log.Write(std::string(k ? "B" : "A") + std::to_string(i) + ":" + payload + ":end\r\n");
                if (i % 50 == 0)
                    std::this_thread::yield();
            }
            // _exit runs no destructors, so this stop is what gets the queued lines into the file.
            log.Stop(true);
            _exit(0);
        }
        kids.push_back(pid);
    }
    for (pid_t k : kids) {
        int status = 0;
        ASSERT_EQ(waitpid(k, &status, 0), k);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
    }
    const std::string text = ReadFile(path);
    // std::getline removes the line feed but leaves the carriage return, hence the \r before the
    // end.
    const std::regex line("^(A|B) [0-9]{2}-[0-9:.]{12} (A|B)([0-9]+):p{180}:end\r$");
    std::set<std::string> seen;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        // Headers and stop blocks carry no payload. Ten characters suffice to pick out even a torn
        // line, which then fails the full match.
        if (l.find(payload.substr(0, 10)) == std::string::npos)
            continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << "torn line: " << l;
        // Tag and text must come from the same process; a mix would mean interleaved writes.
        EXPECT_EQ(m[1], m[2]);
        EXPECT_TRUE(seen.insert(m[2].str() + m[3].str()).second);
    }
    // Two processes with 500 lines each. The set refuses duplicates, so the count also proves that
    // none is lost.
    EXPECT_EQ(seen.size(), 1000u);
    EXPECT_EQ(Count(text, "START PROTOCOL"), 2u);
    EXPECT_EQ(Count(text, "STOP PROTOCOL"), 2u);
}

TEST_F(DebugProtTest, SecretsNeverReachTheLog)
{
    CDebugProt log;
    SetupLog(log);
    ASSERT_TRUE(log.Start(dir_.File("debug.txt").c_str(), "", true));
    SecretFilter::Register("hunter2-secret");
    log.Write("login with hunter2-secret failed\r\n");
    // This session value was never registered: it is recognised by the "Sess=" before it and ends
    // at the &, so the file name after it remains readable.
    log.Write("POST Sess=ABCDEF123456&file=rec.hvk\r\n");
    // The lines may still be queued at this point, so the text has to be masked when it is
    // written, not when it reaches the file.
    SecretFilter::Unregister("hunter2-secret");
    log.Stop(true);
    const std::string text = Log() + HiddenTail(log);
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_EQ(text.find("ABCDEF123456"), std::string::npos);
    // The replacement gives the length, not the content: hunter2-secret has 14 characters.
    EXPECT_NE(text.find("login with (secret, 14 bytes) failed"), std::string::npos) << text;
    EXPECT_NE(text.find("Sess=(secret, 12 bytes)&file=rec.hvk"), std::string::npos);
}

TEST_F(DebugProtTest, ErrorObjectsWriteTheirBlocksIntoTheLog)
{
    CDebugProt log;
    SetupLog(log);
    ASSERT_TRUE(log.Start(dir_.File("debug.txt").c_str(), "", true));
    CMessError err;
    err.SetProt(&log, nullptr);
    err.SetError("TESTSITE0000001", 5, "Access refused");
    // The error object is detached before the log stops, so it no longer refers to it.
    err.SetProt(nullptr, nullptr);
    log.Stop(true);
    const std::string text = Log();
    EXPECT_NE(text.find("ERRORINFO>> Point: TESTSITE0000001\r\n  Code: 5 (0x5) Access refused"), std::string::npos)
        << text;
}

namespace {
std::string StatusExtra(void* owner)
{
    // The owner is the pointer handed to Setup with the callback, here the address of the test's
    // string, which is declared before the log and so outlives it.
    return *static_cast<std::string*>(owner);
}
} // namespace

TEST_F(DebugProtTest, HeartbeatWritesStatusLines)
{
    std::string extra = "v3/0";
    CDebugProt log;
    // The second argument true is what sets this log apart from SetupLog's: it runs the heartbeat.
    log.Setup("1F2C", true, true, 300, 10, 0, 0, true, "HvkTest", "hide_gen.log", StatusExtra, &extra, nullptr);
    log.SetProgress(42);
    log.SetHeartbeatPeriod(std::chrono::milliseconds(5));
    ASSERT_TRUE(log.Start(dir_.File("debug.txt").c_str(), "", false));
    // Two heartbeats make one line. A tick is counted before its sample is written: the third
    // count means the second sample is in.
    for (int i = 0; i < 2000 && log.HeartbeatTicks() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(log.HeartbeatTicks(), 3u);
    log.Write("after the beats\r\n");
    log.Stop(true);
    const std::string text = Log();
    // Lag (window timer behind the heartbeat), per-processor load, free memory, the extra text.
    const std::regex status(std::string("1F2C ") + kStamp
        + " CPU:\\(42%\\)-?[0-9]+,[0-9/:?err]+,[0-9]{2}_[0-9]{2},v3/0 "
          "\\(42%\\)-?[0-9]+,[0-9/:?err]+,[0-9]{2}_[0-9]{2},v3/0\r\n");
    EXPECT_TRUE(std::regex_search(text, status)) << text;
}

namespace {

// A status callback that hangs until the test lets it go. Static: the heartbeat it holds may
// still be inside it after the test has left its log.
struct HangingStatus {
    static inline std::mutex m;
    static inline std::condition_variable cv;
    static inline bool entered = false;  // under m
    static inline bool released = false; // under m

    static std::string Sample(void*)
    {
        std::unique_lock<std::mutex> l(m);
        entered = true;
        cv.notify_all();
        // The wait gives up the mutex while it blocks, so WaitEntered and Release can take it.
        cv.wait(l, [] { return released; });
        return "late";
    }
    static void Reset()
    {
        std::lock_guard<std::mutex> l(m);
        // Static flags outlast a test; a released left true from an earlier run would let the
        // callback through at once.
        entered = released = false;
    }
    static bool WaitEntered()
    {
        std::unique_lock<std::mutex> l(m);
        // The predicate also covers a heartbeat that entered before this call. The 10 s limit
        // turns a missing heartbeat into a failure instead of an endless wait.
        return cv.wait_for(l, std::chrono::seconds(10), [] { return entered; });
    }
    static void Release()
    {
        std::lock_guard<std::mutex> l(m);
        released = true;
        cv.notify_all();
    }
};

// Reads the pipe until every writer has closed it (the hung writer's state is gone), at most
// 10 s of no progress.
bool DrainUntilClosed(const std::string& fifo)
{
    // With O_NONBLOCK the opening for reading returns at once, whether or not a writer has the
    // pipe open.
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[65536];
    bool closed = false;
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        // poll reports a hang-up even though it was not asked for, so the loop also wakes when the
        // last writer closes.
        if (::poll(&p, 1, 10000) <= 0)
            break;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A read of 0 bytes means that no writer holds the pipe any more. An empty pipe with a
        // writer gives EAGAIN and another round.
        if (n == 0) {
            closed = true;
            break;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
    }
    ::close(fd);
    return closed;
}

} // namespace

// The log file is a pipe nobody reads: the writer hangs in its write. The stop gives up after
// its limit and says so in the event log, the log is no longer used, and the handle can go
// while the writer still hangs; once the pipe is read, the writer ends and lets its file go.
TEST_F(DebugProtTest, AWriterThatHangsInItsFileIsLeftAfterTheStopLimit)
{
    const std::string fifo = dir_.File("hung.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::mutex eventsLock;
    std::vector<std::string> events;
    hvk::platform::SetEventLogHook([&](const std::string&, hvk::platform::EventSeverity s, const std::string& t) {
        // The hook may be called from a thread other than the test's, so the list is guarded here
        // and where it is read.
        std::lock_guard<std::mutex> g(eventsLock);
        if (s == hvk::platform::EventSeverity::Error)
            events.push_back(t);
    });
    {
        CEventLogSrc ev;
        ASSERT_TRUE(ev.Register("HvkTest"));
        auto log = std::make_unique<CDebugProt>();
        SetupLog(*log, false, 0, &ev);
        // The first limit is for the writer, the second for the heartbeat. The short one applies
        // to the part that hangs here.
        log->SetStopLimits(std::chrono::milliseconds(20), std::chrono::seconds(10));
        ASSERT_TRUE(log->Start(fifo.c_str(), "", false));
        // A Linux pipe holds 64 KiB by default, so the writer blocks partway through these 512
        // KiB.
        log->Write(std::string(512 * 1024, 'x') + "\r\n"); // more than a pipe holds
        EXPECT_EQ(log->Stop(true), hvk::platform::kErrTimeout);
        EXPECT_TRUE(log->IsAbandoned());
        EXPECT_FALSE(log->IsActive());
        EXPECT_NE(log->Write("nobody writes this\r\n"), 0u);
        // An abandoned log cannot be started again, not even with another file, whereas a log
        // whose write failed can.
        EXPECT_FALSE(log->Start(dir_.File("debug.txt").c_str(), "", false));
        // The handle goes first and the pipe is read afterwards, so the writer is still blocked in
        // its write when its owner disappears.
        log.reset();
        EXPECT_TRUE(DrainUntilClosed(fifo));
    }
    hvk::platform::SetEventLogHook(nullptr);
    std::lock_guard<std::mutex> g(eventsLock);
    // One event only: the refused write and the refused start add none.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(std::regex_search(events[0],
        std::regex("STOP PROTOCOL [0-9.:-]+ 1F2C the debug log's writer did not end within 20 ms and is left to end "
                   "by itself\r\n")))
        << events[0];
}

// The status callback hangs: the stop leaves the heartbeat after its limit, writes so into the
// log before the stop block, and the log itself stops as usual and starts again.
TEST_F(DebugProtTest, AHeartbeatThatHangsInItsCallbackIsLeftAfterTheStopLimit)
{
    HangingStatus::Reset();
    CDebugProt log;
    log.Setup(
        "1F2C", true, true, 300, 10, 0, 0, true, "HvkTest", "hide_gen.log", HangingStatus::Sample, nullptr, nullptr);
    log.SetHeartbeatPeriod(std::chrono::milliseconds(1));
    // The limits are the other way round from the test above: the heartbeat gets the 20 ms.
    log.SetStopLimits(std::chrono::seconds(10), std::chrono::milliseconds(20));
    ASSERT_TRUE(log.Start(dir_.File("debug.txt").c_str(), "", false));
    // The stop must find the heartbeat inside the callback; stopping earlier could end it
    // normally.
    ASSERT_TRUE(HangingStatus::WaitEntered());
    EXPECT_EQ(log.Stop(true), 0u);
    // Losing the heartbeat does not cost the log: its writer ended in time, so it may start again.
    EXPECT_FALSE(log.IsAbandoned());
    const std::string text = Log();
    const size_t left
        = text.find(" the debug log's heartbeat did not end within 20 ms and is left to end by itself\r\n");
    ASSERT_NE(left, std::string::npos) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex(std::string("\r\n1F2C ") + kStamp + " the debug log's heartbeat")))
        << text;
    // The search begins at the message, so the stop block has to come after it.
    EXPECT_NE(text.find("STOP PROTOCOL", left), std::string::npos) << text;
    // Frees the heartbeat left behind. The flag stays set, so the heartbeat of the next start
    // passes through the callback without waiting.
    HangingStatus::Release();
    ASSERT_TRUE(log.Start(dir_.File("debug.txt").c_str(), "", false));
    EXPECT_EQ(log.Write("after the hang\r\n"), 0u);
    log.Stop(true);
    EXPECT_NE(Log().find("after the hang"), std::string::npos);
}

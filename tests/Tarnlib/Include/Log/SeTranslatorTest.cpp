/*
 * Checks that a fault in a numbered thread is reported under that number and still ends the
 * process, and that the numbers follow scope and thread. Each fault runs in a forked child, so the
 * test program survives to read the exit status and the report file. The number is set by a scoped
 * object inside the thread, which has to be alive when the fault happens.
 */
#include "CrashReport.h"
#include "LogTestUtil.h"
#include "SeTranslator.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>

using namespace logtest;

namespace {

__attribute__((noinline)) void FaultOnBadWrite()
{
    static volatile uintptr_t bad = 0x10; // read at run time, so the compiler cannot see the fault
    *reinterpret_cast<volatile int*>(bad) = 1;
}

volatile int g_quotient;

// The sanitizer check is switched off so that the processor's own trap raises SIGFPE; volatile
// operands keep the division from being folded.
__attribute__((noinline, no_sanitize("integer-divide-by-zero"))) void DivideByZero()
{
    volatile int x = 1, y = 0;
    g_quotient = x / y; // kept: the division must really run
}

// A child process runs a thread body with its number that faults; returns how it ended.
int FaultInThread(const std::string& report, int number, void (*fault)())
{
    const pid_t pid = fork();
    if (pid == 0) {
        InstallCrashReport(report);
        std::thread t([number, fault] {
            const SeTranslatorRestore thr(number);
            fault();
        });
        t.join();
        // Reached only if the fault did not end the child; the normal exit status then fails the
        // caller's WIFSIGNALED check. _exit skips the exit handlers inherited from the test
        // program.
        _exit(0);
    }
    int status = 0;
    // Waits for the child to end, so the report is complete before it is read.
    waitpid(pid, &status, 0);
    return status;
}

} // namespace

TEST(SeTranslator, FaultsInThreadsAreReportedWithTheirNumberAndEndTheProcess)
{
    struct Case {
        int number;
        void (*fault)();
        int signal;
        const char* line;
    } const cases[] = {
        {SE_THR_PLAY, FaultOnBadWrite, SIGSEGV, "Thr.32 unexp.prog.exc.C0000005 (ACCESS_VIOLATION) at "},
        {SE_THR_WORKCHNL, DivideByZero, SIGFPE, "Thr.23 unexp.prog.exc.C0000094 (INT_DIVIDE_BY_ZERO) at "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        TempDir dir;
        const std::string report = dir.File("crash.txt");
        const int status = FaultInThread(report, c.number, c.fault);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.signal); // never resumed
        const std::string text = ReadFile(report);
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        EXPECT_NE(text.find(" thread "), std::string::npos) << text; // the system's id stays in the report
        EXPECT_NE(text.find("CRASH REPORT<< (the process ends)"), std::string::npos);
    }
}

TEST(SeTranslator, ANumberLastsForItsScopeAndIsPerThread)
{
    EXPECT_EQ(SeTranslatorRestore::Current(), 0);
    {
        const SeTranslatorRestore outer(SE_THR_LONGOP);
        {
            const SeTranslatorRestore inner(SE_THR_NET_POS);
            EXPECT_EQ(SeTranslatorRestore::Current(), 39);
            // Starts at -1, so a 0 afterwards must have come from the new thread; join makes it
            // readable here.
            int other = -1;
            std::thread([&other] { other = SeTranslatorRestore::Current(); }).join();
            EXPECT_EQ(other, 0); // no thread inherits another's number
        }
        // The inner destructor puts back the outer number, 3, rather than clearing it to 0.
        EXPECT_EQ(SeTranslatorRestore::Current(), 3);
    }
    EXPECT_EQ(SeTranslatorRestore::Current(), 0);
}

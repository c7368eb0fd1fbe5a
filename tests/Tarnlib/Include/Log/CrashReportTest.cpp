#include "CrashReport.h"
#include "DebugProt.h"
#include "LogTestUtil.h"
#include "TracePoint.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>

using namespace logtest;

namespace {

__attribute__((noinline)) void WriteThroughBadPointer()
{
    HVK_TRACE();
    static volatile uintptr_t bad = 0x10; // read at run time, so the compiler cannot see the fault
    *reinterpret_cast<volatile int*>(bad) = 1;
}

// The fault itself is the point: the undefined-behaviour checker must not end the child first.
__attribute__((noinline, no_sanitize("integer-divide-by-zero"))) int Divide(int a, int b)
{
    HVK_TRACE();
    static volatile int result;
    volatile int x = a, y = b;
    result = x / y; // kept: the division must really run
    return result;
}

// Runs body in a child process and returns how it ended.
template<class F> int RunChild(F body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

} // namespace

TEST(CrashReport, ChildThatWritesThroughABadPointer)
{
    TempDir dir;
    const std::string report = dir.File("crash.txt");
    const int status = RunChild([&] {
        InstallCrashReport(report, "ABC");
        HVK_TRACE();
        WriteThroughBadPointer();
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV); // the process ends with the fault, never resumed
    const std::string text = ReadFile(report);
    EXPECT_NE(text.find("ABC CRASH REPORT>> "), std::string::npos) << text;
    EXPECT_NE(text.find(" unexp.prog.exc.C0000005 (ACCESS_VIOLATION) at "), std::string::npos) << text;
    EXPECT_NE(text.find(", Wr 0.00000010"), std::string::npos) << text;
    EXPECT_NE(text.find("Rip="), std::string::npos);
    // Both trace points of the faulting thread, the newest first.
    const size_t inner = text.find("Enter CrashReportTest.cpp 16 ");
    const size_t outer = text.find("Enter CrashReportTest.cpp ", inner + 1);
    EXPECT_NE(inner, std::string::npos) << text;
    EXPECT_NE(outer, std::string::npos) << text;
    EXPECT_NE(text.find("BACKTRACE>>"), std::string::npos);
    EXPECT_NE(text.find("LOADED MODULES >> "), std::string::npos);
    EXPECT_NE(text.find("CRASH REPORT<< (the process ends)"), std::string::npos);
}

TEST(CrashReport, DivisionByZeroLandsInTheRunningDebugLog)
{
    TempDir dir;
    const std::string logPath = dir.File("debug.txt");
    const int status = RunChild([&] {
        InstallCrashReport("", "7");
        CDebugProt log;
        log.Setup("7", false, true, 100, 10, 0, 0, true, "HvkTest", "hide_gen.log", nullptr, nullptr, nullptr);
        log.Start(logPath.c_str(), "", false);
        log.Write("before the fault\r\n");
        log.Flush();
        Divide(1, 0);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGFPE);
    const std::string text = ReadFile(logPath);
    const size_t before = text.find("before the fault");
    const size_t crash = text.find("INT_DIVIDE_BY_ZERO");
    ASSERT_NE(before, std::string::npos) << text;
    ASSERT_NE(crash, std::string::npos) << text;
    EXPECT_LT(before, crash);
    EXPECT_NE(text.find("Enter CrashReportTest.cpp 24 "), std::string::npos) << text;
}

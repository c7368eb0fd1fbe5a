// Exports killed while they work, for every kind: the export runs in a process of its own (this
// test program again, running only the child test below), which reports its progress on its
// standard output; the test kills it with SIGKILL after a chosen report, while it goes on
// writing. The older file of the name is then whole and no half file is under the name (what
// the killed export left beside it goes with the next export to the name, which the export
// target tests show).
#include "ExpTargetKinds.h"
#include "MainOpt.h"
#include "MessError.h"
#include "WorkFile.h"
#include "player/workfile/WorkTestLoop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

extern char** environ;

namespace fs = std::filesystem;

namespace expkill_test {

constexpr const char* kChildEnv = "HVK_EXPORT_KILL_CHILD"; // "kind|recording|target"

const exptest::ExportKind* FindKind(const std::vector<exptest::ExportKind>& kinds, const std::string& name)
{
    for (const exptest::ExportKind& k : kinds)
        if (name == k.name)
            return &k;
    return nullptr;
}

// The child's side: one export, every progress report a line on the standard output.
TEST(ExpKillChild, DISABLED_ExportReportingProgress)
{
    const char* job = std::getenv(kChildEnv);
    ASSERT_NE(job, nullptr);
    const std::string s = job;
    const size_t a = s.find('|'), b = s.find('|', a + 1);
    ASSERT_NE(b, std::string::npos);
    hvktest::App();
    CMainOpt opts;
    CWorkFile wf(nullptr);
    wf.SetOptions(&opts);
    ASSERT_TRUE(wf.OpenWFile(s.substr(a + 1, b - a - 1), false, 0, false)) << g_MessErr.GetText();
    const std::vector<exptest::ExportKind> kinds = exptest::ExportKinds();
    const exptest::ExportKind* kind = FindKind(kinds, s.substr(0, a));
    ASSERT_NE(kind, nullptr);
    const int res = kind->run(wf, s.substr(b + 1), [](int percent) {
        std::printf("report %d\n", percent);
        std::fflush(stdout);
    });
    std::printf("end %d\n", res);
    std::fflush(stdout);
}

// Starts the child on the job; its standard output comes through *out.
pid_t StartChild(const std::string& job, FILE** out)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind(std::string(kChildEnv) + "=", 0) != 0)
            env.emplace_back(*e);
    env.push_back(std::string(kChildEnv) + "=" + job);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=ExpKillChild.DISABLED_ExportReportingProgress";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    *out = ::fdopen(fds[0], "r");
    return pid;
}

// Runs the child and kills it after its report number killAt (0: never); the number of
// reports it made, -1 when it could not be run.
int RunChild(const std::string& job, int killAt, bool* finished)
{
    FILE* out = nullptr;
    const pid_t pid = StartChild(job, &out);
    if (pid < 0 || !out)
        return -1;
    int reports = 0;
    *finished = false;
    char line[64];
    while (std::fgets(line, sizeof line, out)) {
        const std::string l = line;
        if (l.rfind("end ", 0) == 0) {
            *finished = std::atoi(line + 4) == 1;
            break;
        }
        if (l.rfind("report ", 0) == 0 && ++reports == killAt) {
            ::kill(pid, SIGKILL);
            break;
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::fclose(out);
    return reports;
}

TEST(ExpKill, KilledExportLeavesTheOlderFileWholeAndNothingUnderItsName)
{
    hvktest::App();
    ASSERT_TRUE(exptest::VideoSample().Made());
    const fs::path dir = fs::temp_directory_path() / ("expkill-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string rec = exptest::VideoSample().File("rec.hvk");
    std::mt19937 random(86);
    for (const exptest::ExportKind& k : exptest::ExportKinds()) {
        SCOPED_TRACE(k.name);
        const fs::path out = dir / (std::string("kill") + k.ext);
        const std::string job = std::string(k.name) + "|" + rec + "|" + out.string();
        bool finished = false;
        const int total = RunChild(job, 0, &finished);
        ASSERT_TRUE(finished) << "the whole export, to count its reports";
        ASSERT_GE(total, 2);
        const uintmax_t whole = fs::file_size(out);
        // The first report, one at random, the last (the file is complete then, not yet in
        // place); every other time with an older file of the name.
        const int points[] = {1, std::uniform_int_distribution<int>(2, total)(random), total};
        for (size_t i = 0; i < std::size(points); ++i) {
            SCOPED_TRACE(testing::Message() << "killed after report " << points[i] << " of " << total);
            fs::remove(out);
            const bool older = i % 2 == 0;
            if (older)
                std::ofstream(out) << "an older export";
            ASSERT_EQ(RunChild(job, points[i], &finished), points[i]);
            // Killed after its last report the export may have put its file in place already:
            // then the whole file is there.
            const bool complete = fs::exists(out) && fs::file_size(out) == whole;
            if (older)
                EXPECT_TRUE(exptest::FileText(out.string()) == "an older export" || complete) << fs::file_size(out);
            else
                EXPECT_TRUE(!fs::exists(out) || complete) << fs::file_size(out);
        }
    }
    fs::remove_all(dir);
}

} // namespace expkill_test

/*
 * Runs the system trace with small made-up sections and compares the file it leaves. Sections
 * write in order through the writer they are given, and an exception from one becomes a line in
 * the report while the others go on. Targets that cannot be written must stop the run before any
 * section, and a failed write must leave the previous report in place. The outcome is read from
 * the target, from the temporary file's absence and from the shared g_MessErr.
 */
#include "MessError.h"
#include "SysTraceRun.h"
#include "SysTraceWriter.h"
#include "DiagTestText.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

// The report without its clock: time prefixes become "T ", the start and stop lines lose
// their dates.
std::string WithoutTimes(const std::string& text)
{
    // For example, "14-22:13:20.123 STAMPED" becomes "T STAMPED". The start and stop patterns end
    // at the carriage return, so the line ends are still compared.
    std::string s = std::regex_replace(text, std::regex(R"(\d\d-\d\d:\d\d:\d\d\.\d\d\d )"), "T ");
    s = std::regex_replace(s, std::regex(R"(START PROTOCOL [^\r]*)"), "START");
    return std::regex_replace(s, std::regex(R"(STOP PROTOCOL [^\r]*)"), "STOP");
}

// Each test gets a fresh directory with its own configuration root, so the registry key the trace
// dumps is sure to be missing. g_MessErr is shared by the whole process and is cleared on both
// sides, or one test's error would show up in the next.
class SysTraceRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so the template has to be a writable array.
        char tmpl[] = "/tmp/hvk-systrace-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        setenv("HVK_CONFIG_ROOT", (m_dir / "cfg").c_str(), 1);
        g_MessErr.Clear();
    }
    void TearDown() override
    {
        unsetenv("HVK_CONFIG_ROOT");
        fs::remove_all(m_dir);
        g_MessErr.Clear();
    }
    fs::path m_dir;
};

TEST_F(SysTraceRunTest, SectionsInOrderAFailingOneWritesItsErrorLine)
{
    const fs::path target = m_dir / "sys.txt";
    WriteFile(target, "old report");
    std::vector<std::string> prot;
    CSysTraceRun run(target.string(), "HEADER\r\n",
        {{"first",
             [](CSysTraceWriter& w) {
                 w.Stamped("STAMPED\r\n");
                 w.Plain("PLAIN\r\n");
             }},
            {"broken", [](CSysTraceWriter&) { throw std::runtime_error("no such device"); }},
            {"last",
                [](CSysTraceWriter& w) {
                    w.Block("BLOCK");
                    w.KeyDump(HKEY_CURRENT_USER, "Software\\Missing", false);
                }}},
        [&](const std::string& line) { prot.push_back(line); });
    // A section that throws does not fail the run: Run still returns true, and g_MessErr holds no
    // error afterwards.
    ASSERT_TRUE(run.Run()) << g_MessErr.GetInfoText();
    EXPECT_EQ(WithoutTimes(ReadAll(target)),
        "\r\n============================================================\r\n"
        "START\r\n"
        "HEADER\r\n"
        "------------------------------------------------------------\r\n"
        "T STAMPED\r\n"
        "PLAIN\r\n"
        "T Q6MZ1XKT4HR8WDC Section \"broken\" failed: no such device\r\n"
        "T \r\n"
        "  BLOCK\r\n"
        "T HKCU\\Software\\Missing\r\n"
        "ERROR=2, No such file or directory\r\n"
        "  \r\n"
        "\r\n"
        "STOP\r\n");
    // The callback receives only the two frame lines; the failure of "broken" is told in the
    // report alone.
    EXPECT_EQ(prot, (std::vector<std::string> {"Create SYSTEM trace>>", "Create SYSTEM trace<<"}));
    EXPECT_FALSE(fs::exists(CSysTraceRun::TempPath(target.string())));
    EXPECT_TRUE(CSysTraceRun::LooksLikeTrace(target.string()));
    EXPECT_FALSE(g_MessErr.IsError());
}

TEST_F(SysTraceRunTest, TargetsThatCannotBeWrittenWriteNothing)
{
    WriteFile(m_dir / "plain", "x");
    fs::create_directory(m_dir / "folder");
    fs::create_symlink(m_dir / "plain", m_dir / "link");
    const struct {
        fs::path target;
        bool refusedBeforeStart;
    } cases[] = {
        {m_dir / "plain" / "below" / "sys.txt", false}, // its folder cannot be made
        {m_dir / "folder", true},
        {m_dir / "link", true},
    };
    for (const auto& c : cases) {
        g_MessErr.Clear();
        bool sectionRan = false;
        // The section only sets a flag, which shows that the target is tried before any section
        // does work.
        CSysTraceRun run(c.target.string(), "H\r\n", {{"s", [&](CSysTraceWriter&) { sectionRan = true; }}});
        EXPECT_FALSE(run.Run()) << c.target;
        EXPECT_NE(g_MessErr.GetPoint().find("GYRCP3KRFH6N1ZK"), std::string::npos) << g_MessErr.GetPoint();
        EXPECT_FALSE(sectionRan);
        EXPECT_FALSE(fs::exists(CSysTraceRun::TempPath(c.target.string())));
    }
    // The link's target keeps its content and the link remains a link, so the run neither wrote
    // through it nor replaced it.
    EXPECT_EQ(ReadAll(m_dir / "plain"), "x");
    EXPECT_TRUE(fs::is_symlink(m_dir / "link"));
    EXPECT_FALSE(CSysTraceRun::LooksLikeTrace((m_dir / "plain").string()));
    EXPECT_FALSE(CSysTraceRun::LooksLikeTrace((m_dir / "folder").string()));
}

// In the child: 42 when the run failed with the write-failure code and went on after it.
[[noreturn]] void RunWithSizeLimit(const fs::path& target)
{
    // By default this signal ends the process. Ignored, it lets the write beyond the limit return
    // an error that the run can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    // 4096 bytes is well below the 20000 of the "big" section, so the limit is hit within that
    // section's text.
    rlimit limit {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    bool laterRan = false;
    CSysTraceRun run(target.string(), "H\r\n",
        {{"big", [](CSysTraceWriter& w) { w.Plain(std::string(20000, 'x') + "\r\n"); }},
            {"later", [&](CSysTraceWriter& w) {
                 laterRan = true;
                 w.Plain("more\r\n");
             }}});
    const bool ok = run.Run();
    const bool coded = g_MessErr.GetPoint().find("T9P2C0TUGZ5XCPM") != std::string::npos;
    // Leaves at once, without exit handlers or destructors. Three things must hold for 42: the run
    // failed, the code is the write failure's, and the later section still ran.
    std::_Exit(!ok && coded && laterRan ? 42 : 1);
}

// A file-size limit makes a write fail half-way: the report says so and the previous report
// stays as it was. Run in a child process, which alone gets the limit.
TEST_F(SysTraceRunTest, AWriteFailureKeepsTheOldFile)
{
    const fs::path target = m_dir / "sys.txt";
    WriteFile(target, "old report");
    EXPECT_EXIT(RunWithSizeLimit(target), ::testing::ExitedWithCode(42), "");
    EXPECT_EQ(ReadAll(target), "old report");
    // The child ended without destroying its run object, so the temporary file must have been
    // removed within Run itself.
    EXPECT_FALSE(fs::exists(CSysTraceRun::TempPath(target.string())));
}

} // namespace

// Journal files are made at test time by systemd-journal-remote from export-format text, then
// read through the report and compared with what journalctl reads from the same file.
#include "EventViewerProt.h"
#include "JournalEventSource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const kJournalRemote = "/lib/systemd/systemd-journal-remote";

// Collects the standard output of a shell command. A command that cannot be started gives an empty
// string, and the exit status is dropped, so callers must judge by the text.
std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// One export-format entry; seconds since 1970 UTC.
std::string Entry(int64_t sec, const std::string& transport, int priority, const std::string& ident,
    const std::string& message, const std::string& uid, int pid)
{
    // The real-time stamp counts microseconds, hence the six zeros: 1700000000 becomes
    // 1700000000000000. The monotonic stamp takes the bare number, which is enough to grow from
    // entry to entry.
    std::string e = "__REALTIME_TIMESTAMP=" + std::to_string(sec) + "000000\n";
    e += "__MONOTONIC_TIMESTAMP=" + std::to_string(sec) + "\n";
    e += "_BOOT_ID=0123456789abcdef0123456789abcdef\n";
    e += "_TRANSPORT=" + transport + "\n";
    // A negative priority, an empty uid and a pid of 0 leave their fields out. The report then
    // shows 0x00, N/A and (0) in their places.
    if (priority >= 0)
        e += "PRIORITY=" + std::to_string(priority) + "\n";
    e += (transport == "syslog" ? "SYSLOG_IDENTIFIER=" : "_COMM=") + ident + "\n";
    e += "_HOSTNAME=courtpc\n";
    if (!uid.empty())
        e += "_UID=" + uid + "\n";
    if (pid)
        e += "_PID=" + std::to_string(pid) + "\n";
    // The blank line ends the entry; without it the next entry's fields would run into this one.
    return e + "MESSAGE=" + message + "\n\n";
}

// Gives each test a directory of its own and fixes the time zone to UTC, since the expected report
// contains clock times. Tests are skipped where the journal tool is missing.
class JournalFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::access(kJournalRemote, X_OK) != 0)
            GTEST_SKIP() << kJournalRemote << " is not installed (package systemd-journal-remote)";
        m_Dir = fs::temp_directory_path() / ("hvkjournal-" + std::to_string(::getpid()));
        fs::create_directories(m_Dir);
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when m_Dir is still empty. With the error code
        // a failed removal does not throw.
        std::error_code ec;
        fs::remove_all(m_Dir, ec);
        ::unsetenv("TZ");
        ::tzset();
    }
    // Writes the entries (oldest first) into a journal file; empty when the tool fails.
    std::string Make(const std::string& entries)
    {
        const fs::path in = m_Dir / "in.export";
        std::ofstream(in, std::ios::binary) << entries;
        const fs::path out = m_Dir / "test.journal";
        const std::string cmd
            = std::string(kJournalRemote) + " -o " + out.string() + " - < " + in.string() + " 2>/dev/null";
        // The tool must both report success and leave the file; otherwise the empty path lets the
        // test stop with its own message.
        if (std::system(cmd.c_str()) != 0 || !fs::exists(out))
            return {};
        return out.string();
    }
    fs::path m_Dir;
};

TEST_F(JournalFile, TransportsPrioritiesOrderAndUsers)
{
    // 2023-11-14 22:13:20 UTC and on.
    const int64_t t = 1700000000;
    // The entries cover five transports, six priorities and one missing priority, users with and
    // without an account, and two days. The step of 86400 seconds moves the last two to 15
    // November.
    std::string entries;
    entries += Entry(t, "kernel", 6, "kernel", "usb 1-1: new device", "", 0);
    entries += Entry(t + 10, "syslog", 3, "HalvernPlayer", "HalvernPlayer was launched.", "0", 4242);
    entries += Entry(t + 20, "journal", 4, "pipewire", "underrun", "3999999", 77);
    entries += Entry(t + 30, "audit", 5, "audit", "USER_LOGIN", "", 1);
    entries += Entry(t + 40, "syslog", 7, "cron", "debug line", "", 12);
    entries += Entry(t + 86400, "stdout", -1, "myservice", "next day", "0", 13);
    entries += Entry(t + 86410, "syslog", 0, "HalvernPlayer", "HalvernPlayer was closed.", "0", 4243);
    const std::string file = Make(entries);
    ASSERT_FALSE(file.empty()) << "systemd-journal-remote made no journal";

    // With 7 the report holds all three listings. The missing-file test passes 1 and looks only at
    // System.
    CEventViewerProt prot(0, 0xFFFFFFFFu, 1, std::make_unique<CJournalEventSource>(std::vector<std::string> {file}));
    const std::string text = prot.MakeProt(7);
    // Kernel, journal and stdout records go to System, newest first, with a date line whenever the
    // day changes. User 3999999 has no account and shows as N/M, while a record without a uid
    // shows N/A.
    const std::string system = "\r\nSystem ---------------------\r\n\r\n"
                               "23/11/15\r\n15-22:13:20 0x00 myservice; courtpc; root;  (13)next day\r\n"
                               "23/11/14\r\n14-22:13:40 WARN pipewire; courtpc; N/M;  (77)underrun\r\n"
                               "14-22:13:20 INFO kernel; courtpc; N/A;  (0)usb 1-1: new device\r\n";
    // Syslog records make up this listing. Priorities 0, 7 and 3 appear as CRIT, VERB and ERRO.
    const std::string application
        = "\r\nApplication ----------------\r\n\r\n"
          "23/11/15\r\n15-22:13:30 CRIT HalvernPlayer; courtpc; root;  (4243)HalvernPlayer was closed.\r\n"
          "23/11/14\r\n14-22:14:00 VERB cron; courtpc; N/A;  (12)debug line\r\n"
          "14-22:13:30 ERRO HalvernPlayer; courtpc; root;  (4242)HalvernPlayer was launched.\r\n";
    const std::string security = "\r\nSecurity -------------------\r\n\r\n"
                                 "23/11/14\r\n14-22:13:50 INFO audit; courtpc; N/A;  (1)USER_LOGIN\r\n";
    // Searching for the joined text also proves the order of the listings and that nothing stands
    // between them.
    EXPECT_NE(text.find(system + application + security + "Event Viewer info (end)"), std::string::npos) << text;

    // journalctl reads the same syslog records, newest first.
    const std::string cat
        = RunCommand("journalctl --file " + file + " _TRANSPORT=syslog -r -o cat --no-pager 2>/dev/null");
    EXPECT_EQ(cat, "HalvernPlayer was closed.\ndebug line\nHalvernPlayer was launched.\n");
}

TEST_F(JournalFile, AMissingFileIsAnErrorOfItsListing)
{
    CEventViewerProt prot(0, 0xFFFFFFFFu, 1,
        std::make_unique<CJournalEventSource>(std::vector<std::string> {(m_Dir / "none.journal").string()}));
    // The error takes the place of the records under the listing's heading; 2 is the system's code
    // for a missing file.
    const std::string text = prot.MakeProt(1);
    EXPECT_NE(text.find("System ---------------------\r\n\r\nEvtQuery err: 2\r\n"), std::string::npos) << text;
}

TEST(JournalEventSource, LevelsOfPriorities)
{
    // Eight priorities fold into five levels: 0 to 2 become 1, 3 becomes 2, 4 becomes 3, 5 and 6
    // become 4, and 7 becomes 5. Priority 4, for instance, gives level 3, the WARN of the report
    // above.
    const int levels[8] = {1, 1, 1, 2, 3, 4, 4, 5};
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(CJournalEventSource::LevelOfPriority(p), levels[p]) << p;
}

} // namespace

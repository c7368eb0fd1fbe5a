#include "HideProtFile.h"
#include "LogTestUtil.h"
#include "Win32Error.h"

#include <ctime>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace logtest;
using hvk::platform::LogFile;

namespace {

std::string Le64(uint64_t v)
{
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

uint64_t HeaderOf(const std::string& bytes)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(bytes[static_cast<size_t>(i)]);
    return v;
}

// A ring of maxKiB KiB opened in the test folder.
struct Ring {
    CHideProtFile file;
    Ring(const TempDir& dir, uint32_t maxKiB, bool multi = false, const char* folder = "state")
    {
        file.SetLimits(maxKiB, multi, 80, 10, true);
        EXPECT_TRUE(file.OpenInFolder(dir.File(folder), "hide_gen.log"));
    }
};

std::string LocalDate(int daysBack)
{
    time_t t = time(nullptr) - static_cast<time_t>(daysBack) * 86400;
    struct tm lt;
    localtime_r(&t, &lt);
    char b[16];
    strftime(b, sizeof b, "%Y.%m.%d", &lt);
    return b;
}

} // namespace

TEST(HideProtFile, FreshRingStartsAtOffsetEight)
{
    TempDir dir;
    Ring r(dir, 1);
    ASSERT_EQ(r.file.WriteText("hello"), 0u);
    const std::string bytes = ReadFile(r.file.GetFilePath());
    ASSERT_EQ(bytes.size(), 13u);
    EXPECT_EQ(HeaderOf(bytes), 13u);
    EXPECT_EQ(bytes.substr(8), "hello");
    struct stat st;
    ASSERT_EQ(stat(r.file.GetFilePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(dir.File("state").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(HideProtFile, WrapsWhenTheTextWouldReachTheMaximum)
{
    TempDir dir;
    Ring r(dir, 1);                                         // 1024 bytes
    ASSERT_EQ(r.file.WriteText(std::string(992, 'o')), 0u); // header now 1000
    ASSERT_EQ(HeaderOf(ReadFile(r.file.GetFilePath())), 1000u);
    ASSERT_EQ(r.file.WriteText(std::string(24, 'n')), 0u); // 1000 + 24 >= 1024
    const std::string bytes = ReadFile(r.file.GetFilePath());
    EXPECT_EQ(bytes.size(), 1000u); // cut at the old header
    EXPECT_EQ(HeaderOf(bytes), 32u);
    EXPECT_EQ(bytes.substr(8, 24), std::string(24, 'n'));
    EXPECT_EQ(bytes.substr(32), std::string(968, 'o'));

    // Time order: the older part behind the header first, then the newer part.
    std::string tail;
    ASSERT_EQ(r.file.ReadTail(65535, &tail), 0u);
    EXPECT_EQ(tail, std::string(968, 'o') + std::string(24, 'n'));
    ASSERT_EQ(r.file.ReadTail(30, &tail), 0u);
    EXPECT_EQ(tail, std::string(6, 'o') + std::string(24, 'n'));
    ASSERT_EQ(r.file.ReadTail(10, &tail), 0u);
    EXPECT_EQ(tail, std::string(10, 'n'));
    EXPECT_EQ(r.file.ReadTail(10, nullptr), 0x80004003u);

    // A text longer than the whole ring is still written whole.
    ASSERT_EQ(r.file.WriteText(std::string(2000, 'x')), 0u);
    ASSERT_EQ(r.file.ReadTail(65535, &tail), 0u);
    EXPECT_EQ(tail, std::string(2000, 'x'));
}

TEST(HideProtFile, DamagedHeaderReadsAsEmptyAndRestartsAtEight)
{
    TempDir dir;
    Ring r(dir, 1);
    ASSERT_EQ(r.file.WriteText("abc"), 0u);
    const std::string path = r.file.GetFilePath();
    r.file.Close();
    WriteFile(path, Le64(5000) + "abc");
    ASSERT_TRUE(r.file.OpenInFolder(dir.File("state"), "hide_gen.log"));
    std::string tail = "x";
    EXPECT_EQ(r.file.ReadTail(100, &tail), 0u);
    EXPECT_EQ(tail, "");
    ASSERT_EQ(r.file.WriteText("new"), 0u);
    EXPECT_EQ(ReadFile(path).substr(8, 3), "new");
}

TEST(HideProtFile, LockedRingKeepsTheTextForTheNextWrite)
{
    TempDir dir;
    Ring r(dir, 64, true);
    ASSERT_EQ(r.file.WriteText("first;"), 0u);
    LogFile other;
    ASSERT_EQ(other.Open(r.file.GetFilePath(), LogFile::kRead | LogFile::kWrite, LogFile::Share::DenyNone), 0u);
    ASSERT_EQ(other.TryLock(0, 8), 0u);
    EXPECT_EQ(r.file.WriteText("second;"), 0u); // times out, but nothing is lost
    EXPECT_EQ(r.file.HeldBackBytes(), 7u);
    other.Unlock(0, 8);
    ASSERT_EQ(r.file.WriteText("third;"), 0u);
    std::string tail;
    ASSERT_EQ(r.file.ReadTail(1000, &tail), 0u);
    EXPECT_EQ(tail, "first;second;third;");
}

TEST(HideProtFile, CopyToLogInTimeOrder)
{
    TempDir dir;
    Ring r(dir, 1);
    ASSERT_EQ(r.file.WriteText(std::string(992, 'o')), 0u);
    ASSERT_EQ(r.file.WriteText(std::string(24, 'n')), 0u); // wrapped
    const std::string log = dir.File("debug.txt");
    WriteFile(log, "old contents\r\n");
    ASSERT_EQ(CopyHideToLog(r.file.GetFilePath(), log, false, 100, 10), 0u);
    EXPECT_EQ(ReadFile(log), std::string(968, 'o') + std::string(24, 'n'));

    // A ring whose header equals its length is copied from 8 to the end in one piece.
    Ring plain(dir, 64, false, "state2");
    ASSERT_EQ(plain.file.WriteText("abc"), 0u);
    ASSERT_EQ(CopyHideToLog(plain.file.GetFilePath(), log, true, 100, 10), 0u);
    EXPECT_EQ(ReadFile(log), "abc");
}

TEST(HideProtFile, CopyNeverEmptiesTheLogUnlessItCanCopy)
{
    TempDir dir;
    const std::string log = dir.File("debug.txt");
    WriteFile(log, "keep me\r\n");
    // Missing ring, damaged header, empty ring: the log stays as it is.
    EXPECT_EQ(CopyHideToLog(dir.File("missing.log"), log, false, 100, 10), 0u);
    WriteFile(dir.File("bad.log"), Le64(99) + "x");
    EXPECT_EQ(CopyHideToLog(dir.File("bad.log"), log, false, 100, 10), 0u);
    WriteFile(dir.File("empty.log"), Le64(8));
    EXPECT_EQ(CopyHideToLog(dir.File("empty.log"), log, false, 100, 10), 0u);
    EXPECT_EQ(ReadFile(log), "keep me\r\n");

    // Another process holds the ring longer than we wait: a time-out, and the log stays.
    Ring r(dir, 64, true);
    ASSERT_EQ(r.file.WriteText("ring text"), 0u);
    LogFile other;
    ASSERT_EQ(other.Open(r.file.GetFilePath(), LogFile::kRead | LogFile::kWrite, LogFile::Share::DenyNone), 0u);
    ASSERT_EQ(other.TryLock(0, 8), 0u);
    EXPECT_EQ(CopyHideToLog(r.file.GetFilePath(), log, true, 50, 10), hvk::platform::kErrTimeout);
    EXPECT_EQ(ReadFile(log), "keep me\r\n");
    other.Unlock(0, 8);
    EXPECT_EQ(CopyHideToLog(r.file.GetFilePath(), log, true, 50, 10), 0u);
    EXPECT_EQ(ReadFile(log), "ring text");
}

TEST(HideProtFile, AutoClearKeepsTheRunGoingOnAtTheLimit)
{
    TempDir dir;
    const std::string log = dir.File("debug.txt");
    auto run = [](int daysBack, const char* body) {
        return "\r\n=====\r\nSTART PROTOCOL " + LocalDate(daysBack) + "-10:00:00.000 (GMT+1:00) 1F (gen)\r\n" + body;
    };
    struct Case {
        std::string contents;
        std::string kept; // what must be left
    };
    const std::string r20 = run(20, "twenty\r\n"), r9 = run(9, "nine\r\n"), r7 = run(7, "seven\r\n"),
                      r3 = run(3, "three\r\n"), r0 = run(0, "today\r\n");
    const Case cases[] = {
        {r20 + r7 + r3, r7 + r3},                                  // a run on the limit date is the first one left
        {r20 + r9 + r3 + r0, r9 + r3 + r0},                        // the last run before the limit stays
        {r20 + r9, ""},                                            // all before the limit: nothing is removed
        {"START PROTOCOL 0000.01.01-zero\r\n" + r9 + r3, r9 + r3}, // a zero date is no run
    };
    for (const Case& c : cases) {
        WriteFile(log, c.contents);
        ASSERT_EQ(AutoClearLog(log, 7, true, 100, 10), 0u);
        const std::string got = ReadFile(log);
        // The cut offset is the marker's own position (the separator line before it goes).
        const std::string want = c.kept.empty() ? c.contents : c.kept.substr(c.kept.find("START PROTOCOL"));
        EXPECT_EQ(got, want) << c.contents;
    }
    EXPECT_EQ(AutoClearLog(dir.File("missing.txt"), 7, true, 100, 10), 0u);
}

TEST(HideProtFile, RunSearchSeesMarkersAcrossReadPieces)
{
    TempDir dir;
    const std::string log = dir.File("big.txt");
    // The run going on at the limit starts with a marker that straddles the 65535-byte
    // boundary of the search's read pieces.
    std::string text = "START PROTOCOL " + LocalDate(30) + "-old\r\n";
    text += std::string(65535 - 10 - text.size(), 'x');
    const size_t keepAt = text.size();
    text += "START PROTOCOL " + LocalDate(10) + "-mid\r\n" + std::string(100, 'y');
    text += "START PROTOCOL " + LocalDate(1) + "-new\r\nend\r\n";
    WriteFile(log, text);
    ASSERT_EQ(AutoClearLog(log, 7, false, 100, 10), 0u);
    const std::string got = ReadFile(log);
    EXPECT_EQ(got.size(), text.size() - keepAt);
    EXPECT_TRUE(got == text.substr(keepAt));
}

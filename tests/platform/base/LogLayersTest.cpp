/*
 * Exercises system-facing helpers: parsers for processor times, memory, OS name and mounts, a file
 * class with share modes and range locks, and text building in a fixed buffer. The parsers get
 * fixed text, so their figures can be checked by hand; reads of the running machine are held only
 * to plausible bounds. The file tests open several LogFile objects on one path in the same
 * process, so they rely on locks belonging to the descriptor and not to the process.
 */
#include "FatalSignal.h"
#include "HostInfo.h"
#include "LogFileIo.h"
#include "MemInfo.h"
#include "ProcStat.h"
#include "Win32Error.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace hvk::platform;

namespace {

std::string TempPath(const char* name)
{
    // An empty TMPDIR counts as unset. The process id in the name keeps test processes running at
    // once apart.
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/hvk_" + std::to_string(getpid()) + "_" + name;
}

} // namespace

TEST(ProcStat, ParsesTotalAndEachProcessor)
{
    const char* text = "cpu  100 0 50 800 50 0 0 0 0 0\n"
                       "cpu0 60 0 20 400 20 0 0 0 0 0\n"
                       "cpu1 40 0 30 400 30 0 0 0 0 0\n"
                       "intr 12345\n";
    CpuTimes total;
    std::vector<CpuTimes> per;
    ASSERT_TRUE(ParseProcStat(text, 100, total, &per));
    // 100 ticks a second: one tick is 100000 units of 100 ns. Kernel time includes idle.
    EXPECT_EQ(total.user, 100u * 100000);
    // Idle is the idle column plus the one after it: 800 + 50 = 850 ticks.
    EXPECT_EQ(total.idle, 850u * 100000);
    EXPECT_EQ(total.kernel, (50u + 850u) * 100000);
    ASSERT_EQ(per.size(), 2u);
    EXPECT_EQ(per[1].idle, 430u * 100000);
    EXPECT_FALSE(ParseProcStat("intr 1\n", 100, total, nullptr));
}

TEST(ProcStat, ReadsTheRunningSystem)
{
    CpuTimes total;
    std::vector<CpuTimes> per;
    ASSERT_TRUE(ReadCpuTimes(total, &per));
    EXPECT_GT(total.kernel + total.user, 0u);
    EXPECT_FALSE(per.empty());
}

TEST(MemInfo, ParsesMachineFigures)
{
    MemoryStatus st;
    ASSERT_TRUE(ParseMemInfo("MemTotal:        1000 kB\nMemFree:   100 kB\nMemAvailable:     250 kB\n"
                             "SwapTotal:       500 kB\nSwapFree:        400 kB\n",
        st));
    EXPECT_EQ(st.totalPhys, 1000u * 1024);
    // Available memory comes from MemAvailable (250), not MemFree (100).
    EXPECT_EQ(st.availPhys, 250u * 1024);
    // Page file figures add swap to physical memory: 1000 + 500 in total, 250 + 400 available.
    EXPECT_EQ(st.totalPageFile, 1500u * 1024);
    EXPECT_EQ(st.availPageFile, 650u * 1024);
    // (1000 - 250) / 1000 in use gives 75 percent.
    EXPECT_EQ(st.memoryLoad, 75u);
    EXPECT_FALSE(ParseMemInfo("SwapTotal: 1 kB\n", st));

    MemoryStatus now;
    ASSERT_TRUE(ReadMemoryStatus(now));
    EXPECT_GT(now.totalPhys, 0u);
    EXPECT_GT(now.availVirtual, 0u);
    EXPECT_LE(now.availVirtual, now.totalVirtual);
}

TEST(HostInfo, OsReleaseAndMounts)
{
    EXPECT_EQ(ParseOsReleaseName("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
        "Debian GNU/Linux 12 (bookworm)");
    // With no PRETTY_NAME the name is put together from NAME and VERSION.
    EXPECT_EQ(ParseOsReleaseName("NAME=Fedora\nVERSION=\"39 (Workstation)\"\n"), "Fedora 39 (Workstation)");

    // Three of the six mounts should survive: proc and squashfs are dropped, and so is "/srv
    // data", which shows a subfolder of device 8:2, already mounted at /. The \040 escape must
    // come back as a space.
    const char* mountinfo = "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
                            "23 22 0:21 / /proc rw - proc proc rw\n"
                            "24 22 7:0 / /snap/core rw - squashfs /dev/loop0 ro\n"
                            "25 22 8:1 / /boot/efi rw - vfat /dev/sda1 rw\n"
                            "26 22 8:2 /srv /srv\\040data rw - ext4 /dev/sda2 rw\n"
                            "27 22 8:3 / /home\\040x rw - ext4 /dev/sda3 rw\n";
    const std::vector<std::string> mounts = ParseFixedMounts(mountinfo);
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0], "/");
    EXPECT_EQ(mounts[1], "/boot/efi");
    EXPECT_EQ(mounts[2], "/home x");
}

TEST(HostInfo, UtcOffsetFollowsDaylightSaving)
{
    const char* old = std::getenv("TZ");
    // Copied because the setenv below may invalidate the pointer from getenv.
    const std::string saved = old ? old : "";
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    tzset();
    int winter = 0, summer = 0;
    EXPECT_TRUE(UtcOffsetMinutesAt(1704110400, winter)); // 2024-01-01 12:00 UTC
    EXPECT_TRUE(UtcOffsetMinutesAt(1719835200, summer)); // 2024-07-01 12:00 UTC
    // Minutes east of UTC: five hours behind in January, four in July.
    EXPECT_EQ(winter, -300);
    EXPECT_EQ(summer, -240);
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // Applies the restored zone, so later tests in this process do not run on the one set above.
    tzset();
}

TEST(LogFile, RangeLocksExcludeOtherDescriptors)
{
    const std::string path = TempPath("locks.txt");
    unlink(path.c_str());
    LogFile a, b;
    ASSERT_EQ(a.Open(path, LogFile::kRead | LogFile::kWrite | LogFile::kCreate, LogFile::Share::DenyNone), 0u);
    ASSERT_EQ(b.Open(path, LogFile::kRead | LogFile::kWrite, LogFile::Share::DenyNone), 0u);
    EXPECT_EQ(a.TryLock(0, 8), 0u);
    // a holds bytes 0 to 7, and 4 to 11 overlaps them.
    EXPECT_EQ(b.TryLock(4, 8), kErrLockViolation);
    EXPECT_EQ(b.TryLock(8, 8), 0u); // no overlap
    const uint32_t t0 = TickCount();
    EXPECT_EQ(b.LockWithRetry(0, 8, 60, 10), kErrTimeout);
    // Unsigned subtraction stays right even if the tick count wraps in between.
    EXPECT_GE(TickCount() - t0, 60u);
    EXPECT_EQ(a.Unlock(0, 8), 0u);
    EXPECT_EQ(b.LockWithRetry(0, 8, 60, 10), 0u);
    unlink(path.c_str());
}

TEST(LogFile, DenyWriteRefusesASecondOpener)
{
    const std::string path = TempPath("share.txt");
    unlink(path.c_str());
    LogFile a, b, reader;
    ASSERT_EQ(a.Open(path, LogFile::kRead | LogFile::kWrite | LogFile::kCreate, LogFile::Share::DenyWrite), 0u);
    EXPECT_EQ(b.Open(path, LogFile::kRead | LogFile::kWrite, LogFile::Share::DenyNone), kErrSharingViolation);
    // A read-only open does not clash with a's ban on writers.
    EXPECT_EQ(reader.Open(path, LogFile::kRead, LogFile::Share::Any), 0u);
    a.Close();
    EXPECT_EQ(b.Open(path, LogFile::kRead | LogFile::kWrite, LogFile::Share::DenyNone), 0u);
    LogFile c;
    EXPECT_EQ(c.Open(path, LogFile::kRead | LogFile::kWrite, LogFile::Share::DenyNone), 0u);
    unlink(path.c_str());
}

TEST(LogFile, CreatesPrivateFilesAndAppends)
{
    const std::string path = TempPath("append.txt");
    unlink(path.c_str());
    LogFile f;
    ASSERT_EQ(f.Open(path, LogFile::kWrite | LogFile::kCreate | LogFile::kAppend, LogFile::Share::DenyNone), 0u);
    EXPECT_EQ(f.Append("one\r\n"), 0u);
    EXPECT_EQ(f.WriteAt(0, "X", 1), 0u); // O_APPEND: even a positioned write lands at the end
    EXPECT_EQ(f.Append("two\r\n"), 0u);
    uint64_t len = 0;
    EXPECT_EQ(f.GetLength(len), 0u);
    // 5 + 1 + 5 bytes; overwriting at offset 0 would have left 10.
    EXPECT_EQ(len, 11u);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(LogFile().Append("x"), kErrInvalidHandle);
    unlink(path.c_str());
}

TEST(SignalText, FormatsWithoutTheRunTime)
{
    char buf[64];
    SignalText t {buf, sizeof buf};
    t.Put("a=");
    // A zero high half prints as a single 0, then a dot and eight digits for the low half.
    t.Hex64(0x401000);
    t.Put(" b=");
    t.Hex(0xC0000005, 8);
    t.Put(" c=");
    t.Dec(-42);
    EXPECT_STREQ(buf, "a=0.00401000 b=C0000005 c=-42");
    char small[4];
    SignalText s {small, sizeof small};
    s.Put("abcdef");
    // Text past the end is dropped: three characters and the terminator fill the four bytes.
    EXPECT_STREQ(small, "abc");

    int value = 7, copy = 0;
    EXPECT_TRUE(SafeRead(&value, &copy, sizeof copy));
    EXPECT_EQ(copy, 7);
    // Address 16 lies in an unmapped page, so the copy must report failure and not crash.
    EXPECT_FALSE(SafeRead(reinterpret_cast<const void*>(16), &copy, sizeof copy));
}

/*
 * Drives the file object through opening, reading, seeking, locking and closing real files, then
 * checks the time helpers. Errors arrive by two routes: a failed Open returns false and fills the
 * caller's record if one is given, while calls such as Seek, ReadExact and Close throw a
 * COneErrInfo pointer, which Thrown catches and owns. Sharing and locking are tested with several
 * objects in one process, as conflicts arise between descriptors. Lock retry period, temp file
 * kind and name tries are static, and TMPDIR and TZ belong to the process, so whoever changes them
 * must put them back.
 */
#include "MPfFile.h"

#include "MPfHelper.h"
#include "OneErrInfo.h"
#include "TempDir.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

// Runs f, which must throw a COneErrInfo*; returns it (owned).
template<class F> std::unique_ptr<COneErrInfo> Thrown(F&& f)
{
    // The error is thrown as a pointer to a heap object, so it is caught as one and handed to a
    // unique_ptr that deletes it. Null means nothing was thrown, which is why callers assert
    // before they look inside. Other exception types pass through.
    try {
        f();
    } catch (COneErrInfo* e) {
        return std::unique_ptr<COneErrInfo>(e);
    }
    return nullptr;
}

int CountEntries(const std::string& dir)
{
    int n = 0;
    DIR* d = opendir(dir.c_str());
    // Skipping names that start with a dot drops "." and "..", but hidden files are not counted
    // either.
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.')
            ++n;
    closedir(d);
    return n;
}

class MPfFile : public ::testing::Test {
protected:
    std::string Make(const std::string& name, const std::string& bytes)
    {
        std::string p = m_tmp.Path(name);
        // The unnamed stream closes at the end of this statement, so the bytes are in the file
        // before the path is returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    TempDir m_tmp;
};

TEST_F(MPfFile, OpenFailuresFillTheCallersRecord)
{
    CMPfFile f;
    COneErrInfo err;
    EXPECT_FALSE(f.Open(m_tmp.Path("missing.hvk"), CMPfFile::modeRead | CMPfFile::shareDenyWrite, &err));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(err.m_point, "ZIJZJ4LEBRO2XV0");
    EXPECT_EQ(err.GetCode(), 2u);
    EXPECT_STREQ(err.m_descr.function, "CreateFile");
    EXPECT_EQ(std::string(err.m_descr.argument), m_tmp.Path("missing.hvk"));

    COneErrInfo err2;
    // 5000 characters exceed the longest path Linux accepts. The failure comes while the full path
    // is worked out, before any attempt to open, hence another point and function name than above.
    EXPECT_FALSE(f.Open("/" + std::string(5000, 'x'), CMPfFile::modeRead, &err2));
    EXPECT_EQ(err2.m_point, "R48CZO1GYCR4ICB");
    EXPECT_EQ(err2.GetCode(), 122u);
    EXPECT_STREQ(err2.m_descr.function, "GetFullPathName");
}

TEST_F(MPfFile, ReadWriteSeekAndLength)
{
    CMPfFile f;
    COneErrInfo err;
    const std::string p = m_tmp.Path("rw.bin");
    ASSERT_TRUE(f.Open(p, CMPfFile::modeCreate | CMPfFile::modeReadWrite | CMPfFile::shareDenyWrite, &err));
    EXPECT_EQ(f.GetFilePath(), p);
    EXPECT_EQ(f.GetFileName(), "rw.bin");
    f.Write("0123456789", 10);
    EXPECT_EQ(f.GetPosition(), 10u);
    EXPECT_EQ(f.GetLength(), 10u);
    // Four back from the end of a 10 byte file is position 6. The next read asks for 16 and gets
    // the last 4, and the zeroed buffer ends the text.
    EXPECT_EQ(f.Seek(-4, IMPfFile::end), 6u);
    char buf[16] = {};
    EXPECT_EQ(f.Read(buf, 16), 4u); // short at the end: no error
    EXPECT_STREQ(buf, "6789");
    EXPECT_EQ(f.Read(buf, 0), 0u);
    f.SetLength(4);
    EXPECT_EQ(f.GetPosition(), 4u); // the pointer stays at the new end
    EXPECT_EQ(f.GetLength(), 4u);
    EXPECT_EQ(f.SeekToBegin(), 0u);
    EXPECT_EQ(f.ReadExact(buf, 4), 4u);
    // A target before the start of the file is thrown as an error, not moved up to 0.
    auto e = Thrown([&] { f.Seek(-1, IMPfFile::begin); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->m_point, "0C2AJI8NOBDOT6H");
    f.Flush();
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.GetFilePath(), "");
}

TEST_F(MPfFile, ReadExactShortThrows38WithCounts)
{
    const std::string p = Make("short.bin", std::string(40, 'a'));
    CMPfFile f;
    ASSERT_TRUE(f.Open(p, CMPfFile::modeRead | CMPfFile::shareDenyNone, nullptr));
    char buf[100];
    // Where Read would return the short count, ReadExact throws. The argument text shows wanted
    // and received bytes, here 100/40.
    auto e = Thrown([&] { f.ReadExact(buf, 100); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetCode(), 38u);
    EXPECT_EQ(e->m_point, "QQP5YITPLUAJZFZ");
    EXPECT_EQ(std::string(e->m_descr.argument), "file=[" + p + "] read=100/40");
}

TEST_F(MPfFile, ClosedFileDoesNothingAndReportsNothing)
{
    // Never opened: queries give 0, writes and unlocks are silently skipped, and a lock is
    // refused.
    CMPfFile f;
    char buf[4];
    EXPECT_EQ(f.GetLength(), 0u);
    EXPECT_EQ(f.Seek(10, IMPfFile::begin), 0u);
    EXPECT_EQ(f.Read(buf, 4), 0u);
    f.Write("ab", 2);
    f.SetLength(5);
    f.Flush();
    f.UnlockRange(0, 1);
    EXPECT_FALSE(f.LockRange(0, 1, 2));
    f.Close();
    // Starting from 1 shows that the zeros are really written.
    uint64_t c = 1, a = 1, w = 1;
    f.GetFileTimes(&c, &a, &w);
    EXPECT_EQ(c + a + w, 0u);
    // ReadExact is the exception: 0 of 4 bytes is a short read, so it throws even on a closed
    // file.
    auto e = Thrown([&] { f.ReadExact(buf, 4); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetCode(), 38u);
}

TEST_F(MPfFile, ShareModesBetweenObjects)
{
    const std::string p = Make("rec.hvk", "HVK");
    CMPfFile writer, reader, second;
    // Sharing is checked both ways. The writer lets others in, yet a reader that denies writing
    // must fail while the writer is open, and one that denies nothing gets in.
    ASSERT_TRUE(writer.Open(p, CMPfFile::modeReadWrite | CMPfFile::shareDenyNone, nullptr));
    COneErrInfo err;
    // "Only succeeds when no other process has it open for writing."
    EXPECT_FALSE(reader.Open(p, CMPfFile::modeRead | CMPfFile::shareDenyWrite, &err));
    EXPECT_EQ(err.GetCode(), 32u);
    ASSERT_TRUE(reader.Open(p, CMPfFile::modeRead | CMPfFile::shareDenyNone, nullptr));
    writer.Close();
    // Only the other reader is left by now, so denying writers no longer conflicts with anyone.
    EXPECT_TRUE(second.Open(p, CMPfFile::modeRead | CMPfFile::shareDenyWrite, nullptr));
    // The write probe (read/write, no sharing) now fails while others read.
    CMPfFile probe;
    // Without a share flag the open demands the file for itself, and two readers still hold it.
    EXPECT_FALSE(probe.Open(p, CMPfFile::modeReadWrite, nullptr));
}

TEST_F(MPfFile, LockConflictsBetweenTwoDescriptors)
{
    const std::string p = Make("lock.hvk", std::string(64, 'x'));
    CMPfFile recorder, player;
    ASSERT_TRUE(recorder.Open(p, CMPfFile::modeReadWrite | CMPfFile::shareDenyNone, nullptr));
    ASSERT_TRUE(player.Open(p, CMPfFile::modeRead | CMPfFile::shareDenyNone, nullptr));
    ASSERT_TRUE(recorder.LockRange(6, 1, IMPfFile::lockExclusive));
    // The footer reader's probe: exclusive, fail at once, through a read-only descriptor.
    EXPECT_FALSE(player.LockRange(6, 1, IMPfFile::lockExclusive));
    // Locks cover byte ranges: byte 7 is free although byte 6 is held.
    EXPECT_TRUE(player.LockRange(7, 1, IMPfFile::lockExclusive));
    player.UnlockRange(7, 1);

    // A waiting lock tries again until the holder lets go.
    CMPfFile::SetLockRetryPeriod(std::chrono::milliseconds(2));
    // Atomic because the waiting thread sets it while this one reads it.
    std::atomic<bool> got {false};
    std::thread waiter([&] { got = player.LockRange(6, 1, IMPfFile::lockExclusive | IMPfFile::lockWait); });
    // Two counted waits prove that the thread met the lock and tried again, so the check that it
    // has not got the lock means something. The loop gives up after about five seconds instead of
    // hanging.
    for (int i = 0; i < 5000 && player.LockWaits() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(player.LockWaits(), 2u);
    EXPECT_FALSE(got.load());
    // Must come before the join: the waiter returns only after the lock is released.
    recorder.UnlockRange(6, 1);
    waiter.join();
    CMPfFile::SetLockRetryPeriod(CMPfFile::kDefaultLockRetry);
    EXPECT_TRUE(got.load());
}

TEST_F(MPfFile, CloseReleasesTheRememberedLock)
{
    const std::string p = Make("rem.hvk", std::string(16, 'x'));
    CMPfFile a, b;
    ASSERT_TRUE(a.Open(p, CMPfFile::modeReadWrite | CMPfFile::shareDenyNone, nullptr));
    ASSERT_TRUE(b.Open(p, CMPfFile::modeReadWrite | CMPfFile::shareDenyNone, nullptr));
    // lockRemember has the object keep the range, so Close can release it without an UnlockRange.
    // Offset 2 with length 4 covers bytes 2 to 5, and byte 3, tried by the other object, lies
    // inside.
    ASSERT_TRUE(a.LockRange(2, 4, IMPfFile::lockExclusive | IMPfFile::lockRemember));
    EXPECT_FALSE(b.LockRange(3, 1, IMPfFile::lockExclusive));
    a.Close();
    EXPECT_TRUE(b.LockRange(3, 1, IMPfFile::lockExclusive));
}

TEST_F(MPfFile, CloseClosesEvenWhenTheUnlockFails)
{
    const std::string p = Make("fail.hvk", std::string(16, 'x'));
    CMPfFile a;
    ASSERT_TRUE(a.Open(p, CMPfFile::modeReadWrite | CMPfFile::shareDenyNone, nullptr));
    ASSERT_TRUE(a.LockRange(0, 4, IMPfFile::lockExclusive | IMPfFile::lockRemember));
    // Swap in a descriptor that cannot hold locks, so releasing the remembered lock fails.
    const int fd = a.Descriptor();
    int pathFd = ::open(p.c_str(), O_PATH | O_CLOEXEC);
    ASSERT_GE(pathFd, 0);
    // dup2 puts the O_PATH descriptor under the same number, so the object goes on using it
    // unaware of the change.
    ASSERT_EQ(dup2(pathFd, fd), fd);
    ::close(pathFd);

    auto e = Thrown([&] { a.Close(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->m_point, "M8ZJIQUWPBULIIG");
    EXPECT_FALSE(a.IsOpen());
    // Has to run before anything else opens a file, since the system hands out the lowest free
    // number again and the check would then find a stranger's descriptor.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor must be closed";
}

TEST_F(MPfFile, DestructorNeverThrows)
{
    const std::string p = Make("d.hvk", "x");
    auto f = std::make_unique<CMPfFile>();
    ASSERT_TRUE(f->Open(p, CMPfFile::modeReadWrite | CMPfFile::shareDenyNone, nullptr));
    ASSERT_TRUE(f->LockRange(0, 1, IMPfFile::lockExclusive | IMPfFile::lockRemember));
    int pathFd = ::open(p.c_str(), O_PATH | O_CLOEXEC);
    ASSERT_EQ(dup2(pathFd, f->Descriptor()), f->Descriptor());
    ::close(pathFd);
    // Destructors are noexcept by default, so an unlock error that escaped here would end the
    // whole program. The unique_ptr lets the destruction happen inside this check.
    EXPECT_NO_THROW(f.reset());
}

// Adds the temp file kind as a parameter to the plain fixture. A TEST_F on this class has no
// parameter and must not call GetParam.
class MPfTemp : public MPfFile, public ::testing::WithParamInterface<hvk::platform::TempFileKind> {
protected:
    // Runs even when an ASSERT ends a test early, so the static settings do not leak into later
    // tests.
    void TearDown() override
    {
        CMPfFile::SetTempFileKind(hvk::platform::TempFileKind::Auto);
        CMPfFile::SetTempNameTries(CMPfFile::kDefaultTempNameTries);
    }
};

TEST_P(MPfTemp, DeleteOnCloseReallyDeletes)
{
    // Temp files are made in the folder TMPDIR names. Pointing it at the test's own folder means
    // every entry counted there comes from this test.
    ScopedEnv env("TMPDIR", m_tmp.Dir().c_str());
    CMPfFile::SetTempFileKind(GetParam());
    uint64_t first = 0;
    {
        CMPfFile t1, t2;
        ASSERT_TRUE(t1.Open("ignored", CMPfFile::modeTemporary | CMPfFile::modeRead, nullptr));
        ASSERT_TRUE(t2.Open("", CMPfFile::modeTemporary, nullptr));
        EXPECT_EQ(t1.GetFilePath(), m_tmp.Dir() + "/" + t1.GetFileName());
        // stoull stops at the dot, so "20240229235958999.tmp" gives the bare number. The next
        // check rebuilds the name to show that it holds nothing else.
        first = std::stoull(t1.GetFileName());
        EXPECT_EQ(t1.GetFileName(), std::to_string(first) + ".tmp");
        // Two files opened within the same millisecond still get different, rising numbers.
        EXPECT_GE(std::stoull(t2.GetFileName()), first + 1);
        t1.Write("payload", 7);
        t1.SeekToBegin();
        char buf[8] = {};
        EXPECT_EQ(t1.Read(buf, 7), 7u);
        EXPECT_STREQ(buf, "payload");
        // Both files are still open and usable here, yet the folder shows no entry: the name does
        // not wait for Close to disappear.
        EXPECT_EQ(CountEntries(m_tmp.Dir()), 0);
        t1.Close();
    }
    EXPECT_EQ(CountEntries(m_tmp.Dir()), 0);
    // The number is the local time as yyyyMMddhhmmssmmm.
    time_t now = time(nullptr);
    struct tm lt;
    localtime_r(&now, &lt);
    // The number has 17 digits, so dividing by 10 to the 13th leaves the first four, the year:
    // 20240229235958999 gives 2024. Local time is used on both sides.
    EXPECT_EQ(first / 10000000000000ull, uint64_t(lt.tm_year + 1900));
}

INSTANTIATE_TEST_SUITE_P(Kinds, MPfTemp,
    ::testing::Values(hvk::platform::TempFileKind::Auto, hvk::platform::TempFileKind::NamedThenUnlinked));

TEST_F(MPfTemp, NameRetriesAreBounded)
{
    ScopedEnv env("TMPDIR", m_tmp.Dir().c_str());
    // This kind gives the file a real name first, so files already lying there can collide with
    // it.
    CMPfFile::SetTempFileKind(hvk::platform::TempFileKind::NamedThenUnlinked);
    // Occupy the names of the next few seconds.
    // Names are local times to the millisecond (yyyyMMddhhmmssmmm), so the next few seconds
    // are taken by walking the clock, which also crosses minute and hour boundaries.
    CMPfFile probe;
    ASSERT_TRUE(probe.Open("", CMPfFile::modeTemporary, nullptr));
    const uint64_t base = std::stoull(probe.GetFileName());
    const auto start = std::chrono::system_clock::now();
    for (int ms = 0; ms < 6000; ++ms) {
        const auto t = start + std::chrono::milliseconds(ms);
        const std::time_t sec = std::chrono::system_clock::to_time_t(t);
        const auto msPart = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
        std::tm lt {};
        localtime_r(&sec, &lt);
        char name[32];
        std::strftime(name, sizeof name, "%Y%m%d%H%M%S", &lt);
        // The formatted time has 14 digits. Multiplying by 1000 makes room for the milliseconds:
        // 20240229235958 and 999 give 20240229235958999. Adding to the number directly would not
        // carry into minutes and hours correctly, hence the walk along the clock.
        const uint64_t n = std::stoull(name) * 1000 + uint64_t(msPart);
        if (n > base)
            std::ofstream(m_tmp.Path(std::to_string(n) + ".tmp"));
    }
    // Numbers already handed out continue from the last one.
    for (uint64_t n = base + 1; n < base + 3000; ++n)
        std::ofstream(m_tmp.Path(std::to_string(n) + ".tmp"));
    // Each of the five tries meets a taken name, so Open has to give up and report it instead of
    // searching on.
    CMPfFile::SetTempNameTries(5);
    CMPfFile t;
    COneErrInfo err;
    EXPECT_FALSE(t.Open("", CMPfFile::modeTemporary, &err));
    EXPECT_EQ(err.m_point, "4DDZGYJ2KRE4X2Y");
    EXPECT_EQ(err.GetCode(), 80u);
    CMPfFile::SetTempNameTries(CMPfFile::kDefaultTempNameTries);
    // The blocking files are still there, so only the higher limit makes the difference.
    EXPECT_TRUE(t.Open("", CMPfFile::modeTemporary, nullptr)); // skips the taken names
}

TEST(MPfHelper, TimeZoneTextAndConversions)
{
    // POSIX zone texts count westward, so the sign flips: "IST-5:30" is east of Greenwich and
    // gives GMT+5:30. None of the zones has summer time, so the result does not depend on the
    // current date.
    struct Case {
        const char* tz;
        const char* text;
    } cases[] = {
        {"UTC0", "GMT+0:00"}, {"IST-5:30", "GMT+5:30"}, {"EST5", "GMT-5:00"},
        {"XXX0:30", "GMT-0:30"}, // the sign comes from the minutes, not the hours
    };
    const uint64_t t = CMPfHelper::GetCurrentUtc();
    for (const auto& c : cases) {
        ScopedEnv tz("TZ", c.tz);
        // The C library keeps the zone it has read, so a changed TZ must be loaded explicitly.
        tzset();
        EXPECT_EQ(CMPfHelper::GetTimeZoneText(t), c.text) << c.tz;
    }
    // The last ScopedEnv is gone by now. Without this call later tests would go on with the zone
    // of the last case.
    tzset();

    hvk::platform::SYSTEMTIME st {};
    // Zero is the start of the count, 1 January 1601.
    ASSERT_TRUE(CMPfHelper::U64ToSystemTime(0, st));
    EXPECT_EQ(st.wYear, 1601);
    EXPECT_EQ(st.wMonth, 1);
    EXPECT_EQ(st.wDay, 1);
    EXPECT_EQ(st.wDayOfWeek, 1); // a Monday
    // The third field is the weekday, left at 0 although that day was a Thursday: the conversion
    // succeeds without a correct one.
    hvk::platform::SYSTEMTIME leap {2024, 2, 0, 29, 23, 59, 58, 999};
    uint64_t n = 0;
    ASSERT_TRUE(CMPfHelper::SystemTimeToU64(leap, n));
    // The count is in units of 100 ns, so 10000 of them make a millisecond. Taking off the Unix
    // epoch first leaves Unix time in milliseconds.
    EXPECT_EQ((n - hvk::platform::kFileTimeUnixEpoch) / 10000, 1709251198999ull);
    ASSERT_TRUE(CMPfHelper::U64ToSystemTime(n, st));
    EXPECT_EQ(st.wDay, 29);
    EXPECT_EQ(st.wMilliseconds, 999);
    // 2023 has no 29 February. The refusal also sets the output to 0, so the earlier value cannot
    // be mistaken for a result.
    hvk::platform::SYSTEMTIME bad {2023, 2, 0, 29, 0, 0, 0, 0};
    EXPECT_FALSE(CMPfHelper::SystemTimeToU64(bad, n));
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(CMPfHelper::U64ToSystemTime(~0ull, st));
    hvk::platform::FILETIME ft;
    // All eight bytes differ, so swapped halves or a lost byte would show up at once.
    CMPfHelper::U64ToFileTime(0x0102030405060708ull, ft);
    EXPECT_EQ(ft.dwLowDateTime, 0x05060708u);
    uint64_t back = 0;
    CMPfHelper::FileTimeToU64(back, ft);
    EXPECT_EQ(back, 0x0102030405060708ull);
}

} // namespace

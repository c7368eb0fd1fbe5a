/*
 * Checks a lock that is shared by name between processes. The fixture points XDG_RUNTIME_DIR at a
 * fresh folder before the test body builds a mutex, and restores the variable before deleting the
 * folder. Contention comes either from a child process, which the test kills and then reaps, or
 * from two objects with one name in the same process. The last test covers only the mapping from
 * lock name to file name.
 */
#include "MutexHolder.h"
#include "NamedMutex.h"
#include "Win32Error.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace hvk::platform;

namespace {

// Each test runs with its own runtime folder so parallel test processes never meet.
class NamedMutexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path()
            / ("nmtest-" + std::to_string(getpid()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        m_old = old ? old : "";
        // Tells an unset variable from an empty one, so TearDown can restore either.
        m_hadOld = old != nullptr;
        setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_hadOld)
            setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(m_dir);
    }

    pid_t SpawnHolder(const std::string& name) { return hvktest::SpawnMutexHolder(name); }

    std::filesystem::path m_dir;
    std::string m_old;
    bool m_hadOld = false;
};

TEST_F(NamedMutexTest, SecondProcessTimesOutThenGetsItWhenHolderDies)
{
    const std::string name = "HKLM_SOFTWARE_A_B_PROFILES_HVKOPT";
    const pid_t holder = SpawnHolder(name);
    ASSERT_GT(holder, 0);

    NamedMutex m(name);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(m.Lock(200), static_cast<uint32_t>(kErrTimeout));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(190));
    EXPECT_FALSE(m.IsLocked());

    // A holder that dies releases the lock, as an abandoned mutex counts as obtained.
    kill(holder, SIGKILL);
    // Reaping the child first makes sure it is gone before the lock is tried again.
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(m.Lock(2000), 0u);
    EXPECT_TRUE(m.IsLocked());
    m.Unlock();
    EXPECT_FALSE(m.IsLocked());
}

TEST_F(NamedMutexTest, DifferentNamesDoNotBlockEachOther)
{
    // Backslash and underscore must map to different lock files, or the lock below would time out.
    const pid_t holder = SpawnHolder("A\\B");
    ASSERT_GT(holder, 0);
    NamedMutex other("A_B");
    EXPECT_EQ(other.Lock(0), 0u);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
}

TEST_F(NamedMutexTest, ScopedLockReleases)
{
    NamedMutex a("X"), b("X");
    {
        NamedMutexLock lock(a, 100);
        EXPECT_TRUE(lock.Owns());
        // A second object with the same name is refused even within one process.
        EXPECT_EQ(b.Lock(0), static_cast<uint32_t>(kErrTimeout));
    }
    EXPECT_EQ(b.Lock(0), 0u);
}

TEST(NamedMutexName, FileNamesAreSafeAndDistinct)
{
    EXPECT_EQ(NamedMutex::FileNameFor("HKCU_SOFTWARE_A_HVKOPT"), "HKCU_SOFTWARE_A_HVKOPT.lock");
    EXPECT_EQ(NamedMutex::FileNameFor("a/b"), "a%2Fb.lock");
    EXPECT_EQ(NamedMutex::FileNameFor("..x"), "%2E.x.lock");
    EXPECT_NE(NamedMutex::FileNameFor("a b"), NamedMutex::FileNameFor("a_b"));
    // At three characters per escape, 600 backslashes would give 1800; the result must still fit
    // the usual 255-byte file name limit.
    EXPECT_LE(NamedMutex::FileNameFor(std::string(600, '\\')).size(), 255u);
}

} // namespace

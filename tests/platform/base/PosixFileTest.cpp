/*
 * Exercises POSIX file functions that follow Win32 ideas: share modes, dispositions, byte-range
 * locks, delete-on-close files, error codes and file times. The fixture makes a scratch folder,
 * opens files through one helper and keeps their descriptors, so a file stays open, with its share
 * mode in force, until TearDown closes it and deletes the folder. Conflicts are provoked between
 * two descriptors in the same process, so sharing and locks must be tied to the open file. Two
 * parameterised fixtures run one body over a table of share modes and over kinds of temporary
 * file.
 */
#include "PosixFile.h"
#include "Win32Error.h"

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace hvk::platform;

namespace {

class PosixFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/hvk-posixfile-XXXXXX";
        // mkdtemp writes the folder's real name over the XXXXXX, so the template must be a
        // writable array.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override
    {
        for (int fd : m_fds)
            if (fd >= 0)
                ::close(fd);
        std::string cmd = "rm -rf '" + m_dir + "'";
        (void)std::system(cmd.c_str());
    }
    std::string Path(const char* name) const { return m_dir + "/" + name; }
    // Opens through OpenFile and records each good descriptor for TearDown, so a test that closes
    // one itself must set its entry in m_fds to -1. Failed opens are not recorded. The default
    // disposition creates a missing file, and errOut may be null.
    int Open(const std::string& path, FileAccess access, unsigned share,
        FileDisposition disp = FileDisposition::OpenAlways, uint32_t* errOut = nullptr)
    {
        FileOpenSpec req;
        req.access = access;
        req.share = share;
        req.disposition = disp;
        uint32_t err = 0;
        int fd = OpenFile(path, req, &err);
        if (errOut)
            *errOut = err;
        if (fd >= 0)
            m_fds.push_back(fd);
        return fd;
    }
    int CountEntries() const
    {
        int n = 0;
        DIR* d = opendir(m_dir.c_str());
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        closedir(d);
        return n;
    }

    std::string m_dir;
    std::vector<int> m_fds;
};

struct ShareCase {
    // Becomes the test's name suffix, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    FileAccess firstAccess;
    unsigned firstShare;
    FileAccess secondAccess;
    unsigned secondShare;
    bool secondOpens;
};

class PosixFileShare : public PosixFileTest, public ::testing::WithParamInterface<ShareCase> { };

TEST_P(PosixFileShare, SecondOpenFollowsTheFirstOpensShareMode)
{
    const ShareCase& c = GetParam();
    const std::string p = Path("shared.bin");
    ASSERT_GE(Open(p, c.firstAccess, c.firstShare), 0);
    uint32_t err = 0;
    int fd = Open(p, c.secondAccess, c.secondShare, FileDisposition::OpenExisting, &err);
    if (c.secondOpens) {
        EXPECT_GE(fd, 0) << err;
    } else {
        EXPECT_LT(fd, 0);
        EXPECT_EQ(err, uint32_t(kErrSharingViolation));
    }
}

// The check runs both ways: the second open's access must be allowed by the first's share mode,
// and the first's access by the second's. In WriterThenReaderDenyWrite the first open shares
// everything, but the second denies the write access already held, so it is refused. In
// WriterDenyWriteThenReader the second only reads and shares everything, so both open.
INSTANTIATE_TEST_SUITE_P(Cases, PosixFileShare,
    ::testing::Values(
        // The work file's probe: read, deny write succeeds only while nobody writes.
        ShareCase {
            "ReaderDenyWriteThenWriter", FileAccess::Read, kShareRead, FileAccess::ReadWrite, kShareReadWrite, false},
        ShareCase {
            "WriterThenReaderDenyWrite", FileAccess::ReadWrite, kShareReadWrite, FileAccess::Read, kShareRead, false},
        ShareCase {"TwoReadersDenyWrite", FileAccess::Read, kShareRead, FileAccess::Read, kShareRead, true},
        ShareCase {
            "WriterDenyWriteThenReader", FileAccess::ReadWrite, kShareRead, FileAccess::Read, kShareReadWrite, true},
        ShareCase {"ExclusiveThenReader", FileAccess::ReadWrite, kShareNone, FileAccess::Read, kShareReadWrite, false},
        ShareCase {"ReaderThenExclusive", FileAccess::Read, kShareReadWrite, FileAccess::ReadWrite, kShareNone, false},
        ShareCase {"ShareNoneBoth", FileAccess::Read, kShareReadWrite, FileAccess::ReadWrite, kShareReadWrite, true},
        ShareCase {"DenyReadThenReader", FileAccess::Write, kShareWrite, FileAccess::Read, kShareReadWrite, false},
        ShareCase {"DenyReadThenWriter", FileAccess::Write, kShareWrite, FileAccess::Write, kShareReadWrite, true}),
    [](const ::testing::TestParamInfo<ShareCase>& i) { return std::string(i.param.name); });

TEST_F(PosixFileTest, SharingEndsWithTheDescriptor)
{
    const std::string p = Path("a.bin");
    int first = Open(p, FileAccess::Read, kShareRead);
    ASSERT_GE(first, 0);
    EXPECT_LT(Open(p, FileAccess::Write, kShareReadWrite), 0);
    ASSERT_EQ(CloseFile(first), 0u);
    // first is the only descriptor recorded, as the second open failed. Its entry is cleared
    // before the next open because the system may hand out the same number again, and TearDown
    // would then close it twice.
    m_fds.front() = -1;
    EXPECT_GE(Open(p, FileAccess::Write, kShareReadWrite), 0);
}

TEST_F(PosixFileTest, CreateAlwaysRefusedBySharingKeepsContents)
{
    const std::string p = Path("keep.bin");
    int w = Open(p, FileAccess::ReadWrite, kShareRead);
    ASSERT_GE(w, 0);
    ASSERT_EQ(WriteAt(w, 0, "data", 4, nullptr), 0u);
    uint32_t err = 0;
    // CreateAlways would empty the file, so the sharing check has to come before any truncation;
    // the size below is still 4 if it does.
    EXPECT_LT(Open(p, FileAccess::ReadWrite, kShareReadWrite, FileDisposition::CreateAlways, &err), 0);
    EXPECT_EQ(err, uint32_t(kErrSharingViolation));
    uint64_t size = 0;
    ASSERT_EQ(GetFileSize(w, &size), 0u);
    EXPECT_EQ(size, 4u);
}

TEST_F(PosixFileTest, OpenErrorsAreWin32Codes)
{
    uint32_t err = 0;
    EXPECT_LT(Open(Path("missing.bin"), FileAccess::Read, kShareReadWrite, FileDisposition::OpenExisting, &err), 0);
    EXPECT_EQ(err, uint32_t(kErrFileNotFound));
    // OpenAlways creates a missing file but not a missing folder, and the two get different codes.
    EXPECT_LT(Open(Path("nodir/x.bin"), FileAccess::Read, kShareReadWrite, FileDisposition::OpenAlways, &err), 0);
    EXPECT_EQ(err, uint32_t(kErrPathNotFound));
    EXPECT_LT(Open(m_dir, FileAccess::Read, kShareReadWrite, FileDisposition::OpenExisting, &err), 0);
    EXPECT_EQ(err, uint32_t(kErrAccessDenied));
    ASSERT_GE(Open(Path("new.bin"), FileAccess::ReadWrite, kShareReadWrite, FileDisposition::CreateNew), 0);
    EXPECT_LT(Open(Path("new.bin"), FileAccess::ReadWrite, kShareReadWrite, FileDisposition::CreateNew, &err), 0);
    EXPECT_EQ(err, uint32_t(kErrFileExists));
}

TEST_F(PosixFileTest, DescriptorsAreCloseOnExec)
{
    int fd = Open(Path("c.bin"), FileAccess::Read, kShareReadWrite);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
}

TEST_F(PosixFileTest, ReadWriteAtHighOffsets)
{
    int fd = Open(Path("big.bin"), FileAccess::ReadWrite, kShareReadWrite);
    ASSERT_GE(fd, 0);
    const uint64_t off = (uint64_t(1) << 32) + 10; // past 4 GiB: needs 64-bit offsets
    ASSERT_EQ(WriteAt(fd, off, "xyz", 3, nullptr), 0u);
    uint64_t size = 0;
    ASSERT_EQ(GetFileSize(fd, &size), 0u);
    EXPECT_EQ(size, off + 3);
    char buf[8] = {};
    size_t got = 0;
    ASSERT_EQ(ReadAt(fd, off, buf, sizeof buf, &got), 0u);
    EXPECT_EQ(got, 3u); // short only at the end
    EXPECT_EQ(std::string(buf, got), "xyz");
    ASSERT_EQ(SetFileSize(fd, 0), 0u);
}

TEST_F(PosixFileTest, CopyFileRangeAppendsAtTheFilePointerOrSaysItCannot)
{
    int in = Open(Path("in.bin"), FileAccess::ReadWrite, kShareReadWrite);
    int out = Open(Path("out.bin"), FileAccess::ReadWrite, kShareReadWrite);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    ASSERT_EQ(WriteAt(in, 0, "0123456789", 10, nullptr), 0u);
    // Moves out's file pointer to 2, which is where the copies below must land.
    ASSERT_EQ(WriteNext(out, "ab", 2, nullptr), 0u);
    uint64_t copied = 0;
    // The input offset is given by the caller while the output goes on from its own pointer: 4
    // bytes from 3 give 3456, then 10 bytes from 8 find only 89.
    ASSERT_EQ(CopyFileRange(in, 3, out, 4, &copied), 0u);
    EXPECT_EQ(copied, 4u);
    ASSERT_EQ(CopyFileRange(in, 8, out, 10, &copied), 0u);
    EXPECT_EQ(copied, 2u); // short only at the end of the input
    char buf[16] = {};
    size_t got = 0;
    ASSERT_EQ(ReadAt(out, 0, buf, sizeof buf, &got), 0u);
    EXPECT_EQ(std::string(buf, got), "ab345689");
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    m_fds.push_back(pipeFds[0]);
    m_fds.push_back(pipeFds[1]);
    // A pipe as target must give this distinct code, so a caller can tell that the method does not
    // apply and copy another way.
    EXPECT_EQ(CopyFileRange(in, 0, pipeFds[1], 4, &copied), uint32_t(kErrNotSupported));
}

TEST_F(PosixFileTest, RangeLocksConflictBetweenDescriptors)
{
    const std::string p = Path("lock.bin");
    int a = Open(p, FileAccess::ReadWrite, kShareReadWrite);
    int b = Open(p, FileAccess::ReadWrite, kShareReadWrite);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // Both descriptors belong to this process. Classic fcntl locks are owned by the process and
    // would not clash here, so the lock has to belong to the open file.
    ASSERT_EQ(LockFileRange(a, 6, 1, true, false), 0u);
    EXPECT_EQ(LockFileRange(b, 6, 1, true, false), uint32_t(kErrLockViolation));
    EXPECT_EQ(LockFileRange(b, 6, 1, false, false), uint32_t(kErrLockViolation));
    EXPECT_EQ(LockFileRange(b, 7, 10, true, false), 0u); // next byte is free
    ASSERT_EQ(UnlockFileRange(a, 6, 1), 0u);
    EXPECT_EQ(LockFileRange(b, 6, 1, true, false), 0u);
}

TEST_F(PosixFileTest, SharedLocksCoexistAndWholeRangeLocksStayBelowMarkers)
{
    const std::string p = Path("lock2.bin");
    int a = Open(p, FileAccess::ReadWrite, kShareReadWrite);
    int b = Open(p, FileAccess::ReadWrite, kShareReadWrite);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(LockFileRange(a, 0, 100, false, false), 0u);
    // Bytes 50 to 99 are locked by both, which works because both ask for shared locks.
    EXPECT_EQ(LockFileRange(b, 50, 100, false, false), 0u);
    // A lock over "everything" and its unlock must not disturb the share markers.
    EXPECT_EQ(LockFileRange(a, 0, UINT64_MAX, false, false), 0u);
    EXPECT_EQ(UnlockFileRange(a, 0, UINT64_MAX), 0u);
    // Denying writers must fail while a and b have write access. If the unlock above had wiped
    // their markers, this open would succeed.
    int r = Open(p, FileAccess::Read, kShareRead);
    EXPECT_LT(r, 0) << "writers still have the file open";
}

TEST_F(PosixFileTest, ExclusiveLockOnReadOnlyDescriptor)
{
    // The footer reader locks byte 6 exclusively through a read-only descriptor.
    const std::string p = Path("ro.bin");
    int writer = Open(p, FileAccess::ReadWrite, kShareReadWrite);
    int reader = Open(p, FileAccess::Read, kShareReadWrite);
    ASSERT_GE(writer, 0);
    ASSERT_GE(reader, 0);
    // A plain fcntl write lock needs a descriptor open for writing, so the read-only case cannot
    // rest on that alone. Both directions are checked: the writer blocks the reader, then the
    // reader blocks the writer.
    ASSERT_EQ(LockFileRange(writer, 6, 1, true, false), 0u);
    EXPECT_EQ(LockFileRange(reader, 6, 1, true, false), uint32_t(kErrLockViolation));
    ASSERT_EQ(UnlockFileRange(writer, 6, 1), 0u);
    EXPECT_EQ(LockFileRange(reader, 6, 1, true, false), 0u);
    EXPECT_EQ(LockFileRange(writer, 6, 1, true, false), uint32_t(kErrLockViolation));
}

class PosixTempFile : public PosixFileTest, public ::testing::WithParamInterface<TempFileKind> { };

TEST_P(PosixTempFile, DeleteOnCloseLeavesNothing)
{
    uint32_t err = 0;
    int fd = CreateDeleteOnCloseFile(m_dir, "123.tmp", GetParam(), &err);
    ASSERT_GE(fd, 0) << err;
    ASSERT_EQ(WriteAt(fd, 0, "abc", 3, nullptr), 0u);
    char buf[3];
    size_t got = 0;
    ASSERT_EQ(ReadAt(fd, 0, buf, 3, &got), 0u);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(CountEntries(), 0); // never visible under a name that outlives the call
    EXPECT_EQ(CloseFile(fd), 0u);
    EXPECT_EQ(CountEntries(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PosixTempFile, ::testing::Values(TempFileKind::Auto, TempFileKind::NamedThenUnlinked));

TEST_F(PosixFileTest, NamedTempReportsExistingName)
{
    int keep = Open(Path("7.tmp"), FileAccess::ReadWrite, kShareReadWrite);
    ASSERT_GE(keep, 0);
    uint32_t err = 0;
    EXPECT_LT(CreateDeleteOnCloseFile(m_dir, "7.tmp", TempFileKind::NamedThenUnlinked, &err), 0);
    EXPECT_EQ(err, uint32_t(kErrFileExists));
    // A missing folder gives file not found here, while OpenFile reports path not found for it.
    EXPECT_LT(CreateDeleteOnCloseFile(Path("missing"), "7.tmp", TempFileKind::Auto, &err), 0);
    EXPECT_EQ(err, uint32_t(kErrFileNotFound));
}

TEST(PosixFullPath, NormalisesTextually)
{
    // The work is done on the text alone, so the paths need not exist. A .. cannot climb above the
    // root, repeated slashes collapse, and a trailing slash is kept after a name but not left
    // behind by a .. at the end.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"/a/b/../c", "/a/c"},
        {"/a/./b/", "/a/b/"},
        {"/../x", "/x"},
        {"/", "/"},
        {"//a//b", "/a/b"},
        {"/a/b/..", "/a"},
    };
    for (const auto& c : cases) {
        std::string full;
        EXPECT_EQ(FullPathName(c.in, full), 0u) << c.in;
        EXPECT_EQ(full, c.out) << c.in;
    }
    std::string full;
    ASSERT_EQ(FullPathName("rel/name.txt", full), 0u);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(full, std::string(cwd) + "/rel/name.txt");
    EXPECT_EQ(FullPathName(std::string(5000, 'a'), full), uint32_t(kErrInsufficientBuffer));
    EXPECT_EQ(FullPathName("", full), uint32_t(kErrInvalidParameter));
    EXPECT_EQ(FileNamePart("/a/b.txt"), "b.txt");
    // A trailing slash means an empty file part; the last folder's name is not returned.
    EXPECT_EQ(FileNamePart("/a/b/"), "");
}

TEST_F(PosixFileTest, FileTimesAreFileTimeUnits)
{
    int fd = Open(Path("t.bin"), FileAccess::ReadWrite, kShareReadWrite);
    ASSERT_GE(fd, 0);
    uint64_t c = 0, a = 0, w = 0;
    ASSERT_EQ(GetFileTimes(fd, &c, &a, &w), 0u);
    // Shifts the seconds from the 1970 epoch to the 1601 one used by Win32 file times and scales
    // them to 100 ns units.
    const uint64_t now = uint64_t(time(nullptr) + 11644473600LL) * 10000000ull;
    const uint64_t minute = 600000000ull;
    EXPECT_NEAR(double(w), double(now), double(minute));
    EXPECT_NEAR(double(c), double(now), double(minute));
}

} // namespace

namespace {

TEST(PosixFileGate, HeldFlockDoesNotHangOpen)
{
    char tmpl[] = "/tmp/hvk-gate-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string p = std::string(tmpl) + "/lockfile";
    int holder = ::open(p.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    // An flock taken through one open file conflicts with another open of the same file, even in
    // one process. If OpenFile waited for such a lock the test would never end; it must return a
    // descriptor instead.
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    FileOpenSpec req;
    req.access = FileAccess::Read;
    uint32_t err = 0;
    int fd = OpenFile(p, req, &err);
    EXPECT_GE(fd, 0) << err;
    // Nothing here uses the fixture, so the test cleans up itself. The file goes before the
    // folder, since rmdir removes only an empty one.
    if (fd >= 0)
        ::close(fd);
    ::close(holder);
    ::unlink(p.c_str());
    ::rmdir(tmpl);
}

} // namespace

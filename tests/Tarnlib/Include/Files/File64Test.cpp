/*
 * Runs CFile64 and CFileStream on real files: finding a free file name, reading and writing,
 * failing to open, and passing a descriptor between objects. Errors reach the caller in three
 * ways, and the tests cover each: as a returned code, in a CFileException handed to Open, or as a
 * thrown exception. An object either owns its descriptor or merely uses one owned by another
 * object, which decides whether Close really closes it. The last test asks IsPathOnDriveType about
 * path strings and needs no temporary folder.
 */
#include "FileStream.h"

#include "FileException.h"
#include "TempDir.h"
#include "ThrownFileEx.h"

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The test framework builds a new fixture for each test, so each starts in a folder of its own and
// file names cannot clash between tests.
class File64 : public ::testing::Test {
protected:
    void Touch(const std::string& rel) { std::ofstream(m_tmp.Path(rel)) << "x"; }
    TempDir m_tmp;
};

TEST_F(File64, CreateUniqueFileNumbersAndSkipsExisting)
{
    CFile64 f;
    // The name is put together from folder, prefix, a number counted up from 1, and the ending.
    ASSERT_EQ(f.CreateUniqueFile(m_tmp.Dir() + "/", "rec", ".tmp", 4, false), 0u);
    EXPECT_EQ(f.GetFilePath(), m_tmp.Path("rec1.tmp"));
    EXPECT_TRUE(f.IsOpen());

    CFile64 g;                                   // no trailing separator: one is put in
    mkdir(m_tmp.Path("rec2.tmp").c_str(), 0755); // a folder of that name is skipped too
    ASSERT_EQ(g.CreateUniqueFile(m_tmp.Dir(), "rec", ".tmp", 4, false), 0u);
    EXPECT_EQ(g.GetFilePath(), m_tmp.Path("rec3.tmp"));

    CFile64 exact;
    ASSERT_EQ(exact.CreateUniqueFile(m_tmp.Dir(), "fixed", ".tmp", 4, true), 0u);
    EXPECT_EQ(exact.GetFilePath(), m_tmp.Path("fixed.tmp"));
    CFile64 again;
    // When the exact name is asked for, no number is added and no other name is tried, so an
    // existing file is an error at once.
    EXPECT_EQ(again.CreateUniqueFile(m_tmp.Dir(), "fixed", ".tmp", 4, true), 80u);
    EXPECT_FALSE(again.IsOpen());
}

TEST_F(File64, CreateUniqueFileGivesUp)
{
    // Occupies each number the search may try; 999 is the last one.
    for (int n = 1; n <= 999; ++n)
        Touch("full" + std::to_string(n) + ".tmp");
    CFile64 f;
    EXPECT_EQ(f.CreateUniqueFile(m_tmp.Dir(), "full", ".tmp", 4, false), 80u);
    // After a failed search the object keeps the path it tried last, though no file is open.
    EXPECT_EQ(f.GetFilePath(), m_tmp.Path("full999.tmp"));
    EXPECT_FALSE(f.IsOpen());

    // Ten failures of another kind end the search early, with the last code.
    CFile64 g;
    EXPECT_EQ(g.CreateUniqueFile(m_tmp.Path("missing"), "x", ".tmp", 4, false), 3u);
    EXPECT_EQ(g.GetFilePath(), m_tmp.Path("missing/x10.tmp"));

    CFile64 w;
    EXPECT_EQ(w.CreateUniqueFile(R"(C:\Temp\)", "rec", ".tmp", 4, false), 161u);
}

TEST_F(File64, DeleteOnCloseUniqueFile)
{
    Touch("irf1.tmp");
    {
        CFile64 f;
        // With 5 in place of 4 as the fourth argument, the file can be used through the object but
        // cannot be found under its name, even while it is open.
        ASSERT_EQ(f.CreateUniqueFile(m_tmp.Dir(), "irf", ".tmp", 5, false), 0u);
        EXPECT_EQ(f.GetFilePath(), m_tmp.Path("irf2.tmp"));
        f.Write("abc", 3);
        EXPECT_EQ(f.GetLength64(), 3u);
        struct stat st;
        EXPECT_NE(stat(m_tmp.Path("irf2.tmp").c_str(), &st), 0); // never left under its name
    }
    int entries = 0;
    DIR* d = opendir(m_tmp.Dir().c_str());
    // Counts the entries after f has gone out of scope, leaving out names that start with a dot,
    // which includes "." and "..".
    while (dirent* e = readdir(d))
        entries += e->d_name[0] != '.';
    closedir(d);
    EXPECT_EQ(entries, 1); // only the file made by the test
}

TEST_F(File64, ReadWriteSeekLength)
{
    CFile64 f;
    CFileException ex;
    ASSERT_TRUE(f.Open(m_tmp.Path("a.bin"), CFile64::modeCreate | CFile64::modeReadWrite, &ex));
    f.Write("hello world", 11);
    EXPECT_EQ(f.GetPosition64(), 11u);
    // Counted from the end: 11 - 5 = 6.
    EXPECT_EQ(f.Seek64(-5, CFile64::end), 6u);
    char buf[16] = {};
    // Only 5 bytes are left, so a short read returns their number and is no error. The zeros in
    // buf end the string.
    EXPECT_EQ(f.Read(buf, sizeof buf), 5u);
    EXPECT_STREQ(buf, "world");
    f.SetLength64(5);
    // The position was 11 after the read; setting the length moves it to the new end.
    EXPECT_EQ(f.GetPosition64(), 5u);
    EXPECT_EQ(f.GetLength64(), 5u);
    auto e = ThrownFileEx([&] { f.Seek64(-1, CFile64::begin); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->m_cause, CFileException::badSeek);
    f.Close();
    EXPECT_EQ(f.GetFilePath(), "");
    EXPECT_NO_THROW(f.Close()); // closed: nothing happens, nothing thrown

    auto r = ThrownFileEx([&] { f.Read(buf, 1); });
    ASSERT_TRUE(r);
    EXPECT_EQ(r->m_lOsError, 6);
}

TEST_F(File64, OpenFailureFillsTheException)
{
    CFile64 f;
    CFileException ex;
    EXPECT_FALSE(f.Open(m_tmp.Path("no/such.bin"), CFile64::modeRead, &ex));
    // The folder "no" is missing, not just the file, and the cause is badPath.
    EXPECT_EQ(ex.m_lOsError, 3);
    EXPECT_EQ(ex.m_cause, CFileException::badPath);
    EXPECT_EQ(ex.m_strFileName, m_tmp.Path("no/such.bin"));

    CFileStream s;
    CFileException sx;
    // PATH_MAX includes the terminating zero, so a name of that many characters is one too long.
    EXPECT_FALSE(s.Open(std::string(PATH_MAX, 'a'), CFile64::modeRead, &sx));
    EXPECT_EQ(sx.m_cause, CFileException::badPath);
    Touch("s.bin");
    EXPECT_TRUE(s.Open(m_tmp.Path("s.bin"), CFile64::modeRead | CFile64::shareDenyWrite, &sx));
    EXPECT_EQ(s.GetFilePath(), m_tmp.Path("s.bin"));
}

TEST_F(File64, HandOverBetweenObjects)
{
    CFile64 owner;
    ASSERT_TRUE(owner.Open(m_tmp.Path("h.bin"), CFile64::modeCreate | CFile64::modeReadWrite));
    const int fd = owner.Descriptor();

    CFile64 user;
    // user only borrows the descriptor; owner remains responsible for closing it.
    user.AttachFrom(owner);
    EXPECT_EQ(user.GetFilePath(), owner.GetFilePath());
    user.Write("ab", 2);
    EXPECT_EQ(owner.GetPosition64(), 2u); // one descriptor, one file pointer
    user.Close();
    // F_GETFD fails on a closed descriptor and changes nothing on an open one, so it serves as a
    // probe.
    EXPECT_NE(fcntl(fd, F_GETFD), -1) << "the owner's descriptor must stay open";
    EXPECT_TRUE(owner.IsOpen());

    CFile64 heir;
    // Here the ownership moves: owner ends up closed and without a path, while the descriptor
    // number stays the same.
    heir.TakeOver(owner);
    EXPECT_FALSE(owner.IsOpen());
    EXPECT_EQ(owner.GetFilePath(), "");
    EXPECT_EQ(heir.Descriptor(), fd);
    // Detach gives the descriptor up without closing it, so the test has to close it itself at the
    // end.
    heir.Detach();
    EXPECT_FALSE(heir.IsOpen());
    EXPECT_NE(fcntl(fd, F_GETFD), -1) << "Detach leaves the descriptor open";
    ::close(fd);
}

TEST(DriveType, WindowsFormAndNativePaths)
{
    // A share path answers only to type 2 and "/" only to type 0. A relative path, or an unknown
    // type such as 7, gives false and no error.
    EXPECT_TRUE(IsPathOnDriveType(R"(\\server\share\rec.hvk)", 2));
    EXPECT_FALSE(IsPathOnDriveType(R"(\\server\share\rec.hvk)", 0));
    EXPECT_FALSE(IsPathOnDriveType(R"(\\server\share\rec.hvk)", 1));
    EXPECT_FALSE(IsPathOnDriveType(R"(D:\rec.hvk)", 1));
    EXPECT_TRUE(IsPathOnDriveType("/", 0));
    EXPECT_FALSE(IsPathOnDriveType("/", 2));
    EXPECT_FALSE(IsPathOnDriveType("/", 1));
    EXPECT_FALSE(IsPathOnDriveType("relative", 0));
    EXPECT_FALSE(IsPathOnDriveType("/", 7));
}

} // namespace

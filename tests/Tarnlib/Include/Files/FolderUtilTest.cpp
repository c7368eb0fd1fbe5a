/*
 * Runs the folder and file helpers on a real file system, inside a temporary folder that belongs
 * to the fixture. A case usually builds a small tree with CreateFolder and WriteFile, calls one
 * helper, then checks both the returned flag and what is left on disk. Failures are read from a
 * shared CMessError: its point string tells which step failed and its code tells why. That object
 * outlives a single call, so several cases clear it first, or an old error could satisfy the next
 * check.
 */
#include "FolderUtil.h"

#include "MessError.h"
#include "PathUtil.h"
#include "TempDir.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only the length matters. An existing file is cut and rewritten, zero bytes still creates an
// empty file, and the stream closes on return, so the size is on disk before a helper looks.
void WriteFile(const std::string& path, size_t bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << std::string(bytes, 'x');
}

// GoogleTest builds a new fixture for each test, so folder and error object both start fresh.
class FolderOps : public ::testing::Test {
protected:
    TempDir m_tmp;
    CMessError m_err;
};

TEST_F(FolderOps, CreateFolderMakesEveryMissingLevel)
{
    // No real count can be -1, so finding it again shows that the argument was not written.
    int count = -1;
    EXPECT_TRUE(CreateFolder(m_tmp.Dir(), &count, &m_err));
    EXPECT_EQ(count, -1); // nothing made, count untouched

    // The trailing slash must not count as a fourth level: A, B and C give 3.
    const std::string deep = m_tmp.Path("A/B/C/");
    ASSERT_TRUE(CreateFolder(deep, &count, &m_err));
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(FolderExists(m_tmp.Path("A/B/C")));
    EXPECT_FALSE(m_err.IsError());
}

TEST_F(FolderOps, CreateFolderRefusesRelativeAndWindowsPaths)
{
    // Neither form starts with a slash. Clearing inside the loop makes the second path set its own
    // error instead of passing on the first one's.
    for (const char* p : {"Rec/New", R"(C:\Rec\New)"}) {
        m_err.Clear();
        EXPECT_FALSE(CreateFolder(p, nullptr, &m_err)) << p;
        EXPECT_EQ(m_err.GetPoint(), "B5BDTXMURXB3K5K");
        EXPECT_EQ(m_err.GetCode(), 161u);
    }
}

TEST_F(FolderOps, CreateFolderFailureRemovesWhatItMade)
{
    // The last level's name is longer than a name may be: A and B are made, then undone.
    const std::string tooLong(300, 'n');
    int count = -1;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(CreateFolder(m_tmp.Path("A/B/" + tooLong), &count, &m_err));
    const auto spent = std::chrono::steady_clock::now() - t0;
    // Four waits of 100 ms would give 400 and miss this bound; five give 500, with 50 to spare.
    // There is no upper bound because a busy machine may take longer.
    EXPECT_GE(spent, std::chrono::milliseconds(450)); // five tries, 100 ms apart
    EXPECT_EQ(count, -1);
    EXPECT_EQ(m_err.GetPoint(), "RUKOLL5LFDZ0O2R");
    EXPECT_EQ(m_err.GetCode(), 206u);
    // The undo covers only levels made by this call: A goes, while the folder that was there
    // before stays.
    EXPECT_FALSE(FolderExists(m_tmp.Path("A")));
    EXPECT_TRUE(FolderExists(m_tmp.Dir()));
}

TEST_F(FolderOps, RemoveFolderLevelsStopsAtCount)
{
    ASSERT_TRUE(CreateFolder(m_tmp.Path("X/Y/Z"), nullptr, &m_err));
    // Levels are counted from the deepest: Z and Y go, X stays. The trailing slash does not use up
    // one of the two.
    EXPECT_TRUE(RemoveFolderLevels(m_tmp.Path("X/Y/Z/"), 2, &m_err));
    EXPECT_TRUE(FolderExists(m_tmp.Path("X")));
    EXPECT_FALSE(FolderExists(m_tmp.Path("X/Y")));
    // With a file in it X is no longer empty, so removing that level has to fail and not take the
    // file along.
    WriteFile(m_tmp.Path("X/keep"), 1);
    EXPECT_FALSE(RemoveFolderLevels(m_tmp.Path("X"), 1, &m_err));
    EXPECT_EQ(m_err.GetPoint(), "NAAF2HZC8GJ9P9B");
    EXPECT_EQ(m_err.GetCode(), 145u); // not empty
}

TEST_F(FolderOps, DelFileReportsWhatHappened)
{
    const std::string f = m_tmp.Path("f.bin");
    WriteFile(f, 3);
    EXPECT_TRUE(DelFile(f, &m_err));
    EXPECT_FALSE(FileExists(f));
    EXPECT_TRUE(DelFile(f, &m_err)); // already gone
    EXPECT_FALSE(m_err.IsError());

    // A missing file counts as deleted, but a missing parent folder is an error.
    EXPECT_FALSE(DelFile(m_tmp.Path("nodir/f.bin"), &m_err));
    EXPECT_EQ(m_err.GetPoint(), "2QADUGY3N6V1ZOD");
    EXPECT_EQ(m_err.GetCode(), 3u);

    // Without an error object a failure is still a failure.
    const std::string dir = m_tmp.Path("sub");
    mkdir(dir.c_str(), 0755);
    EXPECT_FALSE(DelFile(dir));
    EXPECT_TRUE(FolderExists(dir));

    // A link goes, its target stays.
    const std::string target = m_tmp.Path("target.bin");
    WriteFile(target, 1);
    const std::string link = m_tmp.Path("link.bin");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_TRUE(DelFile(link));
    EXPECT_TRUE(FileExists(target));
}

TEST_F(FolderOps, DeleteFolderEmptiesWithoutFollowingLinks)
{
    // Stands for data beyond the tree. Following the link "out" would delete it, and following
    // "loop" would lead back to the root again and again.
    TempDir outside;
    WriteFile(outside.Path("precious.hvk"), 10);

    const std::string root = m_tmp.Path("work");
    ASSERT_TRUE(CreateFolder(root + "/a/b", nullptr, &m_err));
    WriteFile(root + "/top.txt", 5);
    WriteFile(root + "/a/mid.txt", 5);
    WriteFile(root + "/a/b/low.txt", 5);
    ASSERT_EQ(symlink(outside.Dir().c_str(), (root + "/a/out").c_str()), 0);
    ASSERT_EQ(symlink(root.c_str(), (root + "/a/b/loop").c_str()), 0);

    EXPECT_TRUE(DeleteFolder(root, &m_err)) << m_err.GetInfoText();
    // The folder is emptied, not removed: the root itself stays.
    EXPECT_TRUE(FolderExists(root));
    uint64_t total = 0;
    std::vector<std::string> left;
    EXPECT_TRUE(GetFolderSize(root, true, &total, nullptr, &left));
    EXPECT_TRUE(left.empty());
    EXPECT_TRUE(FileExists(outside.Path("precious.hvk")));

    // A missing folder and an empty path both count as success, and neither leaves an error
    // behind.
    EXPECT_TRUE(DeleteFolder(m_tmp.Path("missing"), &m_err));
    EXPECT_TRUE(DeleteFolder("", &m_err));
    EXPECT_FALSE(m_err.IsError());
}

TEST_F(FolderOps, DeleteFolderOfNonFolderIsAnError)
{
    const std::string f = m_tmp.Path("plain");
    WriteFile(f, 1);
    EXPECT_FALSE(DeleteFolder(f, &m_err));
    EXPECT_TRUE(m_err.IsError());
    EXPECT_EQ(m_err.GetCode(), 267u);

    TempDir outside;
    WriteFile(outside.Path("precious"), 1);
    const std::string link = m_tmp.Path("linkdir");
    ASSERT_EQ(symlink(outside.Dir().c_str(), link.c_str()), 0);
    m_err.Clear();
    // A link to a folder is refused just like a plain file, so nothing behind it is deleted.
    EXPECT_FALSE(DeleteFolder(link, &m_err));
    EXPECT_TRUE(FileExists(outside.Path("precious")));
}

TEST_F(FolderOps, FolderSizeRoundsAndListsInOrder)
{
    const std::string root = m_tmp.Path("s");
    ASSERT_TRUE(CreateFolder(root + "/sub", nullptr, &m_err));
    WriteFile(root + "/one", 1);
    WriteFile(root + "/two", 2048);
    WriteFile(root + "/three", 2049);
    WriteFile(root + "/empty", 0);
    WriteFile(root + "/sub/inner", 100);
    ASSERT_EQ(symlink(root.c_str(), (root + "/sub/loop").c_str()), 0);

    uint64_t flat = 0;
    std::vector<std::string> flatList;
    ASSERT_TRUE(GetFolderSize(root, false, &flat, &m_err, &flatList));
    // Each size is rounded up to a multiple of 2048: 1 gives 2048, 2048 stays, 2049 gives 4096 and
    // 0 stays 0. The list has the four files and leaves out the subfolder.
    EXPECT_EQ(flat, 2048u + 2048u + 4096u);
    EXPECT_EQ(flatList.size(), 4u);

    uint64_t deep = 10; // added to, never reset
    std::vector<std::string> list;
    ASSERT_TRUE(GetFolderSize(root, true, &deep, &m_err, &list));
    // A link counts with the length of its target text, not with what it points to. Adding 2047
    // and clearing the low 11 bits rounds up: 40 characters give 2087, then 2048.
    const uint64_t linkSize = (uint64_t(root.size()) + 2047) & ~uint64_t(2047);
    EXPECT_EQ(deep, 10u + 8192u + 2048u + linkSize);
    auto at = [&](const std::string& p) { return std::find(list.begin(), list.end(), p) - list.begin(); };
    // Folders are listed with a trailing slash and ahead of their contents. An index equal to the
    // list size means not found.
    ASSERT_NE(at(root + "/sub/"), long(list.size()));
    EXPECT_LT(at(root + "/sub/"), at(root + "/sub/inner"));

    m_err.Clear();
    uint64_t t = 0;
    EXPECT_FALSE(GetFolderSize(m_tmp.Path("missing"), true, &t, &m_err));
    EXPECT_EQ(m_err.GetPoint(), "PNHIITMGBFPIG3M");
    EXPECT_TRUE(GetFolderSize("", true, &t, &m_err));
}

TEST_F(FolderOps, LinkGivenAsTheTopFolderIsNeverFollowed)
{
    TempDir outside;
    WriteFile(outside.Path("precious"), 5000);
    const std::string link = m_tmp.Path("linkdir");
    ASSERT_EQ(symlink(outside.Dir().c_str(), link.c_str()), 0);
    // A trailing slash makes path lookup go through the link, so all three spellings must be
    // recognised as a link. If one were followed, the 5000 bytes would show up as 6144 in the
    // total.
    for (const std::string& top : {link, link + "/", link + "//"}) {
        SCOPED_TRACE(top);
        m_err.Clear();
        uint64_t total = 0;
        std::vector<std::string> list;
        EXPECT_FALSE(GetFolderSize(top, true, &total, &m_err, &list));
        EXPECT_EQ(total, 0u);
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(m_err.GetPoint(), "PNHIITMGBFPIG3M");
        EXPECT_EQ(m_err.GetCode(), 267u);
        m_err.Clear();
        EXPECT_FALSE(DeleteFolder(top, &m_err));
        EXPECT_TRUE(FileExists(outside.Path("precious")));
    }
}

TEST_F(FolderOps, FindFileByTypesTriesBitsInOrder)
{
    const std::string base = m_tmp.Path("file");
    WriteFile(base + ".hvk", 1);
    WriteFile(base + ".mp3", 1);
    std::string found;
    EXPECT_TRUE(FindFileByTypes(base, FTM_HVK, &found));
    EXPECT_EQ(found, base + ".hvk");
    // The order comes from the bit values, not from how the mask is written. The wav bit is set
    // too, but no such file exists.
    EXPECT_TRUE(FindFileByTypes(base, FTM_WAV | FTM_MP3 | FTM_HVK, &found));
    EXPECT_EQ(found, base + ".mp3"); // 0x2 comes before 0x20
    EXPECT_TRUE(FindFileByTypes(base + ".", FTM_HVK, &found));
    EXPECT_EQ(found, base + ".hvk");
    // On failure the output still receives the name that was looked for.
    EXPECT_FALSE(FindFileByTypes(base + ".wav", FTM_HVK, &found)); // has an extension already
    EXPECT_EQ(found, base + ".wav");
    EXPECT_TRUE(FindFileByTypes(base + ".mp3", 0, &found)); // exists as given
}

TEST(FileTypeExt, AudioAndVideoForms)
{
    // The flag picks the column. Bits of one family share their extensions, while a picture type,
    // two bits at once (0x30) or an unknown bit gives an empty text.
    struct Case {
        FileTypeMask bit;
        const char* audio;
        const char* video;
    } cases[] = {
        {FTM_WAV, "wav", "wav"},
        {FTM_WMA, "wma", "wmv"},
        {FTM_WMV, "wma", "wmv"},
        {FTM_M4A, "m4a", "mp4"},
        {FTM_MP4, "m4a", "mp4"},
        {FTM_HVK, "hvk", "hvk"},
        {FTM_BMP, "", ""},
        {0x30, "", ""},
        {0x8000000, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetFileTypeExt(c.bit, false), c.audio) << std::hex << c.bit;
        EXPECT_EQ(GetFileTypeExt(c.bit, true), c.video) << std::hex << c.bit;
    }
}

TEST_F(FolderOps, FindFileSizeByNameOrPattern)
{
    WriteFile(m_tmp.Path("rec1.hvk"), 1234);
    uint64_t size = 99;
    EXPECT_TRUE(FindFileSize(m_tmp.Path("rec1.hvk"), &size));
    EXPECT_EQ(size, 1234u);
    EXPECT_TRUE(FindFileSize(m_tmp.Path("rec?.hvk"), &size));
    EXPECT_EQ(size, 1234u);
    // No match sets the size to 0, so the 1234 of the call before does not linger.
    EXPECT_FALSE(FindFileSize(m_tmp.Path("*.wav"), &size));
    EXPECT_EQ(size, 0u);
}

} // namespace

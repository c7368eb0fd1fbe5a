// The rules of every folder walk: what a scope covers, links and loops, trash folders and the
// file pattern.
#include "FolderWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Pins which folders and files a walk accepts, on small trees that TempDir makes and deletes, and
// on plain path strings where no disk is needed. A CFolderWalk remembers the folders passed to
// Enter and so refuses one it meets again; Subfolders lists the next ones to visit. Files is
// static and works without a walk. The trash test changes XDG_DATA_HOME for the whole process and
// puts it back.
class TempDir {
public:
    TempDir()
    {
        std::string t = (fs::temp_directory_path() / "hvkwalk-XXXXXX").string();
        if (::mkdtemp(t.data()))
            dir = t;
    }
    ~TempDir()
    {
        // The overload with an error code reports a failed removal without throwing out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void File(const std::string& rel) const
    {
        fs::create_directories(fs::path(dir + "/" + rel).parent_path());
        std::ofstream(dir + "/" + rel) << "x";
    }
    std::string dir;
};

TEST(FolderWalk, CoveredMeansEqualOrBelow)
{
    // A match must end at a folder boundary, so "/r/ab" is not below "/r/a", and a closing slash
    // makes no difference. "/" covers "/r", but an empty folder covers nothing.
    struct Case {
        const char* path;
        const char* folder;
        bool covered;
    } cases[] = {
        {"/r/a", "/r/a", true},
        {"/r/a/b", "/r/a", true},
        {"/r/a/b", "/r/a/", true},
        {"/r/ab", "/r/a", false},
        {"/r/a", "/r/ab", false},
        {"/r", "/", true},
        {"/r", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPathCoveredBy(c.path, c.folder), c.covered) << c.path << " under " << c.folder;
}

TEST(FolderWalk, LinksLoopsAndTrashAreNotEntered)
{
    TempDir t;
    t.File("a/x.hvk");
    t.File("a/.Trash-1000/files/y.hvk");
    t.File("a/.Trash/1000/z.hvk");
    fs::create_directory_symlink(t.dir + "/a", t.dir + "/a/loop");
    fs::create_directories(t.dir + "/a/sub");
    CFolderWalk walk(t.dir + "/a");
    ASSERT_TRUE(walk.Enter(t.dir + "/a"));
    // The link leads back to "a", which was entered just before, so its different path does not
    // help it.
    EXPECT_FALSE(walk.Enter(t.dir + "/a/loop")) << "the same folder again through its link";
    std::vector<std::string> subs;
    ASSERT_TRUE(walk.Subfolders(t.dir + "/a", &subs));
    // The link and both trash folders are left out, although they lie directly in "a".
    EXPECT_EQ(subs, std::vector<std::string> {t.dir + "/a/sub"});
    EXPECT_FALSE(walk.Subfolders(t.dir + "/missing", &subs));
}

TEST(FolderWalk, TheUsersTrashIsTrash)
{
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the text getenv returned. Afterwards the old
    // pointer is only tested for null.
    const std::string keep = old ? old : "";
    ::setenv("XDG_DATA_HOME", "/tmp/hvk-data", 1);
    // None of these paths has to exist. "Trash" counts directly in the user's data folder, not in
    // /srv, and the whole name must match.
    EXPECT_TRUE(IsTrashFolder("/tmp/hvk-data/Trash"));
    EXPECT_TRUE(IsTrashFolder("/mnt/disk/.Trash-1000/"));
    EXPECT_FALSE(IsTrashFolder("/tmp/hvk-data/Trashcan"));
    EXPECT_FALSE(IsTrashFolder("/srv/Trash"));
    if (old)
        ::setenv("XDG_DATA_HOME", keep.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

TEST(FolderWalk, FilesMatchThePatternWithoutCase)
{
    TempDir t;
    t.File("a.hvk");
    t.File("B.HVK");
    t.File("c.txt");
    t.File(".hidden.hvk");
    // The name fits the pattern, but a folder is not a file and must not be listed. The link to a
    // file is listed under its own path, as is the hidden file.
    fs::create_directories(t.dir + "/dir.hvk");
    fs::create_symlink(t.dir + "/a.hvk", t.dir + "/link.hvk");
    std::vector<std::string> files;
    ASSERT_TRUE(CFolderWalk::Files(t.dir, "*.hvk", &files));
    // Files promises no order here; the sort is by bytes, which puts "B.HVK" before "a.hvk".
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files,
        (std::vector<std::string> {t.dir + "/.hidden.hvk", t.dir + "/B.HVK", t.dir + "/a.hvk", t.dir + "/link.hvk"}));
}

} // namespace

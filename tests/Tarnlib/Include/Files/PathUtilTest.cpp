/*
 * Checks path splitting, closing backslashes, bad characters in file names, file and folder
 * queries, the walk up to an existing folder and the special folders. The rows of two tables,
 * Windows-form and native, feed one parameterised test, while the other tests call the functions
 * directly. Tests that need real files get a fresh temporary folder from their fixture, and the
 * special-folder test sets environment variables that go back to their old values when it ends.
 */
#include "PathUtil.h"

#include "MessError.h"
#include "TempDir.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// One row: the input path, then the value expected in each field. All members have the same type,
// so a value put in the wrong place in a row still compiles; a new field must be added at the same
// position in every row.
struct SplitCase {
    const char* path;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
    // Drive and directory joined, closed by a separator. "C:" gives "C:\" although its dir is
    // empty, and "C:/dir/" gets a backslash after its slash, because in a path with a drive a
    // slash does not count as the closing separator.
    const char* folderBs;
    // The same folder without its closing separator: "C:\" becomes "C:", but the native root "/"
    // stays "/", since nothing would be left of it.
    const char* folderNoBs;
    // Equal to folderNoBs except for a drive root, which keeps its backslash: "C:\" here against
    // "C:" there.
    const char* folderRootBs;
    const char* nameExt;
};

class SplitPathTable : public ::testing::TestWithParam<SplitCase> { };

TEST_P(SplitPathTable, GivesEveryField)
{
    const SplitCase& c = GetParam();
    PathParts p = SplitPath(c.path);
    // EXPECT rather than ASSERT, so that one bad row shows all its wrong fields in a single run.
    EXPECT_EQ(p.FullPath, c.path);
    EXPECT_EQ(p.Drive, c.drive);
    EXPECT_EQ(p.Dir, c.dir);
    EXPECT_EQ(p.Name, c.name);
    EXPECT_EQ(p.Ext, c.ext);
    EXPECT_EQ(p.FolderBs, c.folderBs);
    EXPECT_EQ(p.FolderNoBs, c.folderNoBs);
    EXPECT_EQ(p.FolderRootBs, c.folderRootBs);
    EXPECT_EQ(p.NameExt, c.nameExt);
}

// The Windows-form table the stored paths rely on, then native paths.
INSTANTIATE_TEST_SUITE_P(WindowsForm, SplitPathTable,
    ::testing::Values(SplitCase {R"(C:\Rec\Court1\file.hvk)", "C:", R"(\Rec\Court1\)", "file", ".hvk",
                          R"(C:\Rec\Court1\)", R"(C:\Rec\Court1)", R"(C:\Rec\Court1)", "file.hvk"},
        SplitCase {R"(C:\)", "C:", R"(\)", "", "", R"(C:\)", "C:", R"(C:\)", ""},
        SplitCase {"C:", "C:", "", "", "", R"(C:\)", "C:", R"(C:\)", ""},
        SplitCase {R"(C:\Rec\)", "C:", R"(\Rec\)", "", "", R"(C:\Rec\)", R"(C:\Rec)", R"(C:\Rec)", ""},
        SplitCase {R"(C:\Rec)", "C:", R"(\)", "Rec", "", R"(C:\)", "C:", R"(C:\)", "Rec"},
        SplitCase {R"(\\server\share\dir\file.wav)", "", R"(\\server\share\dir\)", "file", ".wav",
            R"(\\server\share\dir\)", R"(\\server\share\dir)", R"(\\server\share\dir)", "file.wav"},
        SplitCase {R"(\\server\share)", "", R"(\\server\)", "share", "", R"(\\server\)", R"(\\server)", R"(\\server)",
            "share"},
        SplitCase {"file.txt", "", "", "file", ".txt", "", "", "", "file.txt"},
        SplitCase {"archive.tar.gz", "", "", "archive.tar", ".gz", "", "", "", "archive.tar.gz"},
        SplitCase {R"(dir.old\file)", "", R"(dir.old\)", "file", "", R"(dir.old\)", "dir.old", "dir.old", "file"},
        SplitCase {"name.", "", "", "name", ".", "", "", "", "name."},
        SplitCase {"C:file.txt", "C:", "", "file", ".txt", R"(C:\)", "C:", R"(C:\)", "file.txt"},
        SplitCase {"C:/dir/file.txt", "C:", "/dir/", "file", ".txt", R"(C:/dir/\)", "C:/dir/", "C:/dir/", "file.txt"}));

// Native rows have no drive. In "rel/dir.v2/name" the dot belongs to a folder, before the last
// separator, so the extension stays empty.
INSTANTIATE_TEST_SUITE_P(NativeForm, SplitPathTable,
    ::testing::Values(SplitCase {"/home/u/rec/court.hvk", "", "/home/u/rec/", "court", ".hvk", "/home/u/rec/",
                          "/home/u/rec", "/home/u/rec", "court.hvk"},
        SplitCase {"/file.wav", "", "/", "file", ".wav", "/", "/", "/", "file.wav"},
        SplitCase {"/srv/rec/", "", "/srv/rec/", "", "", "/srv/rec/", "/srv/rec", "/srv/rec", ""},
        SplitCase {
            "rel/dir.v2/name", "", "rel/dir.v2/", "name", "", "rel/dir.v2/", "rel/dir.v2", "rel/dir.v2", "name"}));

// Null and empty input both give empty parts. A part that is too long empties all the parts, yet
// FullPath still holds the input.
TEST(SplitPath, NullEmptyAndOverlongParts)
{
    PathParts n = SplitPath(static_cast<const char*>(nullptr));
    EXPECT_TRUE(n.FullPath.empty() && n.Name.empty() && n.FolderBs.empty());
    PathParts e = SplitPath("");
    EXPECT_TRUE(e.FullPath.empty() && e.Drive.empty() && e.NameExt.empty());

    // The name has 512 characters, one more than the longest accepted below. Even the drive, which
    // would fit, comes back empty, so a caller never gets half a split.
    const std::string longName = std::string("C:\\Rec\\") + std::string(512, 'n') + ".hvk";
    PathParts l = SplitPath(longName);
    EXPECT_EQ(l.FullPath, longName);
    EXPECT_TRUE(l.Drive.empty() && l.Dir.empty() && l.Name.empty() && l.Ext.empty());
    EXPECT_TRUE(l.FolderBs.empty() && l.NameExt.empty());
    // The other side of the limit: 511 characters still pass.
    PathParts ok = SplitPath(std::string("C:\\") + std::string(511, 'n'));
    EXPECT_EQ(ok.Name.size(), 511u);
}

TEST(TrailBackslash, AddRemoveAndFit)
{
    EXPECT_EQ(TrailBackslash(std::string(R"(C:\Rec)"), true), R"(C:\Rec\)");
    EXPECT_EQ(TrailBackslash(std::string(R"(C:\Rec\)"), false), R"(C:\Rec)");
    EXPECT_EQ(TrailBackslash(std::string(R"(C:\)"), false), "C:");
    EXPECT_EQ(TrailBackslash(std::string("C:/dir/"), true), R"(C:/dir/\)"); // only a backslash counts
    // 519 characters come back unchanged, but a backslash would make 520, and the result is then
    // empty rather than cut.
    const std::string s519(519, 'a');
    EXPECT_EQ(TrailBackslash(s519, true), "");
    EXPECT_EQ(TrailBackslash(s519, false), s519);

    // The old content shows whether the call wrote: a result that does not fit must leave an empty
    // string, not "junk" and not a shortened path.
    char buf[8] = "junk";
    TrailBackslash("abcdefg", true, buf, sizeof buf); // needs 9 with the zero
    EXPECT_STREQ(buf, "");
    TrailBackslash("abc", true, buf, sizeof buf);
    EXPECT_STREQ(buf, "abc\\");
    TrailBackslash(nullptr, true, buf, sizeof buf); // nothing written
    EXPECT_STREQ(buf, "abc\\");
}

TEST(BadNameChars, FindAndReplace)
{
    // A dot is bad only as the last character: the one at index 1 is passed over and index 3 is
    // found.
    EXPECT_EQ(FindBadNameChar("a.b.", 0), 3);
    EXPECT_EQ(FindBadNameChar("a?b", 0), 1);
    EXPECT_EQ(FindBadNameChar("abc", 0), -1);
    // The search starts at the end of the text, so the dot at index 3 lies behind it and is not
    // reported.
    EXPECT_EQ(FindBadNameChar("abc.", 4), -1);
    // A negative start searches from the beginning.
    EXPECT_EQ(FindBadNameChar("a<b", -5), 1);
    EXPECT_EQ(FindBadNameChar(static_cast<const char*>(nullptr), 0), -1);
    std::string t = "a:b*c.";
    ReplaceBadNameChars(t, '_');
    EXPECT_EQ(t, "a_b_c_");
    // Only the final dot is replaced. Once it is an underscore, the dot before it no longer ends
    // the name and stays.
    std::string dots = "x..";
    ReplaceBadNameChars(dots, '_');
    EXPECT_EQ(dots, "x._");
    // Nothing to compare: the call only has to return.
    ReplaceBadNameChars(static_cast<char*>(nullptr), '_');
}

class PathFs : public ::testing::Test {
protected:
    TempDir m_tmp;
};

TEST_F(PathFs, ExistenceTests)
{
    const std::string file = m_tmp.Path("f.txt");
    // The unnamed stream is destroyed at the end of this statement, so the file is written and
    // closed before the checks.
    std::ofstream(file) << "x";
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FolderExists(file));
    EXPECT_TRUE(FolderExists(m_tmp.Dir()));
    EXPECT_FALSE(FileExists(m_tmp.Dir()));
    EXPECT_FALSE(FileExists(m_tmp.Path("missing")));

    EXPECT_FALSE(IsFileReadOnly(file));
    chmod(file.c_str(), 0444);
    EXPECT_TRUE(IsFileReadOnly(file));
    const std::string ro = m_tmp.Path("rodir");
    mkdir(ro.c_str(), 0555);
    EXPECT_TRUE(IsFileReadOnly(ro));
    chmod(ro.c_str(), 0755);

    // Share paths, relative paths and drive-letter paths all count as not being on a fixed drive
    // here.
    EXPECT_FALSE(IsOnFixedDrive(R"(\\server\share\x)"));
    EXPECT_FALSE(IsOnFixedDrive("relative/x"));
    EXPECT_FALSE(IsOnFixedDrive(R"(C:\x)"));
}

// The second argument tells whether the last part is a file name. With true, "f.hvk" is set aside,
// the missing folders are dropped from the end, and the name is joined to the first folder that
// exists; with false the whole path is taken as a folder.
TEST_F(PathFs, ExistingPathWalksUp)
{
    const std::string base = m_tmp.Dir();
    EXPECT_EQ(GetExistingPath(base + "/Missing/Deeper/f.hvk", true), base + "/f.hvk");
    EXPECT_EQ(GetExistingPath(base + "/Missing/Deeper", false), base);
    EXPECT_EQ(GetExistingPath(base + "/", false), base);
    // The walk ends at the root, and the name is joined with one slash, not two.
    EXPECT_EQ(GetExistingPath("/no-such-top-folder-hvk/x/f.hvk", true), "/f.hvk");
    // Windows-form paths name nothing here: only the file name is left.
    EXPECT_EQ(GetExistingPath(R"(C:\Rec\Missing\f.hvk)", true), "f.hvk");
    EXPECT_EQ(GetExistingPath(R"(C:\Rec\Missing)", false), "");
}

TEST(SpecialFolders, FollowXdgAndReportUnknown)
{
    ScopedEnv data("XDG_DATA_HOME", "/xdg/data");
    ScopedEnv tmp("TMPDIR", "/xdg/tmp");
    std::string out;
    ASSERT_TRUE(GetSpecialFolder(CSIDL_APPDATA, out));
    EXPECT_EQ(out, "/xdg/data");
    EXPECT_EQ(GetTempFolder(), "/xdg/tmp/");
    EXPECT_EQ(GetAppDataFolder("HalvernPlayer"), "/xdg/data/HalvernPlayer/");
    EXPECT_EQ(GetDebugFilePath("HalvernPlayer", "sys_hvp"), "/xdg/data/HalvernPlayer/Debug/debug_sys_hvp.txt");

    CMessError err;
    // The variable still holds "/xdg/data" from the call above, so the next check proves that a
    // failure empties it.
    EXPECT_FALSE(GetSpecialFolder(CSIDL_NETHOOD, out, &err));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(err.GetPoint(), "WAZMPXKAJ8BIVA6");
    // Cleared so that the next point can only come from the second failure. The two points differ,
    // which tells an unsupported folder from an unknown number.
    err.Clear();
    EXPECT_FALSE(GetSpecialFolder(0x7777, out, &err));
    EXPECT_EQ(err.GetPoint(), "7F9MI9G963W89XW");

    // Saves "/xdg/tmp" as the old value. Locals are destroyed in reverse order, so this one puts
    // that back first and then the earlier one restores the value from before the test.
    ScopedEnv relTmp("TMPDIR", "relative"); // not absolute: ignored
    EXPECT_EQ(GetTempFolder(), "/tmp/");
}

} // namespace

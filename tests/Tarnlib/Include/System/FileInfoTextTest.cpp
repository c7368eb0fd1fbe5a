/*
 * Checks the functions that turn file facts into text: sizes, version data, folder listings, the
 * program associated with an extension, and the parts of a folder path. Sizes and paths are
 * compared with fixed texts. The version test reads the running test program itself, while the
 * listing and association tests build their own temporary folders and remove them at the end.
 */
#include "FileInfoText.h"
#include "ModuleList.h"
#include "PathUtil.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string MakeTempDir()
{
    // A TMPDIR that is set but empty also falls back to /tmp.
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/hvkfit_XXXXXX";
    // mkdtemp replaces the six X characters in place, so templ then holds the real folder name. An
    // empty string reports failure.
    return mkdtemp(templ.data()) ? templ : std::string();
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

} // namespace

TEST(FileInfoText, SizeTexts)
{
    struct Case {
        int64_t value;
        bool exact, noGB;
        const char* text;
    };
    // The unit changes at five sixths of the next one: 1024 * 5 / 6 is 853.33, so 853 stays in
    // bytes and 854 becomes 0.83 KB. The same holds for MB at 873,814 and GB at 894,784,854. 1152
    // bytes are exactly 1.125 KB, and the half rounds up to 1.13. With noGB set, larger sizes stay
    // in MB.
    const Case cases[] = {
        {0, false, false, "0 bytes"},
        {853, false, false, "853 bytes"},
        {854, false, false, "0.83 KB"},
        {1024, false, false, "1.00 KB"},
        {1152, false, false, "1.13 KB"},
        {1536, false, false, "1.50 KB"},
        {873813, false, false, "853.33 KB"},
        {873814, false, false, "0.83 MB"},
        {1048576, false, false, "1.00 MB"},
        {894784853, false, false, "853.33 MB"},
        {894784854, false, false, "0.83 GB"},
        {1073741824, false, false, "1.00 GB"},
        {1073741824, false, true, "1024.00 MB"},
        {5368709120, false, true, "5120.00 MB"},
        {1024, true, false, "1.00 KB (1 024 bytes)"},
        {853, true, false, "853 bytes (853 bytes)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetSizeText(c.value, c.exact, c.noGB), c.text) << c.value;
    EXPECT_EQ(GroupDigits(999), "999");
    EXPECT_EQ(GroupDigits(1000), "1 000");
    EXPECT_EQ(GroupDigits(0), "0");
    EXPECT_EQ(GroupDigits(18446744073709551615ull), "18 446 744 073 709 551 615");
}

TEST(FileInfoText, VersionTextsOfOwnAndOtherFiles)
{
    const std::string self = hvk::platform::MainProgramPath();
    const std::string summary = GetVersionSummary(self);
    EXPECT_NE(summary.find("vp=7.80.871"), std::string::npos) << summary;
    EXPECT_NE(summary.find("fl=[TarnSystemTests]"), std::string::npos) << summary;
    EXPECT_NE(summary.front(), ' ');
    EXPECT_EQ(GetFileVersion(self), "7.80.871");
    // Errors come back inside the text. An existing file without version data gives 1813, a
    // missing file gives 2.
    EXPECT_EQ(GetVersionSummary("/bin/sh"), "::GetFileVersionInfoSize ERROR=1813");
    EXPECT_EQ(GetFileVersion("/no/such/file"), "::GetFileVersionInfoSize ERROR=2");

    VersionFields f;
    // Field number 12 has no name. Asking for it succeeds and leaves the fields empty, whereas a
    // null list with a count of 1 is refused.
    const int twelve = 12;
    EXPECT_TRUE(GetVersionFields(f, self, &twelve, 1));
    for (const auto& s : f.field)
        EXPECT_TRUE(s.empty());
    EXPECT_FALSE(GetVersionFields(f, self, nullptr, 1));
    EXPECT_STREQ(VersionFieldName(12), "?");
    EXPECT_STREQ(VersionFieldName(9), "FileVersion");
}

TEST(FileInfoText, FolderListing)
{
    const std::string dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
    // The two name lengths probe the padding. With brackets, 22 letters take 24 characters plus
    // one space; 23 letters take 25 plus three, moving the size from column 25 to 28.
    WriteFile(dir + "/" + std::string(22, 'a'), "12345");
    WriteFile(dir + "/" + std::string(23, 'b'), "");
    WriteFile(dir + "/sub/inner.txt", "x");

    const std::string one = GetFolderContentText(dir, 0);
    // rfind with start position 0 tests whether the text begins with this line.
    EXPECT_EQ(one.rfind("Folder Content (begin) ==================\r\n", 0), 0u);
    EXPECT_NE(one.find("[" + std::string(22, 'a') + "] sz=5 dm="), std::string::npos) << one;
    EXPECT_NE(one.find("[" + std::string(23, 'b') + "]   sz=0 dm="), std::string::npos);
    // 0x10 is the directory attribute.
    EXPECT_NE(one.find("0x00000010 [sub]"), std::string::npos);
    EXPECT_EQ(one.find("inner.txt"), std::string::npos); // limit 0: the folder alone
    EXPECT_NE(one.find("Folder Content (end) ====================\r\n"), std::string::npos);

    const std::string all = GetFolderContentText(dir, -1);
    EXPECT_NE(all.find("inner.txt"), std::string::npos);
    // A folder that cannot be read is reported in the listing text with its error code.
    EXPECT_NE(GetFolderContentText(dir + "/missing", 0).find("error1: 2 "), std::string::npos);
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(FileInfoText, AssociatedProgramFromTheDesktopDefaults)
{
    std::string name = "unchanged", file = "unchanged";
    EXPECT_FALSE(GetAssocApp(nullptr, "", &name, &file));
    EXPECT_FALSE(GetAssocApp(nullptr, ".txt", nullptr, &file));

    const std::string home = MakeTempDir();
    ASSERT_FALSE(home.empty());
    const char* oldHome = std::getenv("HOME");
    // Copies the value at once, because the setenv call below may invalidate the pointer from
    // getenv.
    const std::string savedHome = oldHome ? oldHome : "";
    // Points the lookup at files made here. The chain runs from .hvktest through .mime.types to
    // application/x-hvktest, through mimeapps.list to hvktest-viewer.desktop, and from there to
    // Name and Exec.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/cfg").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    mkdir((home + "/cfg").c_str(), 0700);
    mkdir((home + "/data").c_str(), 0700);
    mkdir((home + "/data/applications").c_str(), 0700);
    WriteFile(home + "/.mime.types", "application/x-hvktest hvktest\n");
    WriteFile(home + "/cfg/mimeapps.list", "[Default Applications]\napplication/x-hvktest=hvktest-viewer.desktop;\n");
    WriteFile(home + "/data/applications/hvktest-viewer.desktop",
        "[Desktop Entry]\nType=Application\nName=Hvk Test Viewer\nExec=sh %f\n");

    EXPECT_TRUE(GetAssocApp(nullptr, ".hvktest", &name, &file));
    EXPECT_EQ(name, "Hvk Test Viewer");
    // Exec holds only the bare name sh, so the slash shows that it was resolved to a path.
    EXPECT_NE(file.find("/sh"), std::string::npos) << file;

    std::string n2 = "keep", f2 = "keep";
    // An extension without a program is not a failure: the call returns true and leaves both
    // strings alone, so callers must preset them.
    EXPECT_TRUE(GetAssocApp(nullptr, ".nobodyopensthis", &n2, &f2));
    EXPECT_EQ(n2, "keep");
    EXPECT_EQ(f2, "keep");

    setenv("HOME", savedHome.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    std::system(("rm -rf '" + home + "'").c_str());
}

TEST(FileInfoText, FolderPathParts)
{
    // The whole path counts as a folder, so its last part stays in Dir and Name is empty. Even the
    // dot in rec.d yields no extension.
    const PathParts w = SplitFolderPath("C:\\Rec\\Day1");
    EXPECT_EQ(w.Drive, "C:");
    EXPECT_EQ(w.Dir, "\\Rec\\Day1");
    EXPECT_EQ(w.FolderBs, "C:\\Rec\\Day1\\");
    EXPECT_EQ(w.FolderNoBs, "C:\\Rec\\Day1");
    EXPECT_TRUE(w.Name.empty());
    EXPECT_TRUE(w.NameExt.empty());
    const PathParts n = SplitFolderPath("/home/rec.d");
    EXPECT_EQ(n.Drive, "");
    EXPECT_EQ(n.Dir, "/home/rec.d");
    EXPECT_EQ(n.FolderBs, "/home/rec.d/");
    EXPECT_TRUE(n.Ext.empty());
    // The root already ends in a slash and gets no second one.
    EXPECT_EQ(SplitFolderPath("/").FolderRootBs, "/");
}

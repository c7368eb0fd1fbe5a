/*
 * Checks that associating the .hvk type makes the given player program the desktop's default, on a
 * throwaway desktop built from XDG variables that point into a temporary folder. CAppAssoc writes
 * there, and the command-line tools run by RunOutput inherit the same variables, so both sides
 * look at the same files. A test calls SetAssociation, then judges the outcome through
 * IsAssociated or GetCurrentProgId and through the files themselves, some of which it rewrites to
 * play another program or a later choice of the user. Failures are read from the shared g_MessErr,
 * which SetUp clears. The shipped desktop entry is checked without the fixture.
 */
#include "AppAssoc.h"
#include "AppInfo.h"
#include "FilterReg.h"
#include "MessError.h"
#include "TempConfigRoot.h"
#include "XdgMimeApps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace hvk::platform;

namespace {

// The exit status and a failed start are not reported: either shows up as missing text, so a tool
// that is not installed fails the comparison in the caller. Callers that care about the status
// append "&& echo valid".
std::string RunOutput(const std::string& cmd)
{
    std::string out;
    if (FILE* p = ::popen((cmd + " 2>/dev/null").c_str(), "r")) {
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// A file that cannot be opened reads as an empty string, so a search in it finds nothing and the
// caller's expectation fails.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the next step reads it. Earlier content is replaced.
    std::ofstream(p) << text;
}

// A desktop of its own: user and system XDG folders under a temporary folder, and a program
// standing for the player.
class AppAssocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "hvkassoc-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(tmpl.data()));
        root = tmpl;
        for (const auto& [name, sub] : {std::pair {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
                 {"XDG_CONFIG_DIRS", "sysconfig"}, {"XDG_DATA_DIRS", "sysdata"}}) {
            fs::create_directories(root / sub);
            ::setenv(name, (root / sub).c_str(), 1);
        }
        ::setenv("XDG_CURRENT_DESKTOP", "TestDE", 1);
        program = root / "bin" / "hvplayer";
        WriteAll(program, "#!/bin/sh\n");
        fs::permissions(program, fs::perms::owner_all);
        g_MessErr.Clear();
    }
    void TearDown() override
    {
        for (const char* name :
            {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP"})
            ::unsetenv(name);
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    CAppInfo app;
    fs::path root, program;
};

TEST_F(AppAssocTest, AssociatingMakesThisProgramTheDefaultTheDesktopReports)
{
    CAppAssoc assoc(app, program.string());
    EXPECT_EQ(assoc.GetDesktopId(), "hvplayer.desktop");
    EXPECT_FALSE(assoc.IsAssociated());
    ASSERT_TRUE(assoc.SetAssociation()) << g_MessErr.GetPoint();
    EXPECT_TRUE(assoc.IsAssociated());
    // The extension is matched without regard to case, and one that has no default here answers an
    // empty string.
    EXPECT_EQ(assoc.GetCurrentProgId(".HVK"), "hvplayer.desktop");
    EXPECT_EQ(assoc.GetCurrentProgId(".wav"), "");

    // The desktop's own tools agree: the default, the entry and the type's database.
    EXPECT_EQ(RunOutput("xdg-mime query default application/x-hvk"), "hvplayer.desktop");
    const fs::path entry = root / "data/applications/hvplayer.desktop";
    EXPECT_EQ(RunOutput("desktop-file-validate " + entry.string() + " && echo valid"), "valid");
    EXPECT_NE(ReadAll(root / "data/mime/globs2").find("application/x-hvk:*.hvk"), std::string::npos);
    EXPECT_NE(ReadAll(root / "data/mime/magic").find("ORLTWQMS"), std::string::npos);
    EXPECT_NE(ReadAll(root / "data/applications/mimeinfo.cache").find("application/x-hvk=hvplayer.desktop"),
        std::string::npos);
    EXPECT_NE(assoc.GetRegReport().find("Exec=" + program.string() + " -- %u"), std::string::npos);
}

TEST_F(AppAssocTest, AnotherProgramsDefaultIsReplacedAndOtherChoicesKept)
{
    // The list named after XDG_CURRENT_DESKTOP in lower case outranks the plain mimeapps.list. An
    // entry left here would hide the new default, so SetAssociation has to take out this one line
    // and keep text/plain.
    WriteAll(root / "config/testde-mimeapps.list",
        "[Default Applications]\napplication/x-hvk=other.desktop;\ntext/plain=ed.desktop;\n");
    CAppAssoc assoc(app, program.string());
    ASSERT_TRUE(assoc.SetAssociation());
    EXPECT_EQ(assoc.GetCurrentProgId(".hvk"), "hvplayer.desktop");
    EXPECT_EQ(ReadAll(root / "config/testde-mimeapps.list"), "[Default Applications]\ntext/plain=ed.desktop;\n");

    // A later choice of the user for another program ends the association.
    WriteAll(root / "config/testde-mimeapps.list", "[Default Applications]\napplication/x-hvk=other.desktop;\n");
    EXPECT_FALSE(assoc.IsAssociated());
}

TEST_F(AppAssocTest, AnEntryThatStartsAnotherProgramIsNoAssociation)
{
    CAppAssoc assoc(app, program.string());
    ASSERT_TRUE(assoc.SetAssociation());
    WriteAll(root / "data/applications/hvplayer.desktop",
        "[Desktop Entry]\nType=Application\nName=Old\nExec=/opt/old/hvplayer %u\n");
    // The default still names hvplayer.desktop, but its Exec line starts /opt/old/hvplayer, so the
    // identifier alone does not count as an association.
    EXPECT_FALSE(assoc.IsAssociated());
    // The installed entry naming the program on PATH is this program when PATH finds it.
    WriteAll(root / "data/applications/hvplayer.desktop", "[Desktop Entry]\nExec=hvplayer -- %u\n");
    // Copied into a string because setenv may invalidate what getenv returned. The check in
    // between is an EXPECT, so a failure there still reaches the line that restores PATH.
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", (program.parent_path().string() + ":" + path).c_str(), 1);
    EXPECT_TRUE(assoc.IsAssociated());
    ::setenv("PATH", path.c_str(), 1);
}

TEST_F(AppAssocTest, AFailedWriteStopsWithItsSiteAndStillRefreshes)
{
    // A plain file in place of the folder makes writes below it fail for a privileged user too,
    // which removed permissions would not.
    fs::remove_all(root / "config");
    WriteAll(root / "config", "a file where the folder should be");
    CAppAssoc assoc(app, program.string());
    EXPECT_FALSE(assoc.SetAssociation());
    EXPECT_NE(g_MessErr.GetPoint().find("IC2ZFMUBBJM9DRX"), std::string::npos);
    // The steps before it stay done, and the databases were refreshed.
    EXPECT_TRUE(fs::exists(root / "data/applications/hvplayer.desktop"));
    EXPECT_TRUE(fs::exists(root / "data/mime/globs2"));
}

TEST(InstalledDesktopEntry, IsValidAndNamesTheTypeAndTheLinks)
{
    const std::string file = std::string(HVK_TEST_SOURCE_DIR) + "/data/hvplayer.desktop";
    EXPECT_EQ(RunOutput("desktop-file-validate " + file + " && echo valid"), "valid");
    const std::string text = ReadAll(file);
    EXPECT_EQ(DesktopEntryValue(text, "Exec"), "hvplayer -- %u");
    EXPECT_EQ(
        DesktopEntryValue(text, "MimeType"), "application/x-hvk;x-scheme-handler/hvkhttp;x-scheme-handler/hvkhttps;");
}

} // namespace

namespace {

// With a filter library installed beside the program, associating writes the filter's rows
// naming it; rows already in place (as the installer leaves them in a machine store the user
// cannot write) are left alone.
TEST_F(AppAssocTest, AssociatingRegistersTheSearchFilterOfThisProgram)
{
    TempConfigRoot registry;
    WriteAll(root / "lib/hvplayer/libhvkfilt.so", "not loaded by the player");
    CAppAssoc assoc(app, program.string());
    // canonical needs an existing file, so it comes after WriteAll. It resolves links in the
    // temporary path, and FilterLibraryPath is expected to answer the resolved form.
    const std::string library = fs::canonical(root / "lib/hvplayer/libhvkfilt.so").string();
    EXPECT_EQ(assoc.FilterLibraryPath(), library);
    EXPECT_TRUE(assoc.RegisterSearchFilter(true)); // not associated yet: nothing written
    EXPECT_FALSE(CFilterReg::IsRegistered(library));
    ASSERT_TRUE(assoc.SetAssociation()) << g_MessErr.GetPoint();
    EXPECT_TRUE(CFilterReg::IsRegistered(library));
    regtest::SetMachineReadOnly(1);
    EXPECT_TRUE(assoc.SetAssociation()) << g_MessErr.GetPoint();
    EXPECT_NE(assoc.GetRegReport().find("libhvkfilt.so"), std::string::npos);
    // Rows naming another library cannot be replaced in a store the user cannot write.
    regtest::SetMachineReadOnly(0);
    ASSERT_EQ(CFilterReg::Register("/opt/old/libhvkfilt.so"), S_OK);
    regtest::SetMachineReadOnly(1);
    EXPECT_FALSE(assoc.RegisterSearchFilter(true));
    EXPECT_EQ(g_MessErr.GetCode(), 5u);
}

} // namespace

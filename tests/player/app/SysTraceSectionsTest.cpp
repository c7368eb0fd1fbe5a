// The system trace over the program's own parts, offscreen in a private settings store.
#include "AppFakes.h"
#include "AppTestApp.h"
#include "InstallRecord.h"
#include "MainApp.h"
#include "MessError.h"
#include "RegAccess.h"
#include "RegDefs.h"
#include "SysTraceRun.h"
#include "SysTraceSections.h"
#include "TempConfigRoot.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Runs the whole trace into a file, reads the file back as one text and searches that. The
// settings variables are set before the application object is made, and the secret is stored
// before the run, so the trace has something to hide.
TEST(SysTraceSections, EveryHeadingInOrderWithSecretsHidden)
{
    TempConfigRoot config;
    ::setenv("XDG_RUNTIME_DIR", config.Dir().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (config.Dir() + "/data").c_str(), 1);
    AppTestApp();
    FakeBoxUi ui;
    CMainApp::SetBoxUi(&ui);
    g_MessErr.Clear();
    // Installed in the program's own folder: that folder is listed once.
    const std::string programFolder = QCoreApplication::applicationDirPath().toStdString();
    ASSERT_TRUE(WriteInstallRecord(CAppInfo(), programFolder, nullptr));
    // A std::string gives the writable characters argv needs. It and argv are declared before the
    // application object and so outlive it.
    std::string arg0 = "hvplayer";
    char* argv[] = {arg0.data(), nullptr};
    CMainApp app(1, argv);
    {
        // The key lives in a block of its own and is closed before the trace reads the store. The
        // value goes under the company's root, which the trace has to list.
        CRegAccess key(&g_MessErr);
        ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, app.m_AppInfo.GetCompanyRoot().c_str(), KEY_ALL_ACCESS), 1);
        key.SetStr("ServerLogon", "password=Hunter2Hunter2");
    }
    const std::string target = config.Dir() + "/sys.txt";
    CSysTraceRun run(target, app.GetInstallInfo(), MakeSysTraceSections(app));
    ASSERT_TRUE(run.Run()) << g_MessErr.GetInfoText();
    std::ifstream in(target, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();

    const char* headings[] = {"HKLM\\" /* the product keys */, "Multimedia libraries",
        "MSXML >> ====", "MSXML << ====", "FOOTCONTROL", "SEARCH INDEX", "Search index [", "TYPE FILE AND FILTER",
        "Search filter [", "Property handler [", "Desktop extractor", "HVKComCore",
        "Bus name HvPlayerLib.HvPlayerCore, object /HvPlayerCore, interface HvPlayerLib.IHvPlayerCore",
        "Service file [", "Interface description [",
        "==================== Video info (begin) ====================", "Filters (begin) =================",
        "Compressors info (begin) =================", "==================== Video info (end) ====================",
        "WMA/V info: ====", "Count AUDIO codecs = ", "Count VIDEO codecs = ", "Event Viewer info (begin)",
        "Folder Content (begin)", "LOADED MODULES >> ", "Sign info (begin)", "Trust bundle: ", "IMAPI2 info ====",
        "URL:Pelmora Player Protocol info ====", "x-scheme-handler/hvkhttp = ", "Monitor info ====", "System DPI: "};
    // Each search starts where the last heading was found, so a heading that stands only earlier
    // in the text counts as missing. The search is case-sensitive, which keeps "SEARCH INDEX" and
    // "Search index [" apart.
    size_t at = 0;
    for (const char* h : headings) {
        const size_t found = text.find(h, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << h;
        at = found;
    }
    EXPECT_EQ(Count(text, "Folder Content (begin)"), 1u);
    // What stands on this system, not registry keys nobody writes.
    EXPECT_NE(text.find("not made yet: no folder is indexed"), std::string::npos);
    // The loop above has already found both headings, so both positions are valid for substr. Only
    // this stretch is searched for "ERROR="; other sections may contain it.
    const size_t shell = text.find("SEARCH INDEX"), shellEnd = text.find("HVKComCore");
    EXPECT_EQ(text.substr(shell, shellEnd - shell).find("ERROR="), std::string::npos)
        << text.substr(shell, shellEnd - shell);
    EXPECT_EQ(text.find("HKCR\\"), std::string::npos);
    EXPECT_EQ(text.find("Hunter2Hunter2"), std::string::npos);
    // The missing password alone would prove little, as it would also be missing if the value were
    // never traced; the placeholder shows that a secret was reached and hidden.
    EXPECT_NE(text.find("(secret, "), std::string::npos);
    EXPECT_EQ(text.find("Q6MZ1XKT4HR8WDC"), std::string::npos) << "a section failed";
    // The fake box is a local of this test, so the program must stop pointing at it before it
    // goes.
    CMainApp::SetBoxUi(nullptr);
    ::unsetenv("XDG_DATA_HOME");
}

} // namespace

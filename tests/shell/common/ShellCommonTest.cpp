// The pieces both shell libraries share: GUID texts, the interface table, the numbered log
// files and the library's log shared by its objects, and registration rows written all or none.
#include "MessError.h"
#include "RegistryStore.h"
#include "ShellDebugKey.h"
#include "ShellGuid.h"
#include "ShellLog.h"
#include "ShellModule.h"
#include "ShellQi.h"
#include "ShellRegRows.h"
#include "TempConfigRoot.h"
#include "shell/ShellRegValues.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace shelltest;
namespace hp = hvk::platform;

namespace {

// Formatting gives upper-case digits, in braces for GuidToText and bare for GuidToLogText, while
// parsing also takes lower case, so a parsed GUID has to be compared by value and not by its text.
TEST(ShellGuid, TextsRoundTrip)
{
    EXPECT_EQ(GuidToText(CLSID_HvkFilter), "{6F3B81D4-2E95-47A0-B6C8-D19A4E70325B}");
    EXPECT_EQ(GuidToLogText(IID_IFilter), "89BCB740-6119-101A-BCB7-00DD010655AF");
    GUID g {};
    ASSERT_TRUE(GuidFromText("{7e25c9a0-41d6-4b8f-a23e-5f9c06b84d17}", &g));
    EXPECT_TRUE(GuidEqual(g, CLSID_HvkPropHandler));
    // Each text breaks one rule: it is empty, lacks the braces, ends in a digit that is not
    // hexadecimal (G), or has a plus where the first dash belongs.
    for (const char* bad : {"", "7E25C9A0-41D6-4B8F-A23E-5F9C06B84D17", "{7E25C9A0-41D6-4B8F-A23E-5F9C06B84D1G}",
             "{7E25C9A0+41D6-4B8F-A23E-5F9C06B84D17}"})
        EXPECT_FALSE(GuidFromText(bad, &g)) << bad;
}

// Stands in for one interface part of an object. The count starts at 1, as if a creator held it,
// and Release never deletes, so the parts can live on the stack and their counts stay readable
// after the search.
struct Counted : IUnknown {
    HRESULT QueryInterface(const IID*, void**) override { return E_NOTIMPL; }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    uint32_t refs = 1;
};

TEST(ShellQi, WalksTheTableAndAnswersIUnknownWithTheFirstPart)
{
    Counted a, b;
    const ShellQiEntry table[] = {{&IID_IFilter, &a}, {&IID_IInitializeWithStream, &b}, {nullptr, nullptr}};
    void* out = &a;
    EXPECT_EQ(ShellQiSearch(table, &IID_IInitializeWithStream, &out), S_OK);
    EXPECT_EQ(out, &b);
    // The search takes a reference for its caller: b goes from 1 to 2. A caller that drops the
    // pointer without Release would keep the object alive.
    EXPECT_EQ(b.refs, 2u);
    // IID_IUnknown has no entry of its own in the table. The first entry answers for it, so the
    // order of a table decides which pointer serves as the object's COM identity.
    EXPECT_EQ(ShellQiSearch(table, &IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, &a);
    EXPECT_EQ(ShellQiSearch(table, &IID_IPropertyStore, &out), E_NOINTERFACE);
    // The pointer still held &a from the search before, so null here shows that a failed search
    // clears it and leaves no stale pointer with the caller.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(ShellQiSearch(table, &IID_IFilter, nullptr), E_POINTER);
}

// The count belongs to the whole process and not to an object, so the first check holds only while
// nothing else in this program has a module reference open. PathOf names the file whose code
// contains the given address; the module is linked into this test, so that is the test program
// itself.
TEST(ShellModule, CountsObjectsAndFindsItsFile)
{
    EXPECT_EQ(CShellModule::CanUnloadNow(), S_OK);
    CShellModule::AddRef();
    EXPECT_EQ(CShellModule::CanUnloadNow(), S_FALSE);
    CShellModule::Release();
    EXPECT_EQ(CShellModule::CanUnloadNow(), S_OK);
    EXPECT_EQ(fs::path(CShellModule::PathOf(reinterpret_cast<const void*>(&CShellModule::Count))).filename(),
        "ShellCommonTests");
}

class TempDir {
public:
    TempDir()
    {
        // mkdtemp writes the chosen name over the six X in place, so it needs a writable buffer
        // that is read again afterwards. If it fails, dir stays empty.
        std::string t = (fs::temp_directory_path() / "shelllog-XXXXXX").string();
        dir = ::mkdtemp(t.data()) ? t : std::string();
    }
    ~TempDir() { fs::remove_all(dir); }
    std::string dir;
};

std::string Slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ShellLog, NumberedFilesAreCreatedExclusivelyAndSkipTakenNumbers)
{
    TempDir t;
    const std::string name = t.dir + "/handler.log";
    // Number 001 is occupied beforehand: the first call gets 000, the second meets the existing
    // file at 001 and moves on to 002 without touching its content.
    std::ofstream(t.dir + "/handler_001.txt") << "taken";
    EXPECT_EQ(CShellLog::CreateNumberedFile(name), t.dir + "/handler_000.txt");
    EXPECT_EQ(CShellLog::CreateNumberedFile(name), t.dir + "/handler_002.txt");
    EXPECT_EQ(Slurp(t.dir + "/handler_001.txt"), "taken");
    EXPECT_EQ(CShellLog::CreateNumberedFile(t.dir + "/missing/x.txt"), "");
    EXPECT_EQ(ShellDebugKey::WithTxtExtension("/usr/lib/hvplayer/libhvkfilt.so"), "/usr/lib/hvplayer/libhvkfilt.txt");
    // The dot in the directory name does not count as the start of an extension, so .txt is
    // appended to the file name instead of cutting the path at /a.
    EXPECT_EQ(ShellDebugKey::WithTxtExtension("/a.b/log"), "/a.b/log.txt");
}

// Objects of several threads share one log: it stays open until the last leaves, and lines
// written while others join and leave all arrive.
TEST(ShellLog, OneLogForAllObjectsUntilTheLastLeaves)
{
    TempDir t;
    CShellLog& log = CShellLog::Library();
    // This join opens filter.txt and holds the log open while the threads run. Without it a thread
    // could be the first to join, and the log would be created as other.txt.
    ASSERT_TRUE(log.Join(t.dir + "/filter.txt", false));
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 50; ++k) {
                ASSERT_TRUE(log.Join(t.dir + "/other.txt", false));
                log.Write("thread " + std::to_string(i) + " line " + std::to_string(k));
                g_MessErr.Prot("through the error object " + std::to_string(i));
                log.Leave();
            }
        });
    for (std::thread& th : threads)
        th.join();
    // Each join of a thread was paired with a Leave, so only the join made before the threads
    // started still keeps the log on. The next Leave closes it, and the later Write is dropped
    // without an error.
    EXPECT_TRUE(log.IsOn());
    EXPECT_EQ(log.FilePath(), t.dir + "/filter.txt");
    log.Leave();
    EXPECT_FALSE(log.IsOn());
    log.Write("after the end");
    const std::string text = Slurp(t.dir + "/filter.txt");
    EXPECT_NE(text.find("thread 3 line 49"), std::string::npos);
    EXPECT_NE(text.find("through the error object 2"), std::string::npos);
    EXPECT_EQ(text.find("after the end"), std::string::npos);
    EXPECT_FALSE(fs::exists(t.dir + "/other.txt"));
}

TEST(ShellRegRows, WritesAllOrNoneAndKeepsForeignValues)
{
    TempConfigRoot root;
    // The fourth field marks a row that gives way to a value already there. Only the extension's
    // own default has it, because other programs may claim that value too.
    const std::vector<ShellRegRow> rows = {
        {"Software\\Classes\\.hvk", "", "HVK File Format", true},
        {"Software\\Classes\\.hvk\\PersistentHandler", "", "{X}"},
        {"Software\\Classes\\CLSID\\{X}", "", "Handler"},
    };
    // A write that fails midway leaves nothing of the rows.
    hp::regtest::FailWriteAfter(2);
    EXPECT_NE(CShellRegRows::Write(rows), S_OK);
    // Zero switches the injected failure off again, so that the later writes of this test can
    // succeed.
    hp::regtest::FailWriteAfter(0);
    EXPECT_EQ(RegText("Software\\Classes\\.hvk", ""), "<none>");
    EXPECT_FALSE(CShellRegRows::AreWritten(rows));

    // Another program's default of the extension stays.
    {
        hp::RegKey k = nullptr;
        ASSERT_EQ(hp::RegCreateKey(hp::RegLocalMachine(), "Software\\Classes\\.hvk", hp::kKeyAllAccess, &k), 0u);
        const char other[] = "hvplayer.File.HVK";
        ASSERT_EQ(hp::RegSetValue(k, "", hp::kRegSz, reinterpret_cast<const uint8_t*>(other), sizeof other), 0u);
        hp::RegCloseKey(k);
    }
    EXPECT_EQ(CShellRegRows::Write(rows), S_OK);
    // The rows count as written although the extension's default holds the other program's text:
    // for a row that gives way, any text found there is enough.
    EXPECT_TRUE(CShellRegRows::AreWritten(rows));
    EXPECT_EQ(RegText("Software\\Classes\\.hvk", ""), "hvplayer.File.HVK");
    EXPECT_EQ(RegText("Software\\Classes\\.hvk\\PersistentHandler", ""), "{X}");

    // Whole keys go with everything below them, so the .hvk key itself must not be listed: that
    // would take the other program's default along.
    EXPECT_EQ(
        CShellRegRows::DeleteTrees({"Software\\Classes\\CLSID\\{X}", "Software\\Classes\\.hvk\\PersistentHandler"}),
        S_OK);
    EXPECT_EQ(CShellRegRows::DeleteTrees({"Software\\Classes\\CLSID\\{X}"}), S_OK); // missing is no failure
    EXPECT_EQ(RegText("Software\\Classes\\.hvk", ""), "hvplayer.File.HVK");
    EXPECT_EQ(RegText("Software\\Classes\\CLSID\\{X}", ""), "<none>");

    hp::regtest::SetMachineReadOnly(1);
    // Error 5 comes back as the HRESULT 0x80070005. The bare number is not negative, so SUCCEEDED
    // would take it for success.
    EXPECT_EQ(CShellRegRows::Write(rows), HRESULT_FROM_WIN32(5u));
}

} // namespace

// The check of the search filter's registration over a temporary machine store and index.
#include "FilterCheck.h"
#include "FilterReg.h"
#include "RegistryStore.h"
#include "SearchIndexDb.h"

#include "SearchRun.h"
#include "SearchTree.h"
#include "TempConfigRoot.h"

#include <gtest/gtest.h>

#include <functional>

namespace hp = hvk::platform;

namespace {

using searchtest::LineSink;
using searchtest::SearchTree;

// Compares CheckFilter's verdict, last log line and fault text with what a registration in a given
// state should produce. The first test is a chain: its cases share one store and one index, so a
// case starts from what the previous ones left, and their order cannot be changed freely. SetText
// and IndexSql make the damage in the store and the index. The second test adds the debug values
// under kServerKey and expects them in the success line.
const std::string kHandlerKey = "Software\\Classes\\.hvk\\PersistentHandler";
const std::string kServerKey = "Software\\Classes\\CLSID\\{6F3B81D4-2E95-47A0-B6C8-D19A4E70325B}\\InProcServer32";

// Writes the key's default value, which is the one with the empty name, and creates the key if
// needed. The stored size counts the closing zero byte. A failed ASSERT leaves this helper only,
// and the calling test goes on.
void SetText(const std::string& key, const std::string& value)
{
    hp::RegKey k = nullptr;
    ASSERT_EQ(hp::RegCreateKey(hp::RegLocalMachine(), key.c_str(), hp::kKeyAllAccess, &k), 0u);
    hp::RegSetValue(k, "", hp::kRegSz, reinterpret_cast<const uint8_t*>(value.c_str()), uint32_t(value.size() + 1));
    hp::RegCloseKey(k);
}

void IndexSql(const std::string& index, const std::string& sql)
{
    CSearchIndexDb db;
    ASSERT_TRUE(db.Open(index, true, nullptr));
    ASSERT_TRUE(db.Exec(sql, {}, nullptr)) << sql;
}

TEST(CheckFilter, TheRegistrationChain)
{
    TempConfigRoot config;
    SearchTree tree;
    const std::string library = tree.Path("libhvkfilt.so");
    // The property damage adds up. seProp10 is still deleted when Speaker moves from id 1 to 77,
    // but Speaker is reported because the check comes to it first. Then Comment takes id 1, and
    // the complaint becomes a wrong name under that id.
    struct Case {
        const char* name;
        std::function<void()> change;
        bool ok;
        std::string line; // the last line written
    } cases[] = {
        {"nothing registered", [] {}, false, ""},
        {"registered", [&] { CFilterReg::Register(library); }, true,
            "CheckFilter Success: Filter file [" + library + "] (debug=0, debugfile=[])"},
        {"class ids in lower case", [&] { SetText(kHandlerKey, "{3a94e6c2-5b18-4d73-9f0e-84b2c7d51a69}"); }, true,
            "CheckFilter Success: Filter file [" + library + "] (debug=0, debugfile=[])"},
        {"another product's handler", [&] { SetText(kHandlerKey, "{11111111-2222-3333-4444-555555555555}"); }, false,
            "CheckFilter: Unexp. HVK handler [{11111111-2222-3333-4444-555555555555}]"},
        {"library file deleted",
            [&] {
                // The previous case left a foreign handler id in the store. Registering again
                // mends it, so that the check gets as far as looking for the file.
                CFilterReg::Register(library);
                std::filesystem::remove(library);
            },
            false, "CheckFilter: Filter file [" + library + "] does not exist"},
        {"a property name missing",
            [&] { IndexSql(tree.IndexPath(), "DELETE FROM props WHERE name = 'Varnel.HVK.seProp10'"); }, false,
            "CheckFilter: Property [Varnel.HVK.seProp10], guid=[D61F0B38-9A27-4E54-8C93-2B7E4A1D6F05], id=8207 not "
            "found"},
        {"a property under another id",
            [&] { IndexSql(tree.IndexPath(), "UPDATE props SET pid = 77 WHERE name = 'Varnel.HVK.Speaker'"); }, false,
            "CheckFilter: Property [Varnel.HVK.Speaker], guid=[D61F0B38-9A27-4E54-8C93-2B7E4A1D6F05], id=1 inv. "
            "registration (guid=[D61F0B38-9A27-4E54-8C93-2B7E4A1D6F05], id=77)"},
        {"a key with another name",
            [&] { IndexSql(tree.IndexPath(), "UPDATE props SET pid = 1 WHERE name = 'Varnel.HVK.Comment'"); }, false,
            "CheckFilter: inv. prop name, need [Varnel.HVK.Speaker], act [Varnel.HVK.Comment]"},
    };
    // The statement changes nothing; the call is there to open the index before the first case, as
    // the successful cases need one.
    IndexSql(tree.IndexPath(), "SELECT 1");
    for (const Case& c : cases) {
        // Written anew for each case, because one case deletes the file and the property cases
        // after it must pass the file check. The temporary stream closes at the end of the
        // statement, before the change runs.
        std::ofstream(library) << "ELF";
        c.change();
        // A new sink per case keeps the last line from being one of an earlier case.
        LineSink sink;
        std::string fault;
        EXPECT_EQ(CheckFilter(&sink, tree.IndexPath(), &fault), c.ok) << c.name;
        // A failure says what is missing and how to mend it, in this system's terms.
        EXPECT_EQ(fault.empty(), c.ok) << c.name;
        EXPECT_EQ(fault.find("Windows"), std::string::npos) << fault;
        if (!c.ok) {
            EXPECT_NE(fault.find("\r\n"), std::string::npos) << c.name << ": " << fault;
        }
        // An empty expected line marks the unregistered case. Its message is compared by its start
        // and the failed key only, and the single line shows that the check stopped there.
        if (c.line.empty()) {
            ASSERT_EQ(sink.lines.size(), 1u) << c.name;
            EXPECT_EQ(sink.Last().rfind("CheckFilter: Err. ", 0), 0u) << sink.Last();
            EXPECT_NE(sink.Last().find("RegOpenKeyEx(" + kHandlerKey + ")"), std::string::npos) << sink.Last();
        } else {
            EXPECT_EQ(sink.Last(), c.line) << c.name;
        }
    }
}

TEST(CheckFilter, ReportsTheFiltersOwnLogSettings)
{
    TempConfigRoot config;
    SearchTree tree;
    const std::string library = tree.Path("libhvkfilt.so");
    std::ofstream(library) << "ELF";
    ASSERT_EQ(CFilterReg::Register(library), S_OK);
    hp::RegKey k = nullptr;
    // The key is opened, not created, so Register has to come first.
    ASSERT_EQ(hp::RegOpenKey(hp::RegLocalMachine(), kServerKey.c_str(), hp::kKeyAllAccess, &k), 0u);
    // The number 1 as a four-byte value, lowest byte first.
    const uint8_t one[4] = {1, 0, 0, 0};
    hp::RegSetValue(k, "EnableDebug", hp::kRegDword, one, 4);
    const std::string name = "/tmp/filter.log";
    hp::RegSetValue(
        k, "NameDebug", hp::kRegSz, reinterpret_cast<const uint8_t*>(name.c_str()), uint32_t(name.size() + 1));
    hp::RegCloseKey(k);
    IndexSql(tree.IndexPath(), "SELECT 1");
    LineSink sink;
    // The fault text is optional; here the call leaves it out.
    EXPECT_TRUE(CheckFilter(&sink, tree.IndexPath()));
    EXPECT_EQ(sink.Last(), "CheckFilter Success: Filter file [" + library + "] (debug=1, debugfile=[/tmp/filter.log])");
}

} // namespace

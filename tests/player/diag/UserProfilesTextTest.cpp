/*
 * Checks the text that lists each user's product settings from their registry store. The fixture
 * writes settings for the running user and builds a second store in another user's home; the tests
 * then pass made-up accounts and a root flag, so neither real accounts nor root rights are needed.
 * The expected text fixes the heading of each user, the error lines for stores and accounts that
 * cannot be used, and the hiding of passwords. Since the registry follows HVK_CONFIG_ROOT, the
 * order of switching it and closing stores matters.
 */
#include "UserProfilesText.h"

#include "RegistryStore.h"
#include "TempConfigRoot.h"
#include "DiagTestText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using hvk::platform::AccountEntry;
using namespace hvk::platform;

namespace {

const char* const kProduct = "Software\\Varnel\\HalvernPlayer";

// Writes a little of the product's settings into the user store the registry uses now.
void WriteSettings(const std::string& marker, const std::string& password)
{
    RegKey key = nullptr;
    ASSERT_EQ(RegCreateKey(RegCurrentUser(), (std::string(kProduct) + "\\ProfileU\\999999\\Options").c_str(),
                  kKeyAllAccess, &key),
        0u);
    // The text is stored with its terminating zero, hence the + 1. The password is binary and
    // stored without one, so eight characters show up as "(secret, 8 bytes)".
    ASSERT_EQ(RegSetValue(key, "ViewTitle", kRegSz, reinterpret_cast<const uint8_t*>(marker.c_str()),
                  static_cast<uint32_t>(marker.size() + 1)),
        0u);
    ASSERT_EQ(RegSetValue(key, "FWebPassword", kRegBinary, reinterpret_cast<const uint8_t*>(password.data()),
                  static_cast<uint32_t>(password.size())),
        0u);
    RegCloseKey(key);
}

// Sets up three cases: the running user's own settings, another home with a store, and an existing
// home without one.
class UserProfiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Me = static_cast<uint32_t>(::getuid());
        WriteSettings("mine-marker", "hunter22");
        m_OtherHome = fs::path(m_Root.Dir()) / "home-other";
        m_EmptyHome = fs::path(m_Root.Dir()) / "home-empty";
        fs::create_directories(m_EmptyHome);
        MakeOtherStore("their-marker", "s3cretpw");
    }

    // Another user's store: written through a second configuration root, then moved into
    // that user's home where the section looks for it.
    void MakeOtherStore(const std::string& marker, const std::string& password)
    {
        const fs::path elsewhere = fs::path(m_Root.Dir()) / "elsewhere";
        ::setenv("HVK_CONFIG_ROOT", elsewhere.c_str(), 1);
        // Closing the stores before writing makes the settings go to the second root and not into
        // a store already open. Closing them again ends the use of the file before it is copied.
        regtest::CloseStores();
        WriteSettings(marker, password);
        regtest::CloseStores();
        ::setenv("HVK_CONFIG_ROOT", m_Root.Dir().c_str(), 1);
        m_OtherStore = CUserProfilesText::UserStoreFile(m_OtherHome.string());
        fs::create_directories(fs::path(m_OtherStore).parent_path());
        // copy_file throws when the target exists, so this can be called only once for each
        // fixture.
        fs::copy_file(elsewhere / "user" / "registry.db", m_OtherStore);
    }

    // An empty name stands for a user ID without an account name, and hasName follows from it.
    AccountEntry Account(uint32_t uid, const std::string& name, const fs::path& home)
    {
        AccountEntry e;
        e.uid = uid;
        e.hasName = !name.empty();
        e.name = name;
        e.home = home.string();
        return e;
    }

    // The root argument alone decides what the section believes about its rights; the running
    // user's ID is always the real one.
    std::string Text(std::vector<AccountEntry> accounts, bool root)
    {
        return CUserProfilesText(std::move(accounts), m_Me, root, kProduct).GetUserProfilesText(true);
    }

    TempConfigRoot m_Root;
    uint32_t m_Me = 0;
    fs::path m_OtherHome, m_EmptyHome;
    std::string m_OtherStore;
};

TEST_F(UserProfiles, TheRunningUsersSettingsWithTheSecretHidden)
{
    // This home is never created. The running user's settings come from the open registry, and the
    // path only appears in the heading.
    const fs::path myHome = fs::path(m_Root.Dir()) / "home-me";
    const std::string text = Text({Account(m_Me, "clerk", myHome)}, false);
    const std::string head
        = "HKUS\\" + std::to_string(m_Me) + "\\" + kProduct + "\r\nclerk (ProfilePath=" + myHome.string() + ")\r\n";
    // rfind with position 0 is a test for "starts with": it looks nowhere but at the beginning.
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_NE(text.find("mine-marker"), std::string::npos) << text;
    EXPECT_NE(text.find("(secret, 8 bytes)"), std::string::npos) << text;
    EXPECT_EQ(text.find("hunter22"), std::string::npos) << text;
    EXPECT_EQ(text.find("68 75 6E"), std::string::npos) << text; // nor as hex
}

TEST_F(UserProfiles, AnotherUsersStoreIsReadOnlyByRootAndOnlyRead)
{
    const uint32_t other = m_Me + 5001;
    // The content and the time stamp are kept to show at the end that reading the store did not
    // write to it.
    const std::string before = ReadAll(m_OtherStore);
    const auto stampBefore = fs::last_write_time(m_OtherStore);

    const std::string refused = Text({Account(other, "judge", m_OtherHome)}, false);
    // The whole text is compared, so a refused store gives its error line and no heading.
    EXPECT_EQ(refused, "9LNXOKBX1ZB7RWP err=5, Permission denied (" + m_OtherStore + ")\r\n");

    const std::string text = Text({Account(other, "judge", m_OtherHome)}, true);
    const std::string head = "HKUS\\" + std::to_string(other) + "\\" + kProduct
        + "\r\njudge (ProfilePath=" + m_OtherHome.string() + ")\r\n";
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_NE(text.find("their-marker"), std::string::npos) << text;
    EXPECT_EQ(text.find("mine-marker"), std::string::npos) << text;
    EXPECT_NE(text.find("(secret, 8 bytes)"), std::string::npos) << text;
    EXPECT_EQ(text.find("s3cretpw"), std::string::npos) << text;

    EXPECT_EQ(ReadAll(m_OtherStore), before);
    EXPECT_EQ(fs::last_write_time(m_OtherStore), stampBefore);
    // Nothing stays loaded after the section.
    RegKey key = nullptr;
    // A loaded store would appear under the user's ID; the result 2 means that no such key is
    // found.
    EXPECT_EQ(RegOpenKey(RegUsers(), (std::to_string(other) + "\\Software").c_str(), kKeyRead, &key), 2u);
}

TEST_F(UserProfiles, MissingAndDamagedStoresAndBrokenAccounts)
{
    const fs::path damagedHome = fs::path(m_Root.Dir()) / "home-damaged";
    const std::string damaged = CUserProfilesText::UserStoreFile(damagedHome.string());
    fs::create_directories(fs::path(damaged).parent_path());
    std::ofstream(damaged, std::ios::binary) << std::string(4096, 'x');
    const uint32_t other = m_Me + 5001;

    // The five accounts run in one call, so an error for one must not stop those after it. The
    // first leaves no text, the second gives 1392 for its damaged store and the third 267 for its
    // empty home. The fourth is dumped with error 1332 in place of a name, and the fifth has a
    // name of 300 characters, which gives 206.
    const std::string text
        = Text({Account(m_Me + 7, "nobody-here", m_EmptyHome), // no store: nothing
                   Account(m_Me + 8, "broken", damagedHome), Account(m_Me + 9, "homeless", fs::path()),
                   Account(other, "", m_OtherHome), // no name
                   Account(m_Me + 10, std::string(300, 'n'), m_OtherHome)},
            true);
    const std::string expectStart = "9LNXOKBX1ZB7RWP err=1392, The file or folder is damaged and cannot be read. ("
        + damaged + ")\r\n" + "Z2F6OILNL9X0AS4 err=267, The name is not that of a folder.\r\n" + "HKUS\\"
        + std::to_string(other) + "\\" + kProduct + "\r\n" + "XPOVMHOUT9K28PV err=1332, "
        + "No mapping between account names and security IDs was done. (" + std::to_string(other) + ")\r\n"
        + " (ProfilePath=" + m_OtherHome.string() + ")\r\n";
    EXPECT_EQ(text.rfind(expectStart, 0), 0u) << text;
    // The long name gets its line and the walk goes on to its dump.
    EXPECT_NE(text.find("XPOVMHOUT9K28PV err=206, File name too long (" + std::to_string(m_Me + 10) + ")\r\n"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("nobody-here"), std::string::npos) << text;
}

TEST_F(UserProfiles, AUserWithoutTheProductKeyIsLeftOut)
{
    regtest::CloseStores();
    RegDeleteTree(RegCurrentUser(), kProduct);
    // Without the product's key not even the heading is written.
    EXPECT_EQ(Text({Account(m_Me, "clerk", m_EmptyHome)}, false), "");
}

} // namespace

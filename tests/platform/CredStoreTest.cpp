#include "CredStore.h"
#include "RegistryStore.h"
#include "TempConfigRoot.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace hvk::platform;

namespace {

constexpr const char* kRoot = "Software\\Varnel\\HalvernPlayer";

// A stream cipher of the tests, its own inverse: each byte XORed with the key text's bytes in
// turn, so a different key text gives different bytes.
void XorCipher(const std::string& keyText, uint8_t* data, int32_t len)
{
    for (int32_t i = 0; i < len; ++i)
        data[i] ^= uint8_t(keyText[size_t(i) % keyText.size()]);
}

std::vector<uint8_t> StoredBytes(const std::string& service, const std::string& account)
{
    RegKey key = nullptr;
    std::vector<uint8_t> data;
    uint32_t type = 0;
    std::string path = kRoot;
    path += "\\Credentials\\" + service;
    if (RegOpenKey(RegCurrentUser(), path.c_str(), kKeyQueryValue, &key) == 0) {
        RegGetValue(key, account.c_str(), &type, &data);
        RegCloseKey(key);
    }
    return data;
}

void SetMachineKeyText(const std::string& text)
{
    regtest::SetMachineReadOnly(0);
    RegKey key = nullptr;
    ASSERT_EQ(RegCreateKey(RegLocalMachine(), kRoot, kKeyWrite, &key), 0u);
    ASSERT_EQ(RegSetValue(key, "FWebPassKey", kRegSz, reinterpret_cast<const uint8_t*>(text.c_str()),
                  uint32_t(text.size() + 1)),
        0u);
    RegCloseKey(key);
}

class SettingsCredStoreTest : public ::testing::Test {
protected:
    TempConfigRoot root;
    CSettingsCredStore store {kRoot, "FWebPassKey", "standard-key", &XorCipher};
};

TEST_F(SettingsCredStoreTest, SecretsRoundTripEncipheredInAUserOnlyFile)
{
    ASSERT_TRUE(store.Store("FWebPassword", "clerk", "pässwörd 1"));
    ASSERT_TRUE(store.Store("FWebPassword", "judge", "other"));
    std::string secret;
    EXPECT_TRUE(store.Lookup("FWebPassword", "clerk", &secret));
    EXPECT_EQ(secret, "pässwörd 1");
    EXPECT_TRUE(store.Lookup("FWebPassword", "judge", &secret));
    EXPECT_EQ(secret, "other");
    // Same account, another service: none.
    EXPECT_FALSE(store.Lookup("HttpFile", "clerk", &secret));
    EXPECT_EQ(secret, "");

    // The stored bytes are the cipher's under the standard key text, never the plain text.
    std::vector<uint8_t> bytes = StoredBytes("FWebPassword", "clerk");
    const std::string plain = "pässwörd 1";
    ASSERT_EQ(bytes.size(), plain.size());
    EXPECT_NE(std::string(bytes.begin(), bytes.end()), plain);
    XorCipher("standard-key", bytes.data(), int32_t(bytes.size()));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), plain);

    struct stat st { };
    ASSERT_EQ(::stat(RegStoreFile(RegCurrentUser()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsCredStoreTest, ReplaceAndEraseLeaveNoOldSecret)
{
    ASSERT_TRUE(store.Store("FWebPassword", "clerk", "first"));
    ASSERT_TRUE(store.Store("FWebPassword", "clerk", "second"));
    std::string secret;
    EXPECT_TRUE(store.Lookup("FWebPassword", "clerk", &secret));
    EXPECT_EQ(secret, "second");
    EXPECT_TRUE(store.Erase("FWebPassword", "clerk"));
    EXPECT_FALSE(store.Lookup("FWebPassword", "clerk", &secret));
    EXPECT_TRUE(StoredBytes("FWebPassword", "clerk").empty());
    // Erasing what is not there (no value, no key at all) is no failure.
    EXPECT_TRUE(store.Erase("FWebPassword", "clerk"));
    EXPECT_TRUE(store.Erase("NeverUsed", "clerk"));
    // Storing an empty secret erases it.
    ASSERT_TRUE(store.Store("FWebPassword", "clerk", "x"));
    ASSERT_TRUE(store.Store("FWebPassword", "clerk", ""));
    EXPECT_TRUE(StoredBytes("FWebPassword", "clerk").empty());
}

TEST_F(SettingsCredStoreTest, KeyTextComesFromTheMachineSetting)
{
    SetMachineKeyText("machine key text");
    EXPECT_EQ(store.KeyText(), "machine key text");
    ASSERT_TRUE(store.Store("FWebPassword", "clerk", "pw-9"));
    std::vector<uint8_t> bytes = StoredBytes("FWebPassword", "clerk");
    XorCipher("machine key text", bytes.data(), int32_t(bytes.size()));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "pw-9");
    std::string secret;
    EXPECT_TRUE(store.Lookup("FWebPassword", "clerk", &secret));
    EXPECT_EQ(secret, "pw-9");
}

// Whatever does not decipher to usable text is no secret: bytes of another key text, control
// characters, broken UTF-8, a value of another type.
TEST_F(SettingsCredStoreTest, AnUndecipherableSecretIsNone)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> plain; // what deciphering under the right key gives
        uint32_t type;
    };
    const std::vector<Case> cases = {
        {"control character", {'p', 'w', 0x01}, kRegBinary},
        {"line feed", {'p', 'w', '\n'}, kRegBinary},
        {"broken UTF-8", {'p', 0xC3, 'w'}, kRegBinary},
        {"not binary", {'p', 'w'}, kRegSz},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.plain;
        XorCipher("standard-key", bytes.data(), int32_t(bytes.size()));
        RegKey key = nullptr;
        ASSERT_EQ(RegCreateKey(RegCurrentUser(), store.ServiceKey("FWebPassword").c_str(), kKeyWrite, &key), 0u);
        ASSERT_EQ(RegSetValue(key, "clerk", c.type, bytes.data(), uint32_t(bytes.size())), 0u);
        RegCloseKey(key);
        std::string secret = "left over";
        EXPECT_FALSE(store.Lookup("FWebPassword", "clerk", &secret)) << c.what;
        EXPECT_EQ(secret, "") << c.what;
    }
    // Saved under the standard key text, read under another one whose first byte turns the
    // first character into a NUL.
    ASSERT_TRUE(store.Store("FWebPassword", "clerk", "abcdef"));
    SetMachineKeyText("\x12tandard-key"); // 'a' ^ 's' ^ 0x12 = 0
    std::string secret;
    EXPECT_FALSE(store.Lookup("FWebPassword", "clerk", &secret));
    EXPECT_EQ(secret, "");
}

TEST(CredStoreInstall, TheInstalledStoreIsTheOneGiven)
{
    TempConfigRoot root;
    CSettingsCredStore store(kRoot, "FWebPassKey", "k", &XorCipher);
    EXPECT_EQ(InstalledCredStore(), nullptr);
    InstallCredStore(&store);
    EXPECT_EQ(InstalledCredStore(), &store);
    InstallCredStore(nullptr);
    EXPECT_EQ(InstalledCredStore(), nullptr);
}

} // namespace

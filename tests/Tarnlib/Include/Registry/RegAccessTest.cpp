/*
 * Tests CRegAccess: opening and deleting keys, reading and writing values, and reporting failures
 * through CMessError. SetUp fills one key with sound and deliberately malformed values; most tests
 * open it with OpenTest and compare return value, output and error code. The accessors write their
 * errors into the fixture's err object, so a test that provokes several failures clears err
 * between the ones it wants to tell apart.
 */
#include "MessError.h"
#include "RegAccess.h"
#include "TempConfigRoot.h"
#include "Win32Error.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace hp = hvk::platform;

namespace {

class RegAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRegAccess w(&err);
        ASSERT_TRUE(w.Open(HKEY_CURRENT_USER, "Software\\Varnel\\Test", KEY_READ | KEY_WRITE));
        ASSERT_TRUE(w.SetDword("dw", 42));
        ASSERT_TRUE(w.SetStr("str", "text"));
        const uint8_t bin[4] = {1, 2, 3, 4};
        ASSERT_TRUE(w.SetBin("bin4", bin, 4));
        // These values go in through the platform calls because their bytes do not fit their type:
        // a DWORD of 8 bytes, a string without its closing zero, and a string of no bytes at all.
        Raw("dw8", REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0});
        Raw("noZero", REG_SZ, {'a', 'b', 'c'});
        Raw("emptyStr", REG_SZ, {});
        Raw("none", REG_NONE, {1});
        Raw("expand", REG_EXPAND_SZ, {'%', 'H', 'V', 'K', '_', 'T', '%', '/', 'x', 0});
        err.Clear();
    }

    void Raw(const char* name, uint32_t type, std::vector<uint8_t> data)
    {
        HKEY k = nullptr;
        // ASSERT leaves the helper if the key cannot be created, so the null handle is not used
        // below.
        ASSERT_EQ(hp::RegCreateKey(HKEY_CURRENT_USER, "Software\\Varnel\\Test", KEY_ALL_ACCESS, &k), 0u);
        EXPECT_EQ(hp::RegSetValue(k, name, type, data.data(), static_cast<uint32_t>(data.size())), 0u);
        hp::RegCloseKey(k);
    }

    // Opens the test key for reading into reg.
    void OpenTest(CRegAccess& reg) { ASSERT_TRUE(reg.Open(HKEY_CURRENT_USER, "Software\\Varnel\\Test", KEY_READ)); }

    // Built before SetUp runs and destroyed after TearDown, so it is in place for the seeding as
    // well.
    TempConfigRoot root;
    CMessError err {1};
};

} // namespace

TEST_F(RegAccess, ReadsOfMissingValues)
{
    CRegAccess reg(&err);
    OpenTest(reg);
    uint32_t v = 7;
    // ReadDword and ReadStr treat a missing value as normal: they return 0, record no error and
    // leave the output as it was, so a caller can preset a default.
    EXPECT_EQ(reg.ReadDword("missing", &v), 0);
    EXPECT_EQ(v, 7u);
    EXPECT_FALSE(err.IsError());
    std::string s = "keep";
    EXPECT_EQ(reg.ReadStr("missing", &s), 0);
    EXPECT_EQ(s, "keep");

    // GetDword also returns 0 for a missing value, but records an error with the value name and
    // key path.
    EXPECT_EQ(reg.GetDword("missing", &v), 0);
    EXPECT_EQ(err.GetCode(), hp::kErrFileNotFound);
    // The context names the value and the key path.
    EXPECT_NE(err.GetTextExt().find("[missing]"), std::string::npos) << err.GetTextExt();
    EXPECT_NE(err.GetTextExt().find("[Software\\Varnel\\Test]"), std::string::npos);
    EXPECT_NE(err.GetTextExt().find("HKEY: HKCU"), std::string::npos);
}

TEST_F(RegAccess, TypeAndSizeMismatches)
{
    // The lambdas capture nothing and so convert to plain function pointers. A code of 0 means
    // that no error was recorded; 13 is invalid data, 87 an invalid parameter and 5 access denied.
    struct Case {
        const char* what;
        int (*call)(CRegAccess&);
        int result;
        uint32_t code;
    };
    // GetDword and GetStr fail with 0, but GetBin fails with -1, because its normal result is a
    // byte count. With a null buffer and size 0 it returns the stored size, here 4.
    const Case cases[] = {
        {"dword of 4 binary bytes",
            [](CRegAccess& r) {
                uint32_t v;
                return r.GetDword("bin4", &v);
            },
            0, 13},
        {"dword stored with 8 bytes",
            [](CRegAccess& r) {
                uint32_t v;
                return r.GetDword("dw8", &v);
            },
            0, 13},
        {"bin one byte larger",
            [](CRegAccess& r) {
                uint8_t b[5];
                return r.GetBin("bin4", b, 5);
            },
            -1, 13},
        {"bin size query", [](CRegAccess& r) { return r.GetBin("bin4", nullptr, 0); }, 4, 0},
        {"bin of a dword", [](CRegAccess& r) { return r.GetBin("dw", nullptr, 0); }, -1, 13},
        {"str of a dword",
            [](CRegAccess& r) {
                std::string s;
                return r.GetStr("dw", &s, false);
            },
            0, 13},
        {"dword without destination", [](CRegAccess& r) { return r.GetDword("dw", nullptr); }, 0, 87},
        {"REG_NONE does not exist", [](CRegAccess& r) { return r.ValueExists("none"); }, 0, 0},
        {"dword read",
            [](CRegAccess& r) {
                uint32_t v = 0;
                return r.ReadDword("dw", &v) == 1 && v == 42 ? 1 : 0;
            },
            1, 0},
        {"missing delete", [](CRegAccess& r) { return r.DeleteValue("missing"); }, 0, 5}, // read-only handle
    };
    for (const auto& c : cases) {
        // Clearing err and opening a fresh accessor keeps one case's failure from showing up in
        // the next.
        err.Clear();
        CRegAccess reg(&err);
        OpenTest(reg);
        EXPECT_EQ(c.call(reg), c.result) << c.what;
        EXPECT_EQ(err.GetCode(), c.code) << c.what;
    }
}

TEST_F(RegAccess, Strings)
{
    CRegAccess reg(&err);
    OpenTest(reg);
    std::string s;
    ASSERT_TRUE(reg.GetStr("noZero", &s, false));
    EXPECT_EQ(s, "abc");
    // s still holds "abc" here, so the empty result proves that a value of no bytes is assigned
    // and not skipped.
    ASSERT_TRUE(reg.GetStr("emptyStr", &s, false));
    EXPECT_EQ(s, "");
    ::setenv("HVK_T", "/home/u", 1);
    // The last argument decides whether %HVK_T% is replaced from the environment; with false the
    // stored text comes back unchanged.
    ASSERT_TRUE(reg.GetStr("expand", &s, true));
    EXPECT_EQ(s, "/home/u/x");
    ASSERT_TRUE(reg.GetStr("expand", &s, false));
    EXPECT_EQ(s, "%HVK_T%/x");
    uint8_t bin[4] = {9, 9, 9, 9};
    EXPECT_EQ(reg.GetBin("bin4", bin, 4), 4);
    EXPECT_EQ(bin[3], 4);
}

TEST_F(RegAccess, ClosedAccessorFailsWith87)
{
    CRegAccess reg(&err);
    uint32_t v;
    std::string s;
    const uint8_t b = 1;
    // -1 marks a failed query, which keeps 0 free to mean that the value does not exist.
    EXPECT_EQ(reg.ValueExists("x"), -1);
    EXPECT_EQ(err.GetCode(), 87u);
    err.Clear();
    EXPECT_EQ(reg.QueryValue("x", nullptr, nullptr, 0), -1);
    EXPECT_EQ(reg.GetDword("x", &v), 0);
    EXPECT_EQ(reg.GetStr("x", &s, false), 0);
    EXPECT_EQ(reg.SetBin("x", &b, 1), 0);
    EXPECT_EQ(reg.SetDword("x", 1), 0);
    EXPECT_EQ(reg.SetStr("x", "y"), 0);
    EXPECT_EQ(reg.DeleteValue("x"), 0);
    EXPECT_EQ(err.GetCode(), 87u);
}

TEST_F(RegAccess, OpenCreatesOnlyWithCreateRight)
{
    CRegAccess reg(&err);
    // KEY_READ does not create a missing key and leaves the accessor without a handle. KEY_WRITE
    // below creates the whole path, including the parent Software\New.
    EXPECT_EQ(reg.Open(HKEY_CURRENT_USER, "Software\\New\\Deep", KEY_READ), 0);
    EXPECT_EQ(err.GetCode(), hp::kErrFileNotFound);
    EXPECT_EQ(reg.GetKey(), nullptr);
    err.Clear();
    // A missing key is an expected answer for OpenIfExists, so it returns 0 without recording an
    // error.
    EXPECT_EQ(reg.OpenIfExists(HKEY_CURRENT_USER, "Software\\New\\Deep", KEY_READ), 0);
    EXPECT_FALSE(err.IsError());
    EXPECT_EQ(reg.Open(HKEY_CURRENT_USER, "Software\\New\\Deep", KEY_WRITE), 1);
    EXPECT_EQ(CRegAccess::KeyExists(HKEY_CURRENT_USER, "Software\\New", nullptr), 1);
    EXPECT_EQ(CRegAccess::KeyExists(HKEY_CURRENT_USER, "Software\\Old", nullptr), 0);
    EXPECT_EQ(reg.OpenIfExists(HKEY_CURRENT_USER, "Software\\New\\Deep", KEY_READ), 1);
    const uint8_t zero = 0;
    // The key was last opened for reading only, yet the code is 87 and not 5: the zero size is
    // refused before any write is tried.
    EXPECT_EQ(reg.SetBin("x", &zero, 0), 0);
    EXPECT_EQ(err.GetCode(), 87u);
}

TEST_F(RegAccess, DeleteKeyTree)
{
    CRegAccess reg(&err);
    ASSERT_TRUE(reg.Open(HKEY_CURRENT_USER, "Software\\Tree\\a\\b\\c", KEY_WRITE));
    ASSERT_TRUE(reg.SetDword("v", 1));
    ASSERT_TRUE(reg.Open(HKEY_CURRENT_USER, "Software\\Tree\\a2", KEY_WRITE));
    // Releases the handle to a2 before the tree that contains it is deleted.
    reg.Close();
    // DeleteKey returns the error code itself, not 1 or 0, and refuses a key that still has
    // subkeys.
    EXPECT_EQ(CRegAccess::DeleteKey(HKEY_CURRENT_USER, "Software\\Tree"), hp::kErrAccessDenied);
    EXPECT_EQ(CRegAccess::DeleteKeyTree(HKEY_CURRENT_USER, "Software\\Tree", &err, KEY_WOW64_32KEY), 1);
    EXPECT_FALSE(err.IsError());
    EXPECT_EQ(CRegAccess::KeyExists(HKEY_CURRENT_USER, "Software\\Tree", nullptr), 0);
    EXPECT_EQ(CRegAccess::KeyExists(HKEY_CURRENT_USER, "Software\\Varnel\\Test", nullptr), 1);
    // The tree is already gone, and deleting it again still counts as success.
    EXPECT_EQ(CRegAccess::DeleteKeyTree(HKEY_CURRENT_USER, "Software\\Tree", &err), 1);
}

TEST_F(RegAccess, FailureChainsSiteCodes)
{
    hp::regtest::SetMachineReadOnly(1);
    CRegAccess reg(&err);
    EXPECT_EQ(reg.Open(HKEY_LOCAL_MACHINE, "Software\\Varnel", KEY_WRITE), 0);
    EXPECT_EQ(err.GetCode(), hp::kErrAccessDenied);
    // A failure recorded at a single place leaves one 15-character site code.
    EXPECT_EQ(err.GetPoint().size(), 15u);

    // A failure below adds the caller's code in front of the chain.
    err.Clear();
    CRegAccess user(&err);
    OpenTest(user);
    uint32_t v;
    // The value exists but is binary, so ReadDword returns -1; 0 would mean that it is missing.
    EXPECT_EQ(user.ReadDword("bin4", &v), -1);
    const std::string chain = err.GetPoint();
    // Two codes and a colon make 15 + 1 + 15 = 31 characters, which puts the colon at index 15.
    EXPECT_EQ(chain.size(), 31u) << chain;
    EXPECT_EQ(chain[15], ':');
}

TEST_F(RegAccess, RootNames)
{
    EXPECT_EQ(RegRootKeyName(HKEY_CURRENT_USER), "HKCU");
    EXPECT_EQ(RegRootKeyName(HKEY_LOCAL_MACHINE), "HKLM");
    EXPECT_EQ(RegRootKeyName(HKEY_CLASSES_ROOT), "HKCR");
    EXPECT_EQ(RegRootKeyName(HKEY_PERFORMANCE_NLSTEXT), "HKPN");
    CRegAccess reg(&err);
    OpenTest(reg);
    // Only the predefined roots have short names; the handle of an opened key gives an empty text.
    EXPECT_EQ(RegRootKeyName(reg.GetKey()), ""); // an opened key prints as its handle
}

TEST_F(RegAccess, PrivateErrorObjectWhenNoneIsGiven)
{
    CRegAccess reg;
    EXPECT_EQ(reg.Open(HKEY_CURRENT_USER, "Software\\Missing", KEY_READ), 0);
    // An accessor built without an error object supplies its own. ASSERT stops the test here,
    // before the next line would dereference a null pointer.
    ASSERT_NE(reg.GetErr(), nullptr);
    EXPECT_EQ(reg.GetErr()->GetCode(), hp::kErrFileNotFound);
}

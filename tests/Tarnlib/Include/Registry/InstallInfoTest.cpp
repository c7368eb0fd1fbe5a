/*
 * Tests the functions that read and write a product's version, settings, path and date records in
 * the registry. Tests seed values through CRegAccess or the setters under test, then call the
 * getters and check the return value, the outputs and the error code. Failures land in the global
 * g_MessErr, which all these tests share, so the fixture clears it before and after each one.
 */
#include "InstallInfo.h"
#include "MessError.h"
#include "RegAccess.h"
#include "TempConfigRoot.h"
#include "Win32Error.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::string kProduct = "Software\\Varnel\\HalvernPlayer";

class InstallInfo : public ::testing::Test {
protected:
    void SetUp() override { g_MessErr.Clear(); }
    void TearDown() override { g_MessErr.Clear(); }

    static void SetInstall(const char* name, uint32_t v)
    {
        // A failed ASSERT leaves only this helper, and the calling test runs on.
        CRegAccess reg;
        ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, (kProduct + "\\ProductVersion").c_str(), KEY_WRITE));
        ASSERT_TRUE(reg.SetDword(name, v));
    }

    static void SetDate(const std::vector<uint8_t>& st)
    {
        CRegAccess reg;
        ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, kProduct.c_str(), KEY_WRITE));
        ASSERT_TRUE(reg.SetBin("InstDateLastVer", st.data(), static_cast<uint32_t>(st.size())));
    }

    TempConfigRoot root;
};

// 2026-03-04 05:06:07.089 as SYSTEMTIME bytes (year, month, weekday, day, h, m, s, ms).
std::vector<uint8_t> SampleDate()
{
    // Each field is a 16-bit word with the low byte first: 0xEA, 0x07 is 0x07EA, or 2026.
    return {0xEA, 0x07, 3, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 89, 0};
}

} // namespace

TEST_F(InstallInfo, NothingInstalled)
{
    // Non-zero starting values prove that the getters overwrite their outputs when nothing is
    // stored.
    unsigned major = 9, minor = 9, build = 9;
    EXPECT_TRUE(GetInstalledVersion(kProduct, &major, &minor, &build));
    EXPECT_EQ(major + minor + build, 0u);
    int reg = 5, set = 5, access = 5;
    EXPECT_TRUE(GetInstallSettings(kProduct, &reg, &set, &access));
    EXPECT_EQ(reg, 0);
    EXPECT_EQ(set, 0);
    EXPECT_EQ(access, -1);
    std::string path = "x";
    EXPECT_EQ(GetInstallPath(kProduct, &path), 0);
    EXPECT_EQ(path, "");
    // This check must come before GetInstallDate, the one getter here that reports missing data as
    // an error.
    EXPECT_FALSE(g_MessErr.IsError());
    uint64_t ft = 1;
    EXPECT_FALSE(GetInstallDate(kProduct, &ft)); // the product key must exist
    EXPECT_EQ(ft, 0u);
    EXPECT_EQ(g_MessErr.GetCode(), hvk::platform::kErrFileNotFound);
}

TEST_F(InstallInfo, SettingsAreReadOnlyWhereTheyCount)
{
    struct Case {
        uint32_t commonReg, commonSet, setAccess;
        int reg, set, access;
    };
    const Case cases[] = {
        {0, 1, 1, 0, 0, -1}, // CommonSet is not read for a single-user installation
        {1, 0, 1, 1, 0, -1}, // SetAccess is not read for per-user options
        {1, 1, 0, 1, 1, 0},
        {1, 2, 1, 1, 2, 1},
    };
    for (const auto& c : cases) {
        SetInstall("CommonReg", c.commonReg);
        SetInstall("CommonSet", c.commonSet);
        SetInstall("SetAccess", c.setAccess);
        int reg = 0, set = 0, access = 0;
        ASSERT_TRUE(GetInstallSettings(kProduct, &reg, &set, &access));
        EXPECT_EQ(reg, c.reg);
        EXPECT_EQ(set, c.set);
        EXPECT_EQ(access, c.access);
    }
}

TEST_F(InstallInfo, InstallDate)
{
    SetDate(SampleDate());
    uint64_t ft = 0;
    ASSERT_TRUE(GetInstallDate(kProduct, &ft));
    // 2026-03-04 is 155,290 days after 1601-01-01.
    const uint64_t secs = 155290ull * 86400 + 5 * 3600 + 6 * 60 + 7;
    // The count is in 100 ns units: 13,417,074,367 seconds, times 1000 plus 89 ms, times 10000.
    EXPECT_EQ(ft, (secs * 1000 + 89) * 10000);

    // Twenty bytes are accepted and the last four ignored, while fifteen bytes, one short of a
    // full record, are refused.
    auto longer = SampleDate();
    longer.insert(longer.end(), {1, 2, 3, 4});
    SetDate(longer);
    uint64_t ft2 = 0;
    ASSERT_TRUE(GetInstallDate(kProduct, &ft2));
    EXPECT_EQ(ft2, ft);

    auto shorter = SampleDate();
    shorter.pop_back();
    SetDate(shorter);
    EXPECT_FALSE(GetInstallDate(kProduct, &ft2));
    // ft2 still held the valid date from the longer record, so zero shows that a failed read
    // clears the output.
    EXPECT_EQ(ft2, 0u);
    EXPECT_EQ(g_MessErr.GetCode(), hvk::platform::kErrInvalidData);
}

TEST_F(InstallInfo, VersionRecords)
{
    EXPECT_TRUE(SetOptionVersion(kProduct, 7, 80, 871));
    unsigned major = 0, minor = 0, build = 0;
    ASSERT_TRUE(GetOptionVersion(kProduct, &major, &minor, &build));
    EXPECT_EQ(major, 7u);
    EXPECT_EQ(minor, 80u);
    EXPECT_EQ(build, 871u);

    // Any non-zero flag means the machine-wide record.
    ASSERT_TRUE(SetProfVersion(2, kProduct, 7, 70, 800));
    ASSERT_TRUE(GetProfVersion(1, kProduct, &major, &minor, &build));
    EXPECT_EQ(minor, 70u);
    // Flag 0 selects a different record, which nobody has written. That reads as version zero and
    // still succeeds.
    ASSERT_TRUE(GetProfVersion(0, kProduct, &major, &minor, &build));
    EXPECT_EQ(major + minor + build, 0u);

    // A record of another type fails the read.
    CRegAccess reg;
    ASSERT_TRUE(reg.Open(HKEY_CURRENT_USER, (kProduct + "\\OptionVersion").c_str(), KEY_WRITE));
    // The digits match the stored 80, but the value is now a string, and the getter does not
    // convert it.
    ASSERT_TRUE(reg.SetStr("MinorVer", "80"));
    EXPECT_FALSE(GetOptionVersion(kProduct, &major, &minor, &build));
    EXPECT_EQ(g_MessErr.GetCode(), hvk::platform::kErrInvalidData);
}

TEST_F(InstallInfo, WritingWhereTheMachineStoreIsReadOnly)
{
    hvk::platform::regtest::SetMachineReadOnly(1);
    EXPECT_FALSE(SetProfVersion(1, kProduct, 7, 80, 871));
    EXPECT_EQ(g_MessErr.GetCode(), hvk::platform::kErrAccessDenied);
    // One site code has 15 characters and two joined by a colon have 31, so a longer text holds at
    // least three.
    EXPECT_GT(g_MessErr.GetPoint().size(), 31u); // accessor, write step and setter
}

TEST_F(InstallInfo, VersionComparison)
{
    // Major and minor act as one number, as if major * 100 + minor: 2.0 and 1.100 both give 200.
    // The build must match too.
    EXPECT_TRUE(IsSameVersion(2, 0, 871, 1, 100, 871));
    EXPECT_FALSE(IsSameVersion(7, 80, 871, 7, 80, 870));
    EXPECT_FALSE(IsSameVersion(7, 80, 871, 7, 81, 871));
}

/*
 * Pins the identity texts, version numbers, registry paths and lookup tables that a default
 * CAppInfo reports, so a change to any of these values has to be made here too.
 */
#include "AppInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(AppInfo, IdentityAndVersionTexts)
{
    const CAppInfo a;
    EXPECT_EQ(7, a.m_majorVersion);
    EXPECT_EQ(80, a.m_minorVersion);
    EXPECT_EQ(871, a.m_buildNumber);
    // Zeros select the object's own version, where minor 80 is shown as 8; other numbers are
    // printed as given.
    EXPECT_EQ("7.8", a.GetVersion(0, 0));
    EXPECT_EQ("6.5", a.GetVersion(6, 5));
    EXPECT_EQ("Halvern Player 7.8", a.GetNameVersion());
    EXPECT_EQ("Halvern Player 7.8 (build 871), 64 bit", a.GetVersionText());
    EXPECT_EQ("EDITION_Hv1PE", a.GetEditionId());
    EXPECT_EQ("hvp", a.GetShortName());
}

TEST(AppInfo, NamesAndRoots)
{
    const CAppInfo a;
    EXPECT_EQ("Halvern Player", a.GetProductName());
    EXPECT_EQ(a.GetProductKey(), a.GetProductName(true));
    EXPECT_EQ("HalvernPlayer", a.GetAppName());
    EXPECT_EQ("Varnel", a.GetCompanyKey());
    EXPECT_EQ("Software\\Varnel\\HalvernPlayer", a.GetRegistryRoot());
    EXPECT_EQ("Software\\Varnel", a.GetCompanyRoot());
    EXPECT_EQ("HalvernPlayer.File.HVK", a.GetProgId());
}

TEST(AppInfo, TableLookups)
{
    const CAppInfo a;
    EXPECT_EQ("Varnel_Hv1PE_Class", a.GetWndClass(1));
    EXPECT_EQ("Varnel_Hv1PEThinView_Class", a.GetWndClass(2));
    EXPECT_EQ("", a.GetWndClass(3));
    EXPECT_EQ("", a.GetFileByRole(8));
    // The result is an index, and 0 is a valid one (role 5), so a miss is -1.
    EXPECT_EQ(-1, a.FindFileByRole(0));
    EXPECT_EQ(0, a.FindFileByRole(5));
    EXPECT_EQ(1, a.FindFileByRole(4));
    EXPECT_EQ("hvkfilt.dll", a.GetFileByRole(4));
}

} // namespace

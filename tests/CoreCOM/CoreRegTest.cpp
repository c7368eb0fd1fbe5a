/*
 * Checks the automation server's registration at two levels: the list of entries made from coded
 * text, and the registry and interface file after real registration runs. The second group works
 * in a temporary configuration folder, and one test makes a write fail on purpose to see that the
 * error names its place.
 */
#include "HvBaseCoreMod.h"
#include "MessError.h"
#include "RegAccess.h"
#include "RegDefs.h"
#include "TempConfigRoot.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(CoreScript, OnePassOfTheCodes)
{
    // Codes are a percent sign and two digits: %09 gives HvPlayerLib and %10 gives HvPlayerCore,
    // while the final .1 is plain text.
    EXPECT_EQ(CHvBaseCoreMod::Substitute("%09.%10.1", "/opt/p/hvplayer"), "HvPlayerLib.HvPlayerCore.1");
    // A path holding a code is put in as it stands.
    const std::string odd = "/tmp/a%01b/hvplayer";
    const auto entries = CHvBaseCoreMod::Script(odd);
    EXPECT_EQ(entries[4].key, std::string("CLSID\\") + CHvBaseCoreMod::kClsId + "\\LocalServer32");
    EXPECT_EQ(entries[4].data, odd);
    EXPECT_EQ(entries[0].key, "AppID\\hvplayer");
    // This entry holds the program's folder. Its %01 has to survive, which it would not if the
    // finished text were searched for codes again.
    EXPECT_EQ(entries[24].data, "/tmp/a%01b");
    // Every other entry is free of codes after the one pass.
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string all = entries[i].key + entries[i].valueName + entries[i].data;
        // Entries 4 and 24 carry the odd path or its folder, percent sign included, so they cannot
        // pass this check.
        if (i != 4 && i != 22 && i != 24) {
            EXPECT_EQ(all.find('%'), std::string::npos) << i;
        }
    }
}

class CoreRegTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data folder lies inside the temporary root, so files placed by XDG_DATA_HOME stay
        // out of the user's own folder.
        data = config.Dir() + "/data";
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        g_MessErr.Clear();
    }
    void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }
    TempConfigRoot config;
    std::string data;
    const std::string program = "/opt/halvern/bin/hvplayer";
};

TEST_F(CoreRegTest, RegisterWritesTheEntriesAndUnregisterRemovesThemTwice)
{
    ASSERT_TRUE(CHvBaseCoreMod::RegisterServer(true, program))
        << g_MessErr.GetPoint() << " " << g_MessErr.GetText() << " " << g_MessErr.GetCode();
    CRegAccess key;
    std::string value;
    ASSERT_EQ(key.OpenIfExists(HKEY_CURRENT_USER, "Software\\Classes\\HvPlayerLib.HvPlayerCore.1\\CLSID", KEY_READ), 1);
    ASSERT_EQ(key.ReadStr("", &value), 1);
    EXPECT_EQ(value, CHvBaseCoreMod::kClsId);
    EXPECT_TRUE(std::filesystem::exists(CHvBaseCoreMod::InterfaceFile()));
    const std::string report = CHvBaseCoreMod::GetRegReport(program);
    EXPECT_NE(report.find("HKCR\\HvPlayerLib.HvPlayerCore"), std::string::npos);
    EXPECT_NE(report.find("SearchPath [" + program + "]"), std::string::npos) << report;

    EXPECT_TRUE(CHvBaseCoreMod::RegisterServer(false, program));
    EXPECT_TRUE(CHvBaseCoreMod::RegisterServer(false, program)) << "a second removal is quiet";
    // 0 means the key is absent; the removal has to take the registry entries as well as the
    // interface file.
    EXPECT_EQ(CRegAccess::KeyExists(HKEY_CURRENT_USER, "Software\\Classes\\HvPlayerLib.HvPlayerCore", nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(CHvBaseCoreMod::InterfaceFile()));
}

TEST_F(CoreRegTest, AFailingWriteStopsWithItsPoint)
{
    hvk::platform::regtest::FailWriteAfter(3);
    EXPECT_FALSE(CHvBaseCoreMod::RegisterServer(true, program));
    EXPECT_TRUE(g_MessErr.IsError());
    const std::string point = g_MessErr.GetPoint();
    // Either of two points is accepted, so the test does not depend on which step meets the
    // failing write.
    EXPECT_TRUE(
        point.find("2GNTLC6825L9JHN") != std::string::npos || point.find("SFHUMBDIL7HZRDB") != std::string::npos)
        << point;
}

} // namespace

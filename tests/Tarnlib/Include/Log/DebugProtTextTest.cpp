/*
 * Checks builders of diagnostic log text by calling them directly and comparing the strings they
 * return. Clock texts and processor lines come from fixed inputs and are compared whole. The
 * system, file and module blocks depend on the machine, so those tests pin labels, order and line
 * ends instead. The last test drives the secret filter through static calls that share one set of
 * registered values, so its steps depend on their order.
 */
#include "DebugProtText.h"
#include "SecretFilter.h"

#include <cstring>
#include <gtest/gtest.h>
#include <regex>

TEST(DebugProtText, ClockTextOfSeconds)
{
    struct Case {
        double seconds;
        int decimals, width;
        const char* text;
    };
    // The width asks for larger units until the part before the decimals is long enough: 65 at
    // width 7 becomes 0:01:05, while 5 at width 1 stays bare. Rounding comes before the split, so
    // 59.9996 carries into 1:00.000; exactly 0.5 goes down to 0.
    const Case cases[] = {
        {42, 0, 4, "0:42"},
        {3 * 3600 + 25 * 60 + 17, 0, 4, "3:25:17"},
        {0.5, 0, 4, "0:00"},
        {0.5001, 0, 4, "0:01"},
        {59.9996, 3, 4, "1:00.000"},
        {5, 0, 1, "5"},
        {65, 2, 7, "0:01:05.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecToTimeText(c.seconds, c.decimals, c.width), c.text) << c.seconds;
}

TEST(DebugProtText, ProcessorLine)
{
    EXPECT_EQ(CpuTextFromCpuInfo("processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 142\n"
                                 "model name\t: Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz\ncpu MHz\t\t: 1992.002\n"),
        "Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz (1992 MHz)");
    // With no model name the vendor, family and model stand in, and a missing clock rate reads as
    // 0.
    EXPECT_EQ(CpuTextFromCpuInfo("vendor_id : AuthenticAMD\ncpu family : 23\nmodel : 1\n"),
        "AuthenticAMD, Family 23 Model 1 (0 MHz)");
    EXPECT_EQ(CpuTextFromCpuInfo(""), "???, ??? (0 MHz)");
}

TEST(DebugProtText, SystemBlockHasItsSixLines)
{
    const std::string text = GetSystemText();
    const char* starts[] = {"PCID: [", "OS: ", "CPU: ", "RAM: phys=", "User: ", "Membership: ["};
    size_t pos = 0;
    for (const char* s : starts) {
        ASSERT_EQ(text.compare(pos, std::strlen(s), s), 0) << text;
        // Steps past the line end to the next label. A missing line end makes npos + 2 wrap to 1,
        // which the following checks reject.
        pos = text.find("\r\n", pos) + 2;
    }
    EXPECT_EQ(pos, text.size());
    EXPECT_TRUE(std::regex_search(text, std::regex("Is Admin: (yes|no), Session: (hide|show)\r\n")));
}

TEST(DebugProtText, FileAndModuleBlocks)
{
    EXPECT_EQ(GetFileInfoText("no-such-program-hvk"), "SearchPath [no-such-program-hvk] ERROR = 2\r\n");
    const std::string sh = GetFileInfoText("sh");
    EXPECT_EQ(sh.rfind("SearchPath = [", 0), 0u);
    EXPECT_NE(sh.find("GetFileAttributesEx:\r\nFileAttributes = 0x"), std::string::npos) << sh;
    EXPECT_NE(
        sh.find("::GetFileVersionInfoSize ERROR=1813\r\nGetFileVersionInfo:\r\nCompany   = []\r\n"), std::string::npos)
        << sh;

    const std::string mods = GetModulesText();
    ASSERT_EQ(mods.rfind("LOADED MODULES >> ===========================\r\n", 0), 0u);
    EXPECT_NE(mods.find("TarnLogTests]"), std::string::npos);
    EXPECT_NE(mods.find("vp=7.80.871"), std::string::npos); // our own program carries the build's version
    // Sorted by base address.
    std::regex line("([0-9A-F]{16})-[0-9A-F]{16} \\[");
    // Sixteen fixed uppercase hex digits make string order equal numeric order. The empty start
    // sorts below every address, and finding it still empty afterwards means no line matched.
    std::string last;
    for (auto it = std::sregex_iterator(mods.begin(), mods.end(), line); it != std::sregex_iterator(); ++it) {
        EXPECT_LE(last, (*it)[1].str());
        last = (*it)[1].str();
    }
    EXPECT_FALSE(last.empty());
}

TEST(SecretFilterTest, MasksRegisteredValuesAndKnownKeys)
{
    std::string t = "user=bob password=abc123 other";
    EXPECT_TRUE(SecretFilter::Scrub(t));
    EXPECT_EQ(t, "user=bob password=(secret, 6 bytes) other");
    t = "Authorization: Basic dXNlcjpwdw==\r\nHost: x";
    SecretFilter::Scrub(t);
    EXPECT_EQ(t, "Authorization: (secret, 18 bytes)\r\nHost: x");
    SecretFilter::Register("K3yBl0ck!");
    SecretFilter::Register("abc"); // too short to look for
    t = "key K3yBl0ck! and abc";
    SecretFilter::Scrub(t);
    EXPECT_EQ(t, "key (secret, 9 bytes) and abc");
    // Ends the registration, so the same text now passes unmasked.
    SecretFilter::Unregister("K3yBl0ck!");
    t = "key K3yBl0ck!";
    EXPECT_FALSE(SecretFilter::Scrub(t));
    t = "PASSWORD=(secret, 4 bytes)";
    EXPECT_FALSE(SecretFilter::Scrub(t)); // masking twice changes nothing
}

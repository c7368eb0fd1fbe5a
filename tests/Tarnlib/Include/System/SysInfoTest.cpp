/*
 * Checks the texts that describe the system: Windows version and edition, UTC offset, key
 * combinations, thread priority and machine names. Version texts come from records built by Nt,
 * and offsets from a time zone set through ScopedTz. The machine tests ask the running system, so
 * they mostly check the form of an answer and not its exact value.
 */
#include "KeyNames.h"
#include "SysInfo.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <thread>

namespace {

OsVersionInfo Nt(uint32_t major, uint32_t minor, uint8_t productType, uint16_t suite = 0,
    uint16_t arch = PROCESSOR_ARCHITECTURE_INTEL, std::string sp = {}, uint32_t info = 0)
{
    OsVersionInfo vi;
    vi.platformId = 2;
    vi.majorVersion = major;
    vi.minorVersion = minor;
    vi.buildNumber = 0x0A002600u | 2600u; // only the low 16 bits are shown
    vi.productType = productType;
    vi.suiteMask = suite;
    vi.nativeArchitecture = arch;
    vi.servicePack = std::move(sp);
    vi.productInfoType = info;
    return vi;
}

// Sets TZ for one test and puts the old value back.
class ScopedTz {
public:
    explicit ScopedTz(const char* tz)
    {
        // The old value is copied before setenv, which may invalidate the pointer. tzset then
        // makes the C library read the new zone.
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (old)
            old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTz()
    {
        // had_ tells a TZ that was unset from one that was empty, so each is put back as it was.
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

} // namespace

TEST(SysInfo, OsTextFromVersionRecords)
{
    // The OR mixes bits in the low half as well: 0x2600 | 0x0A28 is 0x2E28, so the texts show
    // 11816 and not 2600.
    const unsigned build = (0x0A002600u | 2600u) & 0xFFFF;
    struct Case {
        OsVersionInfo vi;
        std::string text;
    };
    // The INTEL records also expect "64-bit", so that part does not follow the record's
    // architecture. The suite bits choose the edition: 0x0200 gives Home Edition and 0x0002
    // Enterprise.
    const Case cases[] = {
        {Nt(5, 1, 1, 0, PROCESSOR_ARCHITECTURE_INTEL, "Service Pack 3"),
            "Windows XP (Professional), 64-bit, " + std::to_string(build) + " [Service Pack 3]"},
        {Nt(5, 1, 1, 0x0200), "Windows XP (Home Edition), 64-bit, " + std::to_string(build)},
        {Nt(5, 2, 3, 0x0002, PROCESSOR_ARCHITECTURE_AMD64),
            "Windows Server 2003 (Enterprise x64 Edition), 64-bit, " + std::to_string(build)},
        {Nt(5, 2, 3, 0, PROCESSOR_ARCHITECTURE_IA64), "Windows Server 2003, 64-bit, " + std::to_string(build)},
        {Nt(6, 1, 1, 0, PROCESSOR_ARCHITECTURE_AMD64, {}, 1),
            "Windows 7 (Ultimate Edition), 64-bit, " + std::to_string(build)},
        // Pro edition of Windows 10: type 48 has no name, so no edition part.
        {Nt(10, 0, 1, 0, PROCESSOR_ARCHITECTURE_AMD64, {}, 48), "Windows 10, 64-bit, " + std::to_string(build)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetOsText(&c.vi), c.text);

    // Version 6.4 has no name in the table, so the raw fields are printed instead.
    OsVersionInfo odd = Nt(6, 4, 1);
    odd.buildNumber = 9841;
    odd.servicePack = "x";
    EXPECT_EQ(GetOsText(&odd), "ma=6 mi=4 bu=9841 pl=2 v=[x]");
    EXPECT_EQ(GetOsText(nullptr), "");
    OsVersionInfo plain = Nt(5, 1, 1);
    // Only the size differs from a record that has an edition, and with 148 the edition text is
    // empty.
    plain.size = 148;
    EXPECT_EQ(GetOsEditionText(&plain), "");
    EXPECT_EQ(ProductTypeText(0), "An unknown product");
    EXPECT_EQ(ProductTypeText(40), "Server Standard Edition (Core)");
}

TEST(SysInfo, UtcOffsetTextTakesTheSignOfTheWholeOffset)
{
    EXPECT_EQ(UtcOffsetText(60), "(GMT+1:00)");
    EXPECT_EQ(UtcOffsetText(-330), "(GMT-5:30)");
    EXPECT_EQ(UtcOffsetText(0), "(GMT+0:00)");
    // The hour part is 0 and cannot carry a minus, so the sign has to come from the whole offset.
    EXPECT_EQ(UtcOffsetText(-30), "(GMT-0:30)");
    EXPECT_EQ(UtcOffsetText(345), "(GMT+5:45)");
}

TEST(SysInfo, UtcOffsetIsTheOneInForceNow)
{
    {
        ScopedTz tz("UTC0");
        EXPECT_EQ(GetUtcOffsetText(), "(GMT+0:00)");
    }
    {
        // TZ strings count hours west of UTC as positive, the reverse of the offset returned here.
        ScopedTz tz("XST+0:30"); // half an hour west of UTC
        EXPECT_EQ(GetUtcOffsetMinutes(), -30);
        EXPECT_EQ(GetUtcOffsetText(), "(GMT-0:30)");
    }
    {
        // Daylight saving the whole year: the offset now is the summer one.
        ScopedTz tz("AAA-1BBB,J1/0,J365/25");
        // AAA-1 is 60 minutes east and summer time adds another 60. It ends at hour 25 of day 365,
        // past the end of the year, so it is in force on every date.
        EXPECT_EQ(GetUtcOffsetMinutes(), 120);
    }
}

TEST(SysInfo, KeyComboTexts)
{
    EXPECT_EQ(GetKeyComboText(0), "");
    // The high byte holds the modifiers, 1 Shift, 2 Ctrl and 4 Alt, and the low byte a character.
    // 0x0626 is Ctrl+Alt with 0x26, the ampersand, which is written twice.
    EXPECT_EQ(GetKeyComboText(0x0626), "Ctrl+Alt+&&");
    EXPECT_EQ(GetKeyComboText(0x0120), "Shift+, Space");
    EXPECT_EQ(GetKeyComboText(0x0041), "A");
}

TEST(SysInfo, HotKeyTexts)
{
    EXPECT_EQ(HotKeyToText(0), "");
    EXPECT_EQ(HotKeyToText(0x10000), ""); // only the low 16 bits count
    // Here the low byte is a virtual key code and not a character: 0x74 is F5.
    EXPECT_EQ(HotKeyToText(0x0274), "Ctrl+F5");
    EXPECT_EQ(HotKeyToText(0x0122), "Shift+PgDown");
    EXPECT_EQ(HotKeyToText(0x0371), "Ctrl+Shift+F2");
    EXPECT_EQ(HotKeyToText(0x042E), "Alt+Del");
    // The order of the names is fixed as Ctrl, Shift, Alt, although Shift is the lowest bit.
    EXPECT_EQ(HotKeyModifierText(7), "Ctrl+Shift+Alt+");
    // The logo keys by the name this desktop gives them.
    EXPECT_EQ(HotKeyToText(0x025B), "Ctrl+Left Super");
    EXPECT_EQ(HotKeyToText(0x005C), "Right Super");
}

TEST(SysInfo, WorkersRunOneStepBelowTheirStarter)
{
    int atNormal = 0, atLowest = 0;
    // Runs on a thread of its own, so the lowered priority ends with it and does not slow the
    // later tests.
    std::thread t([&] {
        ApplyThreadPriorityLevel(0);
        atNormal = GetThreadPriorityLevel();
        ApplyThreadPriorityLevel(19);
        atLowest = GetThreadPriorityLevel();
    });
    t.join();
    // One step below 19 would be 20, but 19 is the highest nice value, so the level stays there.
    EXPECT_EQ(atLowest, 19);
    EXPECT_GE(atNormal, 1); // one above the nice value the test runs at
}

TEST(SysInfo, MachineTexts)
{
    const std::string name = GetComputerNameText();
    // Three characters mean the brackets and at least one character of a name.
    ASSERT_GE(name.size(), 3u);
    EXPECT_EQ(name.front(), '[');
    EXPECT_EQ(name.back(), ']');
    const std::string mac = GetMacAddressText();
    // An empty text is accepted too, so the test does not depend on a network adapter.
    EXPECT_TRUE(mac.empty() || mac.rfind("mac0-", 0) == 0) << mac;
    std::string user;
    EXPECT_TRUE(GetUserNameText(user));
    EXPECT_FALSE(user.empty());
    EXPECT_EQ(GetOsBitsText(), "64-bit");
    EXPECT_NE(GetLinuxOsText().find("64-bit"), std::string::npos);
}

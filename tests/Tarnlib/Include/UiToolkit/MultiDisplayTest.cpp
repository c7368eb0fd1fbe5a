/*
 * Checks how monitors are identified and chosen, and how the screen scale picks sizes. Hand-built
 * EDID blocks go through the parser, first from memory and then from a temporary directory laid
 * out like the system's connector tree; the serial number read there becomes part of the monitor's
 * id. The display tests pass in made-up screens, so positions and the primary monitor are known,
 * and EnumScreens has to run before any lookup. The scale tests need no display until the last
 * check.
 */
#include "DpiInfo.h"
#include "EdidInfo.h"
#include "MultiDisplay.h"
#include "UiTestApp.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// Writes one 18-byte display descriptor: three zero bytes, the tag, a byte left as it is, and 13
// bytes of text. The spaces go in first, then the text, cut at 13, then a newline if there is room
// for it.
void PutDescriptor(std::array<uint8_t, 128>& e, size_t off, uint8_t tag, const char* text)
{
    e[off] = e[off + 1] = e[off + 2] = 0;
    e[off + 3] = tag;
    std::memset(&e[off + 5], ' ', 13);
    std::memcpy(&e[off + 5], text, std::min<size_t>(13, std::strlen(text)));
    if (std::strlen(text) < 13)
        e[off + 5 + std::strlen(text)] = '\n';
}

// A 128-byte block with a timing descriptor first, then name and serial.
std::array<uint8_t, 128> MakeEdid(bool goodChecksum = true)
{
    std::array<uint8_t, 128> e {};
    const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::memcpy(e.data(), header, 8);
    e[18] = 1;
    e[19] = 4;
    // A non-zero start marks a timing, so the parser has to pass over this block and go on with
    // those at 72, 90 and 108, each 18 bytes further.
    e[54] = 0x3A; // detailed timing: not a display descriptor
    e[55] = 0x01;
    PutDescriptor(e, 72, 0xFF, "SN 0042 ");
    // This name is exactly 13 characters long, so it has no closing newline and the parser must
    // stop at the field's end. The serial is shorter and ends in a space that the parser trims.
    PutDescriptor(e, 90, 0xFC, "Court View 24");
    PutDescriptor(e, 108, 0xFD, "range");
    unsigned sum = 0;
    for (size_t i = 0; i < 127; ++i)
        sum += e[i];
    // All 128 bytes must add up to 0 modulo 256. A remainder of 16 gives 240; the outer modulo
    // turns 256 into 0 when the remainder is 0.
    e[127] = static_cast<uint8_t>((256 - sum % 256) % 256 + (goodChecksum ? 0 : 1));
    return e;
}

} // namespace

TEST(EdidTest, NameSerialAndVersion)
{
    const auto e = MakeEdid();
    structEdidInfo info;
    ASSERT_EQ(ParseEdid(e.data(), e.size(), &info), 1);
    EXPECT_EQ(info.size, 128);
    EXPECT_EQ(info.headerValid, 1);
    EXPECT_EQ(info.version, 1);
    EXPECT_EQ(info.revision, 4);
    EXPECT_EQ(info.monitorName, "Court View 24");
    EXPECT_EQ(info.serialNumber, "SN 0042");
}

TEST(EdidTest, BadChecksumStillReadsShortBlockDoesNot)
{
    const auto bad = MakeEdid(false);
    structEdidInfo info;
    EXPECT_EQ(ParseEdid(bad.data(), bad.size(), &info), 1);
    EXPECT_EQ(info.monitorName, "Court View 24");
    // The same info is reused here, which shows that a failed parse clears the earlier result
    // instead of leaving the old name in it.
    EXPECT_EQ(ParseEdid(bad.data(), 127, &info), 0);
    EXPECT_EQ(info.size, 0);
    EXPECT_TRUE(info.monitorName.empty());
    auto broken = MakeEdid();
    // A damaged header does not make the parse fail; callers have to look at headerValid.
    broken[1] = 0;
    ASSERT_EQ(ParseEdid(broken.data(), broken.size(), &info), 1);
    EXPECT_EQ(info.headerValid, 0);
}

TEST(EdidTest, FoundUnderTheDrmConnector)
{
    const auto dir = std::filesystem::temp_directory_path() / ("drm-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "card0-HDMI-A-1");
    std::filesystem::create_directories(dir / "card0-DP-2");
    const auto e = MakeEdid();
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before it is read below.
    std::ofstream(dir / "card0-HDMI-A-1" / "edid", std::ios::binary)
        .write(reinterpret_cast<const char*>(e.data()), e.size());
    structEdidInfo info;
    // The screen is called HDMI-1 but the connector directory says HDMI-A-1, and the lookup has to
    // match the two.
    EXPECT_EQ(GetEdidForDevice("HDMI-1", &info, dir.string()), 1);
    EXPECT_EQ(info.serialNumber, "SN 0042");
    EXPECT_EQ(GetEdidForDevice("DP-2", &info, dir.string()), 0); // no edid file
    EXPECT_EQ(GetEdidForDevice("VGA-1", &info, dir.string()), 0);

    CMultiDisplay displays;
    ScreenDesc s;
    s.name = "HDMI-1";
    s.geometry = QRect(0, 0, 1920, 1080);
    s.available = QRect(0, 0, 1920, 1040);
    displays.EnumScreens({s}, dir.string());
    ASSERT_EQ(displays.Monitors().size(), 1u);
    // The id is the screen name, '#' and the serial number; without a serial it is the name alone,
    // as with "DP-1" in the next test.
    EXPECT_EQ(displays.Monitors()[0].monitorId, "HDMI-1#SN 0042");
    EXPECT_EQ(displays.Monitors()[0].primary, 1);
    EXPECT_NE(displays.GetLogText().find("MultiDisplay: 0. DisplayDevice (0,0,1920x1080)"), std::string::npos);
    EXPECT_NE(displays.GetLogText().find("[Court View 24]:[SN 0042]"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(MultiDisplayTest, WindowsBelongToTheMonitorOfTheirCentre)
{
    TestApp();
    CMultiDisplay d;
    ScreenDesc left, right;
    left.name = "DP-1";
    left.geometry = left.available = QRect(0, 0, 1000, 800);
    right.name = "DP-2";
    right.geometry = right.available = QRect(1000, 0, 1000, 800);
    right.primary = true;
    // The missing directory keeps the EDID data of the real machine out, so the ids are plain
    // screen names.
    d.EnumScreens({left, right}, "/nonexistent");
    // The centre decides: 900 + 300 / 2 = 1050 lies on the right screen. If no screen holds the
    // centre, an overlapping one is taken, and failing that the primary.
    EXPECT_EQ(d.GetMonitorOfRect(QRect(900, 100, 300, 200))->monitorId, "DP-2");  // centre 1050
    EXPECT_EQ(d.GetMonitorOfRect(QRect(600, 100, 300, 200))->monitorId, "DP-1");  // centre 750
    EXPECT_EQ(d.GetMonitorOfRect(QRect(-250, 700, 300, 300))->monitorId, "DP-1"); // overlaps only
    EXPECT_EQ(d.GetMonitorOfRect(QRect(5000, 5000, 10, 10))->monitorId, "DP-2");  // primary
    EXPECT_EQ(d.GetMonitorById("HDMI-9")->monitorId, "DP-2");
    EXPECT_EQ(d.GetMonitorById("DP-1")->monitorId, "DP-1");
    QRect r;
    // An empty id means there is no stored monitor and gives false; an unknown one gives true with
    // the available area of the primary monitor.
    EXPECT_FALSE(CMultiDisplay::PlacementMonitorRect("", &r, &d));
    EXPECT_TRUE(CMultiDisplay::PlacementMonitorRect("gone", &r, &d));
    EXPECT_EQ(r, right.available);
}

TEST(MultiDisplayTest, EmptyDesktopGetsTheDefaultMonitor)
{
    TestApp();
    CMultiDisplay d;
    d.EnumScreens({}, "/nonexistent");
    ASSERT_EQ(d.Monitors().size(), 1u);
    EXPECT_EQ(d.Monitors()[0].monitorId, "Default Monitor");
    EXPECT_EQ(d.Monitors()[0].primary, 1);
    EXPECT_NE(d.GetLogText().find("SetDefaultMonitor: ["), std::string::npos);
    CMultiDisplay live;
    live.EnumMonitors();
    EXPECT_FALSE(live.Monitors().empty());
}

TEST(DpiInfoTest, LevelsAndSizes)
{
    struct Row {
        float scale;
        int level, iconSmall, iconLarge, image, gap, dpiIcon;
    };
    // A scale between two steps takes the lower level: 1.2 counts as 1.0 and 1.75 as 1.5. The last
    // column has steps of its own, so 1.25 already gives 32 there while the large icon stays at
    // 24.
    const Row rows[] = {
        {1.0f, 0, 16, 24, 16, 4, 24},
        {1.2f, 0, 16, 24, 16, 4, 24},
        {1.25f, 1, 16, 24, 16, 5, 32},
        {1.5f, 2, 24, 32, 24, 6, 32},
        {1.75f, 2, 24, 32, 24, 6, 48},
        {2.0f, 3, 32, 32, 32, 8, 48},
    };
    for (const Row& r : rows) {
        const CDpiInfo d(r.scale);
        EXPECT_EQ(d.GetLevel(), r.level) << r.scale;
        EXPECT_EQ(d.GetIconSize(false), r.iconSmall) << r.scale;
        EXPECT_EQ(d.GetIconSize(true), r.iconLarge) << r.scale;
        EXPECT_EQ(d.GetImageSize().width(), r.image) << r.scale;
        EXPECT_EQ(d.GetItemGap(), r.gap) << r.scale;
        EXPECT_EQ(IconDpiSize(r.scale), r.dpiIcon) << r.scale;
    }
    // What the level leaves over: 1.75 falls in the level of 1.5, so about 1.17 remains to be
    // scaled.
    EXPECT_FLOAT_EQ(CDpiInfo(1.75f).GetResidualScale(), 1.75f / 1.5f);
    EXPECT_FLOAT_EQ(CDpiInfo(1.1f).GetResidualScale(), 1.1f);
    TestApp();
    EXPECT_GT(CDpiInfo::ScreenScale(), 0.0f);
}

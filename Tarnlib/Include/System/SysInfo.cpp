/*
 * Turns facts about the system, the user and the process into short texts and numbers. One group
 * works on a version record handed in: GetOsText finds the name, asks GetOsEditionText for the
 * edition and joins them, and from major version 6 on the edition comes from the product type. The
 * other group asks uname, the C library or the hvk::platform functions about the running machine,
 * and has a set answer for most failures, such as a placeholder text or a special number.
 */
#include "SysInfo.h"

#include "HostInfo.h"
#include "KeyNames.h"
#include "MessError.h"
#include "STLHelper.h"

#include <cstdlib>
#include <ctime>
#include <sys/utsname.h>

namespace {

constexpr uint16_t VER_SUITE_ENTERPRISE = 0x0002;
constexpr uint16_t VER_SUITE_DATACENTER = 0x0080;
constexpr uint16_t VER_SUITE_PERSONAL = 0x0200;
constexpr uint16_t VER_SUITE_BLADE = 0x0400;

// Returns null for a version outside the two lists, which makes GetOsText print the raw numbers
// instead. Major and minor must both match exactly, so 6.4 has no name.
const char* OsName(const OsVersionInfo& vi)
{
    if (vi.platformId == 1 && vi.majorVersion == 4) {
        switch (vi.minorVersion) {
        case 0: return "Windows 95";
        case 10: return "Windows 98";
        case 90: return "Windows ME";
        }
        return nullptr;
    }
    if (vi.platformId != 2)
        return nullptr;
    struct Name {
        uint32_t major, minor;
        const char* name;
    };
    static constexpr Name kNames[] = {
        {4, 0, "Windows NT40"},
        {5, 0, "Windows 2000"},
        {5, 1, "Windows XP"},
        {5, 2, "Windows Server 2003"},
        {6, 0, "Windows Vista"},
        {6, 1, "Windows 7"},
        {6, 2, "Windows 8"},
        {6, 3, "Windows 8.1"},
        {10, 0, "Windows 10"},
    };
    for (const Name& n : kNames)
        if (n.major == vi.majorVersion && n.minor == vi.minorVersion)
            return n.name;
    return nullptr;
}

} // namespace

// Version 6.1, build 7601, product type 1 and service pack text SP1 give "Windows 7 (Ultimate
// Edition), 64-bit, 7601 [SP1]" in a 64-bit process. An empty edition or service pack leaves out
// its brackets along with the text.
std::string GetOsText(const OsVersionInfo* vi)
{
    if (!vi)
        return std::string();
    const char* name = OsName(*vi);
    if (!name)
        return FormatStr("ma=%d mi=%d bu=%d pl=%d v=[%s]", static_cast<int>(vi->majorVersion),
            static_cast<int>(vi->minorVersion), static_cast<int>(vi->buildNumber), static_cast<int>(vi->platformId),
            vi->servicePack.c_str());
    const std::string edition = GetOsEditionText(vi);
    const std::string ed = edition.empty() ? std::string() : " (" + edition + ")";
    const std::string sp = vi->servicePack.empty() ? std::string() : " [" + vi->servicePack + "]";
    // Windows 9x keeps the major and minor version in the high word of the build number, so only
    // the low word is shown: 0x040A08AE prints 2222.
    return FormatStr("%s%s, %s, %d%s", name, ed.c_str(), GetOsBitsText().c_str(),
        static_cast<int>(vi->buildNumber & 0xFFFF), sp.c_str());
}

// Picks the edition by elimination, so the order of the tests matters. Records that are not NT or
// are too short drop out first, then version 6 and later go by product type. What remains is
// decided by workstation or server, then version, then processor, then suite bits.
std::string GetOsEditionText(const OsVersionInfo* vi)
{
    if (!vi || vi->platformId != 2)
        return std::string();
    if (vi->size < 156)
        return std::string(); // the product-options key of Windows does not exist here
    if (vi->majorVersion >= 6)
        return GetProductInfoText(vi);
    const uint16_t suite = vi->suiteMask;
    const uint16_t arch = vi->nativeArchitecture;
    const bool v4 = vi->majorVersion == 4;
    const bool v52 = vi->majorVersion == 5 && vi->minorVersion == 2;
    const bool v50 = vi->majorVersion == 5 && vi->minorVersion == 0;
    if (vi->productType == 1) {
        // Tested before the version and the suite bits, so an x64 workstation gets no edition text
        // whatever they say.
        if (arch == PROCESSOR_ARCHITECTURE_AMD64)
            return std::string();
        if (v4)
            return "Workstation 4.0";
        return (suite & VER_SUITE_PERSONAL) ? "Home Edition" : "Professional";
    }
    if (vi->productType != 2 && vi->productType != 3)
        return std::string();
    if (v52) {
        if (arch == PROCESSOR_ARCHITECTURE_IA64) {
            // Datacenter comes before Enterprise here and in the branches below, so a mask with
            // both bits, 0x0082, reads as Datacenter.
            if (suite & VER_SUITE_DATACENTER)
                return "Datacenter Edition for Itanium-based Systems";
            if (suite & VER_SUITE_ENTERPRISE)
                return "Enterprise Edition for Itanium-based Systems";
            return std::string();
        }
        if (arch == PROCESSOR_ARCHITECTURE_AMD64) {
            if (suite & VER_SUITE_DATACENTER)
                return "Datacenter x64 Edition";
            if (suite & VER_SUITE_ENTERPRISE)
                return "Enterprise x64 Edition";
            return "Standard x64 Edition";
        }
        if (suite & VER_SUITE_DATACENTER)
            return "Datacenter Edition";
        if (suite & VER_SUITE_ENTERPRISE)
            return "Enterprise Edition";
        if (suite & VER_SUITE_BLADE)
            return "Web Edition";
        return "Standard Edition";
    }
    if (v50) {
        if (suite & VER_SUITE_DATACENTER)
            return "Datacenter Server";
        if (suite & VER_SUITE_ENTERPRISE)
            return "Advanced Server";
        return "Server";
    }
    return (suite & VER_SUITE_ENTERPRISE) ? "Server 4.0, Enterprise Edition" : "Server 4.0";
}

// Several types share one text, so the type cannot be recovered from it: 7 and 36 both read as the
// full standard server. Types 33 to 35 and those above 41 give an empty string, and GetOsText then
// shows no edition.
std::string ProductTypeText(uint32_t type)
{
    switch (type) {
    case 0: return "An unknown product";
    case 1:
    case 28: return "Ultimate Edition";
    case 2:
    case 5: return "Home Basic Edition";
    case 3:
    case 26: return "Home Premium Edition";
    case 4:
    case 27: return "Enterprise Edition";
    case 6:
    case 16: return "Business Edition";
    case 7:
    case 36: return "Server Standard Edition (Full)";
    case 8:
    case 37: return "Server Datacenter Edition (Full)";
    case 9: return "Small Business Server";
    case 10:
    case 38: return "Server Enterprise Edition (Full)";
    case 11: return "Starter Edition";
    case 12:
    case 39: return "Server Datacenter Edition (Core)";
    case 13:
    case 40: return "Server Standard Edition (Core)";
    case 14:
    case 41: return "Server Enterprise Edition (Core)";
    case 15: return "Server Enterprise Edition for Itanium-based Systems";
    case 17: return "Web Server Edition (Full)";
    case 18: return "Cluster Server Edition";
    case 19: return "Home Server Edition";
    case 20: return "Storage Server Express Edition";
    case 21: return "Storage Server Standard Edition";
    case 22: return "Storage Server Workgroup Edition";
    case 23: return "Storage Server Enterprise Edition";
    case 24: return "Server for Small Business Edition";
    case 25: return "Small Business Server Premium Edition";
    case 29: return "Web Server Edition (Core)";
    case 30: return "Windows Essential Business Server Management Server";
    case 31: return "Windows Essential Business Server Security Server";
    case 32: return "Windows Essential Business Server Messaging Server";
    }
    return std::string();
}

std::string GetProductInfoText(const OsVersionInfo* vi)
{
    // A null record counts as type 0 and therefore yields "An unknown product", not an empty
    // string.
    return ProductTypeText(vi ? vi->productInfoType : 0);
}

std::string GetOsBitsText()
{
    return sizeof(void*) == 8 ? "64-bit" : "32-bit";
}

uint16_t GetNativeProcessorArchitecture()
{
    struct utsname u;
    if (uname(&u) != 0)
        return PROCESSOR_ARCHITECTURE_UNKNOWN;
    const std::string m = u.machine;
    if (m == "x86_64" || m == "amd64")
        return PROCESSOR_ARCHITECTURE_AMD64;
    if (m == "ia64")
        return PROCESSOR_ARCHITECTURE_IA64;
    if (m == "aarch64" || m == "arm64")
        return PROCESSOR_ARCHITECTURE_ARM64;
    // Matches i386 to i686: four characters, an i in front and 86 at the end. The second character
    // is not checked.
    if (m.size() == 4 && m[0] == 'i' && m.substr(2) == "86")
        return PROCESSOR_ARCHITECTURE_INTEL;
    return PROCESSOR_ARCHITECTURE_UNKNOWN;
}

std::string GetLinuxOsText()
{
    // Parts the platform could not supply are left out together with their punctuation. Only the
    // name has a substitute, so the text starts with "Linux" at the least.
    const hvk::platform::OsRelease r = hvk::platform::ReadOsRelease();
    std::string text = r.prettyName.empty() ? std::string("Linux") : r.prettyName;
    text += ", " + GetOsBitsText();
    if (!r.kernel.empty())
        text += ", kernel " + r.kernel;
    if (!r.machine.empty())
        text += " (" + r.machine + ")";
    return text;
}

std::string GetComputerNameText()
{
    const std::string name = hvk::platform::HostName();
    return "[" + (name.empty() ? std::string("???") : name) + "]";
}

std::string GetFixedVolumesText()
{
    std::string out;
    for (const auto& v : hvk::platform::FixedVolumes(2)) {
        if (!out.empty())
            out += ' ';
        out += FormatStr("%s-%08X", v.mountPoint.c_str(), v.serial);
    }
    return out;
}

// Lists at most the first two adapters, numbered from 0. A successful call without adapters gives
// an empty string, while a failed one gives the error text.
std::string GetMacAddressText()
{
    std::vector<std::vector<uint8_t>> addrs;
    uint32_t err = 0;
    if (!hvk::platform::AdapterAddresses(addrs, err))
        return FormatStr("mac_err1:0x%X", err);
    std::string out;
    for (size_t i = 0; i < addrs.size() && i < 2; ++i) {
        const auto& a = addrs[i];
        if (!out.empty())
            out += ' ';
        // Reads six bytes, so each address in the list must have at least that many.
        out += FormatStr("mac%d-%02x%02x%02x%02x%02x%02x", static_cast<int>(i), a[0], a[1], a[2], a[3], a[4], a[5]);
    }
    return out;
}

bool GetUserNameText(std::string& out, CMessError* err)
{
    out.clear();
    uint32_t code = 0;
    if (hvk::platform::UserName(out, code))
        return true;
    // Without a record from the caller the error goes into the shared g_MessErr, so a failure is
    // recorded either way. The code is the one UserName returned.
    CMessError& e = err ? *err : g_MessErr;
    e.SetError("U7QXHN4M2KD9TLE", code, {}, "getpwuid_r of the effective user\r\n");
    return false;
}

bool IsServiceProcess()
{
    return hvk::platform::IsWithoutSession();
}

int GetUtcOffsetMinutes()
{
    int minutes = 0;
    // Real offsets stay far inside one day's 1440 minutes, so -9999 cannot be mistaken for one.
    if (!hvk::platform::UtcOffsetMinutesAt(static_cast<int64_t>(std::time(nullptr)), minutes))
        return -9999;
    return minutes;
}

std::string UtcOffsetText(int minutes)
{
    // The sign belongs to the whole offset: -30 minutes reads GMT-0:30, not GMT+0:30.
    const char sign = minutes < 0 ? '-' : '+';
    // Dividing the absolute value keeps hours and minutes free of a sign of their own: -210 gives
    // 3 and 30, hence (GMT-3:30).
    const int a = minutes < 0 ? -minutes : minutes;
    return FormatStr("(GMT%c%d:%02d)", sign, a / 60, a % 60);
}

std::string GetUtcOffsetText()
{
    return UtcOffsetText(GetUtcOffsetMinutes());
}

bool IsDotNet20Installed()
{
    return true;
}

int GetThreadPriorityLevel()
{
    const int nice = hvk::platform::ThreadNice();
    // Nice 0 gives 1 and 18 gives 19; 19 and above stay at 19. The result is an absolute value, so
    // it must be read in the starting thread and applied in the new one.
    return nice >= 19 ? 19 : nice + 1;
}

void ApplyThreadPriorityLevel(int level)
{
    hvk::platform::SetThreadNice(level);
}

// Unlike HotKeyToText, this takes the low byte as a character, not as a virtual-key code. 0x0226
// gives Ctrl+&& in English, since 0x26 is the ampersand, which menu and button labels need doubled
// to show one.
std::string GetKeyComboText(uint16_t keyCode)
{
    if (keyCode == 0)
        return std::string();
    std::string text = HotKeyModifierText(static_cast<uint8_t>(keyCode >> 8));
    const char c = static_cast<char>(keyCode & 0xFF);
    if (c == '&')
        text += "&&";
    else if (c == ' ')
        text += ", Space";
    else
        text += c;
    return text;
}

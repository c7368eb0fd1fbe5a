/*
 * Reads a monitor's name and serial number out of its EDID block, found through the DRM directory.
 * GetEdidForDevice reduces the screen name and each connector entry to one spelling, and hands the
 * file of a matching entry to ParseEdid. ParseEdid clears the record before it looks at the data,
 * so a failed read leaves no old values behind.
 */
#include "EdidInfo.h"
#include "STLHelper.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Descriptor text is at most 13 bytes, ended by LF when shorter.
std::string DescriptorText(const uint8_t* d)
{
    // The text follows five bytes of descriptor header.
    std::string t(reinterpret_cast<const char*>(d + 5), 13);
    const size_t lf = t.find('\n');
    if (lf != std::string::npos)
        t.resize(lf);
    // NUL bytes become blanks so that TrimSpace can take them off the ends.
    std::replace_if(
        t.begin(), t.end(), [](char c) { return c == '\0'; }, ' ');
    return TrimSpace(t);
}

} // namespace

int ParseEdid(const uint8_t* data, size_t size, structEdidInfo* out)
{
    if (!out)
        return 0;
    *out = structEdidInfo();
    // 128 bytes cover every fixed offset read below; the last descriptor ends at 108 + 18 = 126.
    if (!data || size < 128)
        return 0;
    static const uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    out->size = static_cast<int>(size);
    // A wrong header is only recorded; parsing goes on and still returns 1.
    out->headerValid = std::equal(kHeader, kHeader + 8, data) ? 1 : 0;
    out->version = data[18];
    out->revision = data[19];
    for (size_t off : {54u, 72u, 90u, 108u}) {
        const uint8_t* d = data + off;
        // A descriptor that starts with non-zero bytes holds a display timing, not text.
        if (d[0] != 0 || d[1] != 0 || d[2] != 0)
            continue;
        if (d[3] == 0xFC)
            out->monitorName = DescriptorText(d);
        else if (d[3] == 0xFF)
            out->serialNumber = DescriptorText(d);
    }
    return 1;
}

std::string NormalizeConnectorName(const std::string& name)
{
    std::string n = name;
    // The DRM entry's "cardN-" prefix.
    if (n.rfind("card", 0) == 0) {
        const size_t dash = n.find('-');
        if (dash != std::string::npos)
            n = n.substr(dash + 1);
    }
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::toupper(c); });
    const size_t hdmiA = n.find("HDMI-A-");
    if (hdmiA != std::string::npos)
        n.erase(hdmiA + 4, 2);
    // Traced: "card0-HDMI-A-1" loses its prefix, "HDMI-A-1" becomes "HDMI-1", and without dashes
    // it is "HDMI1".
    n.erase(std::remove(n.begin(), n.end(), '-'), n.end());
    return n;
}

int GetEdidForDevice(const std::string& connector, structEdidInfo* out, const std::string& drmRoot)
{
    if (out)
        *out = structEdidInfo();
    const std::string key = NormalizeConnectorName(connector);
    std::error_code ec;
    if (key.empty() || !std::filesystem::is_directory(drmRoot, ec))
        return 0;
    for (const auto& entry : std::filesystem::directory_iterator(drmRoot, ec)) {
        const std::string name = entry.path().filename().string();
        // Entries without a dash, such as "card0", are the graphics cards themselves and not
        // connectors.
        if (name.rfind("card", 0) != 0 || name.find('-') == std::string::npos || NormalizeConnectorName(name) != key)
            continue;
        std::ifstream f(entry.path() / "edid", std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // An empty or short file does not end the search, since another card may have a connector
        // of the same name.
        if (ParseEdid(bytes.data(), bytes.size(), out))
            return 1;
    }
    return 0;
}

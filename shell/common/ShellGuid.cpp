/*
 * Compares GUIDs and converts them to and from text. Both text forms share one formatter,
 * GuidToText only adding the braces, and GuidFromText reads back what GuidToText writes.
 */
#include "ShellGuid.h"

#include <cstdio>
#include <cstring>

bool GuidEqual(const GUID& a, const GUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3
        && std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

std::string GuidToLogText(const GUID& g)
{
    // The text takes 36 characters and a terminating null, so 40 is enough.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", unsigned(g.Data1),
        unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
        g.Data4[6], g.Data4[7]);
    return buf;
}

std::string GuidToText(const GUID& g)
{
    return "{" + GuidToLogText(g) + "}";
}

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool GuidFromText(const std::string& text, GUID* out)
{
    // Positions of the 32 digits in "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
    if (!out || text.size() != 38 || text[0] != '{' || text[37] != '}')
        return false;
    // Filled first, so *out stays unchanged when the text turns out to be malformed.
    uint8_t bytes[16];
    size_t pos = 1;
    for (int i = 0; i < 16; ++i) {
        // The dashes come after 4, 6, 8 and 10 bytes; pos then steps over them to the next digit
        // pair.
        if (pos == 9 || pos == 14 || pos == 19 || pos == 24) {
            if (text[pos] != '-')
                return false;
            ++pos;
        }
        const int hi = HexDigit(text[pos]);
        const int lo = HexDigit(text[pos + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[i] = uint8_t(hi << 4 | lo);
        pos += 2;
    }
    // The bytes are in text order, highest first, so shifting gives the same value on any machine:
    // 6F 3B 81 D4 becomes 0x6F3B81D4.
    out->Data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    out->Data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    out->Data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    std::memcpy(out->Data4, bytes + 8, 8);
    return true;
}

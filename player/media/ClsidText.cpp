/*
 * Converts class ids between text and their binary fields, and wide text to UTF-8. Parsing is all
 * or nothing: the layout is checked first, then each group of digits, and a failure anywhere gives
 * the zero id. What ClsidToStr writes, StrToClsid reads back to the same id.
 */
#include "ClsidText.h"

#include "STLHelper.h"

namespace {

// The caller must make sure that pos + digits lies inside the text. On false, out may hold the
// digits read so far.
bool HexValue(const std::string& t, size_t pos, size_t digits, uint64_t& out)
{
    out = 0;
    for (size_t i = pos; i < pos + digits; ++i) {
        const char c = t[i];
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            return false;
        out = out << 4 | uint64_t(v);
    }
    return true;
}

void AppendUtf8(std::string& s, uint32_t c)
{
    // Surrogates and values above U+10FFFF have no valid UTF-8 form. Replacing them first keeps
    // the four branches below valid; U+20AC, for instance, takes the third and gives E2 82 AC.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | c >> 6);
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | c >> 12);
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | c >> 18);
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
}

} // namespace

VidGuid StrToClsid(const std::string& t)
{
    // {8-4-4-4-12}
    if (t.size() != 38 || t[0] != '{' || t[37] != '}' || t[9] != '-' || t[14] != '-' || t[19] != '-' || t[24] != '-')
        return {};
    VidGuid g;
    uint64_t v = 0;
    if (!HexValue(t, 1, 8, v))
        return {};
    g.data1 = uint32_t(v);
    if (!HexValue(t, 10, 4, v))
        return {};
    g.data2 = uint16_t(v);
    if (!HexValue(t, 15, 4, v))
        return {};
    g.data3 = uint16_t(v);
    // Offsets of the last eight bytes' digit pairs; the jump from 22 to 25 steps over the hyphen
    // at 24.
    const size_t pos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!HexValue(t, pos[i], 2, v))
            return {};
        g.data4[i] = uint8_t(v);
    }
    return g;
}

std::string ClsidToStr(const VidGuid& g)
{
    return FormatStr("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1, g.data2, g.data3, g.data4[0],
        g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
}

std::string WideToCStr(const wchar_t* text)
{
    std::string s;
    if (!text)
        return s;
    // A negative wchar_t turns into a huge unsigned value here and so ends up as U+FFFD.
    for (const wchar_t* p = text; *p; ++p)
        AppendUtf8(s, uint32_t(*p));
    return s;
}

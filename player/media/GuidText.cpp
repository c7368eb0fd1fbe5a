/*
 * Converts ids between their fields, their stored bytes and text, and recognises the family of ids
 * in which only data1 varies. GuidFourCCText and GuidFormatTag both ask HasBaseTail first, and
 * FourCCGuid builds ids that pass that test. No state is kept between calls.
 */
#include "GuidText.h"

#include "LeBytes.h"
#include "STLHelper.h"

namespace {

// Bytes 4..15 of the common base id {xxxxxxxx-0000-0010-8000-00AA00389B71} in memory order.
constexpr uint8_t kBaseTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool HasBaseTail(const VidGuid& g)
{
    if (g.data2 != 0x0000 || g.data3 != 0x0010)
        return false;
    for (int i = 0; i < 8; ++i)
        if (g.data4[i] != kBaseTail[4 + i])
            return false;
    return true;
}

} // namespace

std::string GuidToText(const VidGuid& g, bool dashes)
{
    const char* s = dashes ? "-" : "";
    return FormatStr("%08X%s%04X%s%04X%s%02X%02X%s%02X%02X%02X%02X%02X%02X", g.data1, s, g.data2, s, g.data3, s,
        g.data4[0], g.data4[1], s, g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
}

std::optional<std::string> GuidFourCCText(const VidGuid& g)
{
    if (!HasBaseTail(g))
        return std::nullopt;
    std::string out;
    for (int i = 0; i < 4; ++i) {
        // The lowest byte of data1 is the first character, so 0x32595559 reads as "YUY2"; a bare
        // wave-format tag fails here because its upper two bytes are 0.
        const uint8_t c = uint8_t(g.data1 >> (8 * i));
        if (c < 32 || c > 127)
            return std::nullopt;
        out += char(c);
    }
    return out;
}

int32_t GuidFormatTag(const VidGuid& g)
{
    // The 16 bits are read as signed, so tag 0xFFFE gives -2; a stored tag of 0 looks the same as
    // no tag.
    return HasBaseTail(g) && (g.data1 >> 16) == 0 ? int32_t(int16_t(g.data1 & 0xFFFF)) : 0;
}

VidGuid FourCCGuid(uint32_t fourcc)
{
    VidGuid g;
    g.data1 = fourcc;
    g.data2 = 0x0000;
    g.data3 = 0x0010;
    for (int i = 0; i < 8; ++i)
        g.data4[i] = kBaseTail[4 + i];
    return g;
}

VidGuid GuidFromBytes(const uint8_t* p)
{
    VidGuid g;
    g.data1 = LeU32(p, 0);
    g.data2 = LeU16(p, 4);
    g.data3 = LeU16(p, 6);
    for (int i = 0; i < 8; ++i)
        g.data4[i] = p[8 + i];
    return g;
}

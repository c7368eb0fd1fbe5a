#include "TextUpper.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr uint64_t kEach = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x80 * kEach;

// Eight ASCII bytes at once: a-z lose their 0x20 bit. False (nothing changed) when a byte is
// not ASCII. No byte's sum reaches the next byte: each is below 0x80 and gains at most 0x1F.
bool UpperAscii8(char* p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if (w & kHighBits)
        return false;
    const uint64_t fromA = w + (0x80 - 'a') * kEach;     // high bit: the byte is 'a' or above
    const uint64_t pastZ = w + (0x80 - 'z' - 1) * kEach; // high bit: the byte is above 'z'
    w ^= ((fromA & ~pastZ) & kHighBits) >> 2;
    std::memcpy(p, &w, sizeof w);
    return true;
}

// Upper case of a two-byte character, or the character itself.
char32_t UpperOf(char32_t c)
{
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        // Dotted/dotless i, kra, n preceded by apostrophe and long s have no same-length upper
        // case; Y with diaeresis is already upper case.
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x178 || c == 0x17F)
            return c;
        const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddUpper)
            return c % 2 == 0 ? c - 1 : c;
        return c % 2 == 1 ? c - 1 : c;
    }
    if ((c >= 0x3B1 && c <= 0x3C1) || (c >= 0x3C3 && c <= 0x3CB))
        return c - 0x20;
    switch (c) {
    case 0x3C2: return 0x3A3; // final sigma
    case 0x3AC: return 0x386;
    case 0x3AD:
    case 0x3AE:
    case 0x3AF: return c - 0x25;
    case 0x3CC: return 0x38C;
    case 0x3CD:
    case 0x3CE: return c - 0x3F;
    default: break;
    }
    if (c >= 0x430 && c <= 0x44F)
        return c - 0x20;
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    return c;
}

} // namespace

void UpperUtf8InPlace(char* text, size_t len)
{
    if (!text)
        return;
    for (size_t i = 0; i < len;) {
        if (len - i >= 8 && UpperAscii8(text + i)) {
            i += 8;
            continue;
        }
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (b >= 'a' && b <= 'z')
                text[i] = static_cast<char>(b - 0x20);
            ++i;
            continue;
        }
        const unsigned char b1 = i + 1 < len ? static_cast<unsigned char>(text[i + 1]) : 0;
        if ((b & 0xE0) != 0xC0 || (b1 & 0xC0) != 0x80) {
            ++i; // longer sequences, stray continuation bytes and broken input stay unchanged
            continue;
        }
        const char32_t c = (char32_t(b & 0x1F) << 6) | char32_t(b1 & 0x3F);
        const char32_t u = UpperOf(c);
        if (u != c && u >= 0x80 && u < 0x800) {
            text[i] = static_cast<char>(0xC0 | (u >> 6));
            text[i + 1] = static_cast<char>(0x80 | (u & 0x3F));
        }
        i += 2;
    }
}

/*
 * Converts text between UTF-8, windows-1252 and UTF-16, one code point at a time. UTF-8 input goes
 * through one strict decoder, and UTF-8 output through AppendUtf8. The strict conversions stop at
 * the first malformed sequence and return false, with the text converted so far left in the
 * output; the lossy one puts in a replacement character and goes on. Nothing is shared between
 * calls but a constant table.
 */
#include "CodePage.h"

#include <cstdint>

namespace hvk::platform {

namespace {

// windows-1252 0x80-0x9F; the rest of the code page is ISO-8859-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

// Decodes one code point at in[pos]; returns false for a malformed sequence.
bool DecodeUtf8(std::string_view in, size_t& pos, char32_t& cp)
{
    // The caller must ensure pos is inside the input. pos moves only on success, and
    // Utf8ToUtf16Lossy relies on that to skip bad bytes itself.
    const auto b0 = static_cast<uint8_t>(in[pos]);
    if (b0 < 0x80) {
        cp = b0;
        ++pos;
        return true;
    }
    size_t len;
    char32_t min;
    // The lead byte gives the length, its share of the bits, and the smallest value that needs
    // this length.
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        // A continuation byte with no lead, or a byte from 0xF8 up.
        return false;
    }
    if (pos + len > in.size())
        return false;
    for (size_t i = 1; i < len; ++i) {
        const auto b = static_cast<uint8_t>(in[pos + i]);
        if ((b & 0xC0) != 0x80)
            return false;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses overlong forms, such as C0 80 for 0, values past the Unicode range, and surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    pos += len;
    return true;
}

int Cp1252ByteFor(char32_t cp)
{
    // These ranges have the same value in both sets; only 0x80 to 0x9F needs the table.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<int>(cp);
    // The index gives the byte: 0x20AC is entry 0 and yields 0x80. Without a match the result is
    // -1.
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == cp)
            return 0x80 + i;
    return -1;
}

} // namespace

// Does not check cp; callers must pass a valid code point.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string Cp1252ToUtf8(std::string_view in)
{
    std::string out;
    // Only an estimate; the string grows if many characters need two or three bytes.
    out.reserve(in.size() + in.size() / 4);
    for (char c : in) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x80)
            out.push_back(c);
        else if (b < 0xA0)
            AppendUtf8(out, kCp1252High[b - 0x80]);
        else
            AppendUtf8(out, b);
    }
    return out;
}

bool Utf8ToCp1252(std::string_view in, std::string& out, char defaultChar, bool* usedDefault)
{
    out.clear();
    out.reserve(in.size());
    if (usedDefault)
        *usedDefault = false;
    size_t pos = 0;
    while (pos < in.size()) {
        char32_t cp;
        // Malformed input fails the call, whereas a valid character without a windows-1252 byte
        // becomes defaultChar and sets the flag.
        if (!DecodeUtf8(in, pos, cp))
            return false;
        const int b = Cp1252ByteFor(cp);
        if (b < 0) {
            out.push_back(defaultChar);
            if (usedDefault)
                *usedDefault = true;
        } else {
            out.push_back(static_cast<char>(b));
        }
    }
    return true;
}

namespace {

void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp >= 0x10000) {
        // U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten DE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

} // namespace

bool Utf8ToUtf16(std::string_view in, std::u16string& out)
{
    out.clear();
    // Enough in every case, as no sequence yields more UTF-16 units than it has bytes.
    out.reserve(in.size());
    size_t pos = 0;
    while (pos < in.size()) {
        char32_t cp;
        if (!DecodeUtf8(in, pos, cp))
            return false;
        AppendUtf16(out, cp);
    }
    return true;
}

std::u16string Utf8ToUtf16Lossy(std::string_view in)
{
    std::u16string out;
    out.reserve(in.size());
    size_t pos = 0;
    while (pos < in.size()) {
        char32_t cp;
        if (DecodeUtf8(in, pos, cp)) {
            AppendUtf16(out, cp);
            continue;
        }
        // One replacement for the lead byte and the continuation bytes that follow it.
        out.push_back(u'\uFFFD');
        // Always moves at least one byte, so the loop ends. A cut-off E2 82 gives one replacement,
        // not two.
        ++pos;
        while (pos < in.size() && (static_cast<uint8_t>(in[pos]) & 0xC0) == 0x80)
            ++pos;
    }
    return out;
}

bool Utf16ToUtf8(std::u16string_view in, std::string& out)
{
    out.clear();
    out.reserve(in.size() * 3 / 2);
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t cp = in[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate must be followed directly by a low one; at the end of the input it
            // fails.
            if (i + 1 >= in.size() || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF)
                return false;
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
        }
        AppendUtf8(out, cp);
    }
    return true;
}

bool IsValidUtf8(std::string_view in)
{
    // Empty input is valid, since the loop never runs.
    size_t pos = 0;
    char32_t cp;
    while (pos < in.size())
        if (!DecodeUtf8(in, pos, cp))
            return false;
    return true;
}

} // namespace hvk::platform

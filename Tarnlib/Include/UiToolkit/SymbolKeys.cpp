#include "SymbolKeys.h"

#include "platform/CodePage.h"

#include <cerrno>
#include <iconv.h>
#include <string_view>

namespace {

struct CharsetCodePage {
    uint8_t charset;
    unsigned codePage;
};
constexpr CharsetCodePage kCharsets[] = {
    {222, 874},
    {128, 932},
    {136, 950},
    {238, 1250},
    {204, 1251},
    {0, 1252},
    {161, 1253},
    {162, 1254},
    {177, 1255},
    {178, 1256},
    {186, 1257},
    {163, 1258},
};

// Converts between UTF-8 and a Windows code page; empty on failure.
std::string Convert(const char* from, const char* to, std::string_view in)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return {};
    std::string out(in.size() * 4 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size(), dstLeft = out.size();
    char* dst = out.data();
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == size_t(-1) || srcLeft)
        return {};
    out.resize(out.size() - dstLeft);
    return out;
}

std::string CodePageName(unsigned cp)
{
    return cp == 874 ? "CP874" : cp == 932 ? "CP932" : cp == 950 ? "CP950" : "CP" + std::to_string(cp);
}

// The keys of the table, one character each: the first key of a sequence (with Ctrl) and
// the letters it combines with, or a one-key hot key (typed 0).
struct KeyFamily {
    uint16_t key;
    const char* letters; // typed characters, in the order of chars
    const char* chars;   // UTF-8 characters, one per letter
};
const KeyFamily kFamilies[] = {
    {kSymKeyCtrl | '\'', "aeiouyAEIOUYcCnNszSZ",
        "\u00E1\u00E9\u00ED\u00F3\u00FA\u00FD\u00C1\u00C9\u00CD\u00D3\u00DA\u00DD\u0107\u0106\u0144\u0143\u015B\u017A"
        "\u015A\u0179"},
    {kSymKeyCtrl | '`', "aeiouAEIOU", "\u00E0\u00E8\u00EC\u00F2\u00F9\u00C0\u00C8\u00CC\u00D2\u00D9"},
    {kSymKeyCtrl | '^', "aeiouAEIOU", "\u00E2\u00EA\u00EE\u00F4\u00FB\u00C2\u00CA\u00CE\u00D4\u00DB"},
    {kSymKeyCtrl | ':', "aeiouyAEIOUY", "\u00E4\u00EB\u00EF\u00F6\u00FC\u00FF\u00C4\u00CB\u00CF\u00D6\u00DC\u0178"},
    {kSymKeyCtrl | '~', "anoANO", "\u00E3\u00F1\u00F5\u00C3\u00D1\u00D5"},
    {kSymKeyCtrl | ',', "cCsStT", "\u00E7\u00C7\u015F\u015E\u0163\u0162"},
    {kSymKeyCtrl | '@', "aA", "\u00E5\u00C5"},
    {kSymKeyCtrl | '&', "aAoOs", "\u00E6\u00C6\u0153\u0152\u00DF"},
    {kSymKeyCtrl | '/', "oOlL", "\u00F8\u00D8\u0142\u0141"},
    {kSymKeyCtrl | '<', "cCeEnNrRsSzZ", "\u010D\u010C\u011B\u011A\u0148\u0147\u0159\u0158\u0161\u0160\u017E\u017D"},
};
struct OneKey {
    uint16_t key;
    const char* utf8;
};
const OneKey kOneKeys[] = {
    {kSymKeyCtrl | kSymKeyAlt | 'e', "\u20AC"},
    {kSymKeyCtrl | kSymKeyAlt | 'c', "\u00A9"},
    {kSymKeyCtrl | kSymKeyAlt | 'r', "\u00AE"},
    {kSymKeyCtrl | kSymKeyAlt | 't', "\u2122"},
    {kSymKeyCtrl | kSymKeyAlt | '.', "\u2026"},
    {kSymKeyCtrl | kSymKeyAlt | '-', "\u2014"},
    {kSymKeyCtrl | kSymKeyAlt | '?', "\u00BF"},
    {kSymKeyCtrl | kSymKeyAlt | '!', "\u00A1"},
};

// The one byte of the character in the character set, or 0.
uint8_t ByteIn(std::string_view utf8, unsigned codePage)
{
    if (codePage == 1252) {
        std::string b;
        bool usedDefault = false;
        hvk::platform::Utf8ToCp1252(utf8, b, '?', &usedDefault);
        return b.size() == 1 && !usedDefault ? uint8_t(b[0]) : 0;
    }
    std::string b = Convert("UTF-8", CodePageName(codePage).c_str(), utf8);
    return b.size() == 1 ? uint8_t(b[0]) : 0;
}

// The UTF-8 characters of a string, one by one.
std::vector<std::string_view> Characters(std::string_view s)
{
    std::vector<std::string_view> out;
    for (size_t i = 0; i < s.size();) {
        size_t n = 1;
        while (i + n < s.size() && (uint8_t(s[i + n]) & 0xC0) == 0x80)
            ++n;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

} // namespace

SymbolKeyTable BuildSymbolKeyTable()
{
    SymbolKeyTable table;
    for (const CharsetCodePage& cs : kCharsets) {
        if (cs.codePage == 932 || cs.codePage == 950)
            continue; // double-byte sets: no single-byte symbols
        for (const KeyFamily& f : kFamilies) {
            std::vector<std::string_view> chars = Characters(f.chars);
            for (size_t i = 0; f.letters[i] && i < chars.size(); ++i)
                if (uint8_t b = ByteIn(chars[i], cs.codePage))
                    table.push_back({b, cs.charset, f.key, uint8_t(f.letters[i])});
        }
        for (const OneKey& k : kOneKeys)
            if (uint8_t b = ByteIn(k.utf8, cs.codePage))
                table.push_back({b, cs.charset, k.key, 0});
    }
    return table;
}

uint8_t FindSymbolByHotKey(const SymbolKeyTable& table, uint16_t key, uint8_t typed, uint8_t charset)
{
    for (const SymbolKey& e : table)
        if (e.charset == charset && e.key == key && e.typed == typed)
            return e.symbol;
    return 0;
}

bool IsSymbolHotKey(const SymbolKeyTable& table, uint16_t key, uint8_t charset)
{
    for (const SymbolKey& e : table)
        if (e.charset == charset && e.key == key)
            return true;
    return false;
}

uint8_t CharsetFromCodePage(unsigned codePage)
{
    for (const CharsetCodePage& cs : kCharsets)
        if (cs.codePage == codePage)
            return cs.charset;
    if (codePage >= 10000 && codePage <= 19999)
        return 77;
    if (codePage >= 437 && codePage <= 869)
        return 255;
    return 0;
}

unsigned CodePageOfCharset(uint8_t charset)
{
    for (const CharsetCodePage& cs : kCharsets)
        if (cs.charset == charset)
            return cs.codePage;
    return charset == 77 ? 10000 : charset == 255 ? 437 : 0;
}

std::string SymbolToUtf8(uint8_t symbol, uint8_t charset)
{
    if (charset == kCharsetSymbol) {
        std::string out;
        hvk::platform::AppendUtf8(out, char32_t(0xF000 + symbol));
        return out;
    }
    unsigned cp = CodePageOfCharset(charset);
    if (!cp || !symbol)
        return {};
    const char from[] = {char(symbol), 0};
    if (cp == 1252)
        return hvk::platform::Cp1252ToUtf8(std::string_view(from, 1));
    std::string name = cp == 10000 ? "MACINTOSH" : CodePageName(cp);
    return Convert(name.c_str(), "UTF-8", std::string_view(from, 1));
}

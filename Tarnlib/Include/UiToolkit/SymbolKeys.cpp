/*
 * Builds the table of two-key symbol entries and answers hot-key questions by scanning it from the
 * front, always within one character set. The same character set number selects the code page
 * through which a symbol byte becomes UTF-8. A locale name leads to a code page, and a code page
 * to a character set, so a caller can go from the user's environment to the matching part of the
 * table. The functions keep no state between calls; the table is built once by value and passed in
 * by the caller.
 */
#include "SymbolKeys.h"

#include "platform/base/CodePage.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <iconv.h>
#include <string_view>

namespace {

struct CharsetCodePage {
    uint8_t charset;
    unsigned codePage;
};
// Read in both directions, by character set and by code page, with the first match winning. Each
// number may therefore stand only once in its column.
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
    // The target encoding comes first in iconv_open, the reverse of this function's own parameter
    // order.
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return {};
    // Four output bytes per input byte plus four spare: a single symbol byte gets a buffer of 8.
    std::string out(in.size() * 4 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size(), dstLeft = out.size();
    char* dst = out.data();
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    // An invalid or incomplete sequence counts as failure. A lone 0x81 in code page 932, the first
    // half of a two-byte character, gives an empty string.
    if (rc == size_t(-1) || srcLeft)
        return {};
    // dstLeft is the unused rest of the buffer, so this trims the zero padding behind the
    // converted text.
    out.resize(out.size() - dstLeft);
    return out;
}

std::string CodePageName(unsigned cp)
{
    return cp == 874 ? "CP874" : cp == 932 ? "CP932" : cp == 950 ? "CP950" : "CP" + std::to_string(cp);
}

// One prefix key of a character set and the symbols it types: "symbol letter" pairs,
// blank-separated ("192A 200E": 192 with A, 200 with E).
struct Group {
    uint16_t key;
    const char* pairs;
};

// The cast to uint8_t comes before widening, so a negative char cannot spill its sign into the
// modifier bits. Ctrl('^') is 0x5E | 0x200 = 0x25E.
constexpr uint16_t Ctrl(char c)
{
    return uint16_t(uint8_t(c)) | kSymKeyCtrl;
}

// kCaron shares its character with kCirc and differs only in the Alt bit (0x65E against 0x25E).
// Lookups compare the whole key code, which keeps the two apart.
constexpr uint16_t kGrave = Ctrl('`'), kAcute = Ctrl('\''), kCirc = Ctrl('^'), kTilde = Ctrl('~'), kDiaer = Ctrl(':'),
                   kRing = Ctrl('@'), kLig = Ctrl('&'), kCedil = Ctrl(','), kStroke = Ctrl('/'),
                   kCaron = Ctrl('^') | kSymKeyAlt;

// Appends a character set's entries, ordered by ascending symbol.
void Add(SymbolKeyTable& out, uint8_t charset, std::initializer_list<Group> groups)
{
    // Marks where this set begins, so that the sort below leaves the sets added earlier in place.
    const size_t first = out.size();
    for (const Group& g : groups) {
        unsigned v = 0;
        for (const char* p = g.pairs; *p; ++p) {
            // Digits build up the symbol and the next non-blank character closes the pair. For
            // "192A", v runs 1, 19, 192, then 'A' stores symbol 192 with typed 'A' and resets v.
            // Numbers must stay within 1 to 255, as they are stored in one byte and 0 means "none"
            // to the lookups.
            if (*p >= '0' && *p <= '9') {
                v = v * 10 + unsigned(*p - '0');
            } else if (*p != ' ') {
                out.push_back({uint8_t(v), charset, g.key, uint8_t(*p)});
                v = 0;
            }
        }
    }
    // The pairs arrive grouped by prefix key, so symbols are out of order across groups: 192 to
    // 249 of the first group come before 193 of the second.
    std::stable_sort(out.begin() + long(first), out.end(),
        [](const SymbolKey& a, const SymbolKey& b) { return a.symbol < b.symbol; });
}

} // namespace

SymbolKeyTable BuildSymbolKeyTable()
{
    // The prefix names the mark, the letter the base character.
    SymbolKeyTable t;
    // The five sets below hold 67, 61, 52, 22 and 31 entries. After a change to the pairs, a stale
    // sum costs at most a reallocation or some spare room.
    t.reserve(233);
    Add(t, 0,
        {{kGrave, "192A 200E 204I 210O 217U 224a 232e 236i 242o 249u"},
            {kAcute, "193A 201E 205I 208D 211O 218U 221Y 225a 233e 237i 240d 243o 250u 253y"},
            {kCirc, "194A 202E 206I 212O 219U 226a 234e 238i 244o 251u"}, {kTilde, "195A 209N 213O 227a 241n 245o"},
            {kDiaer, "159Y 196A 203E 207I 214O 220U 228a 235e 239i 246o 252u 255y"}, {kRing, "197A 229a"},
            {kLig, "140O 156o 198A 223s 230a"}, {kCedil, "199C 231c"}, {kStroke, "216O 248o"},
            {kCaron, "138S 142Z 154s 158z"}});
    Add(t, 162,
        {{kGrave, "192A 200E 204I 210O 217U 224a 232e 236i 242o 249u"},
            {kAcute, "193A 201E 205I 211O 218U 225a 233e 237i 243o 250u"},
            {kCirc, "194A 202E 206I 212O 219U 226a 234e 238i 244o 251u"}, {kTilde, "195A 209N 213O 227a 241n 245o"},
            {kDiaer, "159Y 196A 203E 207I 214O 220U 228a 235e 239i 246o 252u 255y"}, {kRing, "197A 229a"},
            {kLig, "140O 156o 198A 223s 230a"}, {kCedil, "199C 231c"}, {kStroke, "216O 248o"}, {kCaron, "138S 154s"}});
    Add(t, 163,
        {{kGrave, "192A 200E 217U 224a 232e 249u"}, {kAcute, "193A 201E 205I 211O 218U 225a 233e 237i 243o 250u"},
            {kCirc, "194A 202E 206I 212O 219U 226a 234e 238i 244o 251u"}, {kTilde, "209N 241n 245o"},
            {kDiaer, "159Y 196A 203E 207I 214O 220U 228a 235e 239i 246o 252u 255y"}, {kRing, "197A 229a"},
            {kLig, "140O 156o 198A 223s 230a"}, {kCedil, "199C 231c"}, {kStroke, "216O 248o"}});
    Add(t, 186,
        {{kAcute, "201E 211O 233e 243o"}, {kTilde, "213O 245o"}, {kDiaer, "196A 214O 220U 228a 246o 252u"},
            {kRing, "197A 229a"}, {kLig, "175A 191a 223s"}, {kCedil, "199C"}, {kCaron, "208S 222Z 240s 254z"}});
    Add(t, 238,
        {{kAcute, "193A 201E 205I 211O 218U 221Y 225a 233e 237i 243o 250u 253y"},
            {kCirc, "194A 206I 212O 226a 238i 244o"}, {kDiaer, "196A 203E 214O 220U 228a 235e 246o 252u"},
            {kCedil, "231c"}, {kCaron, "138S 142Z 154s 158z"}});
    return t;
}

// The typed character is case-sensitive: in set 0, Ctrl+' gives 201 with 'E' and 233 with 'e'. The
// result 0 can mean "none" because no table entry has symbol 0.
uint8_t FindSymbolByHotKey(const SymbolKeyTable& table, uint16_t key, uint8_t typed, uint8_t charset)
{
    for (const SymbolKey& e : table)
        if (e.charset == charset && e.key == key && e.typed == typed)
            return e.symbol;
    return 0;
}

// Leaves the typed character out of the comparison, so it recognises the first key of a sequence
// before the second is known.
bool IsSymbolHotKey(const SymbolKeyTable& table, uint16_t key, uint8_t charset)
{
    for (const SymbolKey& e : table)
        if (e.charset == charset && e.key == key)
            return true;
    return false;
}

// Exact pairs come first, then whole ranges that collapse into one set. The way back is therefore
// not exact: 10007 gives 77, but CodePageOfCharset(77) gives 10000. An unknown page gives 0, which
// is also the number of the ANSI set.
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
    // Handled before the code page lookup, which has no page for this set. Byte 0x41 becomes
    // U+F041, and byte 0 still gives a character here, unlike in the other sets.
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
    // iconv knows the Macintosh set by name; the other pages are called "CP" plus their number,
    // such as "CP1250".
    std::string name = cp == 10000 ? "MACINTOSH" : CodePageName(cp);
    return Convert(name.c_str(), "UTF-8", std::string_view(from, 1));
}

std::string SymbolKeyText(uint16_t key)
{
    std::string text;
    if (key & kSymKeyCtrl)
        text += "Ctrl+";
    if (key & kSymKeyAlt)
        text += "Alt+";
    if (const char ch = char(key & 0xFF))
        text += ch;
    return text;
}

// The first matching entry wins. The typed character goes through SymbolKeyText as a key code
// without modifier bits and so comes out bare: symbol 233 in set 0 gives "Ctrl+', e".
std::string SymbolHotKeyText(const SymbolKeyTable& table, uint8_t symbol, uint8_t charset)
{
    for (const SymbolKey& k : table) {
        if (k.symbol != symbol || k.charset != charset)
            continue;
        std::string text = SymbolKeyText(k.key);
        if (k.typed)
            text += ", " + SymbolKeyText(k.typed);
        return text;
    }
    return {};
}

unsigned CodePageOfLocale(const std::string& locale)
{
    struct LangCodePage {
        const char* lang;
        unsigned codePage;
    };
    static constexpr LangCodePage kLangs[] = {{"pl", 1250}, {"cs", 1250}, {"hu", 1250}, {"sk", 1250}, {"sl", 1250},
        {"hr", 1250}, {"ro", 1250}, {"bs", 1250}, {"sq", 1250}, {"ru", 1251}, {"uk", 1251}, {"be", 1251}, {"bg", 1251},
        {"mk", 1251}, {"sr", 1251}, {"el", 1253}, {"tr", 1254}, {"az", 1254}, {"he", 1255}, {"iw", 1255}, {"ar", 1256},
        {"fa", 1256}, {"ur", 1256}, {"et", 1257}, {"lv", 1257}, {"lt", 1257}, {"vi", 1258}, {"th", 874}, {"ja", 932},
        {"ko", 949}};
    // "pl_PL.UTF-8" is cut to "pl". A name without any separator is taken whole, since substr
    // accepts npos as its length.
    const std::string lang = locale.substr(0, locale.find_first_of("_.@"));
    if (lang == "zh")
        return locale.find("_TW") != std::string::npos || locale.find("_HK") != std::string::npos ? 950 : 936;
    // Serbian in Latin letters shares the Central European set.
    if (lang == "sr" && locale.find("@latin") != std::string::npos)
        return 1250;
    // Holds "sr" as Cyrillic, so the Latin variant has to be settled before this search.
    for (const LangCodePage& l : kLangs)
        if (lang == l.lang)
            return l.codePage;
    return 1252;
}

unsigned UserCodePage()
{
    // The first variable that is set and not empty decides, even if its language is unknown:
    // LC_ALL=C gives 1252 without a look at LANG.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(name); value && *value)
            return CodePageOfLocale(value);
    return 1252;
}

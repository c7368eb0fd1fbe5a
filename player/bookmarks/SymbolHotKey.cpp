/*
 * Turns compact strings of symbol and letter pairs into one flat table of hot keys and answers
 * look-ups on it by linear search. A first stroke is tested with IsSymbolHotKey, and the second
 * stroke then goes with the same prefix and character set to FindSymbolByHotKey.
 * CharsetFromCodePage supplies the character set both of them filter by. The table is built on the
 * first request and stays constant afterwards.
 */
#include "SymbolHotKey.h"

#include <algorithm>
#include <initializer_list>

namespace {

struct Group {
    uint16_t prefix;
    const char* pairs; // "symbol letter" pairs, blank-separated: "192A 200E"
};

constexpr uint16_t Ctrl(char c)
{
    // The cast to uint8_t keeps a negative char from spreading its sign into the modifier bits.
    // Ctrl+' becomes 0x27 | 0x200 = 0x227.
    return uint16_t(uint8_t(c)) | kSymbolKeyCtrl;
}

// Circumflex and caron share the character ^; only the Alt bit separates 0x25E from 0x65E.
constexpr uint16_t kGrave = Ctrl('`'), kAcute = Ctrl('\''), kCirc = Ctrl('^'), kTilde = Ctrl('~'),
                   kDiaer = Ctrl(':'), kRing = Ctrl('@'), kLig = Ctrl('&'), kCedil = Ctrl(','), kStroke = Ctrl('/'),
                   kCaron = Ctrl('^') | kSymbolKeyAlt;

void Add(std::vector<CSymbolHotKey>& out, uint8_t charset, std::initializer_list<Group> groups)
{
    // Remembers where this character set starts, so the sort below leaves the earlier sets in
    // place.
    const size_t first = out.size();
    for (const Group& g : groups) {
        unsigned v = 0;
        for (const char* p = g.pairs; *p; ++p) {
            // Digits build up the number and the next non-blank character closes the entry: "192A"
            // goes 1, 19, 192 and is stored with the letter A. A digit can therefore never be a
            // second stroke, and a number above 255 would be cut to eight bits.
            if (*p >= '0' && *p <= '9') {
                v = v * 10 + unsigned(*p - '0');
            } else if (*p != ' ') {
                out.push_back({uint8_t(v), charset, g.prefix, uint8_t(*p)});
                v = 0;
            }
        }
    }
    std::stable_sort(out.begin() + long(first), out.end(),
        [](const CSymbolHotKey& a, const CSymbolHotKey& b) { return a.symbol < b.symbol; });
}

std::vector<CSymbolHotKey> Build()
{
    std::vector<CSymbolHotKey> t;
    t.reserve(233);
    Add(t, 0,
        {{kGrave, "192A 200E 204I 210O 217U 224a 232e 236i 242o 249u"},
            {kAcute, "193A 201E 205I 208D 211O 218U 221Y 225a 233e 237i 240d 243o 250u 253y"},
            {kCirc, "194A 202E 206I 212O 219U 226a 234e 238i 244o 251u"}, {kTilde, "195A 209N 213O 227a 241n 245o"},
            {kDiaer, "159Y 196A 203E 207I 214O 220U 228a 235e 239i 246o 252u 255y"}, {kRing, "197A 229a"},
            {kLig, "140O 156o 198A 223s 230a"}, {kCedil, "199C 231c"}, {kStroke, "216O 248o"},
            {kCaron, "138S 142Z 154s 158z"}});
    // The set of character set 0 less six entries: D, d, Y and y with the acute prefix, Z and z
    // with the caron prefix.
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
    // The same keys can give other codes here: caron and S is 208, against 138 in character set 0.
    Add(t, 186,
        {{kAcute, "201E 211O 233e 243o"}, {kTilde, "213O 245o"}, {kDiaer, "196A 214O 220U 228a 246o 252u"},
            {kRing, "197A 229a"}, {kLig, "175A 191a 223s"}, {kCedil, "199C"}, {kCaron, "208S 222Z 240s 254z"}});
    Add(t, 238,
        {{kAcute, "193A 201E 205I 211O 218U 221Y 225a 233e 237i 243o 250u 253y"},
            {kCirc, "194A 206I 212O 226a 238i 244o"}, {kDiaer, "196A 203E 214O 220U 228a 235e 246o 252u"},
            {kCedil, "231c"}, {kCaron, "138S 142Z 154s 158z"}});
    return t;
}

} // namespace

const std::vector<CSymbolHotKey>& SymbolHotKeyTable()
{
    // Initialising a local static is thread-safe in C++, and the returned reference stays valid
    // until the program ends.
    static const std::vector<CSymbolHotKey> table = Build();
    return table;
}

uint8_t FindSymbolByHotKey(const std::vector<CSymbolHotKey>& table, uint16_t prefix, uint8_t letter, uint8_t charset)
{
    // Letters are case-sensitive: after Ctrl+' in character set 0, A gives 193 and a gives 225.
    // The lowest symbol in the table is 138, so 0 is free to mean no match.
    for (const CSymbolHotKey& e : table)
        if (e.charset == charset && e.prefix == prefix && e.letter == letter)
            return e.symbol;
    return 0;
}

bool IsSymbolHotKey(const std::vector<CSymbolHotKey>& table, uint16_t prefix, uint8_t charset)
{
    // Character set 186 has no grave group, for example, so Ctrl+` is no hot key there.
    return std::any_of(table.begin(), table.end(),
        [&](const CSymbolHotKey& e) { return e.charset == charset && e.prefix == prefix; });
}

uint8_t CharsetFromCodePage(unsigned cp)
{
    switch (cp) {
    case 874: return 222;
    case 932: return 128;
    case 950: return 136;
    case 1250: return 238;
    case 1251: return 204;
    case 1252: return 0;
    case 1253: return 161;
    case 1254: return 162;
    case 1255: return 177;
    case 1256: return 178;
    case 1257: return 186;
    case 1258: return 163;
    default: break;
    }
    // The ranges cannot shadow the cases above, as 874 already lies beyond 869.
    if (cp >= 10000 && cp <= 19999)
        return 77;
    if (cp >= 437 && cp <= 869)
        return 255;
    // An unlisted page such as 65001 is treated like 1252.
    return 0;
}

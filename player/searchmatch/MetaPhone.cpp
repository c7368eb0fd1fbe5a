/*
 * Turns one word into a short phonetic key, so that different spellings of a sound can be compared
 * as equal text. Encode wraps the bytes in a Word, an upper-cased, blank-padded copy with bounded
 * lookups, and walks it from left to right with the index cur. At each letter the first rule that
 * fits appends a code through Add, or nothing, and moves cur past the letters it used up, so the
 * order of the tests within a case decides the result. The walk ends with the word or when the key
 * is full, and the key is then copied to the caller's buffer.
 */
#include "MetaPhone.h"

#include <cstring>
#include <initializer_list>
#include <string_view>

namespace {

constexpr size_t kMaxCopy = 127;
// The lower of the two limits, so bytes after the 122nd are ignored; 122 bytes, 5 blanks and a
// final zero fill m_s exactly.
constexpr size_t kMaxWord = 122;
constexpr size_t kPad = 5;

// The upper-cased word followed by five blanks; tests outside it are false.
class Word {
public:
    Word(const char* text, size_t len)
    {
        if (len > kMaxCopy)
            len = kMaxCopy;
        if (len > kMaxWord)
            len = kMaxWord;
        for (size_t i = 0; i < len; ++i) {
            char c = text[i];
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            m_s[i] = c;
        }
        std::memset(m_s + len, ' ', kPad);
        m_len = static_cast<int>(len);
        m_padded = m_len + static_cast<int>(kPad);
        // Has searches the first m_len bytes, so this has to follow the assignment of m_len.
        m_slavo = Has("W") || Has("K") || Has("CZ") || Has("WITZ");
    }

    int Length() const { return m_len; }
    int Last() const { return m_len - 1; }
    // The five places after the word read as blanks, anything further out as a zero byte. Rules
    // can look around cur without range checks, and a test for ' ' also detects the end of the
    // word.
    char At(int i) const { return i >= 0 && i < m_padded ? m_s[i] : '\0'; }
    // Y counts as a vowel; the padding and places outside the word do not.
    bool IsVowel(int i) const
    {
        if (i < 0 || i >= m_len)
            return false;
        const char c = m_s[i];
        return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U' || c == 'Y';
    }
    bool SlavoGermanic() const { return m_slavo; }
    // The piece of `n` bytes at `start` (shorter at the end) equals one of the texts.
    bool StringAt(int start, int n, std::initializer_list<std::string_view> texts) const
    {
        // A negative start is a mismatch, so a look back such as StringAt(cur - 2, ...) is false
        // at cur 0 or 1.
        if (start < 0 || start >= m_padded)
            return false;
        const int avail = m_padded - start;
        // Whole pieces are compared, so n must equal the length of the listed texts or they cannot
        // match.
        const std::string_view piece(m_s + start, static_cast<size_t>(n < avail ? n : avail));
        for (std::string_view t : texts)
            if (piece == t)
                return true;
        return false;
    }

private:
    bool Has(std::string_view t) const
    {
        return std::string_view(m_s, static_cast<size_t>(m_len)).find(t) != std::string_view::npos;
    }

    char m_s[kMaxWord + kPad + 1] = {};
    int m_len = 0;
    int m_padded = 0;
    bool m_slavo = false;
};

} // namespace

// Clamped to 5..13, which leaves room for 4 to 12 characters: 3 becomes 5, 20 becomes 13.
CMetaPhone::CMetaPhone(int keyLength) : m_nKeyLength(keyLength <= 4 ? 5 : keyLength >= 14 ? 13 : keyLength)
{
    m_key[0] = '\0';
}

// Space is checked before each character, so a two-letter code can be cut: with key length 5 and
// three characters stored, KS adds just K.
void CMetaPhone::Add(const char* text)
{
    for (; *text && !Full(); ++text)
        m_key[m_nKeyLen++] = *text;
    m_key[m_nKeyLen] = '\0';
}

void CMetaPhone::Encode(const char* word, char* key)
{
    Encode(word, word ? std::strlen(word) : 0, key);
}

void CMetaPhone::Encode(const char* word, size_t len, char* key)
{
    // The key restarts here, so one object can encode several words in turn; a null or empty word
    // leaves it empty.
    m_nKeyLen = 0;
    m_key[0] = '\0';
    if (word && len) {
        const Word w(word, len);
        const int length = w.Length();
        const int last = w.Last();
        int cur = 0;
        // The first letter of these pairs is silent, so the walk starts at the second: KNIGHT
        // begins at N and ends as NT.
        if (w.StringAt(0, 2, {"GN", "KN", "PN", "WR", "PS"}))
            cur += 1;
        if (w.At(0) == 'X') {
            Add("S"); // initial X sounds like Z, as in Xavier
            cur += 1;
        }
        // Each path through the switch must advance cur, or the loop would not end. A step may
        // carry cur beyond the word, which this test catches.
        while (!Full() && cur < length) {
            // Without the unsigned cast, the labels 0xC7 and 0xD1 would not match where char is
            // signed.
            const unsigned char c = static_cast<unsigned char>(w.At(cur));
            switch (c) {
            case 'A':
            case 'E':
            case 'I':
            case 'O':
            case 'U':
            case 'Y':
                // Vowels count only at the start, and all give the same A: ATOM and ITEM both
                // become ATM.
                if (cur == 0)
                    Add("A");
                cur += 1;
                break;
            case 'B':
                Add("P");
                cur += w.At(cur + 1) == 'B' ? 2 : 1;
                break;
            case 0xC7:
                Add("S");
                cur += 1;
                break;
            case 'C':
                if (cur > 1 && !w.IsVowel(cur - 2) && w.StringAt(cur - 1, 3, {"ACH"}) && w.At(cur + 2) != 'I'
                    && (w.At(cur + 2) != 'E' || w.StringAt(cur - 2, 6, {"BACHER", "MACHER"}))) {
                    Add("K");
                    cur += 2;
                    break;
                }
                if (cur == 0 && w.StringAt(cur, 6, {"CAESAR"})) {
                    Add("S");
                    cur += 2;
                    break;
                }
                // Hard Italian CH, as in CHIANTI (KNT). It must be tested before the general CH
                // rule below, which would give X.
                if (w.StringAt(cur, 4, {"CHIA"})) {
                    Add("K");
                    cur += 2;
                    break;
                }
                if (w.StringAt(cur, 2, {"CH"})) {
                    // MICHAEL takes this path and gives MKL.
                    if (cur > 0 && w.StringAt(cur, 4, {"CHAE"})) {
                        Add("K");
                        cur += 2;
                        break;
                    }
                    // Greek openings have a hard CH: CHORUS gives KRS. CHORE also starts with HOR
                    // after its C, so it is excluded and gives XR.
                    if (cur == 0
                        && (w.StringAt(cur + 1, 5, {"HARAC", "HARIS"})
                            || w.StringAt(cur + 1, 3, {"HOR", "HYM", "HIA", "HEM"}))
                        && !w.StringAt(0, 5, {"CHORE"})) {
                        Add("K");
                        cur += 2;
                        break;
                    }
                    if (w.StringAt(0, 4, {"VAN ", "VON "}) || w.StringAt(0, 3, {"SCH"})
                        || w.StringAt(cur - 2, 6, {"ORCHES", "ARCHIT", "ORCHID"}) || w.StringAt(cur + 2, 1, {"T", "S"})
                        || ((w.StringAt(cur - 1, 1, {"A", "O", "U", "E"}) || cur == 0)
                            && w.StringAt(cur + 2, 1, {"L", "R", "N", "M", "B", "H", "F", "V", "W", " "}))) {
                        Add("K");
                    } else if (cur > 0) {
                        Add(w.StringAt(0, 2, {"MC"}) ? "K" : "X");
                    } else {
                        Add("X");
                    }
                    cur += 2;
                    break;
                }
                // WICZ is left to the W case, which codes its four letters together as TS.
                if (w.StringAt(cur, 2, {"CZ"}) && !w.StringAt(cur - 2, 4, {"WICZ"})) {
                    Add("S");
                    cur += 2;
                    break;
                }
                // The soft CCIA of FOCACCIA (FKX); tested before the CC rule so that all three
                // letters after the first sound are handled as one.
                if (w.StringAt(cur + 1, 3, {"CIA"})) {
                    Add("X");
                    cur += 3;
                    break;
                }
                // The M test keeps names like MCCLELLAN out, where the first C belongs to the
                // prefix. Before I, E or H the pair is soft: KS in ACCIDENT, X in BELLOCCHIO.
                // BACCHUS has HU next and gets a plain K.
                if (w.StringAt(cur, 2, {"CC"}) && !(cur == 1 && w.At(0) == 'M')) {
                    if (w.StringAt(cur + 2, 1, {"I", "E", "H"}) && !w.StringAt(cur + 2, 2, {"HU"})) {
                        if ((cur == 1 && w.At(cur - 1) == 'A') || w.StringAt(cur - 1, 5, {"UCCEE", "UCCES"}))
                            Add("KS");
                        else
                            Add("X");
                        cur += 3;
                        break;
                    }
                    Add("K");
                    cur += 2;
                    break;
                }
                if (w.StringAt(cur, 2, {"CK", "CG", "CQ"})) {
                    Add("K");
                    cur += 2;
                    break;
                }
                if (w.StringAt(cur, 2, {"CI", "CE", "CY"})) {
                    Add("S");
                    cur += 2;
                    break;
                }
                Add("K");
                // The blank forms join a split prefix to the name after it: MAC GREGOR skips C,
                // blank and G with one K and gives MKRKR, the same as MACGREGOR.
                if (w.StringAt(cur + 1, 2, {" C", " Q", " G"}))
                    cur += 3;
                else if (w.StringAt(cur + 1, 1, {"C", "K", "Q"}) && !w.StringAt(cur + 1, 2, {"CE", "CI"}))
                    cur += 2;
                else
                    cur += 1;
                break;
            case 'D':
                // DG is soft before I, E and Y, otherwise both letters sound: EDGE gives AJ, EDGAR
                // gives ATKR.
                if (w.StringAt(cur, 2, {"DG"})) {
                    if (w.StringAt(cur + 2, 1, {"I", "E", "Y"})) {
                        Add("J");
                        cur += 3;
                    } else {
                        Add("TK");
                        cur += 2;
                    }
                    break;
                }
                Add("T");
                cur += w.StringAt(cur, 2, {"DT", "DD"}) ? 2 : 1;
                break;
            case 'F':
                cur += w.At(cur + 1) == 'F' ? 2 : 1;
                Add("F");
                break;
            case 'G':
                // GH is settled completely in this block, and its tests run from the position in
                // the word to the letters before it.
                if (w.At(cur + 1) == 'H') {
                    if (cur > 0 && !w.IsVowel(cur - 1)) {
                        Add("K");
                        cur += 2;
                        break;
                    }
                    if (cur == 0) {
                        Add(w.At(cur + 2) == 'I' ? "J" : "K");
                        cur += 2;
                        break;
                    }
                    // GH is silent when B, H or D stands two or three places back, or B or H four
                    // back: HUGH gives H, BOUGHT PT and BROUGHT PRT.
                    if ((cur > 1 && w.StringAt(cur - 2, 1, {"B", "H", "D"}))
                        || (cur > 2 && w.StringAt(cur - 3, 1, {"B", "H", "D"}))
                        || (cur > 3 && w.StringAt(cur - 4, 1, {"B", "H"}))) {
                        cur += 2;
                        break;
                    }
                    if (cur > 2 && w.At(cur - 1) == 'U' && w.StringAt(cur - 3, 1, {"C", "G", "L", "R", "T"}))
                        Add("F");
                    else if (cur > 0 && w.At(cur - 1) != 'I')
                        Add("K");
                    cur += 2;
                    break;
                }
                // The G is heard in a word that opens with a vowel and GN (AGNES, AKNS), before
                // EY, and in Slavo-Germanic words; otherwise just N remains, as in SIGN (SN).
                // WAGNER counts as Slavo-Germanic through its W.
                if (w.At(cur + 1) == 'N') {
                    if (cur == 1 && w.IsVowel(0) && !w.SlavoGermanic())
                        Add("KN");
                    else if (!w.StringAt(cur + 2, 2, {"EY"}) && w.At(cur + 1) != 'Y' && !w.SlavoGermanic())
                        Add("N");
                    else
                        Add("KN");
                    cur += 2;
                    break;
                }
                if (w.StringAt(cur + 1, 2, {"LI"}) && !w.SlavoGermanic()) {
                    Add("KL");
                    cur += 2;
                    break;
                }
                if (cur == 0
                    && (w.At(cur + 1) == 'Y'
                        || w.StringAt(
                            cur + 1, 2, {"ES", "EP", "EB", "EL", "EY", "IB", "IL", "IN", "IE", "EI", "ER"}))) {
                    Add("K");
                    cur += 2;
                    break;
                }
                // GER and GY inside a word are hard, as in BERGER (PRKR). The exceptions drop
                // through to the soft rule: DANGER gives TNJR, BIOLOGY PLJ.
                if ((w.StringAt(cur + 1, 2, {"ER"}) || w.At(cur + 1) == 'Y')
                    && !w.StringAt(0, 6, {"DANGER", "RANGER", "MANGER"}) && !w.StringAt(cur - 1, 1, {"E", "I"})
                    && !w.StringAt(cur - 1, 3, {"RGY", "OGY"})) {
                    Add("K");
                    cur += 2;
                    break;
                }
                // Soft G, except in Germanic openings and before ET, so GET starts with K. AGGI
                // and OGGI are matched from their first G: LOGGIA gives LJ.
                if (w.StringAt(cur + 1, 1, {"E", "I", "Y"}) || w.StringAt(cur - 1, 4, {"AGGI", "OGGI"})) {
                    if (w.StringAt(0, 4, {"VAN ", "VON "}) || w.StringAt(0, 3, {"SCH"})
                        || w.StringAt(cur + 1, 2, {"ET"}))
                        Add("K");
                    else
                        Add("J");
                    cur += 2;
                    break;
                }
                cur += w.At(cur + 1) == 'G' ? 2 : 1;
                Add("K");
                break;
            case 'H':
                // H is heard only before a vowel, and only at the start or after another vowel:
                // AHEAD gives AHT, but the H of JOHN is silent. The step of two also passes the
                // following vowel, which has no code there.
                if ((cur == 0 || w.IsVowel(cur - 1)) && w.IsVowel(cur + 1)) {
                    Add("H");
                    cur += 2;
                } else {
                    cur += 1;
                }
                break;
            case 'J':
                if (w.StringAt(cur, 4, {"JOSE"}) || w.StringAt(0, 4, {"SAN "})) {
                    // Spanish J. The blank at cur + 4 is the padding when JOSE is the whole word,
                    // so JOSE gives HS but JOSEPH gives JSF.
                    if ((cur == 0 && w.At(cur + 4) == ' ') || w.StringAt(0, 4, {"SAN "}))
                        Add("H");
                    else
                        Add("J");
                    cur += 1;
                    break;
                }
                if (cur == 0 && !w.StringAt(cur, 4, {"JOSE"}))
                    Add("J");
                else if (w.IsVowel(cur - 1) && !w.SlavoGermanic() && (w.At(cur + 1) == 'A' || w.At(cur + 1) == 'O'))
                    Add("J");
                else if (cur == last)
                    Add("J");
                else if (!w.StringAt(cur + 1, 1, {"L", "T", "K", "S", "N", "M", "B", "Z"})
                    && !w.StringAt(cur - 1, 1, {"S", "K", "L"}))
                    Add("J");
                cur += w.At(cur + 1) == 'J' ? 2 : 1;
                break;
            case 'K':
                cur += w.At(cur + 1) == 'K' ? 2 : 1;
                Add("K");
                break;
            case 'L':
                if (w.At(cur + 1) == 'L') {
                    if ((cur == length - 3 && w.StringAt(cur - 1, 4, {"ILLO", "ILLA", "ALLE"}))
                        || ((w.StringAt(last - 1, 2, {"AS", "OS"}) || w.StringAt(last, 1, {"A", "O"}))
                            && w.StringAt(cur - 1, 4, {"ALLE"}))) {
                        Add("L");
                        cur += 2;
                        break;
                    }
                    cur += 2;
                } else {
                    cur += 1;
                }
                Add("L");
                break;
            case 'M':
                // The B of UMB is silent at the end of a word or before ER: DUMB gives TM and
                // PLUMBER PLMR, but LUMBAR keeps it as LMPR.
                if ((w.StringAt(cur - 1, 3, {"UMB"}) && (cur + 1 == last || w.StringAt(cur + 2, 2, {"ER"})))
                    || w.At(cur + 1) == 'M')
                    cur += 2;
                else
                    cur += 1;
                Add("M");
                break;
            case 'N':
                cur += w.At(cur + 1) == 'N' ? 2 : 1;
                Add("N");
                break;
            case 0xD1:
                cur += 1;
                Add("N");
                break;
            case 'P':
                if (w.At(cur + 1) == 'H') {
                    Add("F");
                    cur += 2;
                    break;
                }
                // PB counts as one sound, so CAMPBELL gives KMPL.
                cur += w.StringAt(cur + 1, 1, {"P", "B"}) ? 2 : 1;
                Add("P");
                break;
            case 'Q':
                cur += w.At(cur + 1) == 'Q' ? 2 : 1;
                Add("K");
                break;
            case 'R':
                // Coded always, the French ending IER (Rogier) included.
                Add("R");
                cur += w.At(cur + 1) == 'R' ? 2 : 1;
                break;
            case 'S':
                // The S of ISL and YSL is silent: ISLAND gives ALNT.
                if (w.StringAt(cur - 1, 3, {"ISL", "YSL"})) {
                    cur += 1;
                    break;
                }
                if (cur == 0 && w.StringAt(cur, 5, {"SUGAR"})) {
                    Add("X");
                    cur += 1;
                    break;
                }
                if (w.StringAt(cur, 2, {"SH"})) {
                    // The listed Germanic endings begin with their own H, so the S stands alone:
                    // HILDESHEIM gives HLTSM.
                    Add(w.StringAt(cur + 1, 4, {"HEIM", "HOEK", "HOLM", "HOLZ"}) ? "S" : "X");
                    cur += 2;
                    break;
                }
                if (w.StringAt(cur, 3, {"SIO", "SIA"}) || w.StringAt(cur, 4, {"SIAN"})) {
                    Add("S");
                    cur += 3;
                    break;
                }
                if ((cur == 0 && w.StringAt(cur + 1, 1, {"M", "N", "L", "W"})) || w.StringAt(cur + 1, 1, {"Z"})) {
                    Add("S");
                    cur += w.StringAt(cur + 1, 1, {"Z"}) ? 2 : 1;
                    break;
                }
                if (w.StringAt(cur, 2, {"SC"})) {
                    if (w.At(cur + 2) == 'H') {
                        // Dutch SCH keeps its hard sound before OO, UY, ED and EM (SCHOOL, SKL);
                        // before ER, EN and anything else it is X (SCHMIDT, XMT).
                        if (w.StringAt(cur + 3, 2, {"OO", "ER", "EN", "UY", "ED", "EM"}))
                            Add(w.StringAt(cur + 3, 2, {"ER", "EN"}) ? "X" : "SK");
                        else
                            Add("X");
                        cur += 3;
                        break;
                    }
                    Add(w.StringAt(cur + 2, 1, {"I", "E", "Y"}) ? "S" : "SK");
                    cur += 3;
                    break;
                }
                // French ending AIS/OIS (Artois) adds nothing to the primary key.
                if (!(cur == last && w.StringAt(cur - 2, 2, {"AI", "OI"})))
                    Add("S");
                cur += w.StringAt(cur + 1, 1, {"S", "Z"}) ? 2 : 1;
                break;
            case 'T':
                // TION, TIA and TCH share the sound X: NATION gives NXN, WATCH AX.
                if (w.StringAt(cur, 4, {"TION"}) || w.StringAt(cur, 3, {"TIA", "TCH"})) {
                    Add("X");
                    cur += 3;
                    break;
                }
                if (w.StringAt(cur, 2, {"TH"}) || w.StringAt(cur, 3, {"TTH"})) {
                    // The character 0 stands for the TH sound, as in SMITH (SM0). Before OM or AM
                    // and after Germanic openings TH is a plain T: THOMAS gives TMS.
                    if (w.StringAt(cur + 2, 2, {"OM", "AM"}) || w.StringAt(0, 4, {"VAN ", "VON "})
                        || w.StringAt(0, 3, {"SCH"}))
                        Add("T");
                    else
                        Add("0");
                    cur += 2;
                    break;
                }
                cur += w.StringAt(cur + 1, 1, {"T", "D"}) ? 2 : 1;
                Add("T");
                break;
            case 'V':
                cur += w.At(cur + 1) == 'V' ? 2 : 1;
                Add("F");
                break;
            case 'W':
                if (w.StringAt(cur, 2, {"WR"})) {
                    Add("R");
                    cur += 2;
                    break;
                }
                // No break here: the A is added and the tests below still decide how far to move.
                // An initial W thus equals a vowel, and WATER and OTTER both give ATR.
                if (cur == 0 && (w.IsVowel(cur + 1) || w.StringAt(cur, 2, {"WH"})))
                    Add("A");
                // Arnow: the F goes to the alternate key only.
                if ((cur == last && w.IsVowel(cur - 1)) || w.StringAt(cur - 1, 5, {"EWSKI", "EWSKY", "OWSKI", "OWSKY"})
                    || w.StringAt(0, 3, {"SCH"})) {
                    cur += 1;
                    break;
                }
                // The Slavic and German ending is coded as a unit: HOROWITZ gives HRTS.
                if (w.StringAt(cur, 4, {"WICZ", "WITZ"})) {
                    Add("TS");
                    cur += 4;
                    break;
                }
                cur += 1;
                break;
            case 'X':
                // A final X is silent after these French vowel groups, so BREAUX gives PR.
                if (!(cur == last && (w.StringAt(cur - 3, 3, {"IAU", "EAU"}) || w.StringAt(cur - 2, 2, {"AU", "OU"}))))
                    Add("KS");
                cur += w.StringAt(cur + 1, 1, {"C", "X"}) ? 2 : 1;
                break;
            case 'Z':
                if (w.At(cur + 1) == 'H') {
                    Add("J");
                    cur += 2;
                    break;
                }
                Add("S");
                cur += w.At(cur + 1) == 'Z' ? 2 : 1;
                break;
            // Blanks, digits, punctuation and other bytes add nothing and are stepped over.
            default: cur += 1; break;
            }
        }
    }
    // Writes at most GetKeyLength() bytes, the zero included, because Add stops one short of that
    // length.
    if (key) {
        std::memcpy(key, m_key, static_cast<size_t>(m_nKeyLen));
        key[m_nKeyLen] = '\0';
    }
}

/*
 * Turns a search text into words, with phonetic codes if asked for, and marks which of them occur
 * in the texts it is given. Parse builds the word list; Match is then called for one text after
 * another and sets the found flags, which AllFound sums up until ResetFound clears them. Search
 * words and text words get their codes from the same PhoneticCode, which is what makes them
 * comparable. Match also reuses member buffers, so one object must not be matched from two threads
 * at once.
 */
#include "MatchField.h"

#include "MetaPhone.h"
#include "SoundEx.h"
#include "TextUpper.h"

#include <array>
#include <climits>
#include <cstring>
#include <unordered_set>

namespace {

constexpr std::array<bool, 256> MakeSeparators()
{
    // The double quote is listed twice, as the search forms have always had it.
    constexpr char kList[] = "()[]{},.:;!*+-/\\?^&@#$~%\" '\r\n\"";
    std::array<bool, 256> t {};
    // The bound leaves out the terminating zero, so byte 0 is no separator. Neither are bytes from
    // 0x80 up, which keeps accented UTF-8 letters inside their words.
    for (size_t i = 0; i + 1 < sizeof kList; ++i)
        t[static_cast<unsigned char>(kList[i])] = true;
    return t;
}
constexpr std::array<bool, 256> kSeparators = MakeSeparators();

// Calls f(begin, end) for each word of the text; f returns false to stop.
template<class F> void ForEachWord(std::string_view s, F&& f)
{
    // npos means that no word is open. For "ab, cd" the calls are (0, 2) and (4, 6), the last one
    // made after the loop because no separator closes it.
    size_t begin = std::string_view::npos;
    for (size_t i = 0; i < s.size(); ++i) {
        if (kSeparators[static_cast<unsigned char>(s[i])]) {
            if (begin != std::string_view::npos) {
                if (!f(begin, i))
                    return;
                begin = std::string_view::npos;
            }
        } else if (begin == std::string_view::npos) {
            begin = i;
        }
    }
    if (begin != std::string_view::npos)
        f(begin, s.size());
}

// The windows-1252 form of a UTF-8 word as the coders see it, at most cap bytes. Only A-Z,
// C cedilla and N tilde code, so a character beyond Latin-1 (and each byte of broken UTF-8)
// becomes one byte that codes nothing, as in the windows-1252 form.
size_t CodeBytes(std::string_view w, char* out, size_t cap)
{
    size_t n = 0;
    for (size_t i = 0; i < w.size() && n < cap;) {
        const unsigned char b = static_cast<unsigned char>(w[i]);
        if (b < 0x80) {
            out[n++] = static_cast<char>(b);
            ++i;
            continue;
        }
        // The lead byte gives the length of the sequence; 0 marks a byte that cannot start one.
        size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        bool ok = len != 0 && i + len <= w.size();
        for (size_t k = 1; ok && k < len; ++k)
            ok = (static_cast<unsigned char>(w[i + k]) & 0xC0) == 0x80;
        // Only one byte is passed over, so a valid character right after the broken one is still
        // read.
        if (!ok) {
            out[n++] = '?';
            ++i;
            continue;
        }
        if (len == 2) {
            // C3 87 gives (3 << 6) | 7 = C7, the C cedilla. 80 to 9F are left out because
            // windows-1252 has other characters there than Latin-1.
            const unsigned cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(w[i + 1]) & 0x3Fu);
            out[n++] = cp >= 0xA0 && cp <= 0xFF ? static_cast<char>(cp) : '?';
        } else {
            out[n++] = '?';
        }
        i += len;
    }
    return n;
}

size_t FindWord(std::string_view part, std::string_view word, bool whole)
{
    size_t o = part.find(word);
    // For whole words a rejected place only moves the search on by one byte: "art" in "cart art"
    // is refused at 1, after the c, and accepted at 5.
    while (o != std::string_view::npos && whole) {
        const size_t after = o + word.size();
        const bool left = o == 0 || kSeparators[static_cast<unsigned char>(part[o - 1])];
        const bool right = after == part.size() || kSeparators[static_cast<unsigned char>(part[after])];
        if (left && right)
            break;
        o = part.find(word, o + 1);
    }
    return o;
}

} // namespace

bool CMatchField::IsSeparator(unsigned char c)
{
    return kSeparators[c];
}

size_t CMatchField::PhoneticCode(unsigned phonAlg, std::string_view word, char* out)
{
    // Emptied first, so that out is a valid string on each return of 0. The caller provides
    // kCodeBuf bytes.
    out[0] = '\0';
    if (phonAlg != kPhonMetaPhone && phonAlg != kPhonSoundEx)
        return 0;
    char bytes[128];
    const size_t n = CodeBytes(word, bytes, sizeof bytes - 1);
    // Counted after conversion: "né" has three bytes in UTF-8 but two here, so it gets no code.
    if (n <= 2)
        return 0;
    bytes[n] = '\0';
    if (phonAlg == kPhonMetaPhone) {
        CMetaPhone mp(7);
        char key[kCodeBuf];
        mp.Encode(bytes, n, key);
        const size_t len = std::strlen(key);
        // A key of a single character would be shared by a great many unrelated words.
        if (len <= 1)
            return 0;
        std::memcpy(out, key, len + 1);
        return len;
    }
    CSoundEx sx;
    char code[kCodeBuf];
    sx.Encode(bytes, n, code);
    const size_t len = std::strlen(code);
    // A letter followed by three zeros says nothing about the word.
    if (len == 0 || std::string_view(code, len).find("000", 1) != std::string_view::npos)
        return 0;
    std::memcpy(out, code, len + 1);
    return len;
}

std::string& CMatchField::GetPhoneticCode(std::string& out, unsigned phonAlg, const char* word)
{
    char code[kCodeBuf];
    const size_t n = word ? PhoneticCode(phonAlg, word, code) : 0;
    // Without a word, code is never filled; the length 0 keeps it from being read.
    out.assign(code, n);
    return out;
}

void CMatchField::SplitWords(const char* text, int phonAlg, std::vector<CVarWordPos>* out, int matchCase)
{
    if (!out || !text || !*text)
        return;
    std::string folded(text);
    if (!matchCase)
        UpperUtf8InPlace(folded);
    std::unordered_set<std::string> seen;
    // Entries already in the list count as seen, so calls can add to one list without repeating a
    // word.
    for (const CVarWordPos& e : *out)
        seen.insert(e.strText);
    const std::string_view s(folded);
    ForEachWord(s, [&](size_t b, size_t e) {
        std::string word(s.substr(b, e - b));
        if (seen.count(word))
            return true;
        CVarWordPos p;
        char code[kCodeBuf];
        const size_t n = PhoneticCode(static_cast<unsigned>(phonAlg), word, code);
        // The position is set only for a word that has a code.
        if (n) {
            p.strCode.assign(code, n);
            p.nBegin = static_cast<int>(b);
            p.nEnd = static_cast<int>(e);
        }
        // Has to come before the move below, which takes the text out of word.
        seen.insert(word);
        p.strText = std::move(word);
        out->push_back(std::move(p));
        return true;
    });
}

void CMatchField::Parse(int phonAlg, const char* text, int matchCase)
{
    PhonAlg = phonAlg;
    // Holds for an empty text, which leaves here without words and so with nothing to find.
    AllFound = 1;
    MatchCase = matchCase;
    Words.clear();
    Words.shrink_to_fit();
    if (!text || !*text)
        return;
    std::string work(text);
    Words.reserve(10);

    // Quoted phrases: each pair of quotes gives the text between them as one word, and the
    // quoted span becomes a blank; a quote never closed becomes a blank too.
    for (size_t from = 0;;) {
        const size_t open = work.find('"', from);
        if (open == std::string::npos)
            break;
        const size_t close = work.find('"', open + 1);
        if (close == std::string::npos) {
            work[open] = ' ';
            break;
        }
        size_t b = open + 1, e = close;
        // Separators at both ends are trimmed but inner ones stay: " new york, " between quotes
        // becomes the one word "new york". Such a word gets no phonetic code and is found by its
        // text alone.
        while (b < e && kSeparators[static_cast<unsigned char>(work[b])])
            ++b;
        while (e > b && kSeparators[static_cast<unsigned char>(work[e - 1])])
            --e;
        if (b < e) {
            MatchWord w;
            w.strText = work.substr(b, e - b);
            if (!matchCase)
                UpperUtf8InPlace(w.strText);
            bool repeated = false;
            for (const MatchWord& k : Words)
                repeated = repeated || k.strText == w.strText;
            if (!repeated)
                Words.push_back(std::move(w));
        }
        // The blank keeps the neighbours apart: a"b c"d becomes "a d", and the search for quotes
        // goes on at the d.
        work.replace(open, close - open + 1, 1, ' ');
        from = open + 1;
    }

    std::vector<CVarWordPos> rest;
    SplitWords(work.c_str(), phonAlg, &rest, matchCase);
    for (CVarWordPos& p : rest) {
        MatchWord w;
        w.strText = std::move(p.strText);
        w.strCode = std::move(p.strCode);
        Words.push_back(std::move(w));
    }
    // Sets AllFound to 0 if there are words; a text of separators only keeps it at 1.
    ResetFound();
}

void CMatchField::ResetFound()
{
    for (MatchWord& w : Words)
        w.bFound = 0;
    AllFound = Words.empty() ? 1 : 0;
}

void CMatchField::GetWords(std::vector<VarWord>* out) const
{
    if (!out)
        return;
    out->clear();
    for (const MatchWord& w : Words)
        out->push_back({w.strText, w.strCode});
}

int CMatchField::Match(std::string_view text, int start, int end, int wholeWords, int* hitBegin, int* hitEnd)
{
    // Offsets are reported as int, so anything beyond INT_MAX bytes is not searched.
    if (text.size() > static_cast<size_t>(INT_MAX))
        text = text.substr(0, static_cast<size_t>(INT_MAX));
    const int len = static_cast<int>(text.size());
    if (len == 0)
        return 0;
    if (start < 0)
        start = 0;
    const int stop = end >= 0 && end < len ? end : len;
    // On this return and the one for an empty text, hitBegin and hitEnd are not written, so the
    // caller sets them beforehand.
    if (start >= stop)
        return 0;
    // The text is cut to the range, so a hit has to lie wholly inside it.
    std::string_view part = text.substr(static_cast<size_t>(start), static_cast<size_t>(stop - start));
    if (!MatchCase) {
        m_part.assign(part);
        // Hits in the folded copy are reported as offsets of the original text, so folding must
        // not shift any byte.
        UpperUtf8InPlace(m_part);
        part = m_part;
    }
    const bool wantHit = hitBegin && hitEnd;
    if (wantHit)
        *hitBegin = *hitEnd = -1;
    auto takeHit = [&](size_t b, size_t e) {
        const int hb = start + static_cast<int>(b);
        // Keeps the leftmost hit, whatever the order of the words: for ALPHA and BETA in "beta
        // alpha", ALPHA first gives 5 to 10, then BETA replaces it with 0 to 4.
        if (wantHit && ((*hitBegin == -1 && *hitEnd == -1) || hb < *hitBegin)) {
            *hitBegin = hb;
            *hitEnd = start + static_cast<int>(e);
        }
    };

    const size_t count = Words.size();
    m_hit.assign(count, 0);
    int result = 0;
    for (size_t i = 0; i < count; ++i) {
        MatchWord& w = Words[i];
        // A word found in an earlier text is not looked for again, so a text that holds only such
        // words gives 0.
        if (w.bFound)
            continue;
        const size_t o = FindWord(part, w.strText, wholeWords != 0);
        if (o == std::string_view::npos)
            continue;
        w.bFound = 1;
        m_hit[i] = 1;
        result = 1;
        takeHit(o, o + w.strText.size());
    }

    // Phonetic pass: whole words of the part, each coded once, against the coded words still
    // unfound or hit above (an earlier phonetic hit moves the reported place forward).
    if (PhonAlg == kPhonMetaPhone || PhonAlg == kPhonSoundEx) {
        m_wait.assign(count, 0);
        size_t waiting = 0;
        for (size_t i = 0; i < count; ++i)
            if (!Words[i].strCode.empty() && (!Words[i].bFound || m_hit[i])) {
                m_wait[i] = 1;
                ++waiting;
            }
        if (waiting) {
            ForEachWord(part, [&](size_t b, size_t e) {
                char code[kCodeBuf];
                const size_t n = PhoneticCode(static_cast<unsigned>(PhonAlg), part.substr(b, e - b), code);
                if (!n)
                    return true;
                const std::string_view c(code, n);
                for (size_t i = 0; i < count; ++i) {
                    // One text word can satisfy several search words with the same code; each is
                    // struck off at its first match, which is also its leftmost.
                    if (!m_wait[i] || Words[i].strCode != c)
                        continue;
                    m_wait[i] = 0;
                    --waiting;
                    Words[i].bFound = 1;
                    result = 1;
                    takeHit(b, e);
                }
                // Ends the walk over the text as soon as no coded word is waiting.
                return waiting > 0;
            });
        }
    }

    // Without a new hit no flag has changed, so AllFound is still right.
    if (result) {
        AllFound = 1;
        for (const MatchWord& w : Words)
            if (!w.bFound) {
                AllFound = 0;
                break;
            }
    }
    return result;
}

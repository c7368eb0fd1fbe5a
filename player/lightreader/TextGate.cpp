#include "TextGate.h"

#include "MatchField.h"
#include "StringTable.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr unsigned kIdsNotesHeading = 60446; // the notes text's heading, which the reader adds

// Only words of ASCII letters and digits with a letter: no phonetic code, no date in the
// "YYYYMMDD" form the reader makes of date fields, no separator a text could be cut at.
bool Decides(const std::string& word)
{
    bool letter = false;
    for (unsigned char c : word) {
        const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alpha && !(c >= '0' && c <= '9'))
            return false;
        letter = letter || alpha;
    }
    return letter;
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 0x20) : c;
}

// The text in lower case (ASCII only: the reader's case folding keeps every other byte as it is).
std::string Lower(std::string_view in)
{
    std::string out(in);
    for (char& c : out)
        c = LowerAscii(c);
    return out;
}

bool IsDropped(unsigned char c)
{
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// A control character the reader drops (it would join the bytes around it into one word). Eight
// bytes at a time: a word with no byte below 0x20 is passed at once; the rare others byte by byte.
bool HasDroppedControl(std::string_view bytes)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    const char* const p = bytes.data();
    const size_t n = bytes.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v = 0;
        std::memcpy(&v, p + i, 8);
        if (((v - kOnes * 0x20) & ~v & kHigh) == 0)
            continue;
        for (size_t k = i; k < i + 8; ++k)
            if (IsDropped(static_cast<unsigned char>(p[k])))
                return true;
    }
    for (; i < n; ++i)
        if (IsDropped(static_cast<unsigned char>(p[i])))
            return true;
    return false;
}

// A play-list tag the reader cuts out ("<play_", matched with case as the reader does), also
// escaped ("&lt;play_"): looked for from the rare "_".
bool HoldsPlayTag(std::string_view bytes)
{
    for (size_t at = bytes.find('_'); at != std::string_view::npos; at = bytes.find('_', at + 1)) {
        const std::string_view before = bytes.substr(0, at);
        if (before.ends_with("<play") || before.ends_with("&lt;play"))
            return true;
    }
    return false;
}

// The name of the windows-1252 form, in any case: looked for from the rare "-1252".
bool HoldsAnsiName(std::string_view bytes)
{
    constexpr std::string_view kName = "windows";
    for (size_t at = bytes.find("-1252"); at != std::string_view::npos; at = bytes.find("-1252", at + 1))
        if (at >= kName.size() && Lower(bytes.substr(at - kName.size(), kName.size())) == kName)
            return true;
    return false;
}

// Whether the bytes hold the needle (lower case) in any ASCII case, read in place: the two
// cases of its first byte are looked for with memchr, the rest compared without case.
bool HoldsNoCase(std::string_view hay, std::string_view needle)
{
    if (needle.empty())
        return true;
    if (hay.size() < needle.size())
        return false;
    const char lo = needle[0];
    const char up = lo >= 'a' && lo <= 'z' ? char(lo - 0x20) : lo;
    const char* const base = hay.data();
    const size_t last = hay.size() - needle.size(); // the last place the needle can begin
    auto next = [&](char c, size_t from) {
        const void* p = from <= last ? std::memchr(base + from, c, last + 1 - from) : nullptr;
        return p ? size_t(static_cast<const char*>(p) - base) : std::string_view::npos;
    };
    size_t atLo = next(lo, 0);
    size_t atUp = up == lo ? std::string_view::npos : next(up, 0);
    while (atLo != std::string_view::npos || atUp != std::string_view::npos) {
        const bool takeLo = atLo < atUp;
        const size_t at = takeLo ? atLo : atUp;
        size_t i = 1;
        while (i < needle.size() && LowerAscii(base[at + i]) == needle[i])
            ++i;
        if (i == needle.size())
            return true;
        if (takeLo)
            atLo = next(lo, at + 1);
        else
            atUp = next(up, at + 1);
    }
    return false;
}

} // namespace

CTextGate::CTextGate(const FFindPrm& prm)
{
    if (prm.nPhonAlg == 1 || prm.nPhonAlg == 2)
        return;
    CMatchField field;
    field.Parse(0, prm.strText.c_str(), 0);
    std::vector<CMatchField::VarWord> words;
    field.GetWords(&words);
    for (const CMatchField::VarWord& w : words)
        if (Decides(w.strText)) {
            m_words.push_back(Lower(w.strText));
        }
}

bool CTextGate::MayHold(std::string_view notes, std::string_view marks) const
{
    if (m_words.empty())
        return true;
    for (const std::string_view body : {notes, marks})
        if (HasDroppedControl(body) || HoldsPlayTag(body) || body.find("&#") != std::string_view::npos
            || HoldsAnsiName(body))
            return true;
    const char* heading = FindStr(kIdsNotesHeading);
    const std::string given = "notes\n" + Lower(heading ? heading : "");
    for (const std::string& w : m_words)
        if (!HoldsNoCase(notes, w) && !HoldsNoCase(marks, w) && !HoldsNoCase(given, w))
            return false;
    return true;
}

// Search texts typed by users and texts of crafted recordings through the word matcher: the
// words are never empty, every reported place lies inside the compared part, upper-casing
// keeps lengths and well-formed UTF-8, and phonetic codes keep their length limits.
#include "CodePage.h"
#include "MatchField.h"
#include "TextUpper.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Byte 0 picks the options, bytes 1 and 2 the range, and the rest is the search text, a NUL and
// the text to look in.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // For example, 13 gives algorithm 1 (13 % 3) with both flags set, from bits 2 and 3.
    const int alg = data[0] % 3;
    const int matchCase = (data[0] >> 2) & 1;
    const int whole = (data[0] >> 3) & 1;
    // Read as signed, so the range ends can be negative: 0xFF is -1.
    const int start = static_cast<int8_t>(data[1]);
    const int end = static_cast<int8_t>(data[2]);
    const std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
    const size_t cut = rest.find('\0');
    const std::string search(rest.substr(0, cut));
    // Without a NUL the whole rest is the search and the text is empty.
    const std::string_view text = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);

    CMatchField f;
    f.Parse(alg, search.c_str(), matchCase);
    for (const auto& w : f.Words) {
        if (w.strText.empty() || CMatchField::IsSeparator(static_cast<unsigned char>(w.strText.front()))
            || CMatchField::IsSeparator(static_cast<unsigned char>(w.strText.back())))
            __builtin_trap();
        if (w.strCode.size() > (alg == 1 ? 6u : 4u))
            __builtin_trap();
    }

    int hb = 0, he = 0;
    const int len = static_cast<int>(text.size());
    // The range expected of Match: a negative start counts as 0, and an end that is negative or
    // past the text means its length. With 10 bytes of text, ends -1 and 12 both give 10.
    const int from = start < 0 ? 0 : start;
    const int to = end >= 0 && end < len ? end : len;
    const int r = f.Match(text, start, end, whole, &hb, &he);
    if (r && (hb < from || he > to || hb >= he))
        __builtin_trap();
    // A miss must set both places to -1; they start as 0, so leaving them untouched is caught too.
    // An empty range is exempt.
    if (!r && from < to && (hb != -1 || he != -1))
        __builtin_trap();
    if (r) {
        bool all = true;
        for (const auto& w : f.Words)
            all = all && w.bFound;
        if (f.AllFound != (all ? 1 : 0))
            __builtin_trap();
    }

    std::string upper(text);
    UpperUtf8InPlace(upper);
    if (upper.size() != text.size() || (hvk::platform::IsValidUtf8(text) && !hvk::platform::IsValidUtf8(upper)))
        __builtin_trap();

    // SplitWords gets a C string, so positions are checked against the text before its first NUL.
    const std::string z(text.substr(0, text.find('\0')));
    std::vector<CMatchField::CVarWordPos> words;
    CMatchField::SplitWords(z.c_str(), alg, &words, matchCase);
    for (const auto& w : words) {
        // A begin of -1 marks a word without a place.
        if (w.nBegin == -1)
            continue;
        if (w.nBegin < 0 || w.nEnd > static_cast<int>(z.size()) || w.nBegin >= w.nEnd
            || static_cast<size_t>(w.nEnd - w.nBegin) != w.strText.size())
            __builtin_trap();
    }
    return 0;
}

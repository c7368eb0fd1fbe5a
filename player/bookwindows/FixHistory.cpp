/*
 * Converts between the option's single string and one list of entries per field. Two levels of
 * quoting are nested: apostrophes around a field, double quotes around an entry. Reading therefore
 * undoes the outer level first and writing adds it last. SaveFixHistory reads the option, updates
 * the lists and writes the whole string back.
 */
#include "FixHistory.h"

#include "OptProf.h"
#include "QuotedList.h"

#include <algorithm>
#include <climits>

namespace {

constexpr const char* kOption = "FNoteFixHist";

// The text of a token without its quoting.
std::string Unquoted(const SplitQuotedToken& t, char quote)
{
    if (t.quoteState == kQuoteNone)
        return std::string(t.start, t.length);
    return QuoteUndouble(t.start, t.length, quote);
}

std::vector<std::string> ParseEntries(const std::string& part)
{
    std::vector<std::string> entries;
    if (part.empty())
        return entries;
    SplitQuotedToken tokens[kFixHistEntries + 1];
    // The minimum holds n to the entries kept, whatever count the split returns.
    const uint32_t n = std::min<uint32_t>(
        SplitQuoted(part.c_str(), ',', '"', uint32_t(part.size()), kFixHistEntries, tokens), kFixHistEntries);
    for (uint32_t i = 0; i < n; ++i)
        entries.push_back(Unquoted(tokens[i], '"'));
    return entries;
}

} // namespace

FixHistories ParseFixHistory(const std::string& text)
{
    FixHistories histories;
    if (text.empty())
        return histories;
    SplitQuotedToken parts[kFixHistFields + 1];
    const uint32_t n = std::min<uint32_t>(
        SplitQuoted(text.c_str(), '|', '\'', uint32_t(text.size()), kFixHistFields, parts), kFixHistFields);
    // The apostrophes must be undone before the commas are split, as the inner text is only then
    // in its plain form.
    for (uint32_t i = 0; i < n; ++i)
        histories[i] = ParseEntries(Unquoted(parts[i], '\''));
    return histories;
}

std::string BuildFixHistory(const FixHistories& histories)
{
    std::string out;
    for (int f = 0; f < kFixHistFields; ++f) {
        std::string field;
        const std::vector<std::string>& h = histories[size_t(f)];
        for (size_t i = 0; i < h.size() && i < size_t(kFixHistEntries); ++i) {
            if (i)
                field += ',';
            // The entries it's and b give "it's","b" here; the outer step then makes '"it''s","b"'
            // of it.
            field += '"' + QuoteDouble(h[i].c_str(), -1, '"') + '"';
        }
        // An empty field is still written, as '', so the later fields keep their positions.
        if (f)
            out += '|';
        out += '\'' + QuoteDouble(field.c_str(), -1, '\'') + '\'';
    }
    return out;
}

FixHistories LoadFixHistory(COptProf& options)
{
    return ParseFixHistory(options.GetOptStr(kOption));
}

void SaveFixHistory(COptProf& options, const std::vector<std::string>& values)
{
    FixHistories histories = LoadFixHistory(options);
    const size_t n = std::min(values.size(), size_t(kFixHistFields));
    for (size_t i = 0; i < n; ++i) {
        const std::string& v = values[i];
        // An empty value leaves the field's history as it was.
        if (v.empty())
            continue;
        std::vector<std::string>& h = histories[i];
        // Removing the equal entry before the cut saves an old one: of 16 entries with v among
        // them 15 remain and none is cut. Without v the last is dropped to make room.
        if (auto it = std::find(h.begin(), h.end(), v); it != h.end())
            h.erase(it);
        if (h.size() > size_t(kFixHistEntries - 1))
            h.resize(size_t(kFixHistEntries - 1));
        h.insert(h.begin(), v);
    }
    options.SetOptStr(kOption, BuildFixHistory(histories));
}

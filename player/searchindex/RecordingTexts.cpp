#include "RecordingTexts.h"

#include "FilterRecording.h"
#include "IndexQuery.h"
#include "MessError.h"
#include "MatchField.h"
#include "TextUpper.h"
#include "TimeText.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

// The item codes of the filter: 0-14 are texts (4 the docket comment, 5-14 docket fields
// 1-10), 15 the days of the recording events.
constexpr uint32_t kFirstDockField = 5;
constexpr uint32_t kTextCodes = 15;

// What one entry holds so far: its pieces of text between white space and its codes, each once.
// A recording repeats its words many times; the index needs each only once (a word of a query
// without white space lies inside one piece; a query splits its phrases at white space), and a
// word's codes are made once per recording.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// The pieces an entry's text holds so far, found by their hashes by open addressing and read
// in that text itself (the pieces joined by line ends): nothing is allocated a piece.
class PieceSet {
public:
    // False when text holds the piece already; else true, and the piece is taken as the one
    // the caller appends to text at offset at.
    bool Insert(const std::string& text, std::string_view piece, size_t at)
    {
        if (2 * (m_used + 1) > m_slots.size())
            Grow();
        const uint64_t h = std::hash<std::string_view>()(piece);
        for (size_t i = h & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1)) {
            Slot& s = m_slots[i];
            if (s.len == 0) {
                s = {h, uint32_t(at), uint32_t(piece.size())};
                ++m_used;
                return true;
            }
            if (s.hash == h && std::string_view(text).substr(s.at, s.len) == piece)
                return false;
        }
    }

private:
    struct Slot {
        uint64_t hash;
        uint32_t at, len; // len 0: free (a piece is never empty)
    };
    void Grow()
    {
        std::vector<Slot> old(std::max<size_t>(64, 2 * m_slots.size()), Slot {0, 0, 0});
        old.swap(m_slots);
        for (const Slot& s : old)
            if (s.len) {
                size_t i = s.hash & (m_slots.size() - 1);
                while (m_slots[i].len)
                    i = (i + 1) & (m_slots.size() - 1);
                m_slots[i] = s;
            }
    }
    std::vector<Slot> m_slots;
    size_t m_used = 0;
};

struct EntrySeen {
    PieceSet pieces;
    TextSet shortTexts;
    std::unordered_set<std::string> words, metaPhone, soundEx;
};

// What the texts of one recording are gathered with: each entry's pieces and codes so far, and
// the upper-cased text being split (kept from text to text).
struct TextSink {
    RecordingTexts* out;
    EntrySeen seen[CSearchIndexDb::kDockFields + 1];
    std::string upper;
};

void Append(std::string& into, std::string_view piece, char sep)
{
    if (!into.empty())
        into += sep;
    into += piece;
}

// The words of a piece as the matcher splits it, each with its two sound-alike codes (either
// empty when the word has none).
struct PieceWord {
    std::string word, codes[2];
};

// The words of a piece depend on the piece alone, and a pass meets the same pieces from
// recording to recording: they are kept for the thread's next recordings (forgotten past a
// bound).
const std::vector<PieceWord>& WordsOf(const std::string& piece)
{
    constexpr size_t kMostKept = size_t(1) << 16;
    thread_local std::unordered_map<std::string, std::vector<PieceWord>> kept;
    if (kept.size() >= kMostKept)
        kept.clear();
    const auto [it, fresh] = kept.try_emplace(piece);
    if (!fresh)
        return it->second;
    std::vector<CMatchField::CVarWordPos> words;
    CMatchField::SplitWords(piece.c_str(), CMatchField::kPhonNone, &words, 0);
    const unsigned kinds[2] = {CMatchField::kPhonMetaPhone, CMatchField::kPhonSoundEx};
    for (const CMatchField::CVarWordPos& w : words) {
        PieceWord& pw = it->second.emplace_back();
        pw.word = w.strText;
        for (int k = 0; k < 2; ++k)
            CMatchField::GetPhoneticCode(pw.codes[k], kinds[k], w.strText.c_str());
    }
    return it->second;
}

void AddCodes(RecordingTexts* out, EntrySeen& e, int entry, const std::string& piece)
{
    std::string* lists[2] = {&out->metaPhone[entry], &out->soundEx[entry]};
    std::unordered_set<std::string>* seen[2] = {&e.metaPhone, &e.soundEx};
    for (const PieceWord& w : WordsOf(piece)) {
        if (!e.words.insert(w.word).second)
            continue;
        for (int k = 0; k < 2; ++k)
            if (!w.codes[k].empty() && seen[k]->insert(w.codes[k]).second)
                Append(*lists[k], w.codes[k], ' ');
    }
}

// Texts this short (the speakers' names, mostly) repeat from item to item and are kept without
// an allocation: each is split once.
constexpr size_t kShortText = 15;

// The matcher's words never cross white space, so a piece met before brings no new word.
void AddText(TextSink& sink, int entry, const std::string& text)
{
    if (text.size() <= kShortText && !sink.seen[entry].shortTexts.insert(text).second)
        return;
    sink.upper = text;
    UpperUtf8InPlace(sink.upper);
    EntrySeen& e = sink.seen[entry];
    std::string& into = sink.out->text[entry];
    ForEachSpacePiece(sink.upper, [&](std::string_view piece) {
        if (!e.pieces.Insert(into, piece, into.empty() ? 0 : into.size() + 1))
            return;
        Append(into, piece, '\n');
        AddCodes(sink.out, e, entry, std::string(piece));
    });
}

int DayOf(uint64_t ft)
{
    FileTimeFields f;
    if (!ft || !FileTimeToFields(ft, f))
        return 0;
    return f.year * 10000 + f.month * 100 + f.day;
}

} // namespace

bool ReadRecordingTexts(const std::string& path, RecordingTexts* out, CMessError* err)
{
    *out = RecordingTexts();
    FilterRecording rec(err);
    if (!rec.Open(path))
        return false;
    std::string text;
    TextSink sink {out, {}, {}};
    for (uint32_t code = 0; code < kTextCodes; ++code)
        for (bool more = rec.FirstItemText(code, &text); more; more = rec.NextItemText(&text)) {
            AddText(sink, 0, text);
            if (code >= kFirstDockField)
                AddText(sink, int(code - kFirstDockField + 1), text);
        }
    for (bool more = rec.FirstItemText(FilterRecording::kCodeEventDates, &text); more; more = rec.NextItemText(&text))
        out->days.push_back(std::atoi(text.c_str()));
    // The days the item search compares are those of every item's clock time, which a
    // bookmark after midnight may have without a recording event of that day.
    CWorkBook& book = rec.Book();
    std::vector<CBookItem> masked;
    std::vector<BookTime> times;
    book.GetItemClockTimes(book.ItemsShown(masked), &times);
    for (const BookTime t : times)
        if (const int day = DayOf(t))
            out->days.push_back(day);
    out->image = rec.SaveImage();
    std::sort(out->days.begin(), out->days.end());
    out->days.erase(std::unique(out->days.begin(), out->days.end()), out->days.end());
    out->days.erase(std::remove(out->days.begin(), out->days.end(), 0), out->days.end());
    return true;
}

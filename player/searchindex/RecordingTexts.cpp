#include "RecordingTexts.h"

#include "FilterRecording.h"
#include "MessError.h"
#include "PhoneticWordList.h"
#include "TextUpper.h"
#include "TimeText.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The item codes of the filter: 0-14 are texts (4 the docket comment, 5-14 docket fields
// 1-10), 15 the days of the recording events.
constexpr uint32_t kFirstDockField = 5;
constexpr uint32_t kTextCodes = 15;

void AppendTo(std::string& into, const std::string& piece, char sep)
{
    if (piece.empty())
        return;
    if (!into.empty())
        into += sep;
    into += piece;
}

void AddText(RecordingTexts* out, int entry, const std::string& text)
{
    std::string upper = text;
    UpperUtf8InPlace(upper);
    AppendTo(out->text[entry], upper, '\n');
    static const unsigned kinds[2] = {1, 2};
    std::string lists[2];
    PhoneticWordList(text, kinds, lists, 2);
    AppendTo(out->metaPhone[entry], lists[0], ' ');
    AppendTo(out->soundEx[entry], lists[1], ' ');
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
    for (uint32_t code = 0; code < kTextCodes; ++code)
        for (bool more = rec.FirstItemText(code, &text); more; more = rec.NextItemText(&text)) {
            AddText(out, 0, text);
            if (code >= kFirstDockField)
                AddText(out, int(code - kFirstDockField + 1), text);
        }
    for (bool more = rec.FirstItemText(FilterRecording::kCodeEventDates, &text); more; more = rec.NextItemText(&text))
        out->days.push_back(std::atoi(text.c_str()));
    // The days the item search compares are those of every item's clock time, which a
    // bookmark after midnight may have without a recording event of that day.
    CWorkBook& book = rec.Book();
    for (const CBookItem& item : book.GetItemsCopy())
        if (const int day = DayOf(book.GetItemClockTimeOf(&item)))
            out->days.push_back(day);
    out->image = rec.SaveImage();
    std::sort(out->days.begin(), out->days.end());
    out->days.erase(std::unique(out->days.begin(), out->days.end()), out->days.end());
    out->days.erase(std::remove(out->days.begin(), out->days.end(), 0), out->days.end());
    return true;
}

#include "FilterRecording.h"

#include "HvkDockDef.h"
#include "HvkDockVal.h"
#include "MessError.h"
#include "TimeText.h"
#include "STLHelper.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

constexpr uint32_t kDocketKind = 5;

// Kinds 6-9 (seal marks, data references) carry no text of their own.
bool IsSilentKind(uint32_t kind)
{
    return kind >= 6 && kind <= 9;
}

// Whether items of the kind carry texts of the code: bookmarks the texts of codes 0-2, dockets
// those of 4-14, recording events their dates.
bool KindHasCode(uint32_t kind, uint32_t code)
{
    const bool event = CWorkBook::IsEvent(kind);
    if (code == FilterRecording::kCodeEventDates)
        return event;
    if (code <= 2)
        return !event && kind != kDocketKind;
    return kind == kDocketKind;
}

std::string DateText(int year, int month, int day)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", year, month, day);
    return buf;
}

} // namespace

FilterRecording::FilterRecording(CMessError* err) : CWorkFileLite(err), m_pErr(err ? err : &g_MessErr) { }

FilterRecording::~FilterRecording()
{
    CloseStream();
}

bool FilterRecording::OpenRecordingStream(IStream* stream)
{
    m_stream = std::make_unique<CFileIStream>();
    m_stream->Attach(stream);
    // Only the chunks that hold texts are read: the stream may be a file of gigabytes.
    SetTextsOnly(true);
    if (OpenFile(m_stream.get())) {
        FillModels(uint32_t(-1));
        SortBook();
        return true;
    }
    m_pErr->AddPoint("MZ958BYN41C5KA7");
    SetCannotOpenText(m_pErr, "<stream>");
    CloseStream();
    return false;
}

void FilterRecording::CloseStream()
{
    Close();
    m_stream.reset();
    m_lastDate.clear();
    m_ids.clear();
    m_pos = -1;
}

bool FilterRecording::FirstItemText(uint32_t code, std::string* out)
{
    m_code = code;
    m_pos = 0;
    m_lastDate.clear();
    TakeIds();
    return ItemText(0, code, out);
}

// The ids are looked at again only when the list changed since the last code.
void FilterRecording::TakeIds()
{
    Book().GetItemIds(&m_sorted);
    if (m_sorted == m_ids)
        return;
    m_ids = m_sorted;
    std::sort(m_sorted.begin(), m_sorted.end());
    m_idsUnique = std::adjacent_find(m_sorted.begin(), m_sorted.end()) == m_sorted.end();
}

bool FilterRecording::NextItemText(std::string* out)
{
    return ItemText(m_pos + 1, m_code, out);
}

bool FilterRecording::ItemText(int start, uint32_t code, std::string* out)
{
    if (!out)
        return false;
    if (code == kCodeNotes) {
        if (start != 0)
            return false;
        *out = TrimSpace(GetNotesText());
        return !out->empty();
    }
    const int count = int(m_ids.size());
    for (int i = start < 0 ? 0 : start; i < count; ++i) {
        const uint32_t id = m_ids[size_t(i)];
        const uint32_t kind = id >> 28;
        if (IsSilentKind(kind) || !KindHasCode(kind, code))
            continue;
        std::string text = TrimSpace(Candidate(code, size_t(i), id));
        if (text.empty())
            continue;
        m_pos = i;
        *out = std::move(text);
        return true;
    }
    return false;
}

std::string FilterRecording::Candidate(uint32_t code, size_t index, uint32_t id)
{
    CWorkBook& book = Book();
    if (code == kCodeEventDates) {
        BookTime t = 0;
        FileTimeFields f {};
        if (!book.GetItemCrTimeLoc(id, &t) || !FileTimeToFields(t, f))
            return std::string();
        const std::string date = DateText(f.year, f.month, f.day);
        if (date == m_lastDate)
            return std::string();
        m_lastDate = date;
        return date;
    }
    if (code <= 2) {
        // An id met twice reads as the first item of that id, as a lookup by id finds it.
        const size_t at = m_idsUnique ? index : SIZE_MAX;
        if (code == 0)
            return book.GetItemTextAt(at, id);
        return code == 1 ? book.FormatItemExAt(at, id, false) : book.FormatItemAt(at, id, false);
    }
    return DocketText(code, id);
}

// The comment (code 4) or the (code - 4)-th of the docket's fields that hold a value, in
// field order; a date field that reads as a date gives "YYYYMMDD".
std::string FilterRecording::DocketText(uint32_t code, uint32_t id)
{
    CWorkBook& book = Book();
    CHvkDockVal val(1);
    val.ParseText(book.FormatItemEx(id, false), book.GetItemAttr(id));
    if (code == 4)
        return val.GetComment();
    CHvkDockDef def(1);
    def.Copy(&book.GetDocketDef());
    def.UseFieldsWithValues(&val);
    CHvkDockFldPrm fields[kHvkDockSlots];
    const int used = def.GetFields(fields, nullptr, nullptr, true);
    const int f = int(code) - 5;
    if (f >= used)
        return std::string();
    // The value of that field's own slot: a field list with gaps (an unused field before a
    // used one) must not shift the values against their fields.
    const int slot = fields[f].nSlot;
    HvkSysTime d {};
    if (fields[f].nType == 3 && val.GetDate(slot, &d))
        return DateText(d.wYear, d.wMonth, d.wDay);
    return val.GetPlainText(slot);
}

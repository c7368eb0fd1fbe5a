// Text forms of items: notes, one-line texts, list rows, statistics, the record span, the
// "bm" elements of export metadata and the debug-log dump of a seal map.
#include <cmath>

#include "MessError.h"
#include "STLHelper.h"
#include "StringTable.h"
#include "TimeText.h"
#include "WorkBook.h"

// Skips leading line breaks and returns the text up to the next one. Only CR LF counts as a break.
// Comparing at the very end of the string is allowed and finds no match, so a text made of breaks
// alone ends the loop and gives an empty result.
std::string CWorkBook::FirstLine(const std::string& text)
{
    size_t start = 0;
    while (text.compare(start, 2, "\r\n") == 0)
        start += 2;
    const size_t end = text.find("\r\n", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string CWorkBook::PrivNoteOf(const CBookItem* it, bool firstLine)
{
    if (!it)
        return {};
    return firstLine ? FirstLine(it->PrivNote) : it->PrivNote;
}

std::string CWorkBook::PublNoteOf(const CBookItem* it, bool firstLine)
{
    if (!it)
        return {};
    return firstLine ? FirstLine(it->PublNote) : it->PublNote;
}

// A docket keeps its fields in PublNote in a stored form, so it is parsed by its docket type and
// formatted by DocketDef before the first line is cut. Other kinds return the public note as it
// is.
std::string CWorkBook::NoteTextOf(const CBookItem* it, bool firstLine) const
{
    if (!it)
        return {};
    std::string text = it->PublNote;
    if (it->Kind() == BK_DOCKET) {
        CHvkDockVal val;
        val.ParseText(text, GetItemDockTypeOf(it));
        text = val.FormatText(&DocketDef, false);
    }
    return firstLine ? FirstLine(text) : text;
}

// Builds the one-line text: the public note, or the private one if that is empty and noPrivate is
// not set. Attachments and redaction begins get their kind name in front, so they have a text even
// without a note.
std::string CWorkBook::ShortTextNoLock(const CBookItem& it, bool noPrivate) const
{
    std::string text = NoteTextOf(&it, true);
    if (!noPrivate && text.empty())
        text = PrivNoteOf(&it, true);
    if (it.Kind() == BK_ATTACH || it.Kind() == BK_REDACT_BEGIN) {
        std::string named = it.GetKindName();
        if (!text.empty())
            named += ": " + text;
        text = std::move(named);
    }
    return text;
}

std::string CWorkBook::ShortTextOf(const CBookItem* it, bool noPrivate) const
{
    return it ? ShortTextNoLock(*it, noPrivate) : std::string();
}

// Returns the private note; FormatItemEx returns the public one. Both go through WithShownItem
// with an empty string as the fallback.
std::string CWorkBook::FormatItem(uint32_t id, bool firstLine)
{
    return WithShownItem(
        id, [&](const CBookItem& it) { return PrivNoteOf(&it, firstLine); }, std::string());
}

std::string CWorkBook::FormatItemEx(uint32_t id, bool firstLine)
{
    return WithShownItem(
        id, [&](const CBookItem& it) { return PublNoteOf(&it, firstLine); }, std::string());
}

std::string CWorkBook::FormatItemAt(size_t index, uint32_t id, bool firstLine)
{
    return WithShownItem(
        id, [&](const CBookItem& it) { return PrivNoteOf(&it, firstLine); }, std::string(), index);
}

std::string CWorkBook::FormatItemExAt(size_t index, uint32_t id, bool firstLine)
{
    return WithShownItem(
        id, [&](const CBookItem& it) { return PublNoteOf(&it, firstLine); }, std::string(), index);
}

std::string CWorkBook::GetItemShortText(uint32_t id, bool noPrivate)
{
    return WithShownItem(
        id, [&](const CBookItem& it) { return ShortTextNoLock(it, noPrivate); }, std::string());
}

bool CWorkBook::GetListEntry(uint32_t id, CBookListEntry* e)
{
    if (!e)
        return false;
    std::lock_guard<BookLock> l(m_csList);
    // Works on a copy of the item. If the id is not found, e is left untouched.
    CBookItem it;
    if (!GetItem(id, &it))
        return false;
    e->Id = it.Id;
    e->Text = ShortTextNoLock(it, false);
    // The dots mark that the row shows something other than the full public note, for instance
    // just its first line.
    if (e->Text != it.PublNote)
        e->Text += "...";
    // Rounds to hundredths, with an exact half going down: 12.345 s becomes 12.34 and 12.346 s
    // becomes 12.35. Without a byte rate there is no time to compute, so 0 is used.
    e->Seconds = Rate.BytesPerSec ? std::trunc(PosToSec(it.Pos) * 100 + 0.49) / 100 : 0.0;
    e->Created = it.CrTimeLoc;
    e->ClockTime = ItemClockTimeNoLock(it);
    // The attachment fields are written for attachments only, so an entry used again keeps earlier
    // values for other kinds.
    if (it.Kind() == BK_ATTACH) {
        e->AttachName = it.AttachName;
        e->AttachSize = it.AttachSize;
    }
    e->Flags = it.Flags;
    return true;
}

std::string CWorkBook::GetStatText()
{
    std::lock_guard<BookLock> l(m_csList);
    int total = static_cast<int>(Items.size());
    int start = 0, pause = 0, mdet = 0, seal = 0, mute = 0, dockets = 0, manual = 0, publ = 0, priv = 0, att = 0;
    for (const CBookItem& it : Items) {
        switch (it.Kind()) {
        case BK_START: ++start; break;
        case BK_PAUSE: ++pause; break;
        case BK_MOTION_OFF: ++mdet; break;
        // Only the begin mark is counted, so a pair counts once.
        case BK_SEAL_BEGIN: ++seal; break;
        case BK_MUTED: ++mute; break;
        case BK_DOCKET: ++dockets; break;
        case BK_BOOKMARK: ++manual; break;
        case BK_ATTACH: ++att; break;
        default: break;
        }
        const uint32_t k = it.Kind();
        if (k == BK_BOOKMARK || k == BK_DOCKET || k == BK_ATTACH || k == BK_UNUSED) {
            // These are sizes in bytes, not characters, which differ for text outside ASCII.
            publ += static_cast<int>(it.PublNote.size());
            priv += static_cast<int>(it.PrivNote.size());
        }
    }
    // The arguments must stay in the order that the placeholders of the string resource expect.
    return LoadStr(IDS_BOOK_STATISTICS, total, start, pause, mdet, seal, mute, dockets, manual, publ, priv, att);
}

void CWorkBook::GetRecordSpan(BookTime* firstStart, BookTime* lastStop)
{
    // The items are read under the list lock, item by item like the other readers.
    std::lock_guard<BookLock> l(m_csList);
    BookTime fStart = 0, fStop = 0, lStart = 0, lStop = 0;
    // A clock time of 0 counts as not found, so the search goes on to the next start or stop.
    for (const CBookItem& it : Items) {
        if (!fStart && it.Kind() == BK_START)
            fStart = ItemClockTimeNoLock(it);
        if (!fStop && it.Kind() == BK_STOP)
            fStop = ItemClockTimeNoLock(it);
    }
    for (size_t i = Items.size(); i-- > 0;) {
        const CBookItem& it = Items[i];
        if (!lStart && it.Kind() == BK_START)
            lStart = ItemClockTimeNoLock(it);
        if (!lStop && it.Kind() == BK_STOP)
            lStop = ItemClockTimeNoLock(it);
    }
    // The first start is valid only if no earlier stop comes first. With a first stop at 10:00 and
    // a first start at 10:05, the result is 0, as the stretch ended at 10:00 has no known start.
    if (firstStart)
        *firstStart = (fStart && (!fStop || fStart <= fStop)) ? fStart : 0;
    // The mirror case: if the last start is later than the last stop, the last stretch has no stop
    // and the result is 0.
    if (lastStop)
        *lastStop = (lStop && (!lStart || lStop >= lStart)) ? lStop : 0;
}

// Writes one "bm" element per item, in sorted order, from a copy of the list. Any element or
// attribute that cannot be written ends the run with false, and elements already added stay in the
// tree.
bool CWorkBook::WriteMarksXml(XMLBase& xml, mxml_node_t* parent, BookTime* firstStart, CMessError* err, bool noCopy)
{
    std::vector<CBookItem> items = GetItemsCopy();
    SortItemArray(items);
    // An empty book is a success, but firstStart is then not written.
    if (items.empty())
        return true;
    CHvkDockFldPrm fields[kHvkDockSlots];
    const int fieldCount = DocketDef.GetFields(fields, nullptr, nullptr, false);
    if (firstStart)
        GetRecordSpan(firstStart, nullptr);
    auto fail = [&](const char* site) {
        // An error already set is kept, since it is closer to the cause than this one.
        if (err && !err->IsError())
            err->SetError(site, 9);
        return false;
    };
    for (const CBookItem& it : items) {
        mxml_node_t* bm = xml.AddElement(parent, "bm");
        if (!bm)
            return fail("WBK:WMX1");
        // Rounds to whole seconds with an exact half going down: 12.5 becomes 12 and 12.6 becomes
        // 13.
        const int32_t pos = static_cast<int32_t>(std::trunc(GetItemSec(it.Id) + 0.499999));
        const BookTime clock = GetItemClockTimeOf(&it);
        // The clock time counts from 1601. Dividing gives seconds, and 11644473600 is the number
        // of seconds from 1601 to 1970, so the result counts from 1970.
        const int64_t lcl = static_cast<int64_t>(clock / kFileTimeUnitsPerSecond) - 11644473600ll;
        if (!XMLBase::SetAttrInt(bm, "IDMARK", static_cast<int32_t>(it.Id)) || !XMLBase::SetAttrInt(bm, "Pos", pos)
            || !XMLBase::SetAttrInt(bm, "Lcl", static_cast<int32_t>(lcl)))
            return fail("WBK:WMX2");
        std::string note, show;
        int32_t ro = 0;
        bool ok = true;
        const uint32_t k = it.Kind();
        if (k == BK_DOCKET) {
            ok = XMLBase::SetAttrInt(bm, "DOCKTYPE", it.DockType);
            CHvkDockVal val;
            val.ParseText(it.PublNote, it.DockType);
            for (int s = 0; ok && s < fieldCount && s < kHvkDockSlots; ++s) {
                // Fields not in use write no element, while a used field writes one even if it is
                // empty.
                if (!fields[s].nUse)
                    continue;
                std::string text = val.GetFieldText(s, fields[s].nType);
                HvkSysTime date {};
                // A date that can be read is written as year, month and day, such as 2024.03.07;
                // otherwise the field's text is kept.
                if (fields[s].nType == 3 && val.GetDate(s, &date))
                    text = FormatStr("%04d.%02d.%02d", date.wYear, date.wMonth, date.wDay);
                ok = xml.AddText(bm, "Cs", text);
            }
            note = val.GetComment();
            show = val.FormatText(&DocketDef, false);
        } else if (k == BK_ATTACH) {
            // AttachName can hold two names joined by a star: "a.pdf*b.pdf" gives the name a.pdf
            // and the copy b.pdf. Without a star the whole text is the name and the copy is empty.
            const size_t star = it.AttachName.find('*');
            const std::string name = it.AttachName.substr(0, star);
            const std::string copy = star == std::string::npos ? std::string() : it.AttachName.substr(star + 1);
            ok = xml.AddInt64(bm, "ATTACHSIZE", it.AttachSize) && xml.AddText(bm, "ATTACHNAME", name)
                && (noCopy || xml.AddText(bm, "ATTACHCOPY", copy));
            note = it.PublNote;
            show = it.GetKindName();
            if (!it.PublNote.empty())
                show += ": " + it.PublNote;
        } else if (k == BK_REDACT_BEGIN) {
            note = it.PublNote;
            show = it.GetKindName();
            if (!it.PublNote.empty())
                show += ": " + it.PublNote;
        } else if (k == BK_BOOKMARK) {
            if (!it.Speaker.empty())
                ok = xml.AddText(bm, "SPEAKER", it.Speaker);
            // Bookmarks are the one kind whose private note is exported, in an element of its own.
            // They set no "Show" text.
            if (ok && !it.PrivNote.empty())
                ok = xml.AddText(bm, "PRIVNOTE", it.PrivNote);
            note = it.PublNote;
        } else {
            // Other kinds are marked read-only with Ro 1 and have their text in "Show", while
            // "Note" is written empty. Passing true keeps a private note out of the export.
            show = ShortTextNoLock(it, true);
            ro = 1;
        }
        if (!ok || !xml.AddText(bm, "Note", note) || (!show.empty() && !xml.AddText(bm, "Show", show))
            || !XMLBase::SetAttrInt(bm, "Ro", ro))
            return fail("WBK:WMX3");
    }
    return true;
}

// Wraps WriteMarksXml and adds a point of its own to the error on failure, so the call path can be
// followed.
bool CWorkBook::GetExpXml(XMLBase& xml, mxml_node_t* parent, BookTime* start, CMessError* err, bool noCopy)
{
    if (WriteMarksXml(xml, parent, start, err, noCopy))
        return true;
    if (err)
        err->AddPoint("XP9IT8CWNB4PV5C");
    return false;
}

std::string CWorkBook::SealMapText(const char* title, const BookArea* areas, int count) const
{
    // The order of the names must follow the numeric values of the area states, because State is
    // used as the index.
    static const char* const names[] = {"empty", "unseal", "seal", "unkn", "unkn_U_x"};
    std::string text = FormatStr("%s:\r\n", title ? title : "");
    // A null array gives just the title line. A state outside 0 to 4 is printed as "unkn_S_x"
    // instead of reading past the table.
    for (int i = 0; areas && i < count; ++i) {
        const BookArea& a = areas[i];
        const char* name = a.State >= 0 && a.State <= 4 ? names[a.State] : "unkn_S_x";
        text += FormatStr("%d. %lld - %lld, %s  [APos %lld - %lld][ms %d - %d]\r\n", i,
            static_cast<long long>(a.BeginDataPos), static_cast<long long>(a.EndDataPos), name,
            static_cast<long long>(a.BeginPos), static_cast<long long>(a.EndPos), static_cast<int>(a.BeginMs),
            static_cast<int>(a.EndMs));
    }
    return text;
}

// Takes no lock, so the caller must keep the array unchanged during the call. For the live map use
// LogSealMapLocked.
void CWorkBook::LogSealMap(const char* title, const BookArea* areas, int count)
{
    if (m_host)
        m_host->Prot(SealMapText(title, areas, count), true, true);
}

void CWorkBook::LogSealMapLocked(const char* title)
{
    std::string text;
    {
        // The text is built under the lock, but the host is called after it is released, so
        // logging does not hold up other users of the list.
        std::lock_guard<BookLock> l(m_csList);
        text = SealMapText(title, SealMap.data(), static_cast<int>(SealMap.size()));
    }
    if (m_host)
        m_host->Prot(text, true, true);
}

#include "WorkBookExpRange.h"

#include "BookChnlInfo.h"

#include "OneErrInfo.h"
#include "StdClasses2.h"
#include "TimeText.h"
#include "WorkBook.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// The export works on a model only the exporting thread holds, and edits its lists directly.
struct ExpAccess : CWorkBook {
    static constexpr auto items = &ExpAccess::Items;
    static constexpr auto sealMarks = &ExpAccess::SealMarks;
    static constexpr auto sealMap = &ExpAccess::SealMap;
    static constexpr auto listLock = &ExpAccess::m_csList;
};

constexpr const char* kBeginPartial = "Begin Partial Recording";
constexpr const char* kEndPartial = "End Partial Recording";
constexpr const char* kPartial = "(partial)";

int64_t PosOfSec(const CWorkBook& b, double sec)
{
    const double p = std::trunc(double(b.Rate.BytesPerSec) * sec + 0.49);
    if (p <= 0)
        return 0;
    const uint64_t align = b.Rate.BlockAlign ? b.Rate.BlockAlign : 1;
    return int64_t(RoundDown(uint64_t(p), align));
}

BookTime LocalNow(BookTime utc)
{
    BookTime loc = utc;
    FileTimeUtcToLocal(utc, loc);
    return loc;
}

CBookItem NewItem(CWorkBook& b, uint32_t kind, int64_t pos, const std::string& text)
{
    CBookItem it;
    it.Id = MakeBookId(kind, uint32_t(++b.NextNum));
    it.Pos = it.DataPos = pos;
    it.PublNote = text;
    it.CrTimeUtc = FileTimeNow();
    it.CrTimeLoc = LocalNow(it.CrTimeUtc);
    return it;
}

// A partial-recording mark with the clock time of its place.
CBookItem PartialMark(CWorkBook& b, uint32_t kind, int64_t pos, BookTime clock)
{
    CBookItem it = NewItem(b, kind, pos, kind == BK_START ? kBeginPartial : kEndPartial);
    it.CrTimeLoc = clock;
    it.CrTimeUtc = clock + uint64_t(int64_t(b.GetTimeZoneBias()) * int64_t(kFileTimeUnitsPerSecond));
    return it;
}

// Part-time channel bookmarks carry the activation (4) or deactivation (8) bit.
constexpr uint32_t kChnlBookFlags = 4 | 8;

std::string PublNoteOfId(const std::vector<CBookItem>& items, uint32_t id)
{
    for (const CBookItem& it : items)
        if (it.Id == id)
            return it.PublNote;
    return {};
}

// A bookmark where an end of the range cuts a channel's activity area, and the channel's event
// at that area's end (atEnd) or begin moved onto it. Only the first area the place cuts counts.
void MarkCutChannels(CWorkBook& b, std::vector<CBookItem>& items, IBookChnlInfo& chnls, int64_t place, bool atEnd)
{
    const uint64_t p = uint64_t(place);
    for (size_t c = 0; c < chnls.GetChnlCount(); ++c) {
        for (const BookChnlArea& a : chnls.GetChnlAreas(c)) {
            if (!(a.nBeginPos < p && p < a.nEndPos))
                continue;
            std::string text = PublNoteOfId(items, atEnd ? a.nEndId : a.nBeginId);
            if (atEnd && text.empty())
                text = chnls.GetDeactivationText(c);
            if (text.find(kPartial) == std::string::npos)
                text += std::string("\r\n") + kPartial;
            CBookItem it = NewItem(b, BK_BOOKMARK, place, text);
            it.Flags = atEnd ? 8 : 4;
            items.push_back(it);
            chnls.MoveEvent(c, atEnd ? a.nEndPos : a.nBeginPos, !atEnd, p, it.Id);
            break;
        }
    }
}

template<class Pred> void RemoveIf(std::vector<CBookItem>& v, Pred p)
{
    v.erase(std::remove_if(v.begin(), v.end(), p), v.end());
}

bool IsSealKind(uint32_t k)
{
    return k == BK_SEAL_BEGIN || k == BK_SEAL_END;
}

// Milliseconds of an item's time: rounded to 0.1 ms, then to whole ms.
int64_t ItemMs(const CWorkBook& b, const CBookItem& it)
{
    const double tenths = std::trunc(b.PosToSec(it.Pos) * 10000 + 0.49);
    return int64_t(std::trunc(tenths / 10 + 0.49));
}

// Cuts the sealed areas (the export areas) out of the items and closes the gaps.
void CutSealedAreas(CWorkBook& b, std::vector<CBookItem>& items, int64_t exportEnd)
{
    std::vector<CBookItem> marks;
    if (b.HasEvents) {
        for (const BookArea& a : b.ExpAreas) {
            BookTime t = 0;
            if (a.BeginPos != 0 && b.PosToClockTime(a.BeginMs / 1000.0, &t, -1, -1))
                marks.push_back(PartialMark(b, BK_STOP, int64_t(a.BeginPos), t));
            if (a.EndPos != kAreaOpen && int64_t(a.EndPos) < exportEnd && b.PosToClockTime(a.EndMs / 1000.0, &t, -1, 1))
                marks.push_back(PartialMark(b, BK_START, int64_t(a.EndPos), t));
        }
    }
    for (const BookArea& a : b.ExpAreas) {
        RemoveIf(items, [&](const CBookItem& it) {
            const uint32_t k = it.Kind();
            if (IsSealKind(k))
                return true;
            if (CWorkBook::IsEvent(k))
                return a.BeginPos <= uint64_t(it.Pos) && uint64_t(it.Pos) <= a.EndPos;
            if (k == BK_ATTACH && !(it.Flags & BOOKF_SEAL_ATTACH))
                return false;
            const int64_t ms = ItemMs(b, it);
            return ms >= int64_t(a.BeginMs) && (a.EndMs == kAreaOpenMs || ms < int64_t(a.EndMs));
        });
    }
    items.insert(items.end(), marks.begin(), marks.end());
    for (auto a = b.ExpAreas.rbegin(); a != b.ExpAreas.rend(); ++a) {
        if (a->EndPos == kAreaOpen)
            continue;
        const int64_t begin = int64_t(a->BeginPos), end = int64_t(a->EndPos);
        for (CBookItem& it : items) {
            if (it.Pos >= end)
                it.Pos -= end - begin;
            else if (it.Kind() == BK_ATTACH && it.Pos > begin)
                it.Pos = begin;
        }
    }
}

// The area with its begin at `begin` and its end (when it has one) moved back by `endBack`, the
// data positions and times following the positions.
BookArea MovedArea(const CWorkBook& b, BookArea a, uint64_t begin, uint64_t endBack)
{
    a.BeginPos = a.BeginDataPos = begin;
    a.BeginMs = b.PosToMs(begin);
    if (!a.IsOpen()) {
        a.EndPos -= endBack;
        a.EndDataPos = a.EndPos;
        a.EndMs = b.PosToMs(a.EndPos);
    }
    return a;
}

// The seal map on the export's time line: the areas the range [begin, end] meets, shifted by
// its begin (an area the range starts in begins at 0).
std::vector<BookArea> ShiftedSealMap(const CWorkBook& b, const std::vector<BookArea>& map, int64_t begin, int64_t end)
{
    std::vector<BookArea> out;
    const uint64_t from = uint64_t(std::max<int64_t>(begin, 0)), to = uint64_t(std::max<int64_t>(end, 0));
    for (BookArea a : map) {
        if ((!a.IsOpen() && a.EndPos <= from) || a.BeginPos > to)
            continue;
        out.push_back(MovedArea(b, a, std::max(a.BeginPos, from) - from, from));
    }
    return out;
}

// The map after the export cut the areas cut out of it: areas that meet a cut are gone, the
// rest move up by the cuts before them, as the items do.
std::vector<BookArea> SealMapAfterCuts(
    const CWorkBook& b, const std::vector<BookArea>& map, const std::vector<BookArea>& cuts)
{
    std::vector<BookArea> out;
    for (BookArea a : map) {
        bool cut = false;
        uint64_t shift = 0;
        for (const BookArea& c : cuts) {
            cut = cut || ((c.IsOpen() || a.BeginPos < c.EndPos) && (a.IsOpen() || c.BeginPos < a.EndPos));
            if (!c.IsOpen() && c.EndPos <= a.BeginPos)
                shift += c.EndPos - c.BeginPos;
        }
        if (cut)
            continue;
        out.push_back(MovedArea(b, a, a.BeginPos - shift, shift));
    }
    return out;
}

} // namespace

void GetExpBook(CWorkBook& b, const BookExpPos* range, int64_t dataEnd, int sealMode, bool clearSealMarks,
    bool dropAttachments, IBookChnlInfo* chnls)
{
    std::vector<CBookItem>& items = b.*ExpAccess::items;
    const std::vector<BookArea> sealMap = b.*ExpAccess::sealMap;
    if (!range || range->begins.empty() || range->ends.empty()) {
        items.clear();
        b.ExpAreas.clear();
        return;
    }
    if (clearSealMarks)
        (b.*ExpAccess::sealMarks).clear();
    if (chnls)
        RemoveIf(items, [&](const CBookItem& it) {
            return it.Kind() == BK_BOOKMARK && (it.Flags & kChnlBookFlags) && !chnls->HasEventId(it.Id);
        });
    const double B = range->begins.front(), E = range->ends.back();
    int64_t PE = dataEnd;
    int64_t exportEnd = dataEnd;
    // What hides notes in the export: the recording's seal map on the export's time line.
    std::vector<BookArea> expMap
        = ShiftedSealMap(b, sealMap, B > 0 ? PosOfSec(b, B) : 0, E >= 0 ? PosOfSec(b, E) : dataEnd);
    if (E >= 0) {
        PE = exportEnd = PosOfSec(b, E);
        BookTime clock = 0;
        const bool haveClock = b.HasEvents && b.PosToClockTime(E, &clock, -1, -1);
        if (chnls)
            MarkCutChannels(b, items, *chnls, PE, true);
        RemoveIf(items, [&](const CBookItem& it) {
            const uint32_t k = it.Kind();
            return it.Pos > PE
                || (it.Pos == PE && (k == BK_START || k == BK_RESUME || k == BK_STOP || k == BK_MOTION_ON));
        });
        if (chnls)
            chnls->CutEventsAfter(uint64_t(PE));
        if (haveClock && !b.HasEventNear(PE, BK_STOP))
            items.push_back(PartialMark(b, BK_STOP, PE, clock));
        for (const BookArea& a : sealMap)
            if (a.BeginPos < uint64_t(PE) && uint64_t(PE) <= a.EndPos)
                items.push_back(NewItem(b, BK_SEAL_END, PE, BookKindName(BK_SEAL_END)));
    }
    if (B > 0) {
        const int64_t PB = PosOfSec(b, B);
        BookTime clock = 0;
        const bool haveClock = b.HasEvents && b.PosToClockTime(B, &clock, -1, 1);
        if (chnls)
            MarkCutChannels(b, items, *chnls, PB, false);
        RemoveIf(items, [&](const CBookItem& it) {
            const uint32_t k = it.Kind();
            return it.Pos < PB || (it.Pos == PB && (k == BK_STOP || k == BK_PAUSE || k == BK_MOTION_OFF));
        });
        if (chnls)
            chnls->CutEventsBefore(uint64_t(PB));
        if (haveClock && !b.HasEventNear(PB, BK_START))
            items.push_back(PartialMark(b, BK_START, PB, clock));
        for (const BookArea& a : sealMap)
            if (a.BeginPos <= uint64_t(PB) && uint64_t(PB) < a.EndPos)
                items.push_back(NewItem(b, BK_SEAL_BEGIN, PB, BookKindName(BK_SEAL_BEGIN)));
        exportEnd = PE - PB;
        for (CBookItem& it : items)
            if (!it.NoPos)
                it.Pos -= PB;
        if (chnls)
            chnls->ShiftEvents(uint64_t(PB));
    }
    RemoveIf(items, [&](const CBookItem& it) {
        if (it.Kind() == BK_ATTACH && (dropAttachments || (sealMode == 2 && (it.Flags & BOOKF_SEAL_ATTACH))))
            return true;
        return it.NoPos != 0;
    });
    if (!sealMap.empty()) {
        for (CBookItem& it : items)
            if (it.Kind() == BK_SEAL_BEGIN || it.Kind() == BK_SEAL_END)
                it.DataPos = it.Pos;
        b.ExpAreas.clear();
        b.BuildSealAreas(items, &b.ExpAreas, nullptr);
        if (sealMode == 3)
            RemoveIf(items, [](const CBookItem& it) { return it.Kind() == BK_SEAL_BEGIN || it.Kind() == BK_SEAL_END; });
        if (sealMode == 2 || sealMode == 4) {
            CutSealedAreas(b, items, exportEnd);
            expMap = SealMapAfterCuts(b, expMap, b.ExpAreas);
        }
    }
    b.SortItemArray(items);
    if (!sealMap.empty()) {
        b.ExpAreas.clear();
        b.BuildSealAreas(items, &b.ExpAreas, nullptr);
    }
    b.*ExpAccess::sealMap = std::move(expMap);
}

bool HasStopEventIn(CWorkBook& b, uint64_t from, uint64_t to)
{
    std::lock_guard<BookLock> lock(b.*ExpAccess::listLock);
    // The stop-event positions, first at or after from.
    for (int64_t p : b.EventMap) {
        if (uint64_t(p) < from)
            continue;
        return uint64_t(p) == from || uint64_t(p) < to;
    }
    return false;
}

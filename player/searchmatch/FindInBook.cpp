/*
 * Searches the items between two places of a recording and reports where the first hit lies.
 * FindInBook takes a copy of the items and passes it to FindInBookItems, which checks the range,
 * applies the day window, lists the texts of an item and gives them one by one to
 * CMatchField::Match. The found flags in the criteria build up across items and calls, so
 * ResetFound or a new Parse has to come before an unrelated search.
 */
#include "FindInBook.h"

#include "HvkDockDef.h"
#include "HvkDockVal.h"
#include "TimeText.h"
#include "WorkBook.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr double kDaySeconds = 86400.0;

// The text is only a view into the item, the parsed docket or a date string, so an entry is good
// for the item being searched and no longer.
struct ItemText {
    int32_t part;
    int crit;
    std::string_view text;
};

int IndexIn(const std::vector<CBookItem>& items, int32_t id)
{
    // A place holds the id signed, so it is cast to compare equal when the top bit is set.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].Id == static_cast<uint32_t>(id))
            return static_cast<int>(i);
    return -1;
}

int Cmp(int a, int b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

// Order of two places whose item indexes are known.
int ComparePlaces(const CFindPos& a, int ia, const CFindPos& b, int ib)
{
    // File notes have no item index, so part number 4 alone decides: they come after parts 0 to 3
    // of any item and before the docket parts from 5 up.
    if (a.field == FP_FILENOTES)
        return b.field == FP_FILENOTES ? Cmp(a.pos1, b.pos1) : (FP_FILENOTES < b.field ? -1 : 1);
    if (b.field == FP_FILENOTES)
        return a.field < FP_FILENOTES ? -1 : 1;
    if (int c = Cmp(ia, ib))
        return c;
    if (int c = Cmp(a.field, b.field))
        return c;
    return Cmp(a.pos1, b.pos1);
}

// 00:00 of the date's day; false for a date the calendar refuses.
bool DayStart(const hvk::platform::SYSTEMTIME& d, uint64_t& ft)
{
    FileTimeFields f;
    f.year = d.wYear;
    f.month = d.wMonth;
    f.day = d.wDay;
    return FieldsToFileTime(f, ft);
}

} // namespace

// A criterion without words counts as found once parsed or reset, so criteria with no text at all
// give 1.
int BookFindPrm::AllFound() const
{
    for (const CMatchField& f : Fields)
        if (!f.AllFound)
            return 0;
    return 1;
}

int BookFindPrm::FieldsFound() const
{
    for (int i = 1; i < kBookFindFields; ++i)
        if (!Fields[i].AllFound)
            return 0;
    return 1;
}

void BookFindPrm::ResetFound()
{
    for (CMatchField& f : Fields)
        f.ResetFound();
}

int IsSearchedItemKind(uint32_t id)
{
    const uint32_t k = BookKindOf(id);
    return k == BK_BOOKMARK || k == BK_DOCKET || k == BK_ATTACH || k == BK_REDACT_BEGIN ? 1 : 0;
}

int CompareFindPos(CWorkBook* book, const CFindPos* a, const CFindPos* b)
{
    if (!book || !a || !b)
        return 0;
    // The -1 is a filler: ComparePlaces settles file-notes places before it looks at an index.
    const int ia = a->field == FP_FILENOTES ? -1 : book->GetIndex(static_cast<uint32_t>(a->idbm));
    const int ib = b->field == FP_FILENOTES ? -1 : book->GetIndex(static_cast<uint32_t>(b->idbm));
    return ComparePlaces(*a, ia, *b, ib);
}

int FindInBook(CWorkBook* book, BookFindPrm* prm, int admitCheck, int stopFirst, int wholeWords, CFFindRes* res)
{
    if (!book || !prm)
        return -1;
    const std::vector<CBookItem> items = book->GetItemsCopy();
    return FindInBookItems(*book, items, *prm, admitCheck, stopFirst, wholeWords, res);
}

int FindInBookItems(CWorkBook& book, const std::vector<CBookItem>& items, BookFindPrm& prm, int admitCheck,
    int stopFirst, int wholeWords, CFFindRes* res)
{
    const int n = static_cast<int>(items.size());
    const int s = IndexIn(items, prm.posFrom.idbm);
    const int e = IndexIn(items, prm.posTo.idbm);
    const uint64_t startTime = s >= 0 ? book.GetItemClockTimeOf(&items[static_cast<size_t>(s)]) : 0;
    auto fill = [&](int32_t item, int32_t part, int begin, int end) {
        if (!res)
            return;
        res->ftStart = startTime;
        res->pos = CFindPos(item, part, begin, end);
    };

    const bool useDate = prm.nDateMode == 1 || prm.nDateMode == 2;
    // Comes before the range check, so criteria already satisfied give 1 even when the items of
    // the range are unknown.
    if (prm.AllFound() && !useDate) {
        fill(prm.posFrom.idbm, FP_NONE, -1, -1);
        return 1;
    }
    // Day window [lower, upper); an unusable date lets no item pass.
    uint64_t lower = 0, upper = 0;
    // Mode 1 on 5 March gives 5 March 00:00 up to 6 March 00:00; mode 2 from 5 to 7 March ends at
    // 8 March 00:00. If date 1 fails, upper stays 0 and no time lies below it.
    if (useDate && DayStart(prm.stDate1, lower)) {
        upper = lower;
        if (prm.nDateMode == 2 && !DayStart(prm.stDate2, upper))
            upper = lower = 0;
        else
            AddSecToFileTime(upper, kDaySeconds);
    }

    if (s < 0 || e < 0 || s >= n || e >= n)
        return -1;
    const int order = ComparePlaces(prm.posFrom, s, prm.posTo, e);
    if (order > 0)
        return -1;
    // Equal places do not make an empty range: the search then runs on to the last item.
    const int last = order < 0 ? e : n - 1;

    const CHvkDockDef& modelDef = book.GetDocketDef();
    int32_t startPart = prm.posFrom.field;
    // Stays -1 until an item passes the day window, is 0 from then on and becomes 1 with the first
    // hit.
    int result = -1;
    std::vector<ItemText> texts;
    texts.reserve(kHvkDockSlots + 1);
    CHvkDockVal val;
    // One string per field, because texts keeps views into them; a single shared buffer would be
    // overwritten by the docket's next date field.
    std::string dates[kHvkDockSlots];

    for (int idx = s; idx <= last; ++idx) {
        if (result == 1 && (stopFirst || prm.AllFound()))
            break;
        if (idx != s)
            startPart = FP_NONE;
        const CBookItem& it = items[static_cast<size_t>(idx)];
        if (useDate) {
            const uint64_t t = book.GetItemClockTimeOf(&it);
            if (t < lower || t >= upper)
                continue;
        }
        if (result == -1) {
            // Only a dated search gets here with everything found; the first item inside the
            // window settles it.
            if (prm.AllFound()) {
                fill(prm.posFrom.idbm, FP_NONE, -1, -1);
                return 1;
            }
            result = 0;
        }
        // Visibility is asked by index, so the copied items must still stand in the same order as
        // those of the book.
        if ((admitCheck && !book.IsItemVisible(idx)) || !IsSearchedItemKind(it.Id))
            continue;

        texts.clear();
        if (it.Kind() == BK_DOCKET && (it.DockType == 0 || it.DockType == 1)) {
            val.ParseText(it.PublNote, it.DockType);
            CHvkDockDef def;
            def.Copy(&modelDef);
            def.UseFieldsWithValues(&val);
            CHvkDockFldPrm fields[kHvkDockSlots];
            const int used = def.GetFields(fields, nullptr, nullptr, true);
            for (int k = 0; k < used && k < kHvkDockSlots; ++k) {
                const int slot = fields[k].nSlot;
                if (slot < 0 || slot >= kHvkDockSlots)
                    continue;
                std::string_view text = val.m_str[slot];
                // Dates are compared as digits, the form the criteria carry: 5 March 2024 becomes
                // 20240305.
                if (fields[k].nType == 3) {
                    HvkSysTime d {};
                    val.GetDate(slot, &d);
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.wYear % 10000, d.wMonth % 100, d.wDay % 100);
                    dates[k] = buf;
                    text = dates[k];
                }
                // Slot 3, for example, is part 8 and is matched with criterion 4.
                texts.push_back({FP_DOCKFIELD + slot, slot + 1, text});
            }
            texts.push_back({FP_DOCKCOMMENT, 0, val.m_str[kHvkDockNotes]});
        } else {
            // These texts are matched with the free text only, so once that is found, or has no
            // words, they can add nothing.
            if (prm.Fields[0].AllFound)
                continue;
            texts.push_back({FP_SPEAKER, 0, it.Speaker});
            texts.push_back({FP_NOTE, 0, it.PublNote});
            texts.push_back({FP_PRIVNOTE, 0, it.PrivNote});
        }

        // If the item has no text for the start part, it is searched from its first text. Starting
        // at part 7 in a docket that lists only parts 5, 6 and 15 would otherwise skip all three.
        if (idx == s && startPart != FP_NONE) {
            bool has = false;
            for (const ItemText& t : texts)
                has = has || t.part == startPart;
            if (!has)
                startPart = FP_NONE;
        }
        for (const ItemText& t : texts) {
            // FP_END equals no text's part, so with it the last item is searched to its end.
            const bool isLast = idx == last && t.part == prm.posTo.field;
            bool isStart = false;
            if (startPart != FP_NONE) {
                if (t.part != startPart) {
                    if (isLast)
                        break;
                    continue;
                }
                isStart = true;
                startPart = FP_NONE;
            }
            int crit = -1;
            if (!t.text.empty()) {
                // A docket field with words of its own is matched with those alone, and skipped
                // once they are all found; only a field whose criterion is empty falls back to the
                // free text.
                const CMatchField& own = prm.Fields[t.crit];
                if (!own.AllFound || t.crit == 0)
                    crit = t.crit;
                else if (own.Words.empty() && !prm.Fields[0].AllFound)
                    crit = 0;
            }
            if (crit >= 0) {
                const bool ask = result != 1;
                int hb = -1, he = -1;
                // Words found in earlier texts stay found, so two words may be satisfied by two
                // different items. The offsets of the range apply only to its first and last text.
                const int hit = prm.Fields[crit].Match(t.text, isStart ? prm.posFrom.pos1 : -1,
                    isLast ? prm.posTo.pos1 : -1, wholeWords, ask ? &hb : nullptr, ask ? &he : nullptr);
                if (hit) {
                    if (result != 1) {
                        result = 1;
                        fill(static_cast<int32_t>(it.Id), t.part, hb, he);
                    }
                    if (stopFirst || prm.AllFound())
                        return result;
                }
            }
            if (isLast)
                break;
        }
    }
    return result;
}

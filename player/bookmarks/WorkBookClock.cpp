// The wall-clock time of a recording, derived from its recording events: clock times of
// positions and items, positions of clock times, days, sessions and the recorder's bias.
#include <cmath>
#include <cstdlib>

#include "MessError.h"
#include "StdClasses2.h"
#include "TimeText.h"
#include "WorkBook.h"

namespace {

constexpr uint32_t kEFail = 0x80004005u;

// Both times are converted before the subtraction, so a `to` earlier than `from` gives a negative
// number instead of wrapping. A second has 10,000,000 units: a difference of 25,000,000 gives 2.5.
double SecondsBetween(BookTime from, BookTime to)
{
    return (static_cast<double>(to) - static_cast<double>(from)) / 1e7;
}

// An event taken as a reference point while mapping a clock time.
struct RefEvent {
    bool found = false;
    uint32_t kind = 0;
    int64_t pos = 0;
    BookTime time = 0;
};

} // namespace

// The caller holds the list lock. An event within a tiny tolerance of the position answers with
// its own time; failing that, the time is counted at the byte rate from a neighbouring event. On
// false, `out` (which may be null) stays untouched. A given `events` list replaces the scan of
// Items and must already be limited to events that have a position.
bool CWorkBook::PosToClockTimeNoLock(
    double s, BookTime* out, int64_t preferredId, int direction, const std::vector<const CBookItem*>* events) const
{
    if (!HasEvents)
        return false;
    const int64_t p = SecToPos(s);
    // About half a millisecond in bytes, rounded: at 16000 bytes per second, 7.84 + 0.49 is cut to
    // 8.
    const int64_t tol = static_cast<int64_t>(std::trunc(Rate.BytesPerSec * 0.00049 + 0.49));
    bool hasPref = false;
    uint32_t prefNum = 0, prefKind = 0;
    if (preferredId != -1) {
        const uint32_t pid = static_cast<uint32_t>(preferredId);
        // An item's kind is that of its id: only an event's id need be looked up.
        const int i = IsEvent(BookKindOf(pid)) ? IndexOfNoLock(pid) : -1;
        // A preferred id overrides the caller's direction.
        direction = 0;
        if (i >= 0 && IsEvent(Items[static_cast<size_t>(i)].Kind())) {
            const CBookItem& ev = Items[static_cast<size_t>(i)];
            if (std::llabs(ev.Pos - p) <= tol) {
                if (out)
                    *out = ev.CrTimeLoc;
                return true;
            }
            // The preferred event lies elsewhere, so it just sets the side: if it stands before
            // the place, the earliest time among several hits is taken; if after, the latest.
            direction = ev.Pos < p ? -1 : (ev.Pos > p ? 1 : 0);
        } else {
            // For other items, and for an event id not in the list, the id's number decides
            // between several hits.
            hasPref = true;
            prefNum = BookNumOf(pid);
            prefKind = BookKindOf(pid);
        }
    }
    const CBookItem* hit = nullptr;
    uint32_t lastReplacerNum = 0;
    const CBookItem* prev = nullptr;
    const CBookItem* next = nullptr;
    auto visit = [&](const CBookItem& ev) {
        const uint32_t k = ev.Kind();
        if (std::llabs(ev.Pos - p) <= tol) {
            if (!hit) {
                hit = &ev;
                return;
            }
            bool replace;
            if (hasPref) {
                // An event numbered higher than the item cannot displace an earlier hit. Among the
                // others, a start event wins for a docket; otherwise the position must differ from
                // the current hit's and the number must not fall below the last winner's. The
                // result therefore depends on list order.
                if (ev.Num() > prefNum)
                    replace = false;
                else if (prefKind == BK_DOCKET && IsStartEvent(k))
                    replace = true;
                else
                    replace = !(ev.Pos == hit->Pos || ev.Num() < lastReplacerNum);
                if (replace)
                    lastReplacerNum = ev.Num();
            } else if (direction < 0) {
                replace = ev.CrTimeLoc < hit->CrTimeLoc;
            } else if (direction > 0) {
                replace = ev.CrTimeLoc > hit->CrTimeLoc;
            } else if (ev.Pos == hit->Pos) {
                // Same position, no direction: at or before the place the latest time wins, after
                // it the earliest.
                replace = ev.Pos <= p ? ev.CrTimeLoc > hit->CrTimeLoc : ev.CrTimeLoc < hit->CrTimeLoc;
            } else {
                // An event at or before the place beats one after it; on the same side the nearer
                // one wins.
                replace = (ev.Pos <= p && hit->Pos <= p) ? ev.Pos > hit->Pos : ev.Pos < hit->Pos;
            }
            if (replace)
                hit = &ev;
            return;
        }
        if (hit)
            return;
        if (ev.Pos < p) {
            // Neighbours are picked by clock time, not by distance: the latest before the place,
            // the earliest after it. On equal times a start wins before and a stop wins after, so
            // that the place counts as inside the recording.
            if (!prev || ev.CrTimeLoc > prev->CrTimeLoc || (ev.CrTimeLoc == prev->CrTimeLoc && IsStartEvent(k)))
                prev = &ev;
        } else if (!next || ev.CrTimeLoc < next->CrTimeLoc || (ev.CrTimeLoc == next->CrTimeLoc && IsStopEvent(k))) {
            next = &ev;
        }
    };
    if (events) {
        for (const CBookItem* ev : *events)
            visit(*ev);
    } else {
        for (const CBookItem& ev : Items)
            if (IsEvent(ev.Kind()) && !ev.NoPos)
                visit(ev);
    }
    if (hit) {
        if (out)
            *out = hit->CrTimeLoc;
        return true;
    }
    const bool prevStart = prev && IsStartEvent(prev->Kind());
    const bool prevStop = prev && IsStopEvent(prev->Kind());
    const bool nextStart = next && IsStartEvent(next->Kind());
    const bool nextStop = next && IsStopEvent(next->Kind());
    // No time runs before a first start, after a last stop, or between a stop and the start that
    // follows.
    if ((!prev && (!next || nextStart)) || (!next && prevStop) || (prevStop && nextStart))
        return false;
    BookTime t;
    // Counts back from the next event if nothing stands before, or if the one before is no start
    // and the next is a stop. Otherwise counts forward: a start at 10:00:00 and a place 80000
    // bytes on, at 16000 bytes per second, give 10:00:05.
    if (!prev || (!prevStart && nextStop)) {
        t = next->CrTimeLoc;
        AddSecToFileTime(t, -PosToSec(next->Pos - p));
    } else {
        t = prev->CrTimeLoc;
        AddSecToFileTime(t, PosToSec(p - prev->Pos));
    }
    if (out)
        *out = t;
    return true;
}

bool CWorkBook::PosToClockTime(double seconds, BookTime* out, int64_t preferredId, int direction)
{
    std::lock_guard<BookLock> l(m_csList);
    return PosToClockTimeNoLock(seconds, out, preferredId, direction);
}

// Finds the place recorded at `c` and the reference events around it. Each result pointer may be
// null, and a negative `limit` means that no end position is known.
void CWorkBook::ClockTimeToPos(
    BookTime c, BookClockPos* exact, BookClockPos* before, BookClockPos* after, int64_t limit)
{
    std::lock_guard<BookLock> l(m_csList);
    // Cleared first because the function has several early returns; Found stays 0 where there is
    // no answer.
    for (BookClockPos* r : {exact, before, after})
        if (r)
            r->Found = 0;
    RefEvent bef, aft;
    auto take = [](RefEvent& r, const CBookItem& ev) {
        r.found = true;
        r.kind = ev.Kind();
        r.pos = ev.Pos;
        r.time = ev.CrTimeLoc;
    };
    for (const CBookItem& ev : Items) {
        const uint32_t k = ev.Kind();
        if (!IsEvent(k) || ev.NoPos)
            continue;
        const int cmp = CompareFileTimes(c, ev.CrTimeLoc, 2);
        if (cmp == 0) {
            if (ev.Pos != -1) {
                // A matching event answers alone: `before` and `after` stay not found.
                if (exact)
                    *exact = {1, PosToSec(ev.Pos), ev.Pos, ev.CrTimeLoc};
                return;
            }
            break;
        }
        if (cmp > 0) {
            if (!bef.found || ev.CrTimeLoc > bef.time || (ev.CrTimeLoc == bef.time && IsStartEvent(k)))
                take(bef, ev);
        } else if (!aft.found || ev.CrTimeLoc < aft.time || (ev.CrTimeLoc == aft.time && IsStopEvent(k))) {
            take(aft, ev);
        }
    }
    auto report = [&](BookClockPos* r, const RefEvent& e) {
        if (r && e.found)
            *r = {1, PosToSec(e.pos), e.pos, e.time};
    };
    if (!bef.found && !aft.found)
        return;
    // With no event before `c`, position 0 stands in as a start, provided a clock time can be
    // worked out for it.
    if (!bef.found && aft.found) {
        BookTime t0 = 0;
        if (PosToClockTimeNoLock(0, &t0, -1, 1)) {
            if (c >= t0) {
                bef = {true, BK_START, 0, t0};
            } else {
                report(after, {true, BK_START, 0, t0});
                return;
            }
        }
    }
    // Likewise the limit stands in as a stop. If `c` is later than its time, that stop goes before
    // `c`, which then counts as lying past the recording.
    if (!aft.found && limit >= 0) {
        BookTime tl = 0;
        if (PosToClockTimeNoLock(PosToSec(limit), &tl, -1, -1)) {
            if (c <= tl)
                aft = {true, BK_STOP, limit, tl};
            else
                bef = {true, BK_STOP, limit, tl};
        }
    }
    if (!bef.found && aft.found && IsStartEvent(aft.kind)) {
        report(after, aft);
        return;
    }
    const bool befStop = bef.found && IsStopEvent(bef.kind);
    // Nothing was recorded at `c`: it is past a stop, between a stop and a start, or between a
    // pause and a stop at the same position. The neighbours are still reported, but `exact` is not
    // filled.
    const bool nothing = (!aft.found && befStop) || (befStop && aft.found && IsStartEvent(aft.kind))
        || (bef.found && aft.found && (bef.kind == BK_PAUSE || bef.kind == BK_MOTION_OFF) && aft.kind == BK_STOP
            && bef.pos == aft.pos);
    report(before, bef);
    report(after, aft);
    if (nothing)
        return;
    int64_t pos;
    double d;
    BookTime ref;
    int dir;
    // The same choice of reference as in PosToClockTimeNoLock, so both directions of the mapping
    // count from the same side.
    if (!bef.found || (!IsStartEvent(bef.kind) && aft.found && IsStopEvent(aft.kind))) {
        d = SecondsBetween(c, aft.time);
        const int64_t diff = aft.pos - SecToPos(d);
        // The difference is tested before the cast, as a negative one would turn into a huge
        // unsigned value.
        pos = diff > 0 ? static_cast<int64_t>(RoundUp(static_cast<uint64_t>(diff), Rate.BlockAlign)) : 0;
        ref = aft.time;
        // Negated so that the fallback below counts back from the later event.
        d = -d;
        dir = -1;
    } else {
        d = SecondsBetween(bef.time, c);
        pos = static_cast<int64_t>(RoundUp(static_cast<uint64_t>(bef.pos + SecToPos(d)), Rate.BlockAlign));
        if (limit >= 0 && pos > limit)
            pos = limit;
        ref = bef.time;
        dir = 1;
    }
    BookTime ct = 0;
    // The reported time belongs to the aligned, limited position and can differ slightly from `c`.
    if (!PosToClockTimeNoLock(PosToSec(pos), &ct, -1, dir)) {
        ct = ref;
        AddSecToFileTime(ct, d);
    }
    if (exact)
        *exact = {1, PosToSec(pos), pos, ct};
}

// Events and items without a position keep their own stamp; others are mapped from their position
// with their own id as the preference. 0 means no clock time.
BookTime CWorkBook::ItemClockTimeNoLock(const CBookItem& it, const std::vector<const CBookItem*>* events) const
{
    if (IsEvent(it.Kind()) || it.NoPos)
        return it.CrTimeLoc;
    BookTime t = 0;
    return PosToClockTimeNoLock(PosToSec(it.Pos), &t, it.Id, 0, events) ? t : 0;
}

BookTime CWorkBook::GetItemClockTime(uint32_t id)
{
    std::lock_guard<BookLock> l(m_csList);
    const int i = IndexOfNoLock(id);
    return i < 0 ? 0 : ItemClockTimeNoLock(Items[static_cast<size_t>(i)]);
}

// Collects the events once, so that the items don't each walk the whole list. The pointers refer
// into Items and hold only under the lock. Results are in the order of `items`.
void CWorkBook::GetItemClockTimes(const std::vector<CBookItem>& items, std::vector<BookTime>* out)
{
    std::lock_guard<BookLock> l(m_csList);
    std::vector<const CBookItem*> events;
    for (const CBookItem& ev : Items)
        if (IsEvent(ev.Kind()) && !ev.NoPos)
            events.push_back(&ev);
    out->clear();
    for (const CBookItem& it : items)
        out->push_back(ItemClockTimeNoLock(it, &events));
}

BookTime CWorkBook::GetItemClockTimeOf(const CBookItem* item)
{
    if (!item)
        return 0;
    std::lock_guard<BookLock> l(m_csList);
    return ItemClockTimeNoLock(*item);
}

// Keeps the first event time met for each day, not midnight, and returns the number of days.
int CWorkBook::GetRecordDays(std::vector<BookTime>* out)
{
    std::lock_guard<BookLock> l(m_csList);
    std::vector<BookTime> kept;
    for (const CBookItem& ev : Items) {
        if (!IsEvent(ev.Kind()))
            continue;
        bool same = false;
        for (BookTime k : kept)
            if (CompareFileTimes(k, ev.CrTimeLoc, 5) == 0) {
                same = true;
                break;
            }
        if (!same)
            kept.push_back(ev.CrTimeLoc);
    }
    if (kept.size() > 1)
        SortFileTimes(kept.data(), kept.size(), true);
    if (out)
        *out = kept;
    return static_cast<int>(kept.size());
}

// Pairs starts with stops in list order and returns the number of sessions, or -1 when they don't
// alternate or the last start has no stop. `start` and `stop` may already be written when an error
// is found.
int CWorkBook::GetSession(CMessError* err, int* index, BookTime* start, BookTime* stop)
{
    if (!err)
        return -1;
    std::lock_guard<BookLock> l(m_csList);
    const int wanted = index && *index > 0 ? *index : 0;
    int count = 0, remembered = 0;
    BookTime open = 0;
    for (const CBookItem& it : Items) {
        if (it.Kind() == BK_START) {
            if (open) {
                err->SetError("WBK:GS1", kEFail);
                return -1;
            }
            open = ItemClockTimeNoLock(it);
        } else if (it.Kind() == BK_STOP) {
            if (!open) {
                err->SetError("WBK:GS2", kEFail);
                return -1;
            }
            // Sessions up to the wanted one overwrite each other, so an index past the end yields
            // the last: with three sessions, index 9 comes back as 2.
            if (wanted >= count) {
                if (start)
                    *start = open;
                if (stop)
                    *stop = ItemClockTimeNoLock(it);
                remembered = count;
            }
            ++count;
            open = 0;
        }
    }
    if (open) {
        err->SetError("WBK:GS3", kEFail);
        return -1;
    }
    if (index)
        *index = remembered;
    return count;
}

// UTC minus local time in seconds, from the first event in the list: local 12:00 at UTC 10:00
// gives -7200. Without events it is 0.
int CWorkBook::GetTimeZoneBias()
{
    std::lock_guard<BookLock> l(m_csList);
    for (const CBookItem& ev : Items)
        if (IsEvent(ev.Kind()))
            return static_cast<int>(std::trunc(SecondsBetween(ev.CrTimeLoc, ev.CrTimeUtc)));
    return 0;
}

bool CWorkBook::HasEventNear(int64_t pos, uint32_t kind)
{
    if (!IsEvent(kind))
        return false;
    std::lock_guard<BookLock> l(m_csList);
    // Nearly half a second, far wider than the tolerance for clock times: 7840 bytes at 16000
    // bytes per second.
    const int64_t tol = static_cast<int64_t>(std::trunc(Rate.BytesPerSec * 0.49 + 0.49));
    for (const CBookItem& it : Items)
        if (it.Kind() == kind && std::llabs(it.Pos - pos) <= tol)
            return true;
    return false;
}

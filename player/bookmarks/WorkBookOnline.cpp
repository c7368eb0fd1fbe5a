// Refreshing the model from the footer of a recording in progress, importing another model's
// items by clock time, and trimming the items for a shortened copy.
#include "STLHelper.h"
#include "WorkBook.h"

namespace {

// True for the two open states. MergeFooterMarks asks this of its last area, to decide whether
// that area must still be moved up to x.
bool IsOpenState(int32_t s)
{
    return s == SAS_OPEN_PLAIN || s == SAS_OPEN_SEALED;
}

} // namespace

// Replaces the items and seal marks by those of m up to position e, where d bounds the attachment
// data that has arrived. With merge the seal map is then brought in line with the new marks;
// without it the map stays as it was. A null m, or the model itself, changes nothing.
void CWorkBook::CopyOnline(CWorkBook* m, uint64_t e, uint64_t x, uint64_t d, bool merge)
{
    if (!m || m == this)
        return;
    // The other model is copied under its own lock first, so the two models' locks are never
    // held together.
    std::vector<CBookItem> src;
    {
        std::lock_guard<BookLock> ml(m->m_csList);
        src = m->Items;
    }
    std::string logBefore;
    {
        LockLOB lk(*this);
        const uint32_t eMs = PosToMs(e);
        Items.clear();
        SealMarks.clear();
        HasSealMarks = HasSealedAttach = 0;
        // One block past e is still let in: with e = 8000 and a block of 4, an item at 8004 is
        // taken and one at 8005 ends the loop.
        const uint64_t limit = e + Rate.BlockAlign;
        for (CBookItem& it : src) {
            // The break relies on the items standing in order of position. The test for a positive
            // position comes first because a negative one would become a huge unsigned number in
            // the cast.
            if (it.Pos > 0 && static_cast<uint64_t>(it.Pos) > limit)
                break;
            const uint32_t k = it.Kind();
            // An attachment whose data record has not fully arrived waits for a later pass.
            if (k == BK_ATTACH && static_cast<uint64_t>(it.DataPos) + static_cast<uint64_t>(it.AttachSize) + 36 > d)
                continue;
            if (IsEvent(k))
                HasEvents = 1;
            if (k == BK_ATTACH && (it.Flags & BOOKF_SEAL_ATTACH))
                HasSealedAttach = 1;
            if (IsSealMark(k)) {
                HasSealMarks = 1;
                // The mark goes into both lists, so it is copied here, before the move into Items
                // empties it.
                SealMarks.push_back(it);
            }
            // The recorder numbers its new items on from ours: never hand out one of its numbers.
            if (static_cast<int32_t>(it.Num()) > NextNum)
                NextNum = static_cast<int32_t>(it.Num());
            Items.push_back(std::move(it));
        }
        ViewChanged = 1;
        if (!merge)
            return;
        LogSealMap(FormatStr("before copy_online: (strm2 lastXPos=%llu)", static_cast<unsigned long long>(x)).c_str(),
            SealMap.data(), static_cast<int>(SealMap.size()));
        // Without seal marks there is nothing to merge, and the learned map only loses what begins
        // before x; an x of 0 leaves it alone.
        if (!HasSealMarks) {
            if (x != 0)
                TrimLearnedMap(x, e, eMs);
        } else {
            MergeFooterMarks(x, e, eMs);
        }
        LogSealMap("after copy_online", SealMap.data(), static_cast<int>(SealMap.size()));
    }
}

// Drops the areas that begin before x and makes sure the map ends up with at least one area.
// Relies on the areas being in order of their data position.
void CWorkBook::TrimLearnedMap(uint64_t x, uint64_t e, uint32_t eMs)
{
    std::vector<BookArea>& map = SealMap;
    size_t firstKept = map.size();
    while (firstKept > 0 && map[firstKept - 1].BeginDataPos >= x)
        --firstKept;
    if (firstKept > 0) {
        // map[firstKept - 1] begins before X and is dropped with everything before it.
        const BookArea& a = map[firstKept - 1];
        // An unknown stretch that spans x and runs right into a sealed area is counted as sealed
        // from x on. With x = 1000, unknown 600 to 1400 and sealed 1400 to 2000 become sealed 1000
        // to 2000.
        if (a.HasData(x) && a.State == SAS_UNKNOWN && firstKept < map.size() && map[firstKept].State == SAS_SEALED
            && map[firstKept].BeginDataPos == a.EndDataPos)
            map[firstKept].SetBegin(x, e, eMs);
        map.erase(map.begin(), map.begin() + static_cast<std::ptrdiff_t>(firstKept));
    }
    // Nothing began at or after x, so the map starts again with one open plain area at x.
    if (map.empty()) {
        BookArea a;
        a.SetBegin(x, e, eMs);
        a.SetOpen();
        a.State = SAS_OPEN_PLAIN;
        map.push_back(a);
    }
}

// Joins the areas built from the footer's seal marks with the learned map and replaces the map by
// the result. The last footer area decides how they meet, so it is held apart in fl while the
// closed ones before it go into the result unchanged. Without footer areas the map stays as it is.
void CWorkBook::MergeFooterMarks(uint64_t x, uint64_t e, uint32_t eMs)
{
    std::vector<BookArea> f;
    BuildSealAreas(SealMarks, &f, nullptr);
    LogSealMap("strm2", f.data(), static_cast<int>(f.size()));
    if (f.empty())
        return;
    for (BookArea& a : f)
        a.State = SAS_SEALED;
    BookArea fl = f.back();
    f.pop_back();
    const bool fOpen = fl.IsOpen();
    const uint64_t reach = fOpen ? fl.BeginDataPos : fl.EndDataPos;
    std::vector<BookArea>& map = SealMap;
    // A learned map whose last area begins before the footer's reach has nothing newer to add.
    // Past this point a map that is not empty has its last area at or after reach, which the
    // branches below count on.
    if (!map.empty() && map.back().BeginDataPos < reach)
        map.clear();

    auto openAt = [&](int32_t state) {
        BookArea a;
        a.SetBegin(x, e, eMs);
        a.SetOpen();
        a.State = state;
        return a;
    };
    std::vector<BookArea> res = f; // the footer's closed areas before its last one
    if (map.empty()) {
        if (fOpen) {
            // A sealed area still open in the footer is split at x: begun at 400 with x = 1000, it
            // gives sealed 400 to 1000 and an open sealed area from 1000.
            if (fl.BeginDataPos < x) {
                fl.SetEnd(x, e, eMs);
                res.push_back(fl);
                res.push_back(openAt(SAS_OPEN_SEALED));
            } else {
                fl.State = SAS_OPEN_SEALED;
                res.push_back(fl);
            }
        } else {
            res.push_back(fl);
            BookArea extra = openAt(SAS_OPEN_PLAIN);
            // The open plain area starts at x or at the end of the sealed one, whichever is later,
            // so the two cannot overlap.
            if (fl.EndDataPos >= x)
                extra.SetBegin(fl.EndDataPos, fl.EndPos, fl.EndMs);
            res.push_back(extra);
        }
    } else {
        BookArea& last = map.back();
        if (fOpen && fl.BeginDataPos < last.BeginDataPos) {
            size_t k = map.size();
            while (k > 0 && map[k - 1].BeginDataPos > fl.BeginDataPos)
                --k;
            // map[k..] begin after f; map[k - 1], when there is one, begins at or before it.
            bool keepF = k == 0;
            size_t from = k;
            if (k > 0) {
                BookArea& a = map[k - 1];
                // A learned area of known state already covers the start of fl, so it is kept
                // whole and fl is left out.
                if (a.BeginDataPos == fl.BeginDataPos || (a.HasData(fl.BeginDataPos) && a.State != SAS_UNKNOWN)) {
                    from = k - 1;
                } else if (a.State == SAS_UNKNOWN && k < map.size() && map[k].State == SAS_SEALED
                    && map[k].BeginDataPos == a.EndDataPos) {
                    map[k].SetBegin(fl.BeginDataPos, fl.BeginPos, fl.BeginMs);
                } else {
                    a.SetBegin(fl.BeginDataPos, fl.BeginPos, fl.BeginMs);
                    a.State = SAS_SEALED;
                    from = k >= 2 ? k - 2 : k - 1;
                }
            }
            if (keepF) {
                // Nothing of the map reaches back to f: f ends where the map takes over.
                fl.SetEnd(map[0].BeginDataPos, map[0].BeginPos, map[0].BeginMs);
                res.push_back(fl);
            }
            res.insert(res.end(), map.begin() + static_cast<std::ptrdiff_t>(from), map.end());
        } else if (fOpen) {
            // Here fl and the last learned area begin at the same place, so the learned areas are
            // not carried over; the footer's areas and one open sealed area make up the result.
            BookArea l = last;
            if (fl.BeginDataPos < x) {
                fl.SetEnd(x, e, eMs);
                res.push_back(fl);
                l = openAt(SAS_OPEN_SEALED);
            } else {
                l.SetBegin(fl.BeginDataPos, fl.BeginPos, fl.BeginMs);
                l.SetOpen();
                l.State = SAS_OPEN_SEALED;
            }
            res.push_back(l);
        } else if (fl.EndDataPos < last.BeginDataPos) {
            size_t k = map.size();
            // Afterwards map[k..] begin at or after the end of fl, and map[k - 1], if there is
            // one, begins before it.
            while (k > 0 && map[k - 1].BeginDataPos >= fl.EndDataPos)
                --k;
            bool keepF = true;
            size_t from = k;
            if (k > 0) {
                BookArea& a = map[k - 1];
                if (a.HasData(fl.EndDataPos)) {
                    if (a.State == SAS_UNKNOWN && k < map.size() && map[k].BeginDataPos == a.EndDataPos) {
                        // The unknown area around the end of fl is dropped and its neighbour
                        // stretched back to that end, so no gap is left between them.
                        map[k].SetBegin(fl.EndDataPos, fl.EndPos, fl.EndMs);
                    } else {
                        keepF = false;
                        from = k - 1;
                    }
                }
            }
            if (keepF)
                res.push_back(fl);
            res.insert(res.end(), map.begin() + static_cast<std::ptrdiff_t>(from), map.end());
        } else {
            res.push_back(fl);
            BookArea l = openAt(SAS_OPEN_PLAIN);
            if (fl.EndDataPos >= x)
                l.SetBegin(fl.EndDataPos, fl.EndPos, fl.EndMs);
            res.push_back(l);
        }
    }
    // An open area at the end of the map must not begin before x. A plain one just moves up. A
    // sealed one hands the part before x to the sealed area it adjoins: sealed 200 to 500 and open
    // from 500 become, with x = 900, sealed 200 to 900 and open from 900. Without such a neighbour
    // that part becomes a sealed area of its own.
    if (!res.empty() && IsOpenState(res.back().State) && res.back().BeginDataPos < x) {
        BookArea& l = res.back();
        if (l.State == SAS_OPEN_PLAIN) {
            l.SetBegin(x, e, eMs);
        } else if (res.size() > 1 && res[res.size() - 2].State == SAS_SEALED
            && res[res.size() - 2].EndDataPos == l.BeginDataPos) {
            res[res.size() - 2].SetEnd(x, e, eMs);
            l.SetBegin(x, e, eMs);
        } else {
            l.SetEnd(x, e, eMs);
            l.State = SAS_SEALED;
            res.push_back(openAt(SAS_OPEN_SEALED));
        }
    }
    map = std::move(res);
}

// Adds a bookmark for each item of m, placed by its local clock time, with m's public note as the
// private or public note. With replace the present bookmarks go first, so they no longer count as
// duplicates; items of other kinds stay.
void CWorkBook::ImportBook(CWorkBook* m, bool replace, bool toPrivate, int64_t limit)
{
    if (!m || m == this)
        return;
    struct Src {
        BookTime utc, loc;
        std::string note;
    };
    std::vector<Src> src;
    {
        std::lock_guard<BookLock> ml(m->m_csList);
        for (const CBookItem& it : m->Items)
            src.push_back({it.CrTimeUtc, it.CrTimeLoc, it.PublNote});
    }
    // Declared before the lock, so it goes out of scope only after the lock is released.
    MarkNews news {*this};
    LockLOB lk(*this);
    if (replace)
        std::erase_if(Items, [this](const CBookItem& it) {
            if (it.Kind() != BK_BOOKMARK)
                return false;
            m_goneMarks.emplace_back(Round01(PosToSec(it.Pos)), it.Id);
            return true;
        });
    for (const Src& s : src) {
        CBookItem it;
        it.CrTimeUtc = s.utc;
        it.CrTimeLoc = s.loc;
        (toPrivate ? it.PrivNote : it.PublNote) = s.note;
        BookClockPos exact, before, after;
        ClockTimeToPos(s.loc, &exact, &before, &after, limit);
        // The exact place wins, then the one before, then the one after, then the limit. A
        // negative limit sets no upper bound, and if nothing is found either, the item lands at 0.
        int64_t pos = exact.Found ? exact.Pos : before.Found ? before.Pos : after.Found ? after.Pos : limit;
        if (limit >= 0 && pos > limit)
            pos = limit;
        it.Pos = pos < 0 ? 0 : pos;
        bool dup = false;
        // Items added earlier in this run are compared too. The id is drawn only after this check,
        // so a duplicate uses up no number.
        for (const CBookItem& have : Items)
            if (have.IsEqual(&it)) {
                dup = true;
                break;
            }
        if (dup)
            continue;
        it.Id = NewId(BK_BOOKMARK);
        it.Changed = 1;
        m_newMarks.push_back(it.Id);
        Items.push_back(std::move(it));
    }
    MarkBookChange();
}

// Seal marks whose data lies beyond d are removed; whatever else stands beyond p is pulled back to
// p and marked as changed. With p = 1000 a bookmark at 1500 moves to 1000 instead of being lost.
void CWorkBook::CutItemsAt(int64_t p, int64_t d)
{
    LockLOB lk(*this);
    // Running backwards keeps the indices still to be visited valid when an entry is erased.
    for (size_t i = SealMarks.size(); i-- > 0;) {
        CBookItem& m = SealMarks[i];
        if (m.DataPos > d) {
            SealMarks.erase(SealMarks.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (m.Pos > p) {
            m.Pos = p;
            m.Changed = 1;
        }
    }
    RebuildSealMap();
    // Items holds its own copies of the seal marks, so the same rule is applied again to keep both
    // lists in step.
    for (size_t i = Items.size(); i-- > 0;) {
        CBookItem& it = Items[i];
        if (IsSealMark(it.Kind()) && it.DataPos > d) {
            Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (it.Pos > p) {
            it.Pos = p;
            it.Changed = 1;
        }
    }
    MarkBookChange();
}

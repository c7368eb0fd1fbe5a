// Seal marks, the seal map learned from marks or in-band markers, the re-sealing plan, the
// queries on the map and the visibility of items while the recording is locked.
#include <algorithm>
#include <cstring>

#include "StdClasses2.h"
#include "WorkBook.h"

namespace {

// Clips an area's end to the data end e, so GetSealPlan can treat an area that is still open as a
// finite stretch and does not walk past the data.
uint64_t EndOf(const BookArea& a, uint64_t e)
{
    return std::min(e, a.EndDataPos);
}

} // namespace

// ---------------------------------------------------------------- visibility

int CWorkBook::IsPosVisibleNoLock(int64_t pos) const
{
    // The caller holds m_csList, as SealMap is read here without a lock. Once unlocked, or while
    // no map is known, every position counts as visible.
    if (Unlocked || SealMap.empty())
        return 1;
    const uint64_t p = static_cast<uint64_t>(pos);
    // Areas are half open: with a sealed area from 1000 to 2000, position 1000 is hidden and 2000
    // is visible again. The test uses Pos, not DataPos.
    for (const BookArea& a : SealMap)
        if (a.IsSealed() && p >= a.BeginPos && p < a.EndPos)
            return 0;
    return 1;
}

int CWorkBook::IsPosVisible(int64_t pos)
{
    std::lock_guard<BookLock> l(m_csList);
    return IsPosVisibleNoLock(pos);
}

// Decides in stages, and the order matters: a bad index is refused even when unlocked, then kinds
// that stay visible at any position pass, then attachments follow their own flag. What is left is
// judged by position in the seal map. The caller holds m_csList.
bool CWorkBook::IsItemVisibleNoLock(size_t i) const
{
    if (i >= Items.size())
        return false;
    if (Unlocked)
        return true;
    const CBookItem& it = Items[i];
    const uint32_t k = it.Kind();
    if (IsEvent(k) || IsSealMark(k) || k == BK_MUTED || k == BK_UNMUTED || it.NoPos || IsRestriction(it))
        return true;
    // An attachment is hidden by its own seal flag alone, so one that lies inside a sealed area
    // but lacks the flag is still shown.
    if (k == BK_ATTACH)
        return !(it.Flags & BOOKF_SEAL_ATTACH);
    return IsPosVisibleNoLock(it.Pos) != 0;
}

int CWorkBook::IsItemVisible(int index)
{
    std::lock_guard<BookLock> l(m_csList);
    // The sign is tested before the cast, because -1 as size_t would become a huge index.
    return index >= 0 && IsItemVisibleNoLock(static_cast<size_t>(index)) ? 1 : 0;
}

void CWorkBook::SetUnlocked(bool on)
{
    std::lock_guard<BookLock> l(m_csList);
    Unlocked = on ? 1 : 0;
    ViewChanged = 1;
}

// Looks at the areas that the marks in Items ask for, not at SealMap, so edits that have not been
// applied yet already count. An unknown id gives false.
bool CWorkBook::HasSealBetween(uint32_t id)
{
    std::lock_guard<BookLock> l(m_csList);
    const int i = IndexOfNoLock(id);
    if (i < 0)
        return false;
    std::vector<BookArea> areas;
    BuildSealAreas(Items, &areas, nullptr);
    const uint64_t p = static_cast<uint64_t>(Items[static_cast<size_t>(i)].Pos);
    // An area without an end mark is left out: only a begin and end pair around the item's
    // position counts.
    for (const BookArea& a : areas)
        if (a.EndPos != kAreaOpen && p >= a.BeginPos && p < a.EndPos)
            return true;
    return false;
}

bool CWorkBook::HasSealedAttachInRange(int64_t fromSec, int64_t toSec)
{
    std::lock_guard<BookLock> l(m_csList);
    // Both limits are rounded down to whole sample blocks. A start of zero or less means the
    // beginning of the recording, and an end of zero or less means no upper limit. The end itself
    // is excluded.
    const int64_t a = fromSec <= 0
        ? 0
        : static_cast<int64_t>(RoundDown(static_cast<uint64_t>(SecToPos(double(fromSec))), Rate.BlockAlign));
    const int64_t b = toSec <= 0
        ? INT64_MAX
        : static_cast<int64_t>(RoundDown(static_cast<uint64_t>(SecToPos(double(toSec))), Rate.BlockAlign));
    for (const CBookItem& it : Items)
        if (it.Kind() == BK_ATTACH && (it.Flags & BOOKF_SEAL_ATTACH) && it.Pos >= a && it.Pos < b)
            return true;
    return false;
}

// ---------------------------------------------------------------- marks

uint32_t CWorkBook::AddSealMark(bool begin, int64_t pos, int64_t dataPos, uint32_t id)
{
    // Adds the mark to Items only. SealMarks and SealMap stay as they are until ItemsToMarks and
    // RebuildSealMap run, and CheckSealState can report the difference in between.
    LockLOB lk(*this);
    // Marks can only be added while unlocked. The refusal sets error 5 and returns 0 instead of an
    // id.
    if (!Unlocked) {
        SetError("WBK:ASM", 5);
        return 0;
    }
    SnapToSealMark(pos, dataPos);
    CBookItem it;
    // The id is set first because the item gets no other kind, and GetKindName below needs it. A
    // nonzero id passed in is used as it is, and then begin has no effect.
    it.Id = id ? id : NewId(begin ? BK_SEAL_BEGIN : BK_SEAL_END);
    it.Pos = pos;
    it.DataPos = dataPos;
    it.CrTimeUtc = NowUtc();
    it.CrTimeLoc = ToLocal(it.CrTimeUtc);
    it.PublNote = it.GetKindName();
    it.Changed = 1;
    Items.push_back(it);
    // SealChanged is what lets ItemsToMarks copy the marks later; without it that call returns at
    // once.
    AnyChanged = SealChanged = ViewChanged = 1;
    return it.Id;
}

// Writes straight to SealMarks, the list the map is built from, and leaves Items alone. It needs
// no unlocking, sets no change flags and does not rebuild the map, so a caller adding several
// marks can call RebuildSealMap once at the end.
uint32_t CWorkBook::AddSealMarkEx(bool begin, int64_t pos, int64_t dataPos)
{
    LockLOB lk(*this);
    CBookItem it;
    it.Id = NewId(begin ? BK_SEAL_BEGIN : BK_SEAL_END);
    it.Pos = pos;
    it.DataPos = dataPos;
    it.CrTimeUtc = NowUtc();
    it.CrTimeLoc = ToLocal(it.CrTimeUtc);
    it.PublNote = it.GetKindName();
    SealMarks.push_back(it);
    return it.Id;
}

// Makes Items agree with SealMarks: the seal marks in Items are dropped, with any edits not yet
// taken over, and the applied ones are appended at the end. Items is not sorted here.
void CWorkBook::MarksToItems()
{
    LockLOB lk(*this);
    std::erase_if(Items, [](const CBookItem& it) { return IsSealMark(it.Kind()); });
    Items.insert(Items.end(), SealMarks.begin(), SealMarks.end());
    // Both lists now hold the same marks, so a following ItemsToMarks has nothing to copy.
    SealChanged = 0;
}

// The opposite direction of MarksToItems: the edited marks in Items replace SealMarks, but only if
// SealChanged says there was an edit. SealMap is not rebuilt here.
void CWorkBook::ItemsToMarks()
{
    LockLOB lk(*this);
    if (!SealChanged)
        return;
    SealMarks.clear();
    for (const CBookItem& it : Items)
        if (IsSealMark(it.Kind()))
            SealMarks.push_back(it);
    SealChanged = 0;
    BookChanged = AnyChanged = ViewChanged = 1;
}

// Gives marks a new Pos, found by their DataPos: a mark whose DataPos equals oldData[j] gets
// newPos[j]. Both arrays must hold count entries. If a value occurs twice in oldData, the first
// entry wins, and marks without a match keep their Pos.
void CWorkBook::ReplaceDataRefs(const uint64_t* oldData, const uint64_t* newPos, int count)
{
    if (!oldData || !newPos || count <= 0)
        return;
    LockLOB lk(*this);
    auto apply = [&](CBookItem& m) {
        for (int j = 0; j < count; ++j)
            if (static_cast<uint64_t>(m.DataPos) == oldData[j]) {
                m.Pos = static_cast<int64_t>(newPos[j]);
                return;
            }
    };
    for (CBookItem& it : Items)
        if (IsSealMark(it.Kind()))
            apply(it);
    for (CBookItem& m : SealMarks)
        apply(m);
    // The areas carry Pos and milliseconds taken from the marks, so they would be stale without
    // this.
    RebuildSealMap();
}

// Lists the distinct data positions of the marks in order of first appearance, the values
// ReplaceDataRefs takes as oldData. Call it with a null out to learn the size. Marks at 500, 900
// and 500 give 2, and a buffer of four then receives 500, 900, 0, 0.
int CWorkBook::GetDataRefs(uint64_t* out, int capacity)
{
    std::lock_guard<BookLock> l(m_csList);
    std::vector<uint64_t> seen;
    for (const CBookItem& m : SealMarks) {
        const uint64_t v = static_cast<uint64_t>(m.DataPos);
        if (std::find(seen.begin(), seen.end(), v) == seen.end())
            seen.push_back(v);
    }
    if (!out)
        return static_cast<int>(seen.size());
    const int cap = std::max(capacity, 0);
    std::fill(out, out + cap, 0);
    const int n = std::min(cap, static_cast<int>(seen.size()));
    std::copy(seen.begin(), seen.begin() + n, out);
    return n;
}

std::vector<CBookItem> CWorkBook::GetSealMarksCopy()
{
    std::lock_guard<BookLock> l(m_csList);
    return SealMarks;
}

// ---------------------------------------------------------------- areas from marks

int CWorkBook::BuildSealAreas(const std::vector<CBookItem>& items, std::vector<BookArea>* out, bool* unmatched) const
{
    // The output is cleared before anything else, so the early return below leaves an empty list
    // and not an old one.
    if (out)
        out->clear();
    std::vector<const CBookItem*> marks;
    size_t begins = 0;
    for (const CBookItem& it : items)
        if (IsSealMark(it.Kind())) {
            marks.push_back(&it);
            begins += it.Kind() == BK_SEAL_BEGIN;
        }
    if (unmatched)
        *unmatched = false;
    // Without a begin there can be no area, and any end mark present is then unmatched.
    if (begins == 0) {
        if (unmatched)
            *unmatched = !marks.empty();
        return 0;
    }
    // Each begin can open at most one area, so the number of begins is the upper limit.
    std::vector<BookArea> areas(begins);
    std::vector<bool> hasBegin(begins, false), hasEnd(begins, false);
    std::vector<bool> used(marks.size(), false);
    size_t cur = 0;
    bool wantBegin = true;
    uint64_t bound = 0;
    // Pairs marks by data position, whatever their order in the list: the lowest unused begin at
    // or after bound, then the lowest unused end at or after that begin, and so on. With begins at
    // 100 and 200 and an end at 300, the area is 100 to 300. The begin at 200 is never used and
    // makes unmatched true.
    while (cur < begins) {
        const uint32_t kind = wantBegin ? BK_SEAL_BEGIN : BK_SEAL_END;
        int best = -1;
        for (size_t i = 0; i < marks.size(); ++i) {
            if (used[i] || marks[i]->Kind() != kind)
                continue;
            const uint64_t d = static_cast<uint64_t>(marks[i]->DataPos);
            if (d < bound)
                continue;
            // The strict comparison keeps the earlier mark in the list when two share a position.
            if (best < 0 || d < static_cast<uint64_t>(marks[static_cast<size_t>(best)]->DataPos))
                best = static_cast<int>(i);
        }
        if (best < 0)
            break;
        used[static_cast<size_t>(best)] = true;
        const CBookItem& m = *marks[static_cast<size_t>(best)];
        const uint64_t d = static_cast<uint64_t>(m.DataPos);
        BookArea& a = areas[cur];
        if (wantBegin) {
            a.SetBegin(d, static_cast<uint64_t>(m.Pos), PosToMs(static_cast<uint64_t>(m.Pos)));
            a.BeginId = static_cast<int32_t>(m.Id);
            hasBegin[cur] = true;
            // An end at the begin's own place closes an empty area, which is dropped below.
            bound = d;
        } else {
            a.SetEnd(d, static_cast<uint64_t>(m.Pos), PosToMs(static_cast<uint64_t>(m.Pos)));
            a.EndId = static_cast<int32_t>(m.Id);
            hasEnd[cur] = true;
            bound = d;
            ++cur;
        }
        wantBegin = !wantBegin;
    }
    // A last begin without an end was used, so it does not count as unmatched; it becomes an open
    // area below.
    if (unmatched)
        *unmatched = std::find(used.begin(), used.end(), false) != used.end();
    // Areas come out in ascending order and do not overlap, because bound never moves back. Empty
    // ones are dropped although their marks count as matched.
    int n = 0;
    for (size_t i = 0; i < begins; ++i) {
        if (!hasBegin[i])
            continue;
        BookArea& a = areas[i];
        if (!hasEnd[i])
            a.SetOpen();
        else if (a.BeginDataPos == a.EndDataPos)
            continue;
        a.State = SAS_MARKS;
        ++n;
        if (out)
            out->push_back(a);
    }
    return n;
}

void CWorkBook::RebuildSealMap()
{
    std::lock_guard<BookLock> l(m_csList);
    BuildSealAreas(SealMarks, &SealMap, nullptr);
}

std::vector<BookArea> CWorkBook::GetSealMapCopy()
{
    std::lock_guard<BookLock> l(m_csList);
    return SealMap;
}

// Replaces the map without touching SealMarks, so the next RebuildSealMap overwrites what is set
// here.
void CWorkBook::SetSealMap(const std::vector<BookArea>& map)
{
    std::lock_guard<BookLock> l(m_csList);
    SealMap = map;
}

// ---------------------------------------------------------------- areas from in-band markers

void CWorkBook::FillSealMap(const char tag[8], uint64_t p, uint64_t d)
{
    // Learns the map step by step from markers met in the data. The last area stays open and is
    // the only one that changes, apart from its sealed neighbour, which may grow. The tag is
    // compared as 8 raw bytes and needs no terminating zero.
    std::lock_guard<BookLock> l(m_csList);
    const bool sealed = std::memcmp(tag, "audi#crp", 8) == 0;
    const uint32_t t = PosToMs(p);
    auto openArea = [&](int32_t state) {
        BookArea a;
        a.SetBegin(d, p, t);
        a.SetOpen();
        a.State = state;
        return a;
    };
    // The first marker says nothing about the data before it, so that stretch is recorded as
    // unknown and an open area of the marker's kind starts at d.
    if (SealMap.empty()) {
        BookArea first;
        first.SetEnd(d, p, t);
        first.State = SAS_UNKNOWN;
        SealMap.push_back(first);
        SealMap.push_back(openArea(sealed ? SAS_OPEN_SEALED : SAS_OPEN_PLAIN));
        return;
    }
    // Only a marker inside the open area at the end tells something new.
    for (size_t i = SealMap.size(); i-- > 0;) {
        if (SealMap[i].HasData(d)) {
            if (SealMap[i].State != SAS_OPEN_PLAIN && SealMap[i].State != SAS_OPEN_SEALED)
                return;
            break;
        }
        if (i == 0)
            return;
    }
    BookArea& l1 = SealMap.back();
    if (l1.State != SAS_OPEN_PLAIN && l1.State != SAS_OPEN_SEALED)
        return;
    const bool l1Sealed = l1.State == SAS_OPEN_SEALED;
    if (sealed && !l1Sealed) {
        // A sealed marker at the very start of the plain area, or 8 bytes after it, changes that
        // area's state instead of closing it. With a start at 1000 this holds for d 1000 and 1008.
        if (l1.BeginDataPos == d || l1.BeginDataPos + 8 == d) {
            l1.State = SAS_OPEN_SEALED;
        } else if (d > l1.BeginDataPos) {
            // The change from plain to sealed happened somewhere between the two markers, so the
            // stretch is closed as unknown.
            l1.SetEnd(d, p, t);
            l1.State = SAS_UNKNOWN;
            SealMap.push_back(openArea(SAS_OPEN_SEALED));
        }
    } else if (sealed) {
        BookArea* l0 = SealMap.size() > 1 ? &SealMap[SealMap.size() - 2] : nullptr;
        // Joins runs of sealed markers into one area. Markers at 1000, 2000 and 3000 first give a
        // sealed area 1000 to 2000, which the third extends to 3000, while the open area moves to
        // 3000.
        if (l0 && l0->State == SAS_SEALED && l0->EndDataPos == l1.BeginDataPos) {
            l0->SetEnd(d, p, t);
            l1.SetBegin(d, p, t);
        } else {
            l1.SetEnd(d, p, t);
            l1.State = SAS_SEALED;
            SealMap.push_back(openArea(SAS_OPEN_SEALED));
        }
    } else if (l1Sealed) {
        if (l1.BeginDataPos + 8 == d) {
            l1.State = SAS_OPEN_PLAIN;
        } else if (d > l1.BeginDataPos) {
            l1.SetEnd(d, p, t);
            l1.State = SAS_UNKNOWN;
            SealMap.push_back(openArea(SAS_OPEN_PLAIN));
        }
    } else {
        // Two plain markers in a row just move the start of the open area forward. The stretch
        // passed over then belongs to no area, which GetCutAtPos reports as state 1.
        l1.SetBegin(d, p, t);
    }
}

// ---------------------------------------------------------------- state and plan

int CWorkBook::CheckSealState()
{
    // Compares what Items asks for with the map in force. Returns -1 if marks do not pair up, 1 if
    // areas or attachment flags differ, and 0 if nothing is left to do.
    std::lock_guard<BookLock> l(m_csList);
    std::vector<BookArea> wanted;
    bool unmatched = false;
    BuildSealAreas(Items, &wanted, &unmatched);
    if (unmatched)
        return -1;
    if (wanted.size() != SealMap.size())
        return 1;
    for (size_t i = 0; i < wanted.size(); ++i)
        if (wanted[i].BeginDataPos != SealMap[i].BeginDataPos || wanted[i].EndDataPos != SealMap[i].EndDataPos)
            return 1;
    for (const CBookItem& it : Items)
        if (it.Kind() == BK_ATTACH && (it.Flags & 2) != (it.AttachFlags & 2))
            return 1;
    return 0;
}

// Compares the wanted areas with SealMap and lists, per segment, the ranges to change: 1 where
// sealing is wanted but absent, 0 where it is present but not wanted. With e 1000, wanted 200 to
// 600 and a map area 400 to 800, the first segment holds 200 to 400 with 1, and the second 600 to
// 800 with 0. A last, empty segment closes the plan, so the result is 3.
int CWorkBook::GetSealPlan(std::vector<SealSegment>* out, uint64_t e)
{
    if (!out)
        return 0;
    out->clear();
    std::lock_guard<BookLock> l(m_csList);
    std::vector<BookArea> w;
    BuildSealAreas(Items, &w, nullptr);
    const std::vector<BookArea>& cm = SealMap;
    if (w.empty() && cm.empty())
        return 0;
    // c is how far the plan has got. It only grows and carries over from one segment to the next.
    uint64_t c = 0;
    for (size_t i = 0;; ++i) {
        SealSegment seg;
        seg.From = c;
        const bool hasW = i < w.size();
        uint64_t to = e, wb = 0, we = 0;
        if (hasW) {
            to = std::min(e, w[i].EndDataPos);
            wb = std::min(e, w[i].BeginDataPos);
            we = to;
            seg.WantedBegin = static_cast<int64_t>(wb);
            int64_t wantedEnd = static_cast<int64_t>(w[i].EndDataPos);
            if (w[i].EndDataPos > e) {
                // A wanted end past the data is pulled back to e. If the area also begins at or
                // after e nothing is left to close, so -1 stands for no end mark.
                wantedEnd = e == 0 ? -1 : static_cast<int64_t>(e);
                if (wantedEnd == static_cast<int64_t>(e) && wb == e)
                    wantedEnd = -1;
            }
            seg.WantedEnd = wantedEnd;
        }
        seg.To = to;
        // The closing segment has no ranges, but still carries the wanted marks that lie at the
        // data end.
        if (c >= e) {
            out->push_back(std::move(seg));
            break;
        }
        auto addRange = [&](uint64_t f, uint64_t t, int32_t s) {
            if (f < t)
                seg.Ranges.push_back({f, t, s});
        };
        bool walkedAll = true;
        for (const BookArea& a : cm) {
            if (c >= to) {
                walkedAll = false;
                break;
            }
            const uint64_t h = EndOf(a, e);
            if (h <= c)
                continue;
            const uint64_t g = std::max(a.BeginDataPos, c);
            if (!hasW) {
                addRange(g, h, 0);
                c = h;
            } else {
                // lw has to be taken before c moves on, since it marks where the wanted, unhandled
                // part starts.
                const uint64_t lw = std::max(wb, c);
                c = std::min(h, we);
                if (g < lw)
                    addRange(g, std::min(lw, h), 0);
                else
                    addRange(lw, std::min(we, g), 1);
            }
            // The wanted end cuts through an existing area, whose rest is still sealed until the
            // next segment is done. In the example above Split is 600.
            if (c >= to && g < c && c < h)
                seg.Split = static_cast<int64_t>(c);
        }
        if (walkedAll && c < to) {
            if (!hasW) {
                c = e;
            } else {
                // No map area reaches the rest of the wanted area, so all of it has to be sealed.
                addRange(std::max(wb, c), we, 1);
                c = we;
            }
        }
        out->push_back(std::move(seg));
        // One segment per wanted area and one more reach the data end; the bound only guards
        // against damaged maps.
        if (i > w.size() + cm.size() + 2)
            break;
    }
    return static_cast<int>(out->size());
}

// Brings SealMarks in line with the data after one segment of the plan, so that the map is right
// even between segments. In the GetSealPlan example, the begin at 400 goes, and begins at 200 and
// 600 and an end at 600 are added. With the old end at 800 the map reads 200 to 600 and 600 to
// 800.
void CWorkBook::UpdateSealMarks(const SealSegment& s, uint64_t e)
{
    LockLOB lk(*this);
    // Runs backwards so that erasing does not shift marks still to be visited.
    for (size_t k = SealMarks.size(); k-- > 0;) {
        const CBookItem& m = SealMarks[k];
        const uint64_t v = static_cast<uint64_t>(m.DataPos);
        const int64_t sv = m.DataPos;
        if (!(s.From <= v && (v <= s.To || v > e)))
            continue;
        // Marks on the segment's borders can belong to a neighbour: a begin at To opens the next
        // area, and an end at From closes the previous one.
        bool keep;
        if (m.Kind() == BK_SEAL_BEGIN)
            keep = (v == s.To && v != e) || sv == s.WantedBegin || sv == s.Split;
        else
            keep = (v == s.From && v != 0) || sv == s.WantedEnd;
        if (!keep)
            SealMarks.erase(SealMarks.begin() + static_cast<std::ptrdiff_t>(k));
    }
    auto ensure = [&](uint32_t kind, int64_t d) {
        // Negative values mean there is no such mark. A mark already present is not added twice,
        // and a new one gets only its DataPos here; ReplaceDataRefs can supply Pos.
        if (d < 0)
            return;
        for (const CBookItem& m : SealMarks)
            if (m.Kind() == kind && m.DataPos == d)
                return;
        CBookItem it;
        it.Id = NewId(kind);
        it.DataPos = d;
        it.CrTimeUtc = NowUtc();
        it.CrTimeLoc = ToLocal(it.CrTimeUtc);
        it.PublNote = it.GetKindName();
        SealMarks.push_back(std::move(it));
    };
    ensure(BK_SEAL_BEGIN, s.WantedBegin);
    ensure(BK_SEAL_END, s.WantedEnd);
    ensure(BK_SEAL_BEGIN, s.Split);
    RebuildSealMap();
    BookChanged = AnyChanged = ViewChanged = 1;
}

// ---------------------------------------------------------------- queries

int CWorkBook::GetCutAtPos(uint64_t d, int32_t* state)
{
    std::lock_guard<BookLock> l(m_csList);
    for (const BookArea& a : SealMap)
        if (a.HasData(d)) {
            if (state)
                *state = a.State;
            return 1;
        }
    if (state)
        *state = SealMap.empty() ? 0 : 1;
    return 0;
}

// Takes areas of any state, not just sealed ones. The result 0 means no area, but also an area
// that starts at 0.
uint64_t CWorkBook::GetSealStart(uint64_t d)
{
    std::lock_guard<BookLock> l(m_csList);
    for (const BookArea& a : SealMap)
        if (a.HasData(d))
            return a.BeginDataPos;
    return 0;
}

uint64_t CWorkBook::GetSealEnd(uint64_t d)
{
    std::lock_guard<BookLock> l(m_csList);
    for (const BookArea& a : SealMap)
        if (a.HasData(d))
            return a.EndDataPos;
    return 0;
}

uint64_t CWorkBook::GetLastSealEndIn(uint64_t from, uint64_t to)
{
    std::lock_guard<BookLock> l(m_csList);
    // Goes from the back, so the last area lying wholly within from and to wins.
    for (size_t i = SealMap.size(); i-- > 0;)
        if (SealMap[i].BeginDataPos >= from && SealMap[i].EndDataPos <= to)
            return SealMap[i].EndDataPos;
    return 0;
}

// Returns the start of the first sealed area in map order that begins within the range, or -1. A
// negative toMs means no upper limit. An area that began before fromMs is not found, even if it
// covers it.
int64_t CWorkBook::FindSealStartMs(int64_t fromMs, int64_t toMs)
{
    std::lock_guard<BookLock> l(m_csList);
    const int64_t f = std::max<int64_t>(fromMs, 0);
    for (const BookArea& a : SealMap)
        if (a.IsSealed() && a.BeginMs >= f && (toMs < 0 || a.BeginMs < toMs))
            return a.BeginMs;
    return -1;
}

uint32_t CWorkBook::GetSealEndMs(int64_t ms, bool begin)
{
    std::lock_guard<BookLock> l(m_csList);
    const int64_t m = std::max<int64_t>(ms, 0);
    for (const BookArea& a : SealMap)
        if (a.IsSealed() && a.BeginMs <= m && m < a.EndMs)
            return begin ? a.BeginMs : a.EndMs;
    return 0;
}

bool CWorkBook::HasCutInRange(int64_t fromMs, int64_t toMs)
{
    std::lock_guard<BookLock> l(m_csList);
    const int64_t f = std::max<int64_t>(fromMs, 0);
    const int64_t t = toMs < 0 ? int64_t(0xFFFFFFFF) : toMs;
    for (const BookArea& a : SealMap) {
        if (!a.IsSealed())
            continue;
        const int64_t b = a.BeginMs, en = a.EndMs;
        // The range overlaps if it starts inside the area, ends inside it or covers it. Mere
        // contact does not count: for an area 2000 to 5000, the ranges 1000 to 2000 and 5000 to
        // 6000 give false.
        if ((f >= b && f < en) || (t > b && t <= en) || (b >= f && en <= t))
            return true;
    }
    return false;
}

// Finds where playback stands after d milliseconds from s when sealed stretches are skipped. With
// s 1000, d 3000 and a sealed area 2000 to 5000, 1000 ms play before the area and 2000 after it,
// giving 7000. If d is zero or less, s comes back unchanged.
int64_t CWorkBook::AddPlayTimeMs(int64_t s, int64_t d)
{
    int64_t done = 0, r = s;
    // Each pass skips one sealed area, so the map's size bounds the passes.
    for (size_t guard = GetSealMapCopy().size() + 2; done < d && guard > 0; --guard) {
        r = s + d - done;
        if (!HasCutInRange(s, r)) {
            done = d;
            break;
        }
        const int64_t x = FindSealStartMs(s, r);
        if (x < 0) {
            // The start lies inside a sealed stretch: play resumes at its end.
            const int64_t end = GetSealEndMs(s);
            if (end <= s)
                break;
            s = end;
            continue;
        }
        done += x - s;
        s = GetSealEndMs(x);
    }
    return r;
}

bool CWorkBook::IsInExpArea(uint64_t pos)
{
    std::lock_guard<BookLock> l(m_csList);
    for (const BookArea& a : ExpAreas)
        if (pos >= a.BeginPos && pos < a.EndPos)
            return true;
    return false;
}

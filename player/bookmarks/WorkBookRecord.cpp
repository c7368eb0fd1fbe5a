// Conversion between the model's items and the recording's bookmark set.
#include "HvkBook.h"
#include "WorkBook.h"

#include <type_traits>
#include <utility>

// Copies the cut settings into a record. The intervals are appended, so dst must come with empty
// interval lists; ItemToRecord passes a freshly made record.
void CBookItem::CutsToRecord(CHvkDCutBase& dst) const
{
    dst.dwAudioMask = Cuts.AudioMask;
    dst.dwAudioFlag = Cuts.AudioFlag;
    dst.bExtended = Cuts.ExtFlag != 0;
    // If only one side has made its entries the loop still runs, so that defaults here overwrite
    // whatever single values dst holds.
    if (!Cuts.Entries.IsMade() && !dst.entries.IsMade())
        return; // both hold default entries only
    for (int i = 0; i < kBookCutEntries; ++i) {
        const CBookCutEntry& s = Cuts.Entries[i];
        HvkDCutEntry& d = dst.entries[static_cast<size_t>(i)];
        d.bUse = s.Use;
        d.nAreaMode = s.AreaMode;
        d.nLeft = s.Left;
        d.nTop = s.Top;
        d.nWidth = s.Width;
        d.nHeight = s.Height;
        for (const CBookInterval& iv : s.Intervals) {
            HvkDCutInterval o;
            o.dA = iv.Val1;
            o.dB = iv.Val2;
            o.nKind = iv.AreaKind;
            o.nState = iv.State;
            for (const CBookCutRect& r : iv.Rects)
                o.rects.emplace_back(r.Pos, r.Left, r.Top, r.Right, r.Bottom);
            d.intervals.push_back(std::move(o));
        }
    }
}

// The reverse of CutsToRecord, under the same condition: intervals are appended, so the item must
// be fresh, as it is when FillFreshItem calls this.
void CBookItem::CutsFromRecord(const CHvkDCutBase& src)
{
    Cuts.AudioMask = src.dwAudioMask;
    Cuts.AudioFlag = src.dwAudioFlag;
    Cuts.ExtFlag = src.bExtended ? 1 : 0;
    if (!src.entries.IsMade() && !Cuts.Entries.IsMade())
        return; // both hold default entries only
    for (int i = 0; i < kBookCutEntries; ++i) {
        const HvkDCutEntry& s = src.entries[static_cast<size_t>(i)];
        CBookCutEntry& d = Cuts.Entries[i];
        d.Use = s.bUse;
        d.AreaMode = s.nAreaMode;
        d.Left = s.nLeft;
        d.Top = s.nTop;
        d.Width = s.nWidth;
        d.Height = s.nHeight;
        for (const HvkDCutInterval& iv : s.intervals) {
            CBookInterval o;
            o.Val1 = iv.dA;
            o.Val2 = iv.dB;
            o.AreaKind = iv.nKind;
            o.State = iv.nState;
            for (const HvkDCutRect& r : iv.rects)
                o.Rects.push_back({r.nPos, r.nLeft, r.nTop, r.nRight, r.nBottom});
            d.Intervals.push_back(std::move(o));
        }
    }
}

namespace {

// The kinds governed by the user flags; all others count as system items.
bool IsUserKind(uint32_t k)
{
    return k == BK_BOOKMARK || k == BK_DOCKET || k == BK_ATTACH || k == BK_UNUSED;
}

// Either user flag lets a user item through; which of its notes then goes along is settled in
// ItemToRecord. With WB_SYSTEM alone, bookmarks are left out and events are taken.
bool Selected(uint32_t kind, uint32_t flags)
{
    return IsUserKind(kind) ? (flags & (CWorkBook::WB_USER_PUBL | CWorkBook::WB_USER_PRIV)) != 0
                            : (flags & CWorkBook::WB_SYSTEM) != 0;
}

// The record into a fresh item (as constructed); the texts are moved out of a record given as
// an rvalue.
template<class Rec> void FillFreshItem(Rec&& r, CBookItem& it)
{
    it.Id = static_cast<uint32_t>(r.nId);
    it.Pos = r.nPos;
    it.DataPos = r.nDataPos;
    it.CrTimeUtc = r.ftCrUtc;
    it.CrTimeLoc = r.ftCrLoc;
    // Each forward gives up just the one text named after it, so the record's other members can
    // still be read below.
    it.PublNote = std::forward<Rec>(r).strPublNote;
    it.PrivNote = std::forward<Rec>(r).strPrivNote;
    it.Speaker = std::forward<Rec>(r).strSpeaker;
    it.Color = static_cast<uint32_t>(r.nColor);
    it.Flags = r.dwFlags;
    it.NoPos = r.bPosUnset ? 1 : 0;
    // Only the fields that belong to the kind are filled and the rest keep their constructed
    // values, which is why the item must be fresh. The kind is asked of the item itself, so this
    // has to follow the common fields.
    switch (it.Kind()) {
    case BK_ATTACH:
        it.AttachFlags = r.dwAttachFlags;
        it.AttachSize = r.nAttachSize;
        it.AttachName = std::forward<Rec>(r).strAttachName;
        break;
    case BK_DOCKET: it.DockType = r.nDockType; break;
    case BK_REDACT_BEGIN:
        it.PlayMode = r.nPlayMode;
        it.CutsFromRecord(r.cut);
        break;
    default: break;
    }
}

} // namespace

// The item is reset first because FillFreshItem does not write every field; the record is const,
// so its texts are copied.
void CWorkBook::RecordToItem(const CHvkBookMark& r, CBookItem& it)
{
    it = CBookItem();
    FillFreshItem(r, it);
}

// Builds the record anew from the item, with flags choosing the texts that go along. A null item
// leaves r untouched.
void CWorkBook::ItemToRecord(const CBookItem* it, CHvkBookMark& r, uint32_t flags)
{
    if (!it)
        return;
    r = CHvkBookMark();
    const uint32_t k = it->Kind();
    r.nId = static_cast<int32_t>(it->Id);
    r.nPos = it->Pos;
    r.nDataPos = it->DataPos;
    r.ftCrUtc = it->CrTimeUtc;
    r.ftCrLoc = it->CrTimeLoc;
    // The public note of a system item is kept whatever the flags say; that of a user item needs
    // WB_USER_PUBL.
    if (!IsUserKind(k) || (flags & WB_USER_PUBL))
        r.strPublNote = it->PublNote;
    if (flags & WB_USER_PRIV)
        r.strPrivNote = it->PrivNote;
    if (flags & (WB_USER_PUBL | WB_USER_PRIV))
        r.strSpeaker = it->Speaker;
    r.nColor = static_cast<int32_t>(it->Color);
    r.dwFlags = it->Flags;
    r.dwAttachFlags = it->Flags;
    r.nAttachSize = it->AttachSize;
    r.strAttachName = it->AttachName;
    r.nDockType = it->DockType;
    r.bPosUnset = it->NoPos != 0;
    r.nPlayMode = it->PlayMode;
    it->CutsToRecord(r.cut);
}

void CWorkBook::ReadBook(const CHvkBook& set, uint32_t kindMask)
{
    ReadBookOf(set, kindMask);
}

// Takes the texts out of the set instead of copying them, so the caller must not count on the
// notes in it afterwards.
void CWorkBook::ReadBook(CHvkBook&& set, uint32_t kindMask)
{
    ReadBookOf(std::move(set), kindMask);
}

// Shared body of both ReadBook forms: loads the records whose kind is in the mask and refills the
// items already there, so that their storage can be used again.
template<class Set> void CWorkBook::ReadBookOf(Set&& set, uint32_t kindMask)
{
    LockLOB lk(*this);
    SealMarks.clear();
    Items.reserve(set.marks.size());
    size_t used = 0;
    uint32_t top = 0;
    for (auto& r : set.marks) {
        // The kind is read from the record before its texts may be moved away.
        if (!KindInMask(r.Kind(), kindMask))
            continue;
        // An item of the last book is made anew in its place; room reserved for the others.
        if (used < Items.size())
            Items[used].ClearKeepingRoom();
        else
            Items.emplace_back();
        CBookItem& it = Items[used++];
        // A const set is copied from, any other is moved from. That holds because the two callers
        // pass either a const reference or an rvalue; a plain non-const set passed here would lose
        // its texts as well.
        if constexpr (std::is_const_v<std::remove_reference_t<Set>>)
            FillFreshItem(r, it);
        else
            FillFreshItem(std::move(r), it);
        const uint32_t k = it.Kind();
        if (IsEvent(k))
            HasEvents = 1;
        if (k == BK_ATTACH && (it.Flags & BOOKF_SEAL_ATTACH))
            HasSealedAttach = 1;
        if (IsSealMark(k)) {
            HasSealMarks = 1;
            SealMarks.push_back(it);
        }
        // Collects the highest number among the items taken, which becomes NextNum below; it is 0
        // when none was taken.
        top = std::max(top, it.Num());
    }
    // Removes what is left of a longer previous book: after 10 items and now 6, the last 4 would
    // otherwise stay as stale entries.
    Items.erase(Items.begin() + std::ptrdiff_t(used), Items.end());
    NextNum = static_cast<int32_t>(top);
    BuildEventMap();
    ViewChanged = 1;
}

// Hands the chosen items and all seal marks to the set in one list, then the ids of those that
// were changed.
void CWorkBook::WriteBook(CHvkBook* set, uint32_t flags)
{
    if (!set)
        return;
    LockLOB lk(*this);
    // Flags of 0 still write the seal marks if there are any; only without them is there nothing
    // to do.
    if ((Items.empty() && SealMarks.empty()) || (flags == 0 && SealMarks.empty()))
        return;
    structHvkBook list;
    std::vector<uint32_t> changed;
    list.marks.reserve(Items.size() + SealMarks.size());
    auto add = [&](const CBookItem& it) {
        CHvkBookMark r;
        ItemToRecord(&it, r, flags);
        list.marks.push_back(std::move(r));
        if (it.Changed)
            changed.push_back(it.Id);
    };
    // Seal marks are passed over here because they come from SealMarks below and would otherwise
    // be written twice.
    for (const CBookItem& it : Items)
        if (!IsSealMark(it.Kind()) && Selected(it.Kind(), flags))
            add(it);
    // The seal marks in step with the sealed data are always kept: they tell where sealed
    // content lies, and a save without them would lose that.
    for (const CBookItem& m : SealMarks)
        add(m);
    set->Set(list);
    if (!changed.empty())
        set->SetMarks(changed);
}

// Writes a single item: the model supplies everything except the public note, which comes from
// rec. The model itself is not changed.
void CWorkBook::WriteBookItem(const CHvkBookMark* rec, CHvkBook* set)
{
    if (!rec || !set)
        return;
    LockLOB lk(*this);
    if (Items.empty())
        return;
    structHvkBook list;
    const int i = IndexOfNoLock(static_cast<uint32_t>(rec->nId));
    if (i >= 0) {
        CHvkBookMark r;
        ItemToRecord(&Items[static_cast<size_t>(i)], r, 255);
        r.strPublNote = rec->strPublNote;
        list.marks.push_back(std::move(r));
    } else if (rec->Kind() == BK_DOCKET) {
        // A docket the model does not know is written just as given; an unknown item of any other
        // kind is not written at all.
        list.marks.push_back(*rec);
    } else {
        return;
    }
    set->Set(list);
    set->SetMarks({static_cast<uint32_t>(rec->nId)});
}

// Makes a new item from a record, taking only its id, position, public note, docket type and
// times; the other fields keep their defaults. Returns 0 for a null record, otherwise what
// AppendNew gives back.
uint32_t CWorkBook::AddRecordItem(const CHvkBookMark* rec)
{
    if (!rec)
        return 0;
    // Set up ahead of the lock, so that it outlives it.
    MarkNews news {*this};
    LockLOB lk(*this);
    CBookItem it;
    it.Id = static_cast<uint32_t>(rec->nId);
    it.Pos = rec->nPos;
    it.PublNote = rec->strPublNote;
    it.DockType = rec->nDockType;
    it.CrTimeUtc = rec->ftCrUtc;
    it.CrTimeLoc = rec->ftCrLoc;
    return AppendNew(std::move(it));
}

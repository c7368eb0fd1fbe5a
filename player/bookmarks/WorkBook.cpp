/*
 * Holds the bookmark list in memory and answers look-ups, takes additions, edits and deletions,
 * and sorts it. Readers take the list lock, writers take the combined LockLOB, and the NoLock
 * helpers rely on a caller that already holds the list lock. Items that are not visible leave
 * through MaskedCopy without their texts. Edits raise change flags, and the sound image is told
 * about them only after the locks are released. New items go to the end of the list, so the play
 * order holds only after ReorderItems has run.
 */
#include "WorkBook.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "DebugProtText.h"
#include "MessError.h"
#include "STLHelper.h"
#include "StringTable.h"
#include "TimeText.h"

namespace {

const char* NonNullText(const char* text)
{
    // The setters are never handed a missing text by a correct caller.
    if (!text)
        throw std::invalid_argument("null text");
    return text;
}

} // namespace

// A missing error sink falls back to the global one. The outer lock starts as the model's own and
// can be replaced through SetLock.
CWorkBook::CWorkBook(CMessError* err, IBookHost* host)
    : OuterLock(&m_csOwn), m_err(err ? err : &g_MessErr), m_host(host)
{
    Items.reserve(10);
}

CWorkBook::~CWorkBook() = default;

void CWorkBook::SetLock(BookLock* lock)
{
    // Only before other threads use the model: the lock itself is not guarded.
    OuterLock = lock ? lock : &m_csOwn;
}

void CWorkBook::SetWaveFmt(const BookRate* rate)
{
    // The conversions below read Rate without locking, so a caller running beside this setter must
    // hold the list lock.
    std::lock_guard<BookLock> l(m_csList);
    Rate = rate ? *rate : BookRate();
}

void CWorkBook::SetError(const char* site, uint32_t code)
{
    if (m_err)
        m_err->SetError(site, code);
}

BookTime CWorkBook::NowUtc()
{
    using namespace std::chrono;
    // Microseconds times ten are the 100 ns units of a FILETIME: one second is 1,000,000 us or
    // 10,000,000 units. The constant moves the start from 1970 to 1601.
    const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return kFileTimeUnixEpoch + static_cast<uint64_t>(us) * 10u;
}

BookTime CWorkBook::ToLocal(BookTime utc)
{
    // Starting from the UTC value keeps the result defined even if the conversion writes nothing.
    BookTime loc = utc;
    FileTimeUtcToLocal(utc, loc);
    return loc;
}

// ---------------------------------------------------------------- positions and times

double CWorkBook::PosToSec(int64_t pos) const
{
    // Positions are byte counts: at 16000 bytes per second, 40000 is 2.5 s. With a zero rate every
    // position maps to 0.0 instead of dividing by zero.
    return Rate.BytesPerSec ? static_cast<double>(pos) / Rate.BytesPerSec : 0.0;
}

double CWorkBook::Round01(double sec)
{
    // Rounds to tenths with exact halves going down: 1.25 gives trunc(12.99) / 10 = 1.2, and 1.26
    // gives 1.3. The sound image finds marks by this value, so adding and removing must round
    // alike.
    return std::trunc(sec * 10 + 0.49) / 10;
}

int64_t CWorkBook::WholeSec(double sec)
{
    // Rounds to tenths first and to whole seconds second, which is not the same as rounding once:
    // 2.52 becomes 2.5 and then 2, while a single step would give 3. The ordering rules depend on
    // this result.
    return static_cast<int64_t>(std::trunc(std::trunc(sec * 10 + 0.49) / 10 + 0.49));
}

void CWorkBook::SnapToSealMark(int64_t& pos, int64_t& dataPos) const
{
    // Looks for a seal mark within one whole second of the target: for second 10, marks at 9, 10
    // and 11 qualify. The first one in list order wins, not the nearest.
    const int64_t s = WholeSec(PosToSec(pos));
    for (const CBookItem& m : Items) {
        if (!IsSealMark(m.Kind()))
            continue;
        const int64_t ms = WholeSec(PosToSec(m.Pos));
        if (ms == s || ms == s + 1 || ms == s - 1) {
            // Both positions are taken from the same mark so that they go on describing one place.
            // Without a match neither is touched.
            pos = m.Pos;
            dataPos = m.DataPos;
            return;
        }
    }
}

uint32_t CWorkBook::PosToMs(uint64_t pos) const
{
    if (!Rate.BytesPerSec)
        return 0;
    // The same two-step rounding as WholeSec, applied to milliseconds: 40 bytes at 16000 per
    // second are 2.5 ms and give 2.
    const double ms = static_cast<double>(pos) / Rate.BytesPerSec * 1000;
    return static_cast<uint32_t>(std::trunc(std::trunc(ms * 10 + 0.49) / 10 + 0.49));
}

int64_t CWorkBook::SecToPos(double sec) const
{
    // Rounds to a byte, not to a sample block; a caller that needs block alignment has to add it.
    return static_cast<int64_t>(std::trunc(Rate.BytesPerSec * sec + 0.49));
}

bool CWorkBook::KindInMask(uint32_t kind, uint32_t mask)
{
    // The mask bits do not follow the kind numbers: resume (2) has 0x10, stop (3) has 0x4 and
    // pause (4) has 0x8. Build masks from this table, not by shifting. Kind 15 has no bit and
    // never matches.
    static const uint32_t bits[16]
        = {0x1, 0x2, 0x10, 0x4, 0x8, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0};
    return kind < 16 && (mask & bits[kind]) != 0;
}

// ---------------------------------------------------------------- look-ups

int CWorkBook::IndexOfNoLock(uint32_t id) const
{
    // A linear search that returns the first match. The index holds only while the list lock is
    // held, since another thread may delete or sort afterwards.
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i].Id == id)
            return static_cast<int>(i);
    return -1;
}

CBookItem CWorkBook::MaskedCopy(size_t index) const
{
    CBookItem it = Items[index];
    // Only the four texts are blanked; id, position, times, flags and cuts stay, so a hidden item
    // still counts and sorts.
    if (!IsItemVisibleNoLock(index)) {
        it.PublNote.clear();
        it.PrivNote.clear();
        it.Speaker.clear();
        it.AttachName.clear();
    }
    return it;
}

bool CWorkBook::GetItem(uint32_t id, CBookItem* out)
{
    std::lock_guard<BookLock> l(m_csList);
    std::lock_guard<BookLock> b(m_csItem);
    const int i = IndexOfNoLock(id);
    if (i < 0)
        return false;
    // A null out merely asks whether the item exists. On failure the caller's object is left as it
    // was.
    if (out)
        *out = MaskedCopy(static_cast<size_t>(i));
    return true;
}

std::optional<CBookItem> CWorkBook::FindItem(uint32_t id)
{
    CBookItem it;
    if (!GetItem(id, &it))
        return std::nullopt;
    return it;
}

int CWorkBook::GetIndex(uint32_t id)
{
    std::lock_guard<BookLock> l(m_csList);
    return IndexOfNoLock(id);
}

uint32_t CWorkBook::GetItemId(int index)
{
    std::lock_guard<BookLock> l(m_csList);
    // 0 can stand for no item because AddItem replaces an id whose number is 0.
    if (index < 0 || static_cast<size_t>(index) >= Items.size())
        return 0;
    return Items[static_cast<size_t>(index)].Id;
}

void CWorkBook::GetItemIds(std::vector<uint32_t>* out)
{
    std::lock_guard<BookLock> l(m_csList);
    out->clear();
    for (const CBookItem& it : Items)
        out->push_back(it.Id);
}

int CWorkBook::GetCount()
{
    std::lock_guard<BookLock> l(m_csList);
    return static_cast<int>(Items.size());
}

std::vector<CBookItem> CWorkBook::GetItemsCopy()
{
    std::lock_guard<BookLock> l(m_csList);
    std::vector<CBookItem> out;
    out.reserve(Items.size());
    for (size_t i = 0; i < Items.size(); ++i)
        out.push_back(MaskedCopy(i));
    return out;
}

// Avoids copying when nothing is hidden: the list itself is returned, and only a hidden item makes
// it fill spare with masked copies. The lock taken here ends with the call, so the caller must
// hold the list lock for as long as it uses the reference.
const std::vector<CBookItem>& CWorkBook::ItemsShown(std::vector<CBookItem>& spare)
{
    std::lock_guard<BookLock> l(m_csList);
    for (size_t i = 0; i < Items.size(); ++i)
        if (!IsItemVisibleNoLock(i)) {
            // GetItemsCopy takes the list lock a second time on this thread, so BookLock has to be
            // re-entrant.
            spare = GetItemsCopy();
            return spare;
        }
    return Items;
}

const CBookItem* CWorkBook::ShownItemNoLock(uint32_t id, std::optional<CBookItem>& spare, size_t at) const
{
    // The index at is only a hint: it is used when it is in range and still holds this id,
    // otherwise the list is searched.
    const int i = at < Items.size() && Items[at].Id == id ? int(at) : IndexOfNoLock(id);
    if (i < 0)
        return nullptr;
    const size_t index = static_cast<size_t>(i);
    if (IsItemVisibleNoLock(index))
        return &Items[index];
    // The result points either into Items or into spare, so it is valid only while the lock is
    // held, the list is unchanged and spare is alive.
    spare = MaskedCopy(index);
    return &*spare;
}

std::string CWorkBook::GetItemText(uint32_t id)
{
    return WithShownItem(
        id, [](const CBookItem& it) { return it.Speaker; }, std::string());
}

std::string CWorkBook::GetItemTextAt(size_t index, uint32_t id)
{
    return WithShownItem(
        id, [](const CBookItem& it) { return it.Speaker; }, std::string(), index);
}

int CWorkBook::GetItemAttr(uint32_t id)
{
    return WithShownItem(
        id, [](const CBookItem& it) { return it.DockType; }, -1);
}

int CWorkBook::GetIndexVisible(uint32_t id)
{
    std::lock_guard<BookLock> l(m_csList);
    const int i = IndexOfNoLock(id);
    return i >= 0 && IsItemVisibleNoLock(static_cast<size_t>(i)) ? i : -1;
}

int64_t CWorkBook::GetItemPos(uint32_t id)
{
    std::lock_guard<BookLock> l(m_csList);
    const int i = IndexOfNoLock(id);
    // 0 also is a valid position, so a caller that must tell a missing item from one at the start
    // has to ask GetIndex or GetItem.
    return i < 0 ? 0 : Items[static_cast<size_t>(i)].Pos;
}

int64_t CWorkBook::GetItemDataPos(uint32_t id)
{
    std::lock_guard<BookLock> l(m_csList);
    const int i = IndexOfNoLock(id);
    return i < 0 ? 0 : Items[static_cast<size_t>(i)].DataPos;
}

double CWorkBook::GetItemSec(uint32_t id)
{
    std::lock_guard<BookLock> l(m_csList);
    const int i = IndexOfNoLock(id);
    return i < 0 ? 0.0 : Round01(PosToSec(Items[static_cast<size_t>(i)].Pos));
}

bool CWorkBook::GetItemCrTimeUtc(uint32_t id, BookTime* out)
{
    return GetItemTime(id, &CBookItem::CrTimeUtc, out);
}

bool CWorkBook::GetItemCrTimeLoc(uint32_t id, BookTime* out)
{
    return GetItemTime(id, &CBookItem::CrTimeLoc, out);
}

bool CWorkBook::GetItemTime(uint32_t id, BookTime CBookItem::*time, BookTime* out)
{
    std::lock_guard<BookLock> l(m_csList);
    const int i = IndexOfNoLock(id);
    if (i < 0)
        return false;
    if (out)
        *out = Items[static_cast<size_t>(i)].*time;
    return true;
}

int CWorkBook::GetItemFlags(uint32_t id, uint32_t* flagsBit, uint32_t* attachFlagsBit)
{
    std::lock_guard<BookLock> l(m_csList);
    const int i = IndexOfNoLock(id);
    if (i < 0 || Items[static_cast<size_t>(i)].Kind() != BK_ATTACH)
        return 0;
    const CBookItem& it = Items[static_cast<size_t>(i)];
    // The outputs are the masked bit itself, 0 or 2, not 0 or 1.
    if (flagsBit)
        *flagsBit = it.Flags & 2;
    if (attachFlagsBit)
        *attachFlagsBit = it.AttachFlags & 2;
    return 1;
}

int CWorkBook::GetItemAttach(
    uint32_t id, BookTime* crLoc, int64_t* size, uint32_t* flags, std::string* publNote, std::string* attachName)
{
    CBookItem it;
    // Reading through GetItem means that a hidden attachment still returns 1, but with an empty
    // note and name.
    if (!GetItem(id, &it) || it.Kind() != BK_ATTACH)
        return 0;
    if (crLoc)
        *crLoc = it.CrTimeLoc;
    if (size)
        *size = it.AttachSize;
    if (flags)
        *flags = it.Flags;
    if (publNote)
        *publNote = it.PublNote;
    if (attachName)
        *attachName = it.AttachName;
    return 1;
}

int CWorkBook::GetItemCuts(const CBookItem& item, CBookCutSet* out)
{
    std::lock_guard<BookLock> c(m_csCut);
    // For other kinds the answer is the fixed mode 1 and out stays untouched; a beginning
    // redaction returns its own PlayMode.
    if (item.Kind() != BK_REDACT_BEGIN)
        return 1;
    if (out)
        *out = item.Cuts;
    return item.PlayMode;
}

bool CWorkBook::GetDocket(CHvkDockVal* val, CBookItem* out)
{
    if (!val && !out)
        return false;
    // Sorting a copy finds the first docket in play order without reordering the model under its
    // users.
    std::vector<CBookItem> copy = GetItemsCopy();
    SortItemArray(copy);
    for (const CBookItem& it : copy) {
        if (it.Kind() != BK_DOCKET)
            continue;
        // A kind of -1 in val accepts any docket; another value must equal the docket's type.
        if (val && val->m_nKind != -1 && val->m_nKind != it.DockType)
            continue;
        if (val)
            val->ParseText(it.PublNote, it.DockType);
        if (out)
            *out = it;
        return true;
    }
    return false;
}

bool CWorkBook::GetItemInfo(uint32_t id, BookItemInfo* out, bool clockTextFlag, int displayMode)
{
    std::lock_guard<BookLock> l(m_csList);
    const int i = IndexOfNoLock(id);
    if (i < 0 || !IsItemVisibleNoLock(static_cast<size_t>(i)))
        return false;
    // With a null out the call is a plain test for existence and visibility.
    if (!out)
        return true;
    const CBookItem it = MaskedCopy(static_cast<size_t>(i));
    out->Text = ShortTextNoLock(it, displayMode != 0);
    out->Text2 = PrivNoteOf(&it, true);
    out->Speaker = it.Speaker;
    out->TimeText = SecToTimeText(Round01(PosToSec(it.Pos)), 0, 4);
    out->Color = it.Color;
    out->Flags = it.Flags;
    out->ClockText.clear();
    // A restriction shows its label in place of a clock time, so this must come before the time is
    // worked out.
    if (IsRestriction(it)) {
        const char* s = FindStr(IDS_BOOK_RESTRICTION);
        out->ClockText = s ? s : "";
        return true;
    }
    const BookTime ct = ItemClockTimeNoLock(it);
    // An unknown time leaves the clock text empty, but the item information is still complete.
    if (ct == 0)
        return true;
    out->ClockText = FileTimeToText(ct, clockTextFlag ? 14u : 12u);
    return true;
}

std::string CWorkBook::GetSndImgBookText(uint32_t id)
{
    std::lock_guard<BookLock> l(m_csList);
    const int i = IndexOfNoLock(id);
    if (i < 0)
        return "(empty)";
    const CBookItem it = MaskedCopy(static_cast<size_t>(i));
    // Falls back from the short text to the kind name and then to "(empty)". Kinds 0, 5 and 15
    // have no name, so a plain bookmark without text ends at the last step.
    std::string text = ShortTextNoLock(it, false);
    if (text.empty())
        text = it.GetKindName();
    if (text.empty())
        text = "(empty)";
    return SecToTimeText(Round01(PosToSec(it.Pos)), 1, 1) + " " + text;
}

// ---------------------------------------------------------------- adding

uint32_t CWorkBook::NewId(uint32_t kind)
{
    // One counter serves all kinds, so numbers also tell the order of creation across kinds. Kind
    // 10 with number 5 becomes 0xA0000005. The caller must hold the locks, as the counter is not
    // guarded here.
    ++NextNum;
    return MakeBookId(kind, static_cast<uint32_t>(NextNum));
}

uint32_t CWorkBook::AppendNew(CBookItem&& item)
{
    // Callers hold L, O and B, and declared a MarkNews before.
    const uint32_t id = item.Id;
    Items.push_back(std::move(item));
    // The mark is only queued here, because the locks are still held; TellSoundImage delivers it
    // later.
    m_newMarks.push_back(id);
    MarkBookChange();
    return id;
}

void CWorkBook::TellSoundImage()
{
    std::vector<uint32_t> added;
    std::vector<std::pair<double, uint32_t>> gone;
    {
        std::lock_guard<BookLock> l(m_csList);
        // Swapping empties both queues in one locked step, so two threads arriving together never
        // report the same entry twice.
        added.swap(m_newMarks);
        gone.swap(m_goneMarks);
    }
    IBookSoundImage* snd = SoundImage();
    // Without a sound image the entries just taken are dropped, not put back.
    if (!snd)
        return;
    // Removals go first, so an id that is in both queues ends up shown.
    for (const auto& [sec, id] : gone)
        snd->RemoveBook(sec, id);
    // The items the sound image shows from the start: the visible ones.
    for (uint32_t id : added)
        if (GetIndexVisible(id) >= 0)
            snd->UpdateBook(GetItemSec(id), id, GetSndImgBookText(id));
}

uint32_t CWorkBook::AddBookmark(int64_t pos, uint32_t id, bool noDupTest, const char* speaker, uint32_t flags)
{
    // Declared before the lock and therefore destroyed after it: whatever its destructor does runs
    // with these locks released. Swapping the two lines would break that.
    MarkNews news {*this};
    LockLOB lk(*this);
    if (!noDupTest) {
        // A bookmark already in the same rounded second is returned as the result, and nothing is
        // added or marked as changed.
        const uint32_t dup = FindBookmarkAtSec(pos);
        if (dup)
            return dup;
    }
    CBookItem it;
    it.Id = id ? id : NewId(BK_BOOKMARK);
    it.Pos = pos;
    it.CrTimeUtc = NowUtc();
    it.CrTimeLoc = ToLocal(it.CrTimeUtc);
    // A speaker text marks the bookmark as made by detection, so DeleteCadBookmarks will remove it
    // later.
    if (speaker && *speaker) {
        it.Speaker = speaker;
        it.Flags |= BOOKF_CAD;
    }
    it.Flags |= flags;
    it.Changed = 1;
    return AppendNew(std::move(it));
}

uint32_t CWorkBook::AddAttachment(int64_t pos, uint32_t id, const char* name, const char* publNote, uint32_t flags)
{
    MarkNews news {*this};
    LockLOB lk(*this);
    CBookItem it;
    it.Id = id ? id : NewId(BK_ATTACH);
    it.Pos = pos;
    it.CrTimeUtc = NowUtc();
    it.CrTimeLoc = ToLocal(it.CrTimeUtc);
    it.AttachName = name ? name : "";
    it.PublNote = publNote ? publNote : "";
    it.Flags = flags;
    it.Changed = 1;
    return AppendNew(std::move(it));
}

uint32_t CWorkBook::AddDocket(int64_t pos, const char* text, int32_t dockType)
{
    MarkNews news {*this};
    LockLOB lk(*this);
    CBookItem it;
    it.Id = NewId(BK_DOCKET);
    it.Pos = pos;
    it.CrTimeUtc = NowUtc();
    it.CrTimeLoc = ToLocal(it.CrTimeUtc);
    it.PublNote = text ? text : "";
    it.DockType = dockType;
    it.Changed = 1;
    return AppendNew(std::move(it));
}

uint32_t CWorkBook::AddNoteAt(int64_t pos, const BookTime* utc, uint32_t flags, const char* publNote)
{
    MarkNews news {*this};
    LockLOB lk(*this);
    CBookItem it;
    it.Id = NewId(BK_BOOKMARK);
    it.Pos = pos;
    // A given time is kept as the creation time, and the local time is derived from whichever one
    // was used.
    it.CrTimeUtc = utc ? *utc : NowUtc();
    it.CrTimeLoc = ToLocal(it.CrTimeUtc);
    it.Flags = flags;
    it.PublNote = publNote ? publNote : "";
    it.Changed = 1;
    return AppendNew(std::move(it));
}

uint32_t CWorkBook::AddItem(const CBookItem& item)
{
    // Unlike the other additions, this one raises no change flags and queues no sound image mark.
    LockLOB lk(*this);
    CBookItem it = item;
    // An id without a number gets a new one of the same kind. A numbered id lifts the counter
    // instead: with NextNum at 3 and an item number of 7, the next new item gets 8, so ids do not
    // collide.
    if (BookNumOf(it.Id) == 0)
        it.Id = NewId(it.Kind());
    else if (static_cast<int32_t>(it.Num()) > NextNum)
        NextNum = static_cast<int32_t>(it.Num());
    const uint32_t kind = it.Kind();
    if (IsEvent(kind))
        HasEvents = 1;
    if (kind == BK_ATTACH && (it.Flags & BOOKF_SEAL_ATTACH))
        HasSealedAttach = 1;
    if (IsSealMark(kind)) {
        HasSealMarks = 1;
        // SealMarks keeps its own copies, so a later edit of a seal mark in Items does not reach
        // them by itself. The copy has to be taken before the item is moved away below.
        SealMarks.push_back(it);
    }
    const uint32_t id = it.Id;
    Items.push_back(std::move(it));
    return id;
}

// ---------------------------------------------------------------- removing

void CWorkBook::DeleteItems(const uint32_t* ids, int count)
{
    if (!ids || count <= 0)
        return;
    std::vector<std::pair<double, uint32_t>> removed;
    {
        LockLOB lk(*this);
        for (int k = 0; k < count; ++k) {
            const int i = IndexOfNoLock(ids[k]);
            if (i < 0)
                continue;
            const CBookItem& it = Items[static_cast<size_t>(i)];
            const bool seal = IsSealMark(it.Kind());
            // Seal marks are passed over silently unless the model is unlocked; the other ids of
            // the call are still deleted.
            if (seal && !Unlocked)
                continue;
            // Time and id are saved before the erase, after which the reference no longer refers
            // to this item.
            removed.emplace_back(Round01(PosToSec(it.Pos)), it.Id);
            Items.erase(Items.begin() + i);
            if (seal)
                SealChanged = 1;
            else
                BookChanged = 1;
            AnyChanged = ViewChanged = 1;
        }
    }
    // The sound image has its own lock; it is never called with the model's locks held.
    if (IBookSoundImage* snd = SoundImage())
        for (const auto& r : removed)
            snd->RemoveBook(r.first, r.second);
}

void CWorkBook::DeleteCadBookmarks()
{
    std::vector<uint32_t> ids;
    {
        // Only the ids are gathered under the lock. It must be free again before DeleteItems,
        // which calls the sound image; an id that vanishes in between is simply skipped there.
        std::lock_guard<BookLock> l(m_csList);
        for (const CBookItem& it : Items)
            if (it.Kind() == BK_BOOKMARK && (it.Flags & BOOKF_CAD))
                ids.push_back(it.Id);
    }
    if (!ids.empty())
        DeleteItems(ids.data(), static_cast<int>(ids.size()));
}

// ---------------------------------------------------------------- changing

void CWorkBook::SetItemString(uint32_t id, std::string CBookItem::*field, const char* text, int32_t changed)
{
    // Checked before locking, so a null text throws without touching any state.
    NonNullText(text);
    LockLOB lk(*this);
    const int i = IndexOfNoLock(id);
    // Writing the same text again is no change and leaves the flags alone.
    if (i < 0 || Items[static_cast<size_t>(i)].*field == text)
        return;
    CBookItem& it = Items[static_cast<size_t>(i)];
    it.*field = text;
    it.Changed = changed;
    MarkBookChange();
}

void CWorkBook::SetItemText(uint32_t id, const char* text)
{
    SetItemString(id, &CBookItem::Speaker, text, 1);
}

void CWorkBook::SetItemNote(uint32_t id, const char* text, bool keepUnchanged)
{
    // With keepUnchanged the item's Changed is written as 0, which also clears an earlier 1, while
    // the book as a whole is still marked as changed.
    SetItemString(id, &CBookItem::PublNote, text, keepUnchanged ? 0 : 1);
}

void CWorkBook::SetItemPrivNote(uint32_t id, const char* text)
{
    SetItemString(id, &CBookItem::PrivNote, text, 1);
}

void CWorkBook::SetItemColor(uint32_t id, uint32_t color)
{
    LockLOB lk(*this);
    const int i = IndexOfNoLock(id);
    if (i < 0 || Items[static_cast<size_t>(i)].Color == color)
        return;
    CBookItem& it = Items[static_cast<size_t>(i)];
    it.Color = color;
    it.Changed = 1;
    // SealMarks holds separate copies, so the colour has to be written to both places.
    if (IsSealMark(it.Kind()))
        for (CBookItem& m : SealMarks)
            if (m.Id == id)
                m.Color = color;
    MarkBookChange();
}

void CWorkBook::SetItemAttPos(uint32_t id, int64_t size)
{
    LockLOB lk(*this);
    const int i = IndexOfNoLock(id);
    if (i < 0)
        return;
    CBookItem& it = Items[static_cast<size_t>(i)];
    // What is stored is the attachment's size, and only attachments accept it.
    if (it.Kind() != BK_ATTACH || it.AttachSize == size)
        return;
    it.AttachSize = size;
    it.Changed = 1;
    MarkBookChange();
}

void CWorkBook::SetItemFlags(uint32_t id, const int* flagBit, const int* attachFlagBit)
{
    LockLOB lk(*this);
    const int i = IndexOfNoLock(id);
    if (i < 0)
        return;
    CBookItem& it = Items[static_cast<size_t>(i)];
    if (it.Kind() != BK_ATTACH)
        return;
    // The sealed-now bit is bookkeeping of the sealing pass: no change marks. It is written
    // under the locks like everything else, as readers run on other threads.
    if (attachFlagBit)
        it.AttachFlags = *attachFlagBit ? (it.AttachFlags | 2u) : (it.AttachFlags & ~2u);
    // A null pointer leaves its bit as it is. A real change of this bit counts as a change of the
    // seals, so SealChanged is raised and not BookChanged.
    if (flagBit) {
        const uint32_t nf = *flagBit ? (it.Flags | 2u) : (it.Flags & ~2u);
        if (nf != it.Flags) {
            it.Flags = nf;
            it.Changed = 1;
            SealChanged = AnyChanged = ViewChanged = 1;
        }
    }
}

void CWorkBook::SetItemPos(uint32_t id, int64_t pos, int64_t dataPos)
{
    double oldSec = 0, newSec = 0;
    {
        LockLOB lk(*this);
        const int i = IndexOfNoLock(id);
        if (i < 0)
            return;
        CBookItem& it = Items[static_cast<size_t>(i)];
        if (it.Pos == pos && it.DataPos == dataPos)
            return;
        const bool seal = IsSealMark(it.Kind());
        if (seal && !Unlocked)
            return;
        // The old slot must be worked out before Pos is overwritten, or the mark could not be
        // found in the sound image again.
        oldSec = Round01(PosToSec(it.Pos));
        // Snapping may alter pos, which is why the new slot is computed only after it.
        if (seal)
            SnapToSealMark(pos, dataPos);
        it.Pos = pos;
        it.DataPos = dataPos;
        it.Changed = 1;
        if (seal)
            SealChanged = 1;
        else
            BookChanged = 1;
        AnyChanged = ViewChanged = 1;
        newSec = Round01(PosToSec(pos));
    }
    // Outside the lock scope, the mark moves by being removed from its old slot and set in the new
    // one.
    if (IBookSoundImage* snd = SoundImage()) {
        snd->RemoveBook(oldSec, id);
        snd->UpdateBook(newSec, id, GetSndImgBookText(id));
    }
}

// ---------------------------------------------------------------- lists and counts

uint32_t CWorkBook::FindBookmarkAtSec(int64_t pos)
{
    std::lock_guard<BookLock> l(m_csList);
    // Rounds once to the whole second, unlike WholeSec: bookmarks at 2.6 s and 3.4 s both fall in
    // second 3 and count as duplicates. Restrictions are left out.
    const double s = std::trunc(PosToSec(pos) + 0.49);
    for (const CBookItem& it : Items)
        if (it.Kind() == BK_BOOKMARK && !(it.Flags & BOOKF_RESTRICTION) && std::trunc(PosToSec(it.Pos) + 0.49) == s)
            return it.Id;
    return 0;
}

uint32_t CWorkBook::FindItemInRange(int64_t from, int64_t to, uint32_t kindMask)
{
    std::lock_guard<BookLock> l(m_csList);
    for (const CBookItem& it : Items) {
        if (it.Pos < from)
            continue;
        // The range includes from and excludes to. The first item at or past to ends the search,
        // which relies on the list being sorted by position.
        if (it.Pos >= to)
            return 0;
        if (KindInMask(it.Kind(), kindMask))
            return it.Id;
    }
    return 0;
}

int CWorkBook::GetCadCnt()
{
    std::lock_guard<BookLock> l(m_csList);
    int n = 0;
    for (const CBookItem& it : Items)
        if (it.Kind() == BK_BOOKMARK && (it.Flags & BOOKF_CAD))
            ++n;
    return n;
}

uint32_t CWorkBook::GetItemCounter()
{
    std::lock_guard<BookLock> l(m_csList);
    return static_cast<uint32_t>(NextNum);
}

bool CWorkBook::GetRestrictionInfo(std::string* out)
{
    std::lock_guard<BookLock> l(m_csList);
    bool any = false;
    for (const CBookItem& it : Items) {
        if (!IsRestriction(it))
            continue;
        // Set even when the restriction has no texts, so the result can be true with nothing
        // appended.
        any = true;
        std::string r;
        for (const std::string* part : {&it.Speaker, &it.PublNote, &it.PrivNote}) {
            if (part->empty())
                continue;
            // The first part gets a blank and later ones a semicolon: speaker A and note B give "-
            // A; B". The line is appended, so whatever out already holds stays.
            r += r.empty() ? " " : "; ";
            r += *part;
        }
        if (out && !r.empty())
            *out += "-" + r + "\r\n";
    }
    return any;
}

void CWorkBook::GetTextPresence(BookTextPresence* out, bool selectedOnly)
{
    if (!out)
        return;
    std::vector<uint32_t> selected;
    // The host is asked before the list lock is taken, so it is never called from here with that
    // lock held.
    if (selectedOnly && m_host)
        selected = m_host->GetSelectedBookIds();
    std::lock_guard<BookLock> l(m_csList);
    // Every flag starts as "none" and is cleared by the first item that proves otherwise.
    out->NoItems = out->NoEventsLoaded = out->NoSpeaker = out->NoPublNote = out->NoPrivNote = out->NoRecEvents = 1;
    if (!Items.empty()) {
        out->NoItems = 0;
        out->NoEventsLoaded = HasEvents ? 0 : 1;
    }
    for (size_t i = 0; i < Items.size(); ++i) {
        // Once the four flags set in this loop are cleared, later items cannot change the result.
        if (!out->NoRecEvents && !out->NoSpeaker && !out->NoPublNote && !out->NoPrivNote)
            break;
        const CBookItem& it = Items[i];
        if (!IsItemVisibleNoLock(i))
            continue;
        if (selectedOnly && std::find(selected.begin(), selected.end(), it.Id) == selected.end())
            continue;
        // Events count only as events; their texts do not clear the note flags.
        if (IsEvent(it.Kind())) {
            out->NoRecEvents = 0;
            continue;
        }
        if (!TrimSpace(it.Speaker).empty())
            out->NoSpeaker = 0;
        if (!TrimSpace(it.PublNote).empty())
            out->NoPublNote = 0;
        if (!TrimSpace(it.PrivNote).empty())
            out->NoPrivNote = 0;
    }
}

void CWorkBook::BuildEventMap()
{
    std::lock_guard<BookLock> l(m_csList);
    // Adds to what EventMap already holds; it is not emptied first.
    for (const CBookItem& it : Items)
        if (IsStopEvent(it.Kind()))
            EventMap.insert(it.Pos);
}

// ---------------------------------------------------------------- ordering

int CWorkBook::CompareItemsNoLock(const CBookItem* a, const CBookItem* b) const
{
    // Returns -1 when a comes first, 1 when b does and 0 for a tie. Missing items sort ahead of
    // present ones.
    if (!a || !b)
        return (!a && !b) ? 0 : (!a ? -1 : 1);
    // Items without a position come first; two of them are ordered by the rules that follow.
    if (a->NoPos && !b->NoPos)
        return -1;
    if (!a->NoPos && b->NoPos)
        return 1;
    const bool ra = IsRestriction(*a), rb = IsRestriction(*b);
    // Restrictions lead the items that have a position, in order of their numbers. This branch
    // never returns 0.
    if (ra && rb)
        return a->Num() <= b->Num() ? -1 : 1;
    if (ra)
        return -1;
    if (rb)
        return 1;
    const uint32_t ka = a->Kind(), kb = b->Kind();
    const bool sa = IsSealMark(ka), sb = IsSealMark(kb);
    if (sa && sb) {
        // Seal marks are ordered by their place in the data, not by Pos.
        if (a->DataPos != b->DataPos)
            return a->DataPos < b->DataPos ? -1 : 1;
        // Two marks of one kind at one place keep their order, so the sort always ends.
        if (ka == kb)
            return 0;
        // At data position 0 the begin mark leads, since nothing can end there before it began.
        // Anywhere else the end mark leads, so one area closes before the next opens at the same
        // place.
        if (a->DataPos == 0)
            return ka == BK_SEAL_BEGIN ? -1 : 1;
        return ka == BK_SEAL_END ? -1 : 1;
    }
    auto isRedact = [](uint32_t k) { return k == BK_REDACT_BEGIN || k == BK_REDACT_END; };
    auto wholeSec = [this](const CBookItem* x) { return WholeSec(PosToSec(x->Pos)); };
    if (!sa && !sb) {
        const bool xa = isRedact(ka), xb = isRedact(kb);
        if (xa && xb) {
            if (a->DataPos != b->DataPos)
                return a->DataPos < b->DataPos ? -1 : 1;
            if (ka == kb)
                return 0;
            // Touching redactions follow the same idea: the end of one comes before the begin of
            // the next.
            return ka == BK_REDACT_END ? -1 : 1;
        }
        if (!xa && !xb) {
            if (a->Pos != b->Pos)
                return a->Pos < b->Pos ? -1 : 1;
            // At the same position a docket goes ahead of other items, except stop events, which
            // fall through to the rules below.
            if (ka == BK_DOCKET && kb != BK_DOCKET && !IsStopEvent(kb))
                return -1;
            if (kb == BK_DOCKET && ka != BK_DOCKET && !IsStopEvent(ka))
                return 1;
            const bool ea = ka == BK_BOOKMARK && (a->Flags & BOOKF_BEFORE_EVENT);
            const bool eb = kb == BK_BOOKMARK && (b->Flags & BOOKF_BEFORE_EVENT);
            if (ea && IsEvent(kb))
                return -1;
            if (eb && IsEvent(ka))
                return 1;
            // Times decide only when both are known and differ; otherwise the lower number goes
            // first.
            if (a->CrTimeLoc && b->CrTimeLoc && a->CrTimeLoc != b->CrTimeLoc)
                return a->CrTimeLoc < b->CrTimeLoc ? -1 : 1;
            if (a->Num() != b->Num())
                return a->Num() < b->Num() ? -1 : 1;
            return 0;
        }
        // One redaction mark r and another item x.
        const int64_t wa = wholeSec(a), wb = wholeSec(b);
        // A redaction mark meets other items by rounded second, not by exact position: a begin
        // mark at 10.2 s and a bookmark at 9.8 s both lie in second 10, and the begin mark goes
        // first.
        if (wa != wb)
            return wa < wb ? -1 : 1;
        const CBookItem* r = xa ? a : b;
        const CBookItem* x = xa ? b : a;
        const uint32_t kx = x->Kind();
        const bool eventLike = IsEvent(kx) || kx == BK_MUTED || kx == BK_UNMUTED;
        // Within the shared second, ordinary items end up between the begin and end marks, while
        // events and mute changes stay outside: before a begin and after an end.
        const bool rFirst = r->Kind() == BK_REDACT_BEGIN ? !eventLike : eventLike;
        return (rFirst == (r == a)) ? -1 : 1;
    }
    // One seal mark s and another item x.
    const int64_t wa = wholeSec(a), wb = wholeSec(b);
    if (wa != wb)
        return wa < wb ? -1 : 1;
    const CBookItem* s = sa ? a : b;
    const CBookItem* x = sa ? b : a;
    // Within one second, an unmute precedes the seal mark. An event is placed by creation time, or
    // by number when the times are missing or equal. Anything else follows the mark.
    bool xFirst = x->Kind() == BK_UNMUTED;
    if (!xFirst && IsEvent(x->Kind())) {
        if (x->CrTimeLoc && s->CrTimeLoc && x->CrTimeLoc != s->CrTimeLoc)
            xFirst = x->CrTimeLoc < s->CrTimeLoc;
        else
            xFirst = x->Num() < s->Num();
    }
    return (xFirst == (x == a)) ? -1 : 1;
}

int CWorkBook::CompareItems(const CBookItem* a, const CBookItem* b)
{
    std::lock_guard<BookLock> l(m_csList);
    return CompareItemsNoLock(a, b);
}

int CWorkBook::CompareIds(uint32_t a, uint32_t b)
{
    std::lock_guard<BookLock> l(m_csList);
    const int ia = IndexOfNoLock(a), ib = IndexOfNoLock(b);
    // An unknown id compares as equal to everything, so 0 does not prove that both items exist.
    if (ia < 0 || ib < 0)
        return 0;
    return CompareItemsNoLock(&Items[static_cast<size_t>(ia)], &Items[static_cast<size_t>(ib)]);
}

bool CWorkBook::SortItemArray(std::vector<CBookItem>& items) const
{
    // A merge sort that moves an item ahead of another only when the comparison says the other
    // comes first: the order of an exchange sort, in n log n steps, and it ends even when damaged
    // data makes the comparison inconsistent. The merging runs on an order of indices (an item,
    // with its cut areas, is too big to move at every step); each item moves once at the end.
    const size_t n = items.size();
    if (n < 2)
        return false;
    std::vector<uint32_t> order(n), buf(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = uint32_t(i);
    // Merges runs of 1, 2, 4 and so on; five items take three passes. The last run may be short,
    // which is why mid and hi are capped at n.
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                // Only a result of 1 takes the right item, so ties keep their present order.
                if (CompareItemsNoLock(&items[order[i]], &items[order[j]]) == 1)
                    buf[k++] = order[j++];
                else
                    buf[k++] = order[i++];
            }
            while (i < mid)
                buf[k++] = order[i++];
            while (j < hi)
                buf[k++] = order[j++];
        }
        order.swap(buf);
    }
    size_t first = 0;
    // A leading part already in place is skipped: for the order 0, 1, 3, 2 only the last two items
    // move.
    while (first < n && order[first] == first)
        ++first;
    if (first == n)
        return false; // already in order: nothing moves
    std::vector<CBookItem> sorted;
    sorted.reserve(n - first);
    // All remaining items are moved out before any is moved back, as writing straight into the
    // list would overwrite items still to be read.
    for (size_t i = first; i < n; ++i)
        sorted.push_back(std::move(items[order[i]]));
    std::move(sorted.begin(), sorted.end(), items.begin() + std::ptrdiff_t(first));
    return true;
}

void CWorkBook::SortItems()
{
    ReorderItems();
}

bool CWorkBook::ReorderItems()
{
    LockLOB lk(*this);
    // A true result means that items moved, so indices taken earlier no longer fit. No change flag
    // is raised for sorting.
    return SortItemArray(Items);
}

// The bookmark model of one recording: every item, its locks, ids, sort order, the seal
// marks with their seal map and re-sealing plan, the clock time of positions, loading and
// saving through the recording's bookmark set, and the text forms of items.
//
// Locks, always taken in this order and never depending on an option: the edit lock O (the
// owner's lock after SetLock, else the model's own), the list lock L, the item lock B, and the
// cut lock. O comes first because the owner holds it around whole sequences of model calls.
// Every operation that reads or changes the item lists holds L, so readers never see a list
// while another thread rebuilds it; edits take O before L and B after it. No pointer into the item
// arrays leaves the model: lookups hand out copies.
//
// While the recording is locked (Unlocked 0) the notes of items hidden by the seal map are
// left out of every text and item the model hands out.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "BookHost.h"
#include "BookItem.h"
#include "HvkDockDef.h"
#include "SealArea.h"
#include "XMLBase.h"

class CHvkBook;
class CHvkBookMark;
class CMessError;

// Rate record of the recording's audio.
struct BookRate {
    uint32_t SamplesPerSec = 0;
    uint32_t BytesPerSec = 0;
    uint32_t BlockAlign = 0;
};

// One result of ClockTimeToPos.
struct BookClockPos {
    int32_t Found = 0;
    double Seconds = 0;
    int64_t Pos = 0;
    BookTime ClockTime = 0;
};

struct CBookListEntry {
    uint32_t Id = 0;
    std::string Text;
    double Seconds = 0;
    BookTime Created = 0;
    BookTime ClockTime = 0;
    std::string AttachName;
    int64_t AttachSize = 0;
    uint32_t Flags = 0;
};

struct BookTextPresence {
    int32_t NotesWord = 1;
    int32_t NoItems = 1;
    int32_t NoEventsLoaded = 1;
    int32_t NoSpeaker = 1;
    int32_t NoPublNote = 1;
    int32_t NoPrivNote = 1;
    int32_t NoRecEvents = 1;
};

struct BookItemInfo {
    std::string Text, Text2, Speaker, TimeText, ClockText;
    uint32_t Color = 0xFFFFFFFFu;
    uint32_t Flags = 0;
};

using BookLock = std::recursive_mutex;

// The sixteen operations through which windows, playback and exports read the model.
class CWorkBookBase {
public:
    virtual ~CWorkBookBase() = default;
    virtual int GetRecordDays(std::vector<BookTime>* out)
    {
        (void)out;
        return 0;
    }
    virtual void ClockTimeToPos(BookTime, BookClockPos*, BookClockPos*, BookClockPos*, int64_t) { }
    virtual bool GetItem(uint32_t id, CBookItem* out) = 0;
    virtual int GetIndex(uint32_t id) = 0;
    virtual uint32_t GetItemId(int index) = 0;
    virtual int GetCount() = 0;
    virtual std::string GetItemText(uint32_t id) = 0;
    virtual void SetItemText(uint32_t id, const char* text) = 0;
    virtual std::string FormatItem(uint32_t id, bool firstLine) = 0;
    virtual std::string FormatItemEx(uint32_t id, bool firstLine) = 0;
    virtual int GetItemAttr(uint32_t id) = 0;
    virtual const CHvkDockDef& GetDocketDef() = 0;
    virtual BookTime GetItemClockTime(uint32_t id) = 0;
    virtual BookTime GetItemClockTimeOf(const CBookItem* item) = 0;
    virtual void SortItems() = 0;
    virtual int IsItemVisible(int index) = 0;

    BookRate Rate;

protected:
    BookLock m_csItem; // B
};

class CWorkBook : public CWorkBookBase, public IBookSealMap {
public:
    explicit CWorkBook(CMessError* err = nullptr, IBookHost* host = nullptr);
    ~CWorkBook() override;
    CWorkBook(const CWorkBook&) = delete;
    CWorkBook& operator=(const CWorkBook&) = delete;

    // ---- set-up
    void SetLock(BookLock* lock);
    void SetWaveFmt(const BookRate* rate);
    void SetHost(IBookHost* host) { m_host = host; }
    void BuildEventMap();

    // ---- the sixteen
    int GetRecordDays(std::vector<BookTime>* out) override;
    void ClockTimeToPos(
        BookTime c, BookClockPos* exact, BookClockPos* before, BookClockPos* after, int64_t limit) override;
    bool GetItem(uint32_t id, CBookItem* out) override;
    int GetIndex(uint32_t id) override;
    uint32_t GetItemId(int index) override;
    int GetCount() override;
    // The ids of every item in list order, taken under one lock (into out, its room kept).
    void GetItemIds(std::vector<uint32_t>* out);
    std::string GetItemText(uint32_t id) override;
    void SetItemText(uint32_t id, const char* text) override;
    std::string FormatItem(uint32_t id, bool firstLine) override;
    std::string FormatItemEx(uint32_t id, bool firstLine) override;
    // GetItemText, FormatItemEx and FormatItem of the item at index, whose id is id and which
    // the caller knows to be the only item of that id (else the item is looked up by its id).
    std::string GetItemTextAt(size_t index, uint32_t id);
    std::string FormatItemExAt(size_t index, uint32_t id, bool firstLine);
    std::string FormatItemAt(size_t index, uint32_t id, bool firstLine);
    int GetItemAttr(uint32_t id) override;
    const CHvkDockDef& GetDocketDef() override { return DocketDef; }
    BookTime GetItemClockTime(uint32_t id) override;
    BookTime GetItemClockTimeOf(const CBookItem* item) override;
    // GetItemClockTimeOf of each of the items, under one lock (the events picked once).
    void GetItemClockTimes(const std::vector<CBookItem>& items, std::vector<BookTime>* out);
    void SortItems() override;
    // SortItems, telling whether any item changed its place.
    bool ReorderItems();
    int IsItemVisible(int index) override;

    // ---- kinds
    static bool IsEvent(uint32_t kind) { return (kind >= 1 && kind <= 4) || kind == 11 || kind == 12; }
    static bool IsStartEvent(uint32_t kind) { return kind == 1 || kind == 2 || kind == 12; }
    static bool IsStopEvent(uint32_t kind) { return kind == 3 || kind == 4 || kind == 11; }
    static bool IsSealMark(uint32_t kind) { return kind == 6 || kind == 7; }
    static bool KindInMask(uint32_t kind, uint32_t mask);
    static bool IsRestriction(const CBookItem& it) { return it.Kind() == 0 && (it.Flags & BOOKF_RESTRICTION); }

    // ---- adding (each returns the id used)
    uint32_t AddBookmark(int64_t pos, uint32_t id, bool noDupTest, const char* speaker, uint32_t flags);
    uint32_t AddAttachment(int64_t pos, uint32_t id, const char* name, const char* publNote, uint32_t flags);
    uint32_t AddDocket(int64_t pos, const char* text, int32_t dockType);
    uint32_t AddNoteAt(int64_t pos, const BookTime* utc, uint32_t flags, const char* publNote);
    // Appends an item as given (used by loading, tests and the footer readers); a new id is made
    // when its id has number 0.
    uint32_t AddItem(const CBookItem& item);
    uint32_t AddSealMark(bool begin, int64_t pos, int64_t dataPos, uint32_t id);
    uint32_t AddSealMarkEx(bool begin, int64_t pos, int64_t dataPos);

    // ---- removing and changing
    void DeleteItems(const uint32_t* ids, int count);
    void DeleteCadBookmarks();
    void SetItemNote(uint32_t id, const char* text, bool keepUnchanged);
    void SetItemPrivNote(uint32_t id, const char* text);
    void SetItemColor(uint32_t id, uint32_t color);
    void SetItemAttPos(uint32_t id, int64_t size);
    void SetItemFlags(uint32_t id, const int* flagBit, const int* attachFlagBit);
    void SetItemPos(uint32_t id, int64_t pos, int64_t dataPos);

    // ---- single items (copies only)
    std::optional<CBookItem> FindItem(uint32_t id);
    int GetIndexVisible(uint32_t id);
    int64_t GetItemPos(uint32_t id);
    int64_t GetItemDataPos(uint32_t id);
    double GetItemSec(uint32_t id);
    bool GetItemCrTimeUtc(uint32_t id, BookTime* out);
    bool GetItemCrTimeLoc(uint32_t id, BookTime* out);
    static uint32_t GetItemColorOf(const CBookItem* it) { return it ? it->Color : 0xFFFFFFFFu; }
    static int32_t GetItemDockTypeOf(const CBookItem* it) { return it ? it->DockType : -1; }
    int GetItemFlags(uint32_t id, uint32_t* flagsBit, uint32_t* attachFlagsBit);
    int GetItemAttach(
        uint32_t id, BookTime* crLoc, int64_t* size, uint32_t* flags, std::string* publNote, std::string* attachName);
    int GetItemCuts(const CBookItem& item, CBookCutSet* out);
    bool GetDocket(CHvkDockVal* val, CBookItem* out);
    bool GetItemInfo(uint32_t id, BookItemInfo* out, bool clockTextFlag, int displayMode);
    // The sound image's text of an item: time, kind text or title, note; "(empty)" for nothing.
    std::string GetSndImgBookText(uint32_t id);

    // ---- lists and counts
    uint32_t FindBookmarkAtSec(int64_t pos);
    uint32_t FindItemInRange(int64_t from, int64_t to, uint32_t kindMask);
    int GetCadCnt();
    // The number of the last item id given out; new ids count on from it.
    uint32_t GetItemCounter();
    // A bookmark starts at a position from lower up to, not including, upper.
    bool HasItemInRange(int64_t lower, int64_t upper) { return FindItemInRange(lower, upper, 0x1) != 0; }
    void DeleteCad() { DeleteCadBookmarks(); }
    bool GetRestrictionInfo(std::string* out);
    // What the player view asks before it replaces or closes the recording: whether items are
    // marked as restricted (their list in out), whether it holds items at all, and whether the
    // changed sealed bookmarks need sealing (0 nothing to seal, -1 out of order, 1 needed).
    bool HasRestriction(std::string* out) { return GetRestrictionInfo(out); }
    int CheckSealOrder() { return CheckSealState(); }
    void ClearSealChanged() { SealChanged = 0; }
    void GetTextPresence(BookTextPresence* out, bool selectedOnly);
    std::vector<CBookItem> GetItemsCopy();
    // The items as GetItemsCopy gives them, for a reader that owns the model alone and changes
    // nothing while it uses them: the list itself when every item shows its texts, else the
    // copy made in spare.
    const std::vector<CBookItem>& ItemsShown(std::vector<CBookItem>& spare);

    // ---- ordering
    int CompareItemsNoLock(const CBookItem* a, const CBookItem* b) const;
    int CompareItems(const CBookItem* a, const CBookItem* b);
    int CompareIds(uint32_t a, uint32_t b);
    // Stable; equal items keep their order. True when any item changed its place.
    bool SortItemArray(std::vector<CBookItem>& items) const;
    std::string FormatItemMode1(uint32_t id) { return FormatItem(id, true); }

    // ---- seal marks and the seal map
    void MarksToItems();
    void ItemsToMarks();
    void ReplaceDataRefs(const uint64_t* oldData, const uint64_t* newPos, int count);
    int GetDataRefs(uint64_t* out, int capacity);
    void UpdateSealMarks(const SealSegment& seg, uint64_t dataEnd);
    int BuildSealAreas(const std::vector<CBookItem>& items, std::vector<BookArea>* out, bool* unmatched) const;
    void RebuildSealMap();
    void FillSealMap(const char tag[8], uint64_t pos, uint64_t dataPos) override;
    int CheckSealState();
    int GetSealPlan(std::vector<SealSegment>* out, uint64_t dataEnd);
    int GetCutAtPos(uint64_t dataPos, int32_t* state) override;
    uint64_t GetSealStart(uint64_t dataPos) override;
    uint64_t GetSealEnd(uint64_t dataPos) override;
    uint64_t GetSealBound(uint64_t dataPos, bool start) { return start ? GetSealStart(dataPos) : GetSealEnd(dataPos); }
    uint64_t GetCutStart(uint64_t dataPos) { return GetSealStart(dataPos); }
    uint64_t GetCutEnd(uint64_t dataPos) { return GetSealEnd(dataPos); }
    // Where play leaves the sealed area holding the position: its start backward, its end forward.
    uint64_t GetCutEdge(uint64_t dataPos, bool backward) { return GetSealBound(dataPos, backward); }
    uint64_t GetLastSealEndIn(uint64_t from, uint64_t to);
    int64_t FindSealStartMs(int64_t fromMs, int64_t toMs);
    uint32_t GetSealEndMs(int64_t ms, bool begin = false);
    bool HasCutInRange(int64_t fromMs, int64_t toMs) override;
    int64_t AddPlayTimeMs(int64_t startMs, int64_t playMs) override;
    bool IsInExpArea(uint64_t pos);
    int IsPosVisible(int64_t pos);
    bool HasSealBetween(uint32_t id);
    bool HasSealedAttachInRange(int64_t fromSec, int64_t toSec);
    std::vector<BookArea> GetSealMapCopy();
    void SetSealMap(const std::vector<BookArea>& map);
    void SetUnlocked(bool on);
    std::vector<CBookItem> GetSealMarksCopy();

    // ---- clock time
    bool PosToClockTime(double seconds, BookTime* out, int64_t preferredId, int direction);
    int GetSession(CMessError* err, int* index, BookTime* start, BookTime* stop);
    int GetTimeZoneBias();
    bool HasEventNear(int64_t pos, uint32_t kind);

    // ---- text forms
    static std::string FirstLine(const std::string& text);
    static std::string PrivNoteOf(const CBookItem* it, bool firstLine);
    static std::string PublNoteOf(const CBookItem* it, bool firstLine);
    std::string NoteTextOf(const CBookItem* it, bool firstLine) const;
    std::string ShortTextOf(const CBookItem* it, bool noPrivate) const;
    std::string GetItemShortText(uint32_t id, bool noPrivate);
    bool GetListEntry(uint32_t id, CBookListEntry* entry);
    std::string GetStatText();
    void GetRecordSpan(BookTime* firstStart, BookTime* lastStop);
    bool WriteMarksXml(XMLBase& xml, mxml_node_t* parent, BookTime* firstStart, CMessError* err, bool noCopy);
    std::string SealMapText(const char* title, const BookArea* areas, int count) const;
    void LogSealMap(const char* title, const BookArea* areas, int count);
    void LogSealMapLocked(const char* title);

    // ---- the recording's bookmark set
    // Write flags: user items with public notes and speakers, user items with private notes
    // and speakers, system items.
    static constexpr uint32_t WB_USER_PUBL = 1;
    static constexpr uint32_t WB_USER_PRIV = 2;
    static constexpr uint32_t WB_SYSTEM = 4;
    // Replaces every item by the set's marks whose kinds pass the mask (-1: all); from an rvalue
    // set the marks' texts are moved. The items replaced lend the room of their texts to the new
    // ones: a model that reads book after book allocates few texts.
    void ReadBook(const CHvkBook& set, uint32_t kindMask);
    void ReadBook(CHvkBook&& set, uint32_t kindMask);
    // Replaces the set's marks by the items the flags select; the ids of changed items go to
    // the set's changed ids. A null set does nothing.
    void WriteBook(CHvkBook* set, uint32_t flags);
    static void ItemToRecord(const CBookItem* item, CHvkBookMark& rec, uint32_t flags);
    static void RecordToItem(const CHvkBookMark& rec, CBookItem& item);
    void WriteBookItem(const CHvkBookMark* rec, CHvkBook* set);
    uint32_t AddRecordItem(const CHvkBookMark* rec);

    // ---- merging and trimming
    // Replaces the items by those of a model read from the footer of a recording in progress,
    // up to what has arrived, and merges the seal map with the footer's marks (merge flag).
    void CopyOnline(CWorkBook* other, uint64_t audioEnd, uint64_t footerDataPos, uint64_t dataEnd, bool merge);
    // Adds the items of another model as bookmarks placed by their clock times.
    void ImportBook(CWorkBook* other, bool replace, bool toPrivate, int64_t limitPos);
    // Trims the items for a copy of the recording that ends at the position and data position.
    void CutItemsAt(int64_t pos, int64_t dataPos);

    // ---- positions and times
    double PosToSec(int64_t pos) const;
    static double Round01(double sec);
    static int64_t WholeSec(double sec);
    // A seal mark placed within a second of another one takes that one's positions, so that the
    // marks of one area edge stay together (callers hold the lock).
    void SnapToSealMark(int64_t& pos, int64_t& dataPos) const;
    uint32_t PosToMs(uint64_t pos) const;
    int64_t SecToPos(double sec) const;

    // ---- what the exports ask of the model
    // A kind-0 item at the position with the given flag word (4 start, 8 stop of an exported
    // piece) and public note, created at utc (null: now); its number.
    uint32_t AddEventItem(int64_t pos, const BookTime* utc, uint32_t flags, const char* text)
    {
        return AddNoteAt(pos, utc, flags, text);
    }
    // Local file times of the recording's first start and last stop events (0: none).
    void GetRecTimes(BookTime* start, BookTime* end) { GetRecordSpan(start, end); }
    // Whether a time-line position lies in an area of the export's enciphering table.
    bool IsCryptPos(uint64_t pos) { return IsInExpArea(pos); }
    // The end of the span from startMs that holds lengthMs of material outside the sealed
    // areas (each sealed area inside lengthens it by its own length).
    int64_t SplitEndKept(int64_t startMs, int64_t lengthMs) { return AddPlayTimeMs(startMs, lengthMs); }
    // The file position an item refers to (an attachment's data, a seal mark's data).
    int64_t GetItemEndPos(uint32_t id) { return GetItemDataPos(id); }
    // Trims the items of a copy that ends at the time-line position and file position.
    void TrimToEnd(int64_t pos, int64_t dataPos) { CutItemsAt(pos, dataPos); }
    // The local file time of an item: an event's own stamp, else the clock time at its place.
    BookTime GetItemTime(const CBookItem* item) { return GetItemClockTimeOf(item); }
    // One "bm" element per item under parent, in position order (noCopy: without the
    // attachments' copy names); start receives the recording's start time. False with the
    // error (code 9) recorded when an element cannot be made.
    bool GetExpXml(XMLBase& xml, mxml_node_t* parent, BookTime* start, CMessError* err, bool noCopy);
    // The ids the main bookmark list has selected (none without a list).
    std::vector<uint32_t> GetSelectedIds() { return m_host ? m_host->GetSelectedBookIds() : std::vector<uint32_t>(); }

    // ---- members (the owner reads and clears the change bytes)
    int32_t UseSortLock = 0;
    int32_t HasEvents = 0;
    int32_t HasSealMarks = 0;
    int32_t HasSealedAttach = 0;
    std::set<int64_t> EventMap;
    int32_t Unlocked = 0;
    std::vector<BookArea> ExpAreas;
    int32_t NextNum = 0;
    CHvkDockDef DocketDef;
    // Atomic: the long-operation thread sets them while the owner reads and clears them.
    std::atomic<uint8_t> BookChanged {0};
    std::atomic<uint8_t> AnyChanged {0};
    std::atomic<uint8_t> SealChanged {0};
    std::atomic<uint8_t> ViewChanged {1};

protected:
    friend class CWorkBookTest;
    uint32_t NewId(uint32_t kind);
    int IndexOfNoLock(uint32_t id) const;
    // One of an item's times (false without the item).
    bool GetItemTime(uint32_t id, BookTime CBookItem::*time, BookTime* out);
    bool IsItemVisibleNoLock(size_t index) const;
    int IsPosVisibleNoLock(int64_t pos) const;
    // Copy of an item with the notes of a hidden item taken out.
    CBookItem MaskedCopy(size_t index) const;
    template<class Set> void ReadBookOf(Set&& set, uint32_t kindMask);
    // The item of the id as GetItem gives it, under the caller's locks, without a copy of an
    // item that shows its texts: the item itself, else its masked copy made in spare; null for
    // an unknown id. An index is tried first (a caller that knows the ids unique gives it).
    const CBookItem* ShownItemNoLock(uint32_t id, std::optional<CBookItem>& spare, size_t index = SIZE_MAX) const;
    // Calls f with the item as GetItem gives it, under the locks; f's answer, or none for an
    // unknown id (index as for ShownItemNoLock).
    template<class F>
    auto WithShownItem(uint32_t id, F&& f, decltype(f(std::declval<const CBookItem&>())) none, size_t index = SIZE_MAX)
    {
        std::lock_guard<BookLock> l(m_csList);
        std::lock_guard<BookLock> b(m_csItem);
        std::optional<CBookItem> spare;
        const CBookItem* it = ShownItemNoLock(id, spare, index);
        return it ? f(*it) : none;
    }
    // events: the items that are events with a place, in list order, when the caller has them
    // (null: they are picked from the list).
    BookTime ItemClockTimeNoLock(const CBookItem& it, const std::vector<const CBookItem*>* events = nullptr) const;
    bool PosToClockTimeNoLock(double seconds, BookTime* out, int64_t preferredId, int direction,
        const std::vector<const CBookItem*>* events = nullptr) const;
    std::string ShortTextNoLock(const CBookItem& it, bool noPrivate) const;
    void SetError(const char* site, uint32_t code);
    void MarkBookChange() { BookChanged = AnyChanged = ViewChanged = 1; }
    // Sets one text of an item to `text` with the item's change mark `changed`; an unknown item
    // or the text it already has changes nothing.
    void SetItemString(uint32_t id, std::string CBookItem::*field, const char* text, int32_t changed);
    void MergeFooterMarks(uint64_t x, uint64_t e, uint32_t eMs);
    void TrimLearnedMap(uint64_t x, uint64_t e, uint32_t eMs);
    uint32_t AppendNew(CBookItem&& item);
    IBookSoundImage* SoundImage() { return m_host ? m_host->GetSoundImage() : nullptr; }
    // New items get their sound-image mark at once, and removed ones lose it, once the locks
    // are released (the sound image is never called with them held): a scope that adds items
    // declares a MarkNews before it takes its locks, and its end tells what was noted.
    struct MarkNews {
        CWorkBook& w;
        ~MarkNews() { w.TellSoundImage(); }
    };
    void TellSoundImage();
    static BookTime NowUtc();
    static BookTime ToLocal(BookTime utc);

    // The three locks in their fixed order; a scope takes what it names.
    struct LockLOB {
        std::lock_guard<BookLock> o, l, b;
        explicit LockLOB(CWorkBook& w) : o(*w.OuterLock), l(w.m_csList), b(w.m_csItem) { }
    };

    std::vector<CBookItem> Items;
    std::vector<CBookItem> SealMarks;
    std::vector<BookArea> SealMap;

    BookLock m_csOwn;
    BookLock* OuterLock;
    BookLock m_csList; // L
    BookLock m_csCut;
    CMessError* m_err;
    IBookHost* m_host;
    // Marks to add and to remove (time, id), under L until told.
    std::vector<uint32_t> m_newMarks;
    std::vector<std::pair<double, uint32_t>> m_goneMarks;
};

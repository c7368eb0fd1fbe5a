// One item of the bookmark model: a bookmark, docket, attachment, recording event, seal mark
// or redaction. The kind is the top four bits of the id. Items are values: the model keeps
// them in arrays and hands out copies.
#pragma once
#include "LazyArray.h"

#include <cstdint>
#include <string>
#include <vector>

class CHvkDCutBase;

// FILETIME as a 64-bit count of 100 ns units since 1601-01-01.
using BookTime = uint64_t;

enum BookKind : uint32_t {
    BK_BOOKMARK = 0,
    BK_START = 1,
    BK_RESUME = 2,
    BK_STOP = 3,
    BK_PAUSE = 4,
    BK_DOCKET = 5,
    BK_SEAL_BEGIN = 6,
    BK_SEAL_END = 7,
    BK_MUTED = 8,
    BK_UNMUTED = 9,
    BK_ATTACH = 10,
    BK_MOTION_OFF = 11,
    BK_MOTION_ON = 12,
    BK_REDACT_BEGIN = 13,
    BK_REDACT_END = 14,
    BK_UNUSED = 15,
};

// Flags bits.
constexpr uint32_t BOOKF_CAD = 1;          // kind 0: made by channel-activity detection
constexpr uint32_t BOOKF_RESTRICTION = 2;  // kind 0: restriction indication
constexpr uint32_t BOOKF_SEAL_ATTACH = 2;  // kind 10: the attached data is to be sealed
constexpr uint32_t BOOKF_BEFORE_EVENT = 8; // kind 0: sorts before events at the same place

constexpr uint32_t BookKindOf(uint32_t id)
{
    return id >> 28;
}
constexpr uint32_t BookNumOf(uint32_t id)
{
    return id & 0x0FFFFFFFu;
}
constexpr uint32_t MakeBookId(uint32_t kind, uint32_t num)
{
    return (kind << 28) + (num & 0x0FFFFFFFu);
}

// Bookmark string ids of the kind names and the restriction text.
constexpr unsigned IDS_BOOK_START = 60256;
constexpr unsigned IDS_BOOK_PAUSE = 60257;
constexpr unsigned IDS_BOOK_RESUME = 60258;
constexpr unsigned IDS_BOOK_STOP = 60259;
constexpr unsigned IDS_BOOK_SEAL_BEGIN = 60260;
constexpr unsigned IDS_BOOK_SEAL_END = 60261;
constexpr unsigned IDS_BOOK_ATTACH = 60262;
constexpr unsigned IDS_BOOK_MUTED = 60263;
constexpr unsigned IDS_BOOK_UNMUTED = 60264;
constexpr unsigned IDS_BOOK_MOTION_OFF = 60265;
constexpr unsigned IDS_BOOK_MOTION_ON = 60266;
constexpr unsigned IDS_BOOK_REDACT_BEGIN = 60267;
constexpr unsigned IDS_BOOK_REDACT_END = 60268;
constexpr unsigned IDS_BOOK_RESTRICTION = 60917;
constexpr unsigned IDS_BOOK_STATISTICS = 60198;

// The name text of a kind (empty for 0, 5 and 15).
std::string BookKindName(uint32_t kind);

// A rectangle of a moving cut area at a position.
struct CBookCutRect {
    int64_t Pos = -1;
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct CBookInterval {
    double Val1 = -1.0;
    double Val2 = -1.0;
    int32_t AreaKind = 0;
    int32_t State = 0;
    std::vector<CBookCutRect> Rects;
};

struct CBookCutEntry {
    bool Use = false;
    int32_t AreaMode = -1;
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    std::vector<CBookInterval> Intervals;

    void Reset() { *this = CBookCutEntry(); }
};

constexpr int kBookCutEntries = 32;

struct CBookCutSet {
    // One per video stream; only redactions have any set, so the items of a long book stay small
    // to make, copy, move and sort.
    LazyArray<CBookCutEntry, kBookCutEntries> Entries;
    uint32_t AudioMask = 0;
    uint32_t AudioFlag = 0;
    uint32_t ExtFlag = 0;
};

class CBookItem {
public:
    CBookItem() = default;

    std::string PublNote;
    std::string PrivNote;
    std::string Speaker;
    int64_t Pos = 0;
    uint32_t Id = 0;
    int32_t Changed = 0;
    BookTime CrTimeUtc = 0;
    BookTime CrTimeLoc = 0;
    uint32_t Color = 0xFFFFFFFFu;
    uint32_t Flags = 0;
    int64_t AttachSize = 0;
    std::string AttachName;
    int32_t DockType = 0;
    int32_t NoPos = 0;
    int64_t DataPos = 0;
    uint32_t AttachFlags = 0;
    int32_t PlayMode = 2;
    CBookCutSet Cuts;

    uint32_t Kind() const { return BookKindOf(Id); }
    uint32_t Num() const { return BookNumOf(Id); }

    // Copy of every member; a null source does nothing.
    void Assign(const CBookItem* src);
    // Makes the item as constructed, its texts empty but keeping their room.
    void ClearKeepingRoom();
    // Compares what the user sees and the file keeps; Id, Changed, Color and AttachFlags are
    // left out.
    bool IsEqual(const CBookItem* other) const;
    std::string GetKindName() const { return BookKindName(Kind()); }

    static bool CutsEqual(const CBookCutSet& a, const CBookCutSet& b);
    static bool IntervalsEqual(const std::vector<CBookInterval>& a, const std::vector<CBookInterval>& b);
    static void CopyCuts(CBookCutSet& dst, const CBookCutSet* src);
    void ResetCuts();

    // Conversion to and from the recording library's cut state. The library entry's
    // intervals are appended to, so convert into fresh objects.
    void CutsToRecord(CHvkDCutBase& dst) const;
    void CutsFromRecord(const CHvkDCutBase& src);
};

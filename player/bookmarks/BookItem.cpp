/*
 * Gives bookmark items their value behaviour: naming a kind, comparing, copying and clearing. The
 * texts of the kind names are registered once when the program starts, and BookKindName later
 * picks one by the kind held in an item's id. Comparison works from the outside in: an item
 * compares its own fields, then its cut set, then the entries, intervals and rectangles, stopping
 * at the first difference. Nothing here locks, so whoever shares an item between threads guards
 * it.
 */
#include "BookItem.h"

#include "STLHelper.h"
#include "StringTable.h"

namespace {

// The statistics text is a printf-style format that takes eleven integers, so its placeholders
// must stay in step with the code that fills them in. It has no second-language text.
const StrTableEntry kBookStrings[] = {
    {IDS_BOOK_START, "Start Recording", "Début d'enregistrement"},
    {IDS_BOOK_PAUSE, "Pause", "Pause"},
    {IDS_BOOK_RESUME, "Resume", "Reprise"},
    {IDS_BOOK_STOP, "Stop Recording", "Fin d'enregistrement"},
    {IDS_BOOK_SEAL_BEGIN, "Begin Seal Recording", "Début d'enregistrement scellé"},
    {IDS_BOOK_SEAL_END, "End Seal Recording", "Fin d'enregistrement scellé"},
    {IDS_BOOK_ATTACH, "Attached File", "Fichier joint"},
    {IDS_BOOK_MUTED, "Recording is muted", "L'enregistrement est coupé"},
    {IDS_BOOK_UNMUTED, "Recording is un-muted", "L'enregistrement est rétabli"},
    {IDS_BOOK_MOTION_OFF, "Motion is not detected", "Aucun mouvement détecté"},
    {IDS_BOOK_MOTION_ON, "Motion is detected", "Mouvement détecté"},
    {IDS_BOOK_REDACT_BEGIN, "Begin Redaction", "Début de caviardage"},
    {IDS_BOOK_REDACT_END, "End Redaction", "Fin de caviardage"},
    {IDS_BOOK_RESTRICTION, "Restriction", "Restriction"},
    {IDS_BOOK_STATISTICS,
        "Total number of items: %d\r\nNumber of start/pause/mdet items: %d/%d/%d\r\nNumber of seal/mute items: "
        "%d/%d\r\nNumber of dockets(cases): %d\r\nNumber of manual items: %d\r\nNumber of chars in publ/priv notes: "
        "%d/%d\r\nNumber of attached files: %d\r\n",
        nullptr},
};

// The registration runs as a side effect of initialising this constant.
const bool kBookStringsRegistered = RegisterStringTable(kBookStrings, sizeof kBookStrings / sizeof kBookStrings[0]);

bool RectEqual(const CBookCutRect& a, const CBookCutRect& b)
{
    return a.Pos == b.Pos && a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

bool IntervalEqual(const CBookInterval& a, const CBookInterval& b)
{
    // Equal sizes are checked first because the loop indexes both vectors by the length of the
    // first.
    if (a.Rects.size() != b.Rects.size())
        return false;
    for (size_t i = 0; i < a.Rects.size(); ++i)
        if (!RectEqual(a.Rects[i], b.Rects[i]))
            return false;
    // NaN compares unequal on purpose.
    return a.Val1 == b.Val1 && a.Val2 == b.Val2 && a.AreaKind == b.AreaKind && a.State == b.State;
}

} // namespace

std::string BookKindName(uint32_t kind)
{
    (void)kBookStringsRegistered;
    // Indexed by kind, and the kinds are not in the order of the string ids: kind 2 is resume
    // (60258) while kind 4 is pause (60257). An id of 0xA0000005 has kind 10 and so gets the
    // attachment text.
    static const unsigned ids[16] = {0, IDS_BOOK_START, IDS_BOOK_RESUME, IDS_BOOK_STOP, IDS_BOOK_PAUSE, 0,
        IDS_BOOK_SEAL_BEGIN, IDS_BOOK_SEAL_END, IDS_BOOK_MUTED, IDS_BOOK_UNMUTED, IDS_BOOK_ATTACH, IDS_BOOK_MOTION_OFF,
        IDS_BOOK_MOTION_ON, IDS_BOOK_REDACT_BEGIN, IDS_BOOK_REDACT_END, 0};
    if (kind > 15 || ids[kind] == 0)
        return {};
    const char* s = FindStr(ids[kind]);
    return s ? s : "";
}

void CBookItem::Assign(const CBookItem* src)
{
    if (src && src != this)
        *this = *src;
}

void CBookItem::ClearKeepingRoom()
{
    // A fresh item, handed the room of the texts: every member is as the initialisers make it,
    // the texts empty with their buffers kept.
    static constexpr std::string CBookItem::*kTexts[]
        = {&CBookItem::PublNote, &CBookItem::PrivNote, &CBookItem::Speaker, &CBookItem::AttachName};
    CBookItem fresh;
    // The emptied buffers travel through the fresh item and come back with the move below. A text
    // member missing from kTexts would still end up empty, but would lose its buffer.
    for (std::string CBookItem::*text : kTexts) {
        (this->*text).clear();
        (fresh.*text).swap(this->*text);
    }
    *this = std::move(fresh);
}

bool CBookItem::IsEqual(const CBookItem* o) const
{
    if (!o)
        return false;
    // The cut sets are compared last, so the costly walk through 32 entries happens only when
    // everything else matches.
    return Pos == o->Pos && DataPos == o->DataPos && PublNote == o->PublNote && PrivNote == o->PrivNote
        && Speaker == o->Speaker && CrTimeUtc == o->CrTimeUtc && CrTimeLoc == o->CrTimeLoc && Flags == o->Flags
        && AttachSize == o->AttachSize && AttachName == o->AttachName && DockType == o->DockType
        && PlayMode == o->PlayMode && NoPos == o->NoPos && CutsEqual(Cuts, o->Cuts);
}

bool CBookItem::IntervalsEqual(const std::vector<CBookInterval>& a, const std::vector<CBookInterval>& b)
{
    if (a.size() != b.size())
        return false;
    // Intervals are compared pairwise, so the same intervals in another order count as different.
    for (size_t i = 0; i < a.size(); ++i)
        if (!IntervalEqual(a[i], b[i]))
            return false;
    return true;
}

bool CBookItem::CutsEqual(const CBookCutSet& a, const CBookCutSet& b)
{
    // Only zero against non-zero matters for ExtFlag: 1 and 4 are equal, 0 and 4 are not.
    if ((a.ExtFlag != 0) != (b.ExtFlag != 0))
        return false;
    // Entries with Use off are compared too, so leftover coordinates in an unused entry make two
    // sets differ.
    for (int i = 0; i < kBookCutEntries; ++i) {
        const CBookCutEntry& x = a.Entries[i];
        const CBookCutEntry& y = b.Entries[i];
        if (x.Use != y.Use || x.AreaMode != y.AreaMode || x.Left != y.Left || x.Top != y.Top || x.Width != y.Width
            || x.Height != y.Height || !IntervalsEqual(x.Intervals, y.Intervals))
            return false;
    }
    return a.AudioMask == b.AudioMask && a.AudioFlag == b.AudioFlag;
}

void CBookItem::CopyCuts(CBookCutSet& dst, const CBookCutSet* src)
{
    if (src && src != &dst)
        dst = *src;
}

void CBookItem::ResetCuts()
{
    Cuts = CBookCutSet();
}

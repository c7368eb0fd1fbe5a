/*
 * Decides whether a found place may be changed, carries the change out in the models, and converts
 * places between a docket's fields and its notes text. ReplaceAtFindPos edits a copy of the stored
 * text and hands it to the book's setter only when the edit succeeded, so a refused replacement
 * writes nothing. Docket places take a longer path: the note is parsed into slots, one slot is
 * edited, and the whole note is formatted again.
 */
#include "FindReplace.h"

#include "HvkDockDef.h"
#include "HvkDockVal.h"
#include "WorkBook.h"
#include "WorkInfo.h"

#include <algorithm>
#include <cstdio>

namespace {

// The seal flag on the item itself counts only for attachments; the book's answer for the item's
// id counts for every kind.
bool IsSealed(CWorkBook& book, const CBookItem& it)
{
    return (it.Kind() == BK_ATTACH && (it.Flags & BOOKF_SEAL_ATTACH)) || book.HasSealBetween(it.Id);
}

// Offsets are bytes, the end excluded: 2 to 4 in "abcdef" replaced by "X" gives "abXef". Equal
// offsets insert, and an end equal to the text's size is allowed. On false the text is untouched.
bool ReplaceIn(std::string& text, const CFindPos& pos, const std::string& with)
{
    if (pos.pos1 < 0 || pos.pos2 < pos.pos1 || size_t(pos.pos2) > text.size())
        return false;
    text.replace(size_t(pos.pos1), size_t(pos.pos2 - pos.pos1), with);
    return true;
}

// A date field is searched as "YYYYMMDD": the replacement goes into that form and is taken
// only when the result is a date of the calendar.
bool ReplaceInDate(CHvkDockVal& val, int slot, const CFindPos& pos, const std::string& with)
{
    HvkSysTime d {};
    val.GetDate(slot, &d);
    char buf[16];
    // The remainders hold the parts to four, two and two digits, so that the hit's offsets fall on
    // the same digits the search saw.
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.wYear % 10000, d.wMonth % 100, d.wDay % 100);
    std::string text = buf;
    // Eight digits must remain, so the replacement has to be as long as what it replaces: in
    // "20240315", 4 to 6 replaced by "12" gives "20241215", while "1" leaves seven characters and
    // is refused.
    if (!ReplaceIn(text, pos, with) || text.size() != 8
        || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // Reorders the digits for ParseDate: "20241215" becomes "12/15/2024*".
    const std::string typed = text.substr(4, 2) + "/" + text.substr(6, 2) + "/" + text.substr(0, 4) + "*";
    HvkSysTime parsed {};
    if (!CHvkDockVal::ParseDate(typed, &parsed))
        return false;
    val.SetDate(slot, &parsed);
    return true;
}

bool ReplaceInDocket(CWorkBook& book, const CBookItem& it, const CFindPos& pos, const std::string& with)
{
    CHvkDockVal val(it.DockType);
    val.ParseText(it.PublNote, it.DockType);
    // The comment has a slot of its own; any other field's slot is its distance from FP_DOCKFIELD.
    const int slot = pos.field == FP_DOCKCOMMENT ? kHvkDockNotes : pos.field - FP_DOCKFIELD;
    if (slot < 0 || slot > kHvkDockNotes)
        return false;
    const CHvkDockDef& def = book.GetDocketDef();
    // The slot is compared first because the comment's slot must not index the definition's
    // m_slots.
    const bool isDate = slot < kHvkDockSlots && def.m_slots[slot].nType == 3;
    if (!(isDate ? ReplaceInDate(val, slot, pos, with) : ReplaceIn(val.m_str[slot], pos, with)))
        return false;
    // Stored in the form without the definition, as the docket dialog stores it.
    book.SetItemNote(it.Id, val.FormatText(nullptr, false).c_str(), false);
    return true;
}

} // namespace

bool MayReplaceItem(CWorkBook& book, int32_t itemId)
{
    // Hits in the file notes carry an id that is no item's, hence true here. A caller that goes on
    // to change an item must check for itself that the item exists.
    const std::optional<CBookItem> it = book.FindItem(uint32_t(itemId));
    if (!it)
        return true;
    switch (it->Kind()) {
    case BK_BOOKMARK: return !(it->Flags & BOOKF_RESTRICTION) && !IsSealed(book, *it);
    case BK_DOCKET:
    case BK_ATTACH: return !IsSealed(book, *it);
    default: return false;
    }
}

bool ReplaceAtFindPos(CWorkBook& book, CWorkInfo* notes, const CFindPos& pos, const std::string& with)
{
    // Handled before the item lookup, since this place belongs to no item.
    if (pos.field == FP_FILENOTES)
        return notes && notes->ReplaceInNotesText(pos.pos1, pos.pos2, with);
    const std::optional<CBookItem> it = book.FindItem(uint32_t(pos.idbm));
    // The test of the item is not redundant: MayReplaceItem answers true for an unknown id.
    if (!it || !MayReplaceItem(book, pos.idbm))
        return false;
    std::string text;
    switch (pos.field) {
    case FP_SPEAKER:
        text = it->Speaker;
        if (!ReplaceIn(text, pos, with))
            return false;
        book.SetItemText(it->Id, text.c_str());
        return true;
    case FP_NOTE:
        text = it->PublNote;
        if (!ReplaceIn(text, pos, with))
            return false;
        book.SetItemNote(it->Id, text.c_str(), false);
        return true;
    case FP_PRIVNOTE:
        text = it->PrivNote;
        if (!ReplaceIn(text, pos, with))
            return false;
        book.SetItemPrivNote(it->Id, text.c_str());
        return true;
    default:
        return pos.field >= FP_DOCKFIELD && pos.field <= FP_DOCKCOMMENT && it->Kind() == BK_DOCKET
            && ReplaceInDocket(book, *it, pos, with);
    }
}

CFindPos DocketHitInNotes(CWorkBook& book, const CFindPos& pos)
{
    CFindPos out = pos;
    // Set at the start so that each early return already reports failure through the field.
    out.field = -1;
    const std::optional<CBookItem> it = book.FindItem(uint32_t(pos.idbm));
    if (!it || it->Kind() != BK_DOCKET || pos.field < FP_DOCKFIELD || pos.field > FP_DOCKCOMMENT)
        return out;
    int valStart[kHvkDockValues], lineStart[kHvkDockValues];
    LocateDocketFields(it->DockType, &book.GetDocketDef(), it->PublNote, valStart, lineStart);
    // Start of the field within the notes text, negative when it does not stand there. With a
    // start of 12, a hit at 3 to 5 becomes 15 to 17.
    const int offset = valStart[pos.field == FP_DOCKCOMMENT ? kHvkDockNotes : pos.field - FP_DOCKFIELD];
    if (offset < 0)
        return out;
    out.field = FP_NOTE;
    out.pos1 = pos.pos1 + offset;
    out.pos2 = pos.pos2 + offset;
    return out;
}

void MapNotesPosToDocket(CWorkBook& book, CFindPos* pos)
{
    const std::optional<CBookItem> it = book.FindItem(uint32_t(pos->idbm));
    if (!it || it->Kind() != BK_DOCKET || pos->field != FP_NOTE)
        return;
    int field = pos->field, at = pos->pos1;
    MapDocketTextPos(it->DockType, &book.GetDocketDef(), it->PublNote, &field, &at);
    // Only the field and pos1 are converted; pos2 keeps its old value.
    pos->field = field;
    pos->pos1 = at;
}

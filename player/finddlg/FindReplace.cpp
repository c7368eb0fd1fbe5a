#include "FindReplace.h"

#include "HvkDockDef.h"
#include "HvkDockVal.h"
#include "WorkBook.h"
#include "WorkInfo.h"

namespace {

bool IsSealed(CWorkBook& book, const CBookItem& it)
{
    return (it.Kind() == BK_ATTACH && (it.Flags & BOOKF_SEAL_ATTACH)) || book.HasSealBetween(it.Id);
}

bool ReplaceIn(std::string& text, const CFindPos& pos, const std::string& with)
{
    if (pos.pos1 < 0 || pos.pos2 < pos.pos1 || size_t(pos.pos2) > text.size())
        return false;
    text.replace(size_t(pos.pos1), size_t(pos.pos2 - pos.pos1), with);
    return true;
}

bool ReplaceInDocket(CWorkBook& book, const CBookItem& it, const CFindPos& pos, const std::string& with)
{
    CHvkDockVal val(it.DockType);
    val.ParseText(it.PublNote, it.DockType);
    const int slot = pos.field == FP_DOCKCOMMENT ? kHvkDockNotes : pos.field - FP_DOCKFIELD;
    if (slot < 0 || slot > kHvkDockNotes)
        return false;
    const CHvkDockDef& def = book.GetDocketDef();
    if (slot < kHvkDockSlots && def.m_slots[slot].nType == 3)
        return false;
    if (!ReplaceIn(val.m_str[slot], pos, with))
        return false;
    book.SetItemNote(it.Id, val.FormatText(&def, false).c_str(), false);
    return true;
}

} // namespace

bool MayReplaceItem(CWorkBook& book, int32_t itemId)
{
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
    if (pos.field == FP_FILENOTES)
        return notes && notes->ReplaceInNotesText(pos.pos1, pos.pos2, with);
    const std::optional<CBookItem> it = book.FindItem(uint32_t(pos.idbm));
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

/*
 * Decides from a snapshot of the selection and the session whether a command is available, without
 * touching the model or the window. IsBookCommandEnabled goes from the general to the particular:
 * the view's veto, the commands that need no selection, an empty selection or missing recording,
 * and then the rule of the single command. Delete, reposition and colour commands ask every
 * selected item, so one item that refuses disables the command.
 */
#include "BookCmdRules.h"

#include "BookItem.h"

#include <algorithm>

namespace {

using namespace BookCmd;

bool AlwaysAvailable(int cmd)
{
    static const int kAlways[]
        = {kHistory, kImportKtb, kExpTxt, kCopyTxt, kPrintTxt, kCloseWin, kNewBookmark, kSealBegin, kSealEnd, kAttach,
            kFind, kReplace, kNewDocket, kAutoScroll, kShowAuto, kShowIcon, kChooseCols, kShowDate, kLastAlways};
    return std::find(std::begin(kAlways), std::end(kAlways), cmd) != std::end(kAlways);
}

bool IsSeal(uint32_t kind)
{
    return kind == BK_SEAL_BEGIN || kind == BK_SEAL_END;
}

bool CanColor(const BookCmdState& s, const BookCmdItem& it)
{
    if (it.kind == BK_BOOKMARK && (it.flags & BOOKF_RESTRICTION))
        return false;
    if (!it.hasPos)
        return false;
    return !(s.serverEdit && IsSeal(it.kind));
}

// Opening needs exactly one attachment with a position. Its data must be within reach: a local
// copy in server editing, otherwise a stored data position other than 0.
bool AttachmentOpenable(const BookCmdState& s, const BookCmdItem& it)
{
    if (s.selected.size() != 1 || it.kind != BK_ATTACH || !it.hasPos)
        return false;
    return s.serverEdit ? it.attachLocalFile : it.attachDataPos != 0;
}

bool EveryItem(const BookCmdState& s, int cmd)
{
    for (const BookCmdItem& it : s.selected) {
        const bool ok
            = (cmd == kDelete || cmd == kReposition) ? CanDeleteOrMove(s, it, cmd == kReposition) : CanColor(s, it);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

bool CanDeleteOrMove(const BookCmdState& s, const BookCmdItem& it, bool reposition)
{
    // Channel-activity bookmarks may go; restrictions and event-bound marks stay.
    if (it.kind == BK_BOOKMARK && (it.flags & 0x0E))
        return false;
    const uint32_t k = it.kind;
    if (k != BK_BOOKMARK && k != BK_DOCKET && !IsSeal(k) && k != BK_ATTACH)
        return false;
    if (!it.hasPos)
        return false;
    if (s.serverEdit && IsSeal(k))
        return false;
    // A server docket cannot be moved, and it cannot be deleted either when it is the first one
    // and the server supplies the texts.
    if (s.serverEdit && k == BK_DOCKET && it.serverDocket && (reposition || (s.serverTexts && it.firstDocket)))
        return false;
    // An attachment is deleted only on its own: with an attachment and a bookmark selected
    // together, Delete is off.
    if (!reposition && k == BK_ATTACH && s.selected.size() > 1)
        return false;
    return !IsSeal(k) || s.sealPassGiven;
}

bool IsBookCommandEnabled(const BookCmdState& s, int cmd)
{
    if (!s.viewAllows)
        return false;
    if (AlwaysAvailable(cmd))
        return true;
    if (s.selected.empty() || !s.hasModel)
        return false;
    if (cmd == kProperties)
        return s.selected.size() == 1 && s.itemFound;
    if (!s.itemFound)
        return false;
    const BookCmdItem& first = s.selected.front();
    const bool one = s.selected.size() == 1;
    switch (cmd) {
    case kOpenAttach:
    case kAttachSeal: return AttachmentOpenable(s, first);
    case kEditDocket: return one && first.kind == BK_DOCKET && first.hasPos;
    case kReposition:
    case kUpdColor:
        if (!one)
            return false;
        return EveryItem(s, cmd);
    case kDelete:
    case kSetColor:
    case kCurrColor: return EveryItem(s, cmd);
    case kGoPrev: return s.firstRow > 0 && first.hasPos;
    case kGoCurrent: return first.hasPos;
    // Rows count from 0: with 5 rows, row 4 is the last and 4 < 4 fails. firstRow is -1 when there
    // is no selected row, hence the lower bound.
    case kGoNext: return s.firstRow >= 0 && s.firstRow < s.rowCount - 1 && first.hasPos;
    default: return cmd >= kFirstColor && cmd <= kLastColor && EveryItem(s, cmd);
    }
}

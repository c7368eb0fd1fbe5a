/*
 * Maps a toolbar's resource number to the fixed list of commands it can carry. The lists are
 * compile-time arrays with static storage, so the span handed out stays valid for the whole run
 * and nobody frees it. An entry's index is also its image index, so inserting or moving one shifts
 * the images.
 */
#include "ToolBarResources.h"

#include "CommandIds.h"

namespace {
constexpr int kMain[] = {Cmd::kOpen, Cmd::kOpenUrl, Cmd::kClose, Cmd::kExport, Cmd::kExportCd, Cmd::kExportPdf,
    Cmd::kExportDvd, Cmd::kSign, Cmd::kVerify, Cmd::kAPauseUse, Cmd::kJump, Cmd::kNotesPane, Cmd::kBookPane,
    Cmd::kVideo, Cmd::kThinView, Cmd::kOptions, Cmd::kInsertSymbol, Cmd::kFindFiles, Cmd::kFindVqs, Cmd::kSndImgPane,
    Cmd::kHelpTopics};
constexpr int kBookmarks[] = {Cmd::kNewBookmark, Cmd::kNewDocket, Cmd::kAttach, Cmd::kSealBegin, Cmd::kSealEnd,
    Cmd::kBookExtra, Cmd::kBookDelete, Cmd::kBookReposition, Cmd::kHighlight, Cmd::kGoPrevious, Cmd::kGoCurrent,
    Cmd::kGoNext, Cmd::kAutoScroll, Cmd::kFindInNotes, Cmd::kPrintTxt, Cmd::kExpTxt, Cmd::kCopyTxt};
constexpr int kMenuBar[] = {Cmd::kMenuPopup};
} // namespace

std::span<const int> ToolBarResourceItems(int resourceId)
{
    switch (resourceId) {
    case IDR_MAINFRAME_BAR: return kMain;
    case IDR_BOOKMARK_BAR: return kBookmarks;
    case IDR_MENU_BAR: return kMenuBar;
    default: return {};
    }
}

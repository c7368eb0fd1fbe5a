// When the bookmark list's commands are available: a pure rule over what the list knows of
// its selection, the model and the session, so that every rule can be checked on fake items.
#pragma once
#include "CommandIds.h"

#include <cstdint>
#include <vector>

// One selected row's item as the rules see it.
struct BookCmdItem {
    uint32_t kind = 0;
    uint32_t flags = 0;
    bool hasPos = true;           // not marked out of range by the model
    uint64_t attachDataPos = 0;   // where an attachment's data is stored (0: nowhere)
    bool attachLocalFile = false; // server editing: the view holds a local copy of it
    bool serverDocket = false;    // a docket the server keeps
    bool firstDocket = false;     // the recording's first docket (or no docket found)
};

struct BookCmdState {
    bool viewAllows = true;            // the player view's own rules let the command through
    bool hasModel = false;             // a recording is open
    bool itemFound = true;             // the first selected row's item exists in the model
    std::vector<BookCmdItem> selected; // in row order
    int firstRow = -1;                 // the first selected row
    int rowCount = 0;
    bool serverEdit = false;  // edited on the web access server
    bool serverTexts = false; // the docket definition carries the server's texts
    bool sealPassGiven = false;
};

// The list's commands, by the names its rules use.
namespace BookCmd {
constexpr int kHistory = Cmd::kBookHistory, kImportKtb = Cmd::kImportKtb, kExpTxt = Cmd::kExpTxt;
constexpr int kCopyTxt = Cmd::kCopyTxt, kPrintTxt = Cmd::kPrintTxt, kCloseWin = Cmd::kBookClose;
constexpr int kEditDocket = Cmd::kEditDocket, kNewBookmark = Cmd::kNewBookmark, kDelete = Cmd::kBookDelete;
constexpr int kReposition = Cmd::kBookReposition, kSealBegin = Cmd::kSealBegin, kSealEnd = Cmd::kSealEnd;
constexpr int kSetColor = Cmd::kHighlight, kCurrColor = Cmd::kCurrColor, kUpdColor = Cmd::kUpdColor;
constexpr int kAttach = Cmd::kAttach, kOpenAttach = Cmd::kOpenAttach, kProperties = Cmd::kBookProps;
constexpr int kAttachSeal = Cmd::kAttachSeal, kFind = Cmd::kFindInNotes, kReplace = Cmd::kReplaceInNotes;
constexpr int kNewDocket = Cmd::kNewDocket, kSelectClosest = Cmd::kSelectClosest, kGoPrev = Cmd::kGoPrevious;
constexpr int kGoCurrent = Cmd::kGoCurrent, kGoNext = Cmd::kGoNext, kAutoScroll = Cmd::kAutoScroll;
constexpr int kShowAuto = Cmd::kShowAuto, kShowIcon = Cmd::kShowIcon, kChooseCols = Cmd::kChooseCols;
constexpr int kShowDate = Cmd::kShowDate, kLastAlways = Cmd::kLastAlways;
constexpr int kFirstColor = Cmd::kColorFirst, kLastColor = Cmd::kColorLast;
} // namespace BookCmd

bool IsBookCommandEnabled(const BookCmdState& s, int cmd);
// Whether Delete or Reposition may take the item (the seal password and the server checked).
bool CanDeleteOrMove(const BookCmdState& s, const BookCmdItem& it, bool reposition);

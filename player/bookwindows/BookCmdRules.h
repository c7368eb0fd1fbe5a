// When the bookmark list's commands are available: a pure rule over what the list knows of
// its selection, the model and the session, so that every rule can be checked on fake items.
#pragma once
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

// The list's commands.
namespace BookCmd {
constexpr int kHistory = 32861, kImportKtb = 32862, kExpTxt = 32863, kCopyTxt = 32864, kPrintTxt = 32865;
constexpr int kCloseWin = 32866, kEditDocket = 32867, kNewBookmark = 32868, kDelete = 32869, kReposition = 32870;
constexpr int kSealBegin = 32871, kSealEnd = 32872, kSetColor = 32873, kCurrColor = 32874, kUpdColor = 32875;
constexpr int kAttach = 32876, kOpenAttach = 32877, kProperties = 32878, kAttachSeal = 32879;
constexpr int kFind = 32880, kReplace = 32881, kNewDocket = 32882, kSelectClosest = 32884;
constexpr int kGoPrev = 32885, kGoCurrent = 32886, kGoNext = 32887, kAutoScroll = 32888;
constexpr int kShowAuto = 32897, kShowIcon = 32898, kChooseCols = 32901, kShowDate = 32902, kLastAlways = 32903;
constexpr int kFirstColor = 32941, kLastColor = 32950;
} // namespace BookCmd

bool IsBookCommandEnabled(const BookCmdState& s, int cmd);
// Whether Delete or Reposition may take the item (the seal password and the server checked).
bool CanDeleteOrMove(const BookCmdState& s, const BookCmdItem& it, bool reposition);

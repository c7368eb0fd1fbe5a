#include "MainFrameBars.h"

#include "CommandIds.h"
#include "StringTable.h"
#include "ToolBarResources.h"

#include <iterator>

namespace {

constexpr CmdCode kCodes[] = {{Cmd::kOpen, 1}, {Cmd::kExport, 2}, {Cmd::kAPauseUse, 3}, {Cmd::kJump, 4},
    {Cmd::kOptions, 5}, {Cmd::kNotesPane, 6}, {Cmd::kBookPane, 7}, {Cmd::kVideo, 8}, {Cmd::kThinView, 9},
    {Cmd::kFindInNotes, 10}, {Cmd::kFindFiles, 11}, {Cmd::kClose, 12}, {Cmd::kExportCd, 13}, {Cmd::kExportPdf, 14},
    {Cmd::kInsertSymbol, 15}, {Cmd::kHelpTopics, 16}, {Cmd::kNewBookmark, 17}, {Cmd::kSealBegin, 18},
    {Cmd::kSealEnd, 19}, {Cmd::kBookDelete, 20}, {Cmd::kBookReposition, 21}, {Cmd::kHighlight, 22},
    {Cmd::kGoPrevious, 23}, {Cmd::kGoCurrent, 24}, {Cmd::kGoNext, 25}, {Cmd::kAutoScroll, 26}, {Cmd::kPrintTxt, 27},
    {Cmd::kExpTxt, 28}, {Cmd::kCopyTxt, 29}, {Cmd::kExportDvd, 30}, {Cmd::kNewDocket, 31}, {Cmd::kSign, 32},
    {Cmd::kVerify, 33}, {Cmd::kOpenUrl, 34}, {Cmd::kAttach, 35}, {Cmd::kFindVqs, 36}, {Cmd::kSndImgPane, 37}};

constexpr int kTool[] = {Cmd::kOpen, Cmd::kExport, 0, Cmd::kAPauseUse, Cmd::kJump, 0, Cmd::kOptions, Cmd::kNotesPane,
    Cmd::kBookPane, 0, Cmd::kVideo, 0, Cmd::kThinView, Cmd::kFindFiles};
constexpr int kBook[] = {Cmd::kNewBookmark, 0, Cmd::kSealBegin, Cmd::kSealEnd, 0, Cmd::kBookDelete,
    Cmd::kBookReposition, 0, Cmd::kHighlight, 0, Cmd::kFindInNotes, 0, Cmd::kAutoScroll};
constexpr DefaultLayout kLayouts[] = {{"Tool", kTool}, {"Book", kBook}};

constexpr BarRegistration kBars[] = {
    {IDR_MAINFRAME_BAR, 101, 58630, "Tool", 0, IDR_MENU_BAR, 105, 60493, "ToolMenu"},
    {IDR_BOOKMARK_BAR, 103, 58633, "Book", 1, IDR_MENU_BAR, 105, 60493, "BookMenu"},
};

const StrTableEntry kFrameBarsStrings[] = {
    {58630, "Main", "Principale"},
    {58633, "Bookmarks", "Signets"},
    {60493, "Menu Bar", "Barre de menus"},
};
const bool kFrameBarsRegistered = RegisterStringTable(kFrameBarsStrings, std::size(kFrameBarsStrings));

} // namespace

std::span<const CmdCode> MainFrameCmdCodes()
{
    return kCodes;
}

std::span<const DefaultLayout> MainFrameDefaultLayouts()
{
    return kLayouts;
}

std::span<const int> MainFrameExcludedCmds()
{
    return Cmd::kWithdrawn;
}

std::span<const BarRegistration> MainFrameBarRegistrations()
{
    (void)kFrameBarsRegistered;
    return kBars;
}

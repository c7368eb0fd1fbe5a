#include "MainFrameBars.h"

#include "StringTable.h"
#include "ToolBarResources.h"

#include <iterator>

namespace {

constexpr CmdCode kCodes[] = {{32768, 1}, {32771, 2}, {32790, 3}, {32802, 4}, {32810, 5}, {32822, 6}, {32812, 7},
    {32819, 8}, {32815, 9}, {32880, 10}, {32828, 11}, {32772, 12}, {32774, 13}, {32775, 14}, {32825, 15}, {32841, 16},
    {32868, 17}, {32871, 18}, {32872, 19}, {32869, 20}, {32870, 21}, {32873, 22}, {32885, 23}, {32886, 24}, {32887, 25},
    {32888, 26}, {32865, 27}, {32863, 28}, {32864, 29}, {32776, 30}, {32882, 31}, {32778, 32}, {32779, 33}, {32803, 34},
    {32876, 35}, {32852, 36}, {32853, 37}};

constexpr int kTool[] = {32768, 32771, 0, 32790, 32802, 0, 32810, 32822, 32812, 0, 32819, 0, 32815, 32828};
constexpr int kBook[] = {32868, 0, 32871, 32872, 0, 32869, 32870, 0, 32873, 0, 32880, 0, 32888};
constexpr DefaultLayout kLayouts[] = {{"Tool", kTool}, {"Book", kBook}};

constexpr int kExcluded[] = {32776, 32823, 32824, 32889, 32890, 32891, 32892, 32893, 32894, 32895, 32896, 32805, 32804,
    32806, 32769, 32770, 32910, 32883};

constexpr BarRegistration kBars[] = {
    {IDR_MAINFRAME_BAR, 101, 58630, "Tool", 0, IDR_MENU_BAR, 105, 60493, "ToolMenu"},
    {IDR_BOOKMARK_BAR, 103, 58633, "Book", 1, IDR_MENU_BAR, 105, 60493, "BookMenu"},
};

const StrTableEntry kStrings[] = {
    {58630, "Main", "Principale"},
    {58633, "Bookmarks", "Signets"},
    {60493, "Menu Bar", "Barre de menus"},
};
const bool kRegistered = RegisterStringTable(kStrings, std::size(kStrings));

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
    return kExcluded;
}

std::span<const BarRegistration> MainFrameBarRegistrations()
{
    (void)kRegistered;
    return kBars;
}

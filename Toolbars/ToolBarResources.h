// The toolbar resources: the commands each toolbar can carry, in the order of its image strip
// (one image per item).
#pragma once
#include <span>

constexpr int IDR_MAINFRAME_BAR = 237;
constexpr int IDR_BOOKMARK_BAR = 230;
constexpr int IDR_MENU_BAR = 272;

// Null span for an unknown resource.
std::span<const int> ToolBarResourceItems(int resourceId);

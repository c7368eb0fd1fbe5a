// The tip of a result row of the find-in-files lists: every filled field of the result, then
// its file name and its folder, one per line.
#pragma once
#include "FFindRes.h"

#include <cstddef>
#include <string>

constexpr unsigned IDS_FFIND_TIP_FILENAME = 60315; // "Filename"
constexpr unsigned IDS_FFIND_TIP_FOLDER = 60316;   // "Folder"

// An empty label of a filled field becomes "- " in the result itself, as the lists show it.
std::string FFindResRowTip(CFFindRes& res);
// Empty when index names no result of the array.
std::string FFindResRowTip(CFFindRes* results, size_t count, int index);

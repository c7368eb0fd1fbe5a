// The tool-tip and status-line description texts of the player's commands and controls, in
// the program's string table: the main frame's tip map, its toolbars and the compact player
// read them by string id.
#pragma once
#include <string>

namespace TipStr {
// The markers that bound the tips and the descriptions.
constexpr unsigned kTipBegin = 58368, kTipEnd = 58459, kDescBegin = 58729, kDescEnd = 58771;
constexpr unsigned kPlay = 58369, kPause = 58370, kStop = 58371, kHome = 58372, kLeft = 58373;
constexpr unsigned kRight = 58375, kFaster = 58376, kSlower = 58377, kNormalSpeed = 58378, kContinue = 58379;
constexpr unsigned kOpen = 58380, kCurrentPos = 58389, kRestoreMain = 58422, kCloseApp = 58423;
constexpr unsigned kSelectChnls = 58424, kMixedOnTip = 58402;
} // namespace TipStr

// Adds the texts to the program's string table (once; later calls do nothing).
void RegisterTipStrings();

// The text of a tip or description id in the program's language; empty when there is none.
std::string TipText(unsigned id);

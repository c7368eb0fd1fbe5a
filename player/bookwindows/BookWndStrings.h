// Texts of the docket, note and symbol windows, in the program's string table.
#pragma once
#include <string>

namespace BookWndStr {
constexpr unsigned kNewDocket = 60476, kNewCase = 60477, kEditDocket = 60478, kEditCase = 60479;
constexpr unsigned kFieldEmpty = 60654, kFieldFormat = 60849, kNoRights = 60036;
constexpr unsigned kInsertSymbol = 58437, kFileNotes = 60467;
constexpr unsigned kTitleEmpty = 60578, kOneFieldUsed = 60907, kDuplicateTitles = 60190;
} // namespace BookWndStr

// The text of an id, formatted with the arguments (LoadStr); registers the table on first use.
std::string BookWndText(unsigned id, ...);

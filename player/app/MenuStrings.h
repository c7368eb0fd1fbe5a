// The main menu's texts in the program's string table, in English and French, so that the menu
// is read from the one catalogue of user texts and follows its language. The English texts are
// the command table's own (each row's item and submenu text); their ids follow the table's
// order from MenuStr::kFirst on.
#pragma once
#include "CommandTable.h"

namespace MenuStr {
constexpr unsigned kFirst = 63000;      // a row's item text: kFirst + 2 * its index; its submenu's: + 1
constexpr unsigned kTitleFirst = 63650; // a top menu's title: kTitleFirst + its MainMenuId
} // namespace MenuStr

// A row's item text (with its mnemonic; a family's keeps its "%d") in the program's language.
// A row that is not the command table's own keeps its own text.
const char* MenuRowText(const CmdRow& row);
// The text of the submenu a row's items sit in (null: none).
const char* MenuPopupText(const CmdRow& row);
// The title of a top menu.
const char* MainMenuTitle(MainMenuId menu);

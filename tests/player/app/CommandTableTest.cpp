// The toolbars, their images and the frame's toolbar-items menu name commands that the command
// table knows: a button whose command has no row would have no rule to grey it, no tip and no
// service check.
#include "CommandTable.h"
#include "MainFrameBars.h"
#include "MenuStrings.h"
#include "StringTable.h"
#include "ToolBarResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

bool Withdrawn(int cmd)
{
    return std::find(std::begin(Cmd::kWithdrawn), std::end(Cmd::kWithdrawn), cmd) != std::end(Cmd::kWithdrawn);
}

TEST(CommandTable, EveryToolbarCommandHasItsRow)
{
    std::vector<int> named;
    for (int res : {IDR_MAINFRAME_BAR, IDR_BOOKMARK_BAR, IDR_MENU_BAR})
        for (int cmd : ToolBarResourceItems(res))
            named.push_back(cmd);
    for (const CmdCode& c : MainFrameCmdCodes())
        named.push_back(c.cmd);
    for (const DefaultLayout& l : MainFrameDefaultLayouts())
        for (int cmd : l.cmds)
            if (cmd != 0)
                named.push_back(cmd);
    for (int cmd : named) {
        if (Withdrawn(cmd))
            continue;
        const CmdRow* row = CCommandTable::Find(cmd);
        ASSERT_NE(row, nullptr) << "command " << cmd << " is on a toolbar without a row";
        EXPECT_NE(row->tipId, 0) << "command " << cmd << " is on a toolbar without a tip";
    }
}

// The menu is read from the program's string table: items, submenus and titles in French, a
// family's French keeps its number's place, and English comes back unchanged.
TEST(CommandTable, MenuTextsFollowTheProgramsLanguage)
{
    const StrLanguage before = GetStrLanguage();
    SetStrLanguage(StrLanguage::French);
    for (const CmdRow& row : CCommandTable::Rows()) {
        if (row.text) {
            EXPECT_EQ(std::strchr(MenuRowText(row), '%') != nullptr, std::strchr(row.text, '%') != nullptr) << row.id;
        }
    }
    EXPECT_STREQ(MenuRowText(*CCommandTable::Find(Cmd::kPlay)), "&Lecture");
    EXPECT_STREQ(MenuPopupText(*CCommandTable::Find(Cmd::kNextActFirst)), "Aller à l'acti&vité suivante");
    EXPECT_STREQ(MainMenuTitle(MainMenuId::File), "&Fichier");
    EXPECT_EQ(
        CCommandTable::MenuText(*CCommandTable::Find(Cmd::kChnlFirst), Cmd::kChnlFirst + 2), "Écouter le canal &3");
    SetStrLanguage(StrLanguage::English);
    EXPECT_EQ(CCommandTable::MenuText(*CCommandTable::Find(Cmd::kChnlFirst), Cmd::kChnlFirst + 2), "Play Channel &3");
    EXPECT_STREQ(MainMenuTitle(MainMenuId::Help), "&Help");
    SetStrLanguage(before);
}

} // namespace

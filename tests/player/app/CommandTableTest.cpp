// The toolbars, their images and the frame's toolbar-items menu name commands that the command
// table knows: a button whose command has no row would have no rule to grey it, no tip and no
// service check.
#include "CommandTable.h"
#include "MainFrameBars.h"
#include "ToolBarResources.h"

#include <gtest/gtest.h>

#include <algorithm>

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

} // namespace

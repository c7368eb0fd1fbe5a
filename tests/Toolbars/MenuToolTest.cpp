#include "CommandIds.h"
#include "MainBarFixture.h"
#include "MenuTool.h"

#include <QMenu>

namespace {

const std::vector<int> kMainMenuList = {Cmd::kOpen, Cmd::kOpenUrl, Cmd::kClose, 0, Cmd::kExport, Cmd::kExportCd,
    Cmd::kExportPdf, Cmd::kExportDvd, 0, Cmd::kSign, Cmd::kVerify, 0, Cmd::kAPauseUse, Cmd::kJump, 0, Cmd::kOptions,
    Cmd::kNotesPane, Cmd::kBookPane, Cmd::kVideo, Cmd::kThinView, Cmd::kFindFiles, Cmd::kFindVqs, Cmd::kInsertSymbol,
    Cmd::kSndImgPane, 0, Cmd::kHelpTopics};

TEST(MenuToolRule, InsertionKeepsGroups)
{
    const std::vector<int> list = {1, 2, 3, 0, 4, 5, 0, 6, 7};
    const struct {
        std::vector<int> current;
        int cmd;
        std::vector<int> want;
    } cases[] = {
        {{1, 3}, 2, {1, 2, 3}},          // after the shown one before it
        {{3, 0, 4}, 1, {1, 3, 0, 4}},    // before the shown one after it
        {{4, 5}, 1, {1, 0, 4, 5}},       // first entry: a group of its own in front
        {{1, 0, 6}, 4, {1, 0, 4, 0, 6}}, // a new group after the nearest earlier group
        {{1, 2}, 5, {1, 2, 0, 5}},       // ... at the end when no separator follows
        {{6}, 4, {4, 0, 6}},             // nothing shown before: in front
        {{1}, 9, {1}},                   // not in the menu list
    };
    for (auto c : cases) {
        CMenuTool::InsertCommand(c.current, list, c.cmd);
        EXPECT_EQ(c.current, c.want) << c.cmd;
    }
}

struct MenuToolTest : MainBarFixture {
    void SetUp() override
    {
        SetUpBars(false);
        frame.show();
        tool.Build(IDR_MAINFRAME_BAR, kMainMenuList);
    }
    int ItemOf(int cmd) const
    {
        for (const CMenuTool::Item& it : tool.Items())
            if (it.cmd == cmd)
                return it.id;
        return 0;
    }
    CMenuTool tool {&mgr};
};

TEST_F(MenuToolTest, BuildSkipsMissingButtonsAndEndsWithTheCompanion)
{
    std::vector<int> cmds;
    for (const CMenuTool::Item& it : tool.Items())
        cmds.push_back(it.cmd);
    // Cmd::kExportDvd is not a button of this system's toolbar.
    EXPECT_EQ(cmds,
        (std::vector<int> {Cmd::kOpen, Cmd::kOpenUrl, Cmd::kClose, 0, Cmd::kExport, Cmd::kExportCd, Cmd::kExportPdf, 0,
            Cmd::kSign, Cmd::kVerify, 0, Cmd::kAPauseUse, Cmd::kJump, 0, Cmd::kOptions, Cmd::kNotesPane, Cmd::kBookPane,
            Cmd::kVideo, Cmd::kThinView, Cmd::kFindFiles, Cmd::kFindVqs, Cmd::kInsertSymbol, Cmd::kSndImgPane, 0,
            Cmd::kHelpTopics, 0, Cmd::kMenuPopup}));
    EXPECT_EQ(tool.Items().front().id, CMenuTool::kFirstItem);
    EXPECT_EQ(tool.Items().back().id, CMenuTool::kCompanionItem);
    EXPECT_EQ(tool.Menu()->actions().size(), static_cast<qsizetype>(cmds.size()));
    EXPECT_TRUE(tool.IsItemChecked(ItemOf(Cmd::kOpen)));
    EXPECT_FALSE(tool.IsItemChecked(ItemOf(Cmd::kOpenUrl)));
    EXPECT_TRUE(tool.IsItemChecked(CMenuTool::kCompanionItem));
}

TEST_F(MenuToolTest, AtMost33ButtonsAndAnEmptyMenu)
{
    std::vector<int> forty;
    for (int round = 0; round < 2; ++round)
        for (const CToolBarItem::Button& b : Bar()->Buttons())
            forty.push_back(b.cmd);
    ASSERT_EQ(forty.size(), 40u);
    tool.Build(IDR_MAINFRAME_BAR, forty);
    int buttons = 0;
    for (const CMenuTool::Item& it : tool.Items())
        if (it.id >= CMenuTool::kFirstItem && it.id <= CMenuTool::kLastItem)
            ++buttons;
    EXPECT_EQ(buttons, 33);
    tool.Build(IDR_MAINFRAME_BAR, {});
    ASSERT_EQ(tool.Menu()->actions().size(), 1);
    EXPECT_EQ(tool.Menu()->actions()[0]->text(), "(empty)");
    EXPECT_EQ(tool.Menu()->actions()[0]->data().toInt(), CMenuTool::kFirstItem);
}

TEST_F(MenuToolTest, ItemsShowAndHideButtons)
{
    tool.OnItemCommand(ItemOf(Cmd::kOpenUrl));
    EXPECT_EQ(Bar()->current[1], Cmd::kOpenUrl); // after Cmd::kOpen, its group
    EXPECT_EQ(bar->actions()[1]->data().toInt(), Cmd::kOpenUrl);
    EXPECT_EQ(store.values.count("Toolbar-Tool"), 1u);
    tool.OnItemCommand(ItemOf(Cmd::kOpenUrl));
    EXPECT_EQ(Bar()->current, kMainBarDefault);

    Bar()->Show(false);
    tool.OnItemCommand(ItemOf(Cmd::kClose)); // checking on a hidden bar shows it
    EXPECT_FALSE(bar->isHidden());

    // Unchecking the last shown button: defaults, hidden.
    Bar()->current = {Cmd::kOpen};
    Bar()->ApplyButtons();
    tool.OnItemCommand(ItemOf(Cmd::kOpen));
    EXPECT_EQ(Bar()->current, kMainBarDefault);
    EXPECT_TRUE(bar->isHidden());

    // The companion item on a hidden bar shows both.
    mgr.GetPairedBar(IDR_MAINFRAME_BAR)->Show(false);
    ASSERT_FALSE(tool.IsItemChecked(CMenuTool::kCompanionItem));
    tool.OnItemCommand(CMenuTool::kCompanionItem);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_FALSE(companion->isHidden());
}

} // namespace

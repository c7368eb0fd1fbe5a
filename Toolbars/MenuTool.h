// The "Show/Hide Toolbar Items" submenu of a toolbar: one item per button the toolbar can
// carry (in the frame's order, grouped by separators), checked when the button is shown,
// and one for the companion bar's button. Choosing an item shows or hides that button; a
// shown button goes back into its group.
#pragma once
#include "CommandIds.h"
#include "MenuExt.h"

#include <functional>
#include <vector>

class CToolBarItem;
class CToolBarMgr;

class CMenuTool : public CMenuExt {
public:
    static constexpr int kFirstItem = Cmd::kToolItemFirst;
    static constexpr int kLastItem = Cmd::kToolItemLast - 1;
    static constexpr int kCompanionItem = Cmd::kToolItemLast;
    struct Item {
        int id; // 0 = separator
        int cmd;
    };

    explicit CMenuTool(CToolBarMgr* mgr);
    ~CMenuTool();
    CMenuTool(const CMenuTool&) = delete;
    CMenuTool& operator=(const CMenuTool&) = delete;

    // cmds: the frame's list for the toolbar's menu, 0 = separator.
    void Build(int barResourceId, const std::vector<int>& cmds);
    const std::vector<Item>& Items() const { return m_items; }
    bool IsItemChecked(int id) const;
    void OnItemCommand(int id);
    // Where a chosen item goes (the frame's command routing); none: straight to OnItemCommand.
    void SetRunner(std::function<void(int id)> run) { m_run = std::move(run); }
    // Refreshes the check marks (before the menu shows).
    void UpdateChecks();

    // Puts cmd into the current list next to the commands of its group in the menu list.
    static void InsertCommand(std::vector<int>& current, const std::vector<int>& menuList, int cmd);

private:
    int CmdOfItem(int id) const;
    CToolBarItem* Bar() const;
    CToolBarItem* Companion() const;
    void AddItemAction(const Item& item, const CToolBarItem& owner);

    CToolBarMgr* m_mgr;
    int m_barId = 0;
    std::vector<int> m_list;
    std::vector<Item> m_items;
    std::function<void(int)> m_run;
};

// Menu functions on a QMenu's actions: removing commands without leaving stray separators,
// reading and rewriting item texts while keeping the shortcut part (after the tab), and item
// images. A command is the action's data (ActionCommand).
#pragma once
#include <QIcon>
#include <QString>
#include <vector>

class QMenu;

class CMenuExt {
public:
    explicit CMenuExt(QMenu* menu = nullptr) : m_menu(menu) { }
    QMenu* Menu() const { return m_menu; }

    // Removes the item and then one separator left redundant by it.
    void RemoveAt(int pos);
    void RemoveItem(int cmd) { RemoveItems({cmd}); }
    // Removes the items of the commands (zeros ignored), and submenus left empty.
    void RemoveItems(const std::vector<int>& cmds);
    // The first item's text, depth first; empty when none.
    QString GetItemText(int cmd) const;
    void SetItemText(int cmd, const QString& text, bool keepShortcut);
    void SetItemTextEx(int cmd, const QString& text, bool keepShortcut, bool disable);
    void SetItemBitmap(int cmd, const QIcon& icon);

private:
    QMenu* m_menu;
};

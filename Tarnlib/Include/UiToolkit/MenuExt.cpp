/*
 * Edits a QMenu by command number, descending into submenus. Removal goes through RemoveAtOf,
 * which also tidies the separators, while text and icon changes go through ForEachItem and reach
 * every item with the command. CMenuExt itself keeps just the menu pointer, and its methods do
 * nothing or return an empty text when that is null.
 */
#include "MenuExt.h"

#include "AccelTable.h"

#include <QAction>
#include <QMenu>
#include <algorithm>

namespace {

void RemoveAtOf(QMenu* m, int pos)
{
    const QList<QAction*> items = m->actions();
    const int n = static_cast<int>(items.size());
    if (pos < 0 || pos >= n)
        return;
    // A missing neighbour counts as a separator; a submenu never does.
    auto sepAt = [&](int i) { return i < 0 || i >= n || (items[i]->isSeparator() && !items[i]->menu()); };
    const bool before = pos > 0, after = pos + 1 < n;
    // Removing Copy from Cut, separator, Copy, separator, Paste would leave two separators side by
    // side, so one goes too. The last condition covers a sole item, which has no neighbour to
    // remove.
    const bool redundant = sepAt(pos - 1) && sepAt(pos + 1) && (before || after);
    QAction* gone = items[pos];
    m->removeAction(gone);
    // Actions owned by another object are only taken out of this menu, because they may be in use
    // elsewhere.
    if (gone->parent() == m)
        delete gone;
    if (!redundant)
        return;
    // items is the list from before the removal, so the old positions still hold. The separator
    // before is preferred.
    QAction* sep = before ? items[pos - 1] : items[pos + 1];
    m->removeAction(sep);
    if (sep->parent() == m)
        delete sep;
}

void RemoveItemsOf(QMenu* m, const std::vector<int>& cmds)
{
    // Runs backwards so that removals don't shift the items still to be visited.
    for (int i = static_cast<int>(m->actions().size()) - 1; i >= 0; --i) {
        const QList<QAction*> items = m->actions();
        // RemoveAtOf may take two actions at once. With A, separator, B, removing B leaves one
        // action while i becomes 1, past the end, so it is pulled back to A.
        i = std::min(i, static_cast<int>(items.size()) - 1);
        if (i < 0)
            break;
        QAction* a = items[i];
        if (QMenu* sub = a->menu()) {
            RemoveItemsOf(sub, cmds);
            // Tested after the recursion, so a submenu emptied by it is removed in the same pass.
            if (sub->actions().isEmpty())
                RemoveAtOf(m, i);
        } else if (!a->isSeparator()) {
            const int cmd = ActionCommand(a);
            if (cmd != 0 && std::find(cmds.begin(), cmds.end(), cmd) != cmds.end())
                RemoveAtOf(m, i);
        }
    }
}

template<class F> void ForEachItem(QMenu* m, int cmd, F&& f)
{
    for (QAction* a : m->actions()) {
        if (a->menu())
            ForEachItem(a->menu(), cmd, f);
        else if (!a->isSeparator() && ActionCommand(a) == cmd)
            f(a);
    }
}

QAction* FindFirst(QMenu* m, int cmd)
{
    for (QAction* a : m->actions()) {
        if (a->menu()) {
            if (QAction* f = FindFirst(a->menu(), cmd))
                return f;
        } else if (!a->isSeparator() && ActionCommand(a) == cmd) {
            return a;
        }
    }
    return nullptr;
}

} // namespace

void CMenuExt::RemoveAt(int pos)
{
    if (m_menu)
        RemoveAtOf(m_menu, pos);
}

void CMenuExt::RemoveItems(const std::vector<int>& cmds)
{
    if (m_menu && !cmds.empty())
        RemoveItemsOf(m_menu, cmds);
}

QString CMenuExt::GetItemText(int cmd) const
{
    const QAction* a = m_menu ? FindFirst(m_menu, cmd) : nullptr;
    return a ? a->text() : QString();
}

void CMenuExt::SetItemText(int cmd, const QString& text, bool keepShortcut)
{
    // Passing false for disable also enables an item that was disabled.
    SetItemTextEx(cmd, text, keepShortcut, false);
}

void CMenuExt::SetItemTextEx(int cmd, const QString& text, bool keepShortcut, bool disable)
{
    if (!m_menu)
        return;
    ForEachItem(m_menu, cmd, [&](QAction* a) {
        QString t = text;
        const qsizetype tab = a->text().indexOf(QLatin1Char('\t'));
        // The tab is copied along with the shortcut: Open, tab, Ctrl+O renamed to Load becomes
        // Load, tab, Ctrl+O.
        if (keepShortcut && tab > 0)
            t += a->text().mid(tab);
        a->setText(t);
        // Rewritten as a plain item: the check mark goes, the enabled state is the caller's.
        if (a->isCheckable())
            a->setChecked(false);
        a->setEnabled(!disable);
    });
}

void CMenuExt::SetItemBitmap(int cmd, const QIcon& icon)
{
    if (m_menu)
        ForEachItem(m_menu, cmd, [&](QAction* a) { a->setIcon(icon); });
}

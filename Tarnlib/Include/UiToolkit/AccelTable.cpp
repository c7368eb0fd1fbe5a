/*
 * Turns a list of accelerator entries into hot-key codes, key texts and Qt shortcuts, and puts
 * them on actions and menu items. Actions and entries meet through the command number kept in the
 * action's data, where 0 means no command. Shortcuts and labels are computed from the entries at
 * the time of the call, so commands have to be removed before the table is applied or the menus
 * are labelled.
 */
#include "AccelTable.h"

#include "KeyCodes.h"
#include "KeyNames.h"
#include "TimeText.h"

#include <QAction>
#include <QMenu>
#include <algorithm>

int ActionCommand(const QAction* a)
{
    return a ? a->data().toInt() : 0;
}

namespace {

// The key is cut to its low byte because the modifier flags start at bit 8.
uint32_t HotKeyOfEntry(const ACCEL& a)
{
    uint32_t code = a.key & 0xFF;
    if (a.fVirt & FSHIFT)
        code |= HK_SHIFT;
    if (a.fVirt & FCONTROL)
        code |= HK_CTRL;
    if (a.fVirt & FALT)
        code |= HK_ALT;
    return code;
}

} // namespace

void CAccelTable::Load(const std::vector<ACCEL>& table)
{
    m_entries = table;
}

void CAccelTable::RemoveCmds(const std::vector<int>& cmds)
{
    if (cmds.empty())
        return;
    std::erase_if(m_entries,
        [&](const ACCEL& a) { return std::find(cmds.begin(), cmds.end(), static_cast<int>(a.cmd)) != cmds.end(); });
}

// The first entry of a command wins, so a menu shows one key even where ShortcutsOf gives several.
uint32_t CAccelTable::GetHotKeyCode(int cmd) const
{
    for (const ACCEL& a : m_entries) {
        if (a.cmd != cmd)
            continue;
        return HotKeyOfEntry(a);
    }
    return 0;
}

std::string CAccelTable::GetKeyText(int cmd) const
{
    return HotKeyToText(GetHotKeyCode(cmd));
}

QList<QKeySequence> CAccelTable::ShortcutsOf(int cmd) const
{
    QList<QKeySequence> out;
    for (const ACCEL& a : m_entries) {
        if (a.cmd != cmd)
            continue;
        // An entry names a virtual key, which the arrow and editing block gives as well as the
        // keypad: Ctrl+Left is both keys (the keypad's only alone would leave the arrow key
        // dead).
        for (const uint32_t code : {HotKeyOfEntry(a) | HK_EXT, HotKeyOfEntry(a)}) {
            // The HK_EXT form comes first, so it is the action's primary shortcut; the contains
            // test drops the second form when both give the same sequence.
            const QKeySequence s = SequenceFromHotKey(code);
            if (!s.isEmpty() && !out.contains(s))
                out.append(s);
        }
    }
    return out;
}

// An action whose command has no entry gets an empty list, which clears the shortcuts it had.
void CAccelTable::ApplyTo(const QList<QAction*>& actions) const
{
    for (QAction* a : actions)
        if (const int cmd = ActionCommand(a))
            a->setShortcuts(ShortcutsOf(cmd));
}

namespace {

void LabelItem(QAction* a, const CAccelTable& table)
{
    const int cmd = ActionCommand(a);
    if (cmd == 0 || a->isSeparator())
        return;
    const std::string key = table.GetKeyText(cmd);
    if (!key.empty())
        a->setText(QString::fromStdString(AppendTextDetails(true, a->text().toStdString(), key, "")));
}

} // namespace

void AddAccelTextToMenu(QWidget* menu, const CAccelTable& table)
{
    if (!menu)
        return;
    // Entries of the bar itself without a submenu are passed over.
    for (QAction* top : menu->actions()) {
        if (!top->menu())
            continue;
        for (QAction* item : top->menu()->actions()) {
            if (item->menu()) {
                for (QAction* sub : item->menu()->actions())
                    LabelItem(sub, table);
            } else {
                LabelItem(item, table);
            }
        }
    }
}

// A frame's or view's keyboard shortcuts as an editable array: commands can be removed, the
// shortcut of a command read as a hot-key code or a text, actions and menus labelled.
#pragma once
#include <QKeySequence>
#include <cstdint>
#include <string>
#include <vector>

class QAction;
class QWidget;

// Flag bits of an entry.
constexpr uint8_t FVIRTKEY = 0x01;
constexpr uint8_t FSHIFT = 0x04;
constexpr uint8_t FCONTROL = 0x08;
constexpr uint8_t FALT = 0x10;

struct ACCEL {
    uint8_t fVirt = 0;
    uint16_t key = 0;
    uint16_t cmd = 0;
};

// The command an action stands for (its data, 0 for none).
int ActionCommand(const QAction* a);

class CAccelTable {
public:
    void Load(const std::vector<ACCEL>& table);
    const std::vector<ACCEL>& Entries() const { return m_entries; }
    int Count() const { return static_cast<int>(m_entries.size()); }

    void RemoveCmds(const std::vector<int>& cmds);
    // Modifiers in bits 8-10, the key's low byte in 0-7; 0 without a shortcut.
    uint32_t GetHotKeyCode(int cmd) const;
    std::string GetKeyText(int cmd) const;
    // Every key combination of the command.
    QList<QKeySequence> ShortcutsOf(int cmd) const;
    // The table applied: each action (by its command) gets the command's shortcuts.
    void ApplyTo(const QList<QAction*>& actions) const;

private:
    std::vector<ACCEL> m_entries;
};

// Appends a tab and the shortcut text to every item with a shortcut in the menus of a menu
// bar (or a menu): the items of each top-level submenu, down to the third level.
void AddAccelTextToMenu(QWidget* menu, const CAccelTable& table);

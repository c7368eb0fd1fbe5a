// The player's system-wide hot keys: each entry ties an id, a key combination the user may
// change, a display name and the command the key runs. The table registers its keys with the
// display so that they work while another program has the focus; the options page edits
// the table, and tool tips show a command's key.
#pragma once
#include "TextOrId.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CHotKeyGrabber;

// Key codes: low byte the virtual key, high byte the modifiers (shift 0x01, control 0x02,
// alt 0x04, extended key 0x08); 0 = no key.
struct HotKeyDefault {
    uint16_t id;
    uint16_t key;
    uint32_t nameId; // string id of the display name; 0 = none
    int32_t command; // 0 = the owner handles the id itself
};

class CHotKeys {
public:
    // Called on the UI thread for each press of a registered key.
    using PressHandler = std::function<void(uint16_t id, int32_t command)>;

    CHotKeys();
    ~CHotKeys();
    CHotKeys(const CHotKeys&) = delete;
    CHotKeys& operator=(const CHotKeys&) = delete;

    // optionName: the option value's name, or the string id of it. Keys stay 0 until Load.
    void Init(const CTextOrId& optionName, const HotKeyDefault* defaults, uint32_t count);
    const std::string& OptionName() const { return m_optionName; }

    // Stored form: one (id << 16) | key per entry. Load of null does nothing; items of ids
    // the table lacks are ignored, entries the list does not name take their default key.
    void Load(const std::vector<uint32_t>* stored);
    std::vector<uint32_t> Save() const;

    void SetPressHandler(PressHandler handler) { m_onPress = std::move(handler); }
    // Registers every entry with a key for window. A combination the display refuses (held by
    // another program, or no system-wide keys at all, as on Wayland) gets state -1.
    void RegisterAll(QWidget* window);
    void UnregisterAll();

    int FindByCommand(int32_t command) const;
    int FindById(uint16_t id) const;
    uint32_t Count() const { return static_cast<uint32_t>(m_entries.size()); }
    uint16_t GetKey(uint32_t index) const;
    uint16_t GetDefaultKey(uint32_t index) const;
    std::string GetName(uint32_t index) const;
    int32_t GetCommand(uint32_t index) const;
    void SetKey(uint32_t index, uint16_t key);
    // 1 registered, -1 attempted and refused, 0 not attempted.
    int GetRegState(uint32_t index) const;
    uint16_t GetKeyOfId(uint16_t id) const;
    int GetRegStateOfId(uint16_t id) const;
    std::string GetKeyTextOfCmd(int32_t command, bool onlyRegistered) const;

    // False for the combinations editing and help keep for themselves.
    static bool IsHotKeyAllowed(uint16_t key);

private:
    struct Entry {
        uint16_t id = 0;
        uint16_t key = 0;
        QPointer<QWidget> window;
        std::string name;
        int tried = 0;
        int32_t command = 0;
    };
    void OnPress(uint16_t id);

    std::vector<Entry> m_entries;
    std::vector<HotKeyDefault> m_defaults;
    std::string m_optionName;
    PressHandler m_onPress;
    std::unique_ptr<CHotKeyGrabber> m_grabber;
};

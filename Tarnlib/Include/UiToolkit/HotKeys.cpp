/*
 * Keeps a table of hot keys, from its defaults and stored form to the grabs on the display. Init
 * builds m_entries in the order of m_defaults, so one index means the same hot key in both; Load
 * then fills in the keys and RegisterAll grabs them. A press comes from the grabber through
 * OnPress to the owner's handler. SetKey changes the table alone, so the grabs have to be released
 * and registered again for a new key to work.
 */
#include "HotKeys.h"

#include "HotKeyGrabber.h"
#include "KeyNames.h"

#include <algorithm>

namespace {
// Marks entries the stored list did not name. It differs from 0, so a key the user removed stays
// removed instead of returning to its default.
constexpr uint16_t kUnset = 0xFFFF;
constexpr uint8_t kModExtended = 0x08;
// Shortcuts of editing and help that a hot key may not take.
constexpr uint16_t kReserved[]
    = {0x0241, 0x0243, 0x0246, 0x024E, 0x024F, 0x0253, 0x0256, 0x0258, 0x0259, 0x025A, 0x0070, 0x092D, 0x0A2D};
} // namespace

CHotKeys::CHotKeys() = default;

CHotKeys::~CHotKeys()
{
    UnregisterAll();
}

void CHotKeys::Init(const CTextOrId& optionName, const HotKeyDefault* defaults, uint32_t count)
{
    // Must come before the entries are cleared, since their ids are needed to release the grabs.
    UnregisterAll();
    m_optionName = optionName.Resolve();
    m_defaults.assign(defaults, defaults + count);
    m_entries.clear();
    for (const HotKeyDefault& d : m_defaults) {
        Entry e;
        e.id = d.id;
        e.command = d.command;
        if (d.nameId != 0)
            e.name = CTextOrId(d.nameId).Resolve();
        m_entries.push_back(std::move(e));
    }
}

void CHotKeys::Load(const std::vector<uint32_t>* stored)
{
    if (!stored)
        return;
    for (Entry& e : m_entries)
        e.key = kUnset;
    for (uint32_t item : *stored) {
        // An item of 0x00050241 sets key 0x0241 for id 5.
        const int i = FindById(static_cast<uint16_t>(item >> 16));
        if (i >= 0)
            m_entries[i].key = static_cast<uint16_t>(item & 0xFFFF);
    }
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].key == kUnset)
            m_entries[i].key = m_defaults[i].key;
}

std::vector<uint32_t> CHotKeys::Save() const
{
    std::vector<uint32_t> out;
    for (const Entry& e : m_entries)
        out.push_back((uint32_t(e.id) << 16) | e.key);
    return out;
}

void CHotKeys::RegisterAll(QWidget* window)
{
    // Made on first use and then kept. While it is null, each entry with a key ends in state -1,
    // and the next call tries again.
    if (!m_grabber)
        m_grabber = CHotKeyGrabber::ForThisDisplay([this](uint16_t id) { OnPress(id); });
    for (Entry& e : m_entries) {
        if (e.key == 0)
            continue;
        e.tried = 1;
        e.window = window;
        // The extended flag is no modifier for the grab: 0x0A2D is grabbed as modifiers 0x02 with
        // key 0x2D.
        const uint8_t mods = static_cast<uint8_t>((e.key >> 8) & ~kModExtended);
        if (!m_grabber || !m_grabber->Grab(e.id, mods, static_cast<uint8_t>(e.key & 0xFF)))
            e.window = nullptr;
    }
}

void CHotKeys::UnregisterAll()
{
    for (Entry& e : m_entries) {
        e.tried = 0;
        // The window stays set when the release fails, so a later call tries that entry again.
        if (e.window && m_grabber && m_grabber->Ungrab(e.id))
            e.window = nullptr;
    }
}

void CHotKeys::OnPress(uint16_t id)
{
    const int i = FindById(id);
    // The window pointer clears itself when the widget is destroyed, and presses are dropped from
    // then on.
    if (i >= 0 && m_entries[i].window && m_onPress)
        m_onPress(id, m_entries[i].command);
}

int CHotKeys::FindByCommand(int32_t command) const
{
    // 0 marks entries whose owner handles the id itself, so it must not match one of them.
    if (command == 0)
        return -1;
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].command == command)
            return static_cast<int>(i);
    return -1;
}

int CHotKeys::FindById(uint16_t id) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].id == id)
            return static_cast<int>(i);
    return -1;
}

uint16_t CHotKeys::GetKey(uint32_t index) const
{
    return index < m_entries.size() ? m_entries[index].key : 0;
}

uint16_t CHotKeys::GetDefaultKey(uint32_t index) const
{
    return index < m_defaults.size() ? m_defaults[index].key : 0;
}

std::string CHotKeys::GetName(uint32_t index) const
{
    return index < m_entries.size() ? m_entries[index].name : std::string();
}

int32_t CHotKeys::GetCommand(uint32_t index) const
{
    return index < m_entries.size() ? m_entries[index].command : 0;
}

void CHotKeys::SetKey(uint32_t index, uint16_t key)
{
    if (index < m_entries.size())
        m_entries[index].key = key;
}

int CHotKeys::GetRegState(uint32_t index) const
{
    if (index >= m_entries.size() || !m_entries[index].tried)
        return 0;
    // Also -1 once the window has been destroyed after a successful grab.
    return m_entries[index].window ? 1 : -1;
}

uint16_t CHotKeys::GetKeyOfId(uint16_t id) const
{
    const int i = FindById(id);
    return i < 0 ? 0 : m_entries[i].key;
}

int CHotKeys::GetRegStateOfId(uint16_t id) const
{
    const int i = FindById(id);
    return i < 0 ? 0 : GetRegState(static_cast<uint32_t>(i));
}

std::string CHotKeys::GetKeyTextOfCmd(int32_t command, bool onlyRegistered) const
{
    const int i = FindByCommand(command);
    if (i < 0 || (onlyRegistered && GetRegState(static_cast<uint32_t>(i)) != 1))
        return {};
    return HotKeyToText(m_entries[i].key);
}

bool CHotKeys::IsHotKeyAllowed(uint16_t key)
{
    // Only the exact combination is barred: 0x0243 is refused, but 0x0643, with alt added, is
    // allowed.
    return std::find(std::begin(kReserved), std::end(kReserved), key) == std::end(kReserved);
}

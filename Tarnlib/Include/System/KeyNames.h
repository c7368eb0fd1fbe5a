// Display texts of hot keys: the modifier names and the key's name, as menus, tool tips and
// the key lists of dialogs show them. Key codes are the virtual-key codes stored in the
// settings (low byte the key, next byte the modifiers 1 Shift, 2 Ctrl, 4 Alt).
#pragma once
#include <cstdint>
#include <string>

constexpr uint8_t HOTKEYF_SHIFT = 0x01;
constexpr uint8_t HOTKEYF_CONTROL = 0x02;
constexpr uint8_t HOTKEYF_ALT = 0x04;

// String-table ids of the key names.
constexpr unsigned IDS_KEY_CTRL = 64008;
constexpr unsigned IDS_KEY_SHIFT = 64009;
constexpr unsigned IDS_KEY_ALT = 64010;
constexpr unsigned IDS_KEY_DEL = 64011;
constexpr unsigned IDS_KEY_INS = 64012;
constexpr unsigned IDS_KEY_END = 64013;
constexpr unsigned IDS_KEY_HOME = 64014;
constexpr unsigned IDS_KEY_PGDOWN = 64015;
constexpr unsigned IDS_KEY_PGUP = 64016;
constexpr unsigned IDS_KEY_LEFT = 64017;
constexpr unsigned IDS_KEY_UP = 64018;
constexpr unsigned IDS_KEY_RIGHT = 64019;
constexpr unsigned IDS_KEY_DOWN = 64020;

// "Ctrl+", "Shift+" and "Alt+" for the bits 2, 1 and 4, in that order.
std::string HotKeyModifierText(uint8_t modifiers);
// Name of a virtual key without modifiers ("" for keys without a name).
std::string VirtualKeyName(uint8_t vk);
// Modifier names followed by the key's name; empty when the low 16 bits are 0.
std::string HotKeyToText(uint32_t code);

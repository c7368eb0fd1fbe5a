// Hot-key codes as the settings store them: bits 0-7 the virtual key, 0x100 Shift, 0x200
// Ctrl, 0x400 Alt, 0x800 an extended key (the navigation block, keypad Enter and Divide,
// as opposed to the same keys on the keypad). Qt's keys are reached only through this table.
#pragma once
#include <QKeySequence>
#include <cstdint>

constexpr uint32_t HK_SHIFT = 0x100;
constexpr uint32_t HK_CTRL = 0x200;
constexpr uint32_t HK_ALT = 0x400;
constexpr uint32_t HK_EXT = 0x800;

// The virtual key of a Qt key (0 when the table has none) and whether it is the extended one
// (keypad: the keypad modifier of Qt).
struct VirtualKey {
    uint8_t vk = 0;
    bool extended = false;
};
VirtualKey VirtualKeyOfQtKey(int qtKey, bool keypad);
// The Qt key of a virtual key (0 when none); keypad tells whether Qt reports it with the
// keypad modifier.
int QtKeyOfVirtualKey(uint8_t vk, bool extended, bool* keypad = nullptr);

// The first key combination of the sequence as a hot-key code; 0 when empty or unknown.
uint32_t HotKeyFromSequence(const QKeySequence& seq);
QKeySequence SequenceFromHotKey(uint32_t code);

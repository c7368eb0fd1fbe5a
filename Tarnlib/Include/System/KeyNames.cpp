/*
 * Builds the display text of a hot key from a packed code. HotKeyToText hands the second byte to
 * HotKeyModifierText and the low byte to VirtualKeyName and joins the two results. Both helpers
 * call EnsureKeyStrings before LoadStr, so callers need no set-up step. VirtualKeyName asks the
 * string table first, then computes digits, letters and function keys, and searches kLayoutNames
 * last.
 */
#include "KeyNames.h"

#include "STLHelper.h"
#include "StringTable.h"

namespace {

// The text for IDS_KEY_PGUP is split in two literals because a hex escape takes in all hex digits
// that follow it, and c is one.
const StrTableEntry kKeyStrings[] = {
    {IDS_KEY_CTRL, "Ctrl", "Ctrl"},
    {IDS_KEY_SHIFT, "Shift", "Maj"},
    {IDS_KEY_ALT, "Alt", "Alt"},
    {IDS_KEY_DEL, "Del", "Suppr"},
    {IDS_KEY_INS, "Ins", "Inser"},
    {IDS_KEY_END, "End", "Fin"},
    {IDS_KEY_HOME, "Home", "Origine"},
    {IDS_KEY_PGDOWN, "PgDown", "Pg.Suiv"},
    {IDS_KEY_PGUP, "PgUp",
        "Pg.Pr\xC3\xA9"
        "c"},
    {IDS_KEY_LEFT, "Left Arrow", "Gauche"},
    {IDS_KEY_UP, "Up Arrow", "Haut"},
    {IDS_KEY_RIGHT, "Right Arrow", "Droite"},
    {IDS_KEY_DOWN, "Down Arrow", "Bas"},
};

// Registered on first use, so the table is there whichever of our functions is linked in.
void EnsureKeyStrings()
{
    // A local static is initialised once even when threads race here, so later calls register
    // nothing again.
    static const bool registered = RegisterStringTable(kKeyStrings, sizeof kKeyStrings / sizeof kKeyStrings[0]);
    (void)registered;
}

struct KeyName {
    uint8_t vk;
    const char* name;
};

// Names the keyboard layout gives the keys that are not taken from the string table.
constexpr KeyName kLayoutNames[] = {
    {0x03, "Break"},
    {0x08, "Backspace"},
    {0x09, "Tab"},
    {0x0C, "Num 5"},
    {0x0D, "Enter"},
    {0x10, "Shift"},
    {0x11, "Ctrl"},
    {0x12, "Alt"},
    {0x13, "Pause"},
    {0x14, "Caps Lock"},
    {0x1B, "Esc"},
    {0x20, "Space"},
    {0x2C, "Prnt Scrn"},
    {0x5B, "Left Super"},
    {0x5C, "Right Super"},
    {0x5D, "Application"},
    {0x6A, "Num *"},
    {0x6B, "Num +"},
    {0x6D, "Num -"},
    {0x6E, "Num Del"},
    {0x6F, "Num /"},
    {0x90, "Num Lock"},
    {0x91, "Scroll Lock"},
    {0xBA, ";"},
    {0xBB, "="},
    {0xBC, ","},
    {0xBD, "-"},
    {0xBE, "."},
    {0xBF, "/"},
    {0xC0, "`"},
    {0xDB, "["},
    {0xDC, "\\"},
    {0xDD, "]"},
    {0xDE, "'"},
    {0xE2, "\\"},
};

} // namespace

// Each name brings its own plus sign, so a key name can follow directly: 0x03 gives Ctrl+Shift+ in
// English. Bits outside the three tested add nothing.
std::string HotKeyModifierText(uint8_t modifiers)
{
    EnsureKeyStrings();
    std::string text;
    if (modifiers & HOTKEYF_CONTROL)
        text += LoadStr(IDS_KEY_CTRL) + "+";
    if (modifiers & HOTKEYF_SHIFT)
        text += LoadStr(IDS_KEY_SHIFT) + "+";
    if (modifiers & HOTKEYF_ALT)
        text += LoadStr(IDS_KEY_ALT) + "+";
    return text;
}

std::string VirtualKeyName(uint8_t vk)
{
    EnsureKeyStrings();
    switch (vk) {
    case 0x21: return LoadStr(IDS_KEY_PGUP);
    case 0x22: return LoadStr(IDS_KEY_PGDOWN);
    case 0x23: return LoadStr(IDS_KEY_END);
    case 0x24: return LoadStr(IDS_KEY_HOME);
    case 0x25: return LoadStr(IDS_KEY_LEFT);
    case 0x26: return LoadStr(IDS_KEY_UP);
    case 0x27: return LoadStr(IDS_KEY_RIGHT);
    case 0x28: return LoadStr(IDS_KEY_DOWN);
    case 0x2D: return LoadStr(IDS_KEY_INS);
    case 0x2E: return LoadStr(IDS_KEY_DEL);
    default: break;
    }
    // The codes of these keys equal their ASCII characters.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return std::string(1, static_cast<char>(vk));
    if (vk >= 0x60 && vk <= 0x69)
        return "Num " + std::string(1, static_cast<char>('0' + vk - 0x60));
    // 0x70 gives F1 and 0x87 gives F24 (0x87 - 0x70 + 1 = 24).
    if (vk >= 0x70 && vk <= 0x87)
        return FormatStr("F%d", vk - 0x70 + 1);
    for (const KeyName& k : kLayoutNames)
        if (k.vk == vk)
            return k.name;
    return std::string();
}

std::string HotKeyToText(uint32_t code)
{
    // Bits above the low 16 are ignored. 0x0341 splits into modifiers 3 and key 0x41, in English
    // Ctrl+Shift+A.
    if ((code & 0xFFFF) == 0)
        return std::string();
    return HotKeyModifierText(static_cast<uint8_t>(code >> 8)) + VirtualKeyName(static_cast<uint8_t>(code & 0xFF));
}

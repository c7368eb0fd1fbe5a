/*
 * Translates between Qt keys and Windows virtual-key codes, and packs a key with its modifiers
 * into one hot-key number. HotKeyFromSequence works through VirtualKeyOfQtKey, SequenceFromHotKey
 * through QtKeyOfVirtualKey. Both directions search kKeys, but letters, digits, function keys and
 * a few keys with two positions are handled in code before the search, so a change to one of those
 * cases has to be made in both functions.
 */
#include "KeyCodes.h"

#include <array>

namespace {

// Both searches stop at the first match, so a second row with the same qt or vk would not be
// reached. Both flags set means one code serves two physical keys, told apart by the keypad
// modifier on Qt's side and by the extended flag on the other.
struct KeyRow {
    int qt;
    uint8_t vk;
    bool extended; // the non-keypad key is the extended one
    bool keypad;   // the non-extended key comes with the keypad modifier
};

// Keys whose code is neither a letter nor a digit.
constexpr KeyRow kKeys[] = {
    {Qt::Key_Backspace, 0x08, false, false},
    {Qt::Key_Tab, 0x09, false, false},
    {Qt::Key_Clear, 0x0C, false, true},
    {Qt::Key_Return, 0x0D, false, false},
    {Qt::Key_Pause, 0x13, false, false},
    {Qt::Key_CapsLock, 0x14, false, false},
    {Qt::Key_Escape, 0x1B, false, false},
    {Qt::Key_Space, 0x20, false, false},
    {Qt::Key_PageUp, 0x21, true, true},
    {Qt::Key_PageDown, 0x22, true, true},
    {Qt::Key_End, 0x23, true, true},
    {Qt::Key_Home, 0x24, true, true},
    {Qt::Key_Left, 0x25, true, true},
    {Qt::Key_Up, 0x26, true, true},
    {Qt::Key_Right, 0x27, true, true},
    {Qt::Key_Down, 0x28, true, true},
    {Qt::Key_Print, 0x2C, true, false},
    {Qt::Key_Insert, 0x2D, true, true},
    {Qt::Key_Delete, 0x2E, true, true},
    {Qt::Key_Help, 0x2F, false, false},
    {Qt::Key_Asterisk, 0x6A, false, true},
    {Qt::Key_Plus, 0x6B, false, true},
    {Qt::Key_Minus, 0x6D, false, true},
    {Qt::Key_Period, 0x6E, false, true},
    {Qt::Key_NumLock, 0x90, true, false},
    {Qt::Key_ScrollLock, 0x91, false, false},
    {Qt::Key_Semicolon, 0xBA, false, false},
    {Qt::Key_Equal, 0xBB, false, false},
    {Qt::Key_Comma, 0xBC, false, false},
    {Qt::Key_BracketLeft, 0xDB, false, false},
    {Qt::Key_Backslash, 0xDC, false, false},
    {Qt::Key_BracketRight, 0xDD, false, false},
    {Qt::Key_Apostrophe, 0xDE, false, false},
    {Qt::Key_QuoteLeft, 0xC0, false, false},
    {Qt::Key_VolumeMute, 0xAD, true, false},
    {Qt::Key_VolumeDown, 0xAE, true, false},
    {Qt::Key_VolumeUp, 0xAF, true, false},
    {Qt::Key_MediaNext, 0xB0, true, false},
    {Qt::Key_MediaPrevious, 0xB1, true, false},
    {Qt::Key_MediaStop, 0xB2, true, false},
    {Qt::Key_MediaTogglePlayPause, 0xB3, true, false},
};

} // namespace

VirtualKey VirtualKeyOfQtKey(int qtKey, bool keypad)
{
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return {static_cast<uint8_t>('A' + (qtKey - Qt::Key_A)), false};
    // Keypad digits have codes of their own: Key_5 gives 0x35 from the main row and 0x65 from the
    // keypad.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return {static_cast<uint8_t>((keypad ? 0x60 : '0') + (qtKey - Qt::Key_0)), false};
    // The range ends at F24 = 0x70 + 23 = 0x87, the same bound QtKeyOfVirtualKey tests.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return {static_cast<uint8_t>(0x70 + (qtKey - Qt::Key_F1)), false};
    // Enter and Return share 0x0D and differ only in the extended flag; Return is found in the
    // table.
    if (qtKey == Qt::Key_Enter)
        return {0x0D, true};
    if (qtKey == Qt::Key_Slash)
        return keypad ? VirtualKey {0x6F, true} : VirtualKey {0xBF, false};
    // kKeys lists Minus and Period under their keypad codes, so the main-block keys must be caught
    // before the search.
    if (qtKey == Qt::Key_Minus && !keypad)
        return {0xBD, false};
    if (qtKey == Qt::Key_Period && !keypad)
        return {0xBE, false};
    for (const KeyRow& k : kKeys)
        if (k.qt == qtKey) {
            // Left without the keypad modifier gives 0x25 extended, with it 0x25 not extended.
            if (k.extended && k.keypad)
                return {k.vk, !keypad};
            return {k.vk, k.extended};
        }
    return {};
}

int QtKeyOfVirtualKey(uint8_t vk, bool extended, bool* keypad)
{
    bool pad = false;
    int key = 0;
    if (vk >= 'A' && vk <= 'Z')
        key = Qt::Key_A + (vk - 'A');
    else if (vk >= '0' && vk <= '9')
        key = Qt::Key_0 + (vk - '0');
    else if (vk >= 0x60 && vk <= 0x69) {
        key = Qt::Key_0 + (vk - 0x60);
        pad = true;
    } else if (vk >= 0x70 && vk <= 0x87)
        key = Qt::Key_F1 + (vk - 0x70);
    else if (vk == 0x0D)
        key = extended ? Qt::Key_Enter : Qt::Key_Return;
    else if (vk == 0x6F) {
        key = Qt::Key_Slash;
        pad = true;
    } else if (vk == 0xBF)
        key = Qt::Key_Slash;
    else if (vk == 0xBD)
        key = Qt::Key_Minus;
    else if (vk == 0xBE)
        key = Qt::Key_Period;
    else {
        for (const KeyRow& k : kKeys)
            if (k.vk == vk) {
                key = k.qt;
                // Mirrors the rule of VirtualKeyOfQtKey: a key with two positions is on the keypad
                // when not extended, any other row states it outright.
                pad = k.extended && k.keypad ? !extended : k.keypad;
                break;
            }
    }
    if (keypad)
        *keypad = pad;
    return key;
}

uint32_t HotKeyFromSequence(const QKeySequence& seq)
{
    if (seq.isEmpty())
        return 0;
    const QKeyCombination c = seq[0];
    const Qt::KeyboardModifiers m = c.keyboardModifiers();
    const VirtualKey v = VirtualKeyOfQtKey(c.key(), m & Qt::KeypadModifier);
    // Without a known key the modifiers are dropped too, so a nonzero result has a key in its low
    // byte.
    if (v.vk == 0)
        return 0;
    // Ctrl+Alt+Left of the navigation block becomes 0x25 + 0x200 + 0x400 + 0x800 = 0xE25.
    uint32_t code = v.vk;
    if (m & Qt::ShiftModifier)
        code |= HK_SHIFT;
    if (m & Qt::ControlModifier)
        code |= HK_CTRL;
    if (m & Qt::AltModifier)
        code |= HK_ALT;
    if (v.extended)
        code |= HK_EXT;
    return code;
}

QKeySequence SequenceFromHotKey(uint32_t code)
{
    bool keypad = false;
    // The low byte and HK_EXT alone choose the key: 0xE25 gives the navigation block's Left, 0x625
    // the keypad's, which gets the keypad modifier below.
    const int key = QtKeyOfVirtualKey(static_cast<uint8_t>(code & 0xFF), code & HK_EXT, &keypad);
    if (key == 0)
        return QKeySequence();
    Qt::KeyboardModifiers m;
    if (code & HK_SHIFT)
        m |= Qt::ShiftModifier;
    if (code & HK_CTRL)
        m |= Qt::ControlModifier;
    if (code & HK_ALT)
        m |= Qt::AltModifier;
    if (keypad)
        m |= Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(m, static_cast<Qt::Key>(key)));
}

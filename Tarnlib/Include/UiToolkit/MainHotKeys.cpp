/*
 * Holds the default hot keys of the main frame and the English and French names they are listed
 * under. Each kTable row joins an id, a key code, a string id and a command; the string id leads
 * to the entry in kHotKeysStrings. The names are registered during static initialization, and
 * MainFrameHotKeys hands out a view of the table.
 */
#include "MainHotKeys.h"

#include "CommandIds.h"
#include "StringTable.h"

#include <iterator>

namespace {

// Ctrl+Alt and Alt with an extended key, as the key codes store them.
constexpr uint16_t CtrlAlt(uint8_t vk)
{
    // 0x0600 is HK_CTRL | HK_ALT, so CtrlAlt('P') is 0x650.
    return 0x0600 | vk;
}
constexpr uint16_t AltExt(uint8_t vk)
{
    // 0x0C00 is HK_ALT | HK_EXT: AltExt(0x24) is 0xC24, Alt with Home of the navigation block and
    // not of the keypad.
    return 0x0C00 | vk;
}

// Table order is the options page's order: id 22 stands before 13.
constexpr HotKeyDefault kTable[] = {
    {1, CtrlAlt(0x79), 58593, 0},
    {2, CtrlAlt('P'), 58594, Cmd::kPlay},
    {3, CtrlAlt('T'), 58595, Cmd::kStop},
    {4, CtrlAlt('U'), 58596, Cmd::kPause},
    {5, AltExt(0x24), 58597, Cmd::kHome},
    {6, AltExt(0x21), 58598, Cmd::kRight},
    {7, AltExt(0x22), 58599, Cmd::kLeft},
    {8, CtrlAlt('D'), 58600, Cmd::kSlower},
    {9, CtrlAlt('N'), 58601, Cmd::kNormalSpeed},
    {10, CtrlAlt('I'), 58602, Cmd::kFaster},
    {11, CtrlAlt(0x71), 58603, Cmd::kNewBookmark},
    {12, CtrlAlt('Q'), 58604, Cmd::kAPauseSet},
    {22, CtrlAlt('M'), 58614, Cmd::kJoined},
    {13, CtrlAlt('0'), 58605, Cmd::kPlayAll},
    {14, CtrlAlt('1'), 58606, Cmd::kChnlFirst},
    {15, CtrlAlt('2'), 58607, Cmd::kChnlFirst + 1},
    {16, CtrlAlt('3'), 58608, Cmd::kChnlFirst + 2},
    {17, CtrlAlt('4'), 58609, Cmd::kChnlFirst + 3},
    {18, CtrlAlt('5'), 58610, Cmd::kChnlFirst + 4},
    {19, CtrlAlt('6'), 58611, Cmd::kChnlFirst + 5},
    {20, CtrlAlt('7'), 58612, Cmd::kChnlFirst + 6},
    {21, CtrlAlt('8'), 58613, Cmd::kChnlFirst + 7},
};

// Each string id used in kTable needs an entry here. These are sorted by string id, so 58614 comes
// last although its hot key stands in the middle of kTable.
const StrTableEntry kHotKeysStrings[] = {
    {58593, "Minimize / restore", "Réduire / restaurer"},
    {58594, "Play / stop play", "Lecture / arrêt de la lecture"},
    {58595, "Stop", "Arrêt"},
    {58596, "Pause / continue", "Pause / reprise"},
    {58597, "Go to home", "Aller au début"},
    {58598, "Go to right", "Aller à droite"},
    {58599, "Go to left", "Aller à gauche"},
    {58600, "Decrease play speed", "Ralentir la lecture"},
    {58601, "Normal play speed", "Vitesse de lecture normale"},
    {58602, "Increase play speed", "Accélérer la lecture"},
    {58603, "New bookmark", "Nouveau signet"},
    {58604, "Autopause parameters", "Paramètres de la pause automatique"},
    {58605, "Play all channels", "Lire tous les canaux"},
    {58606, "Play channel 1", "Lire le canal 1"},
    {58607, "Play channel 2", "Lire le canal 2"},
    {58608, "Play channel 3", "Lire le canal 3"},
    {58609, "Play channel 4", "Lire le canal 4"},
    {58610, "Play channel 5", "Lire le canal 5"},
    {58611, "Play channel 6", "Lire le canal 6"},
    {58612, "Play channel 7", "Lire le canal 7"},
    {58613, "Play channel 8", "Lire le canal 8"},
    {58614, "Switch channel mixing mode", "Changer le mode de mixage des canaux"},
};
// The variable exists for its initializer, which makes the registration call.
const bool kHotKeysRegistered = RegisterStringTable(kHotKeysStrings, std::size(kHotKeysStrings));

} // namespace

std::span<const HotKeyDefault> MainFrameHotKeys()
{
    (void)kHotKeysRegistered;
    // The table has static storage, so the span stays valid for the whole run.
    return kTable;
}

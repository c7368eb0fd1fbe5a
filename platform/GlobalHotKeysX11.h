// System-wide hot keys on an X server: each combination is a passive key grab on the root
// window, made once per lock state (NumLock, CapsLock) so that the locks do not hide a press.
// The caller hands over the connection its toolkit reads events from and passes each event
// it reads to IdOfEvent. Qt-free.
#pragma once
#include <cstdint>
#include <vector>

struct xcb_connection_t;
struct _XCBKeySymbols;

// Modifier bits of a combination as the settings store them.
constexpr uint8_t HOTKEY_MOD_SHIFT = 0x01;
constexpr uint8_t HOTKEY_MOD_CONTROL = 0x02;
constexpr uint8_t HOTKEY_MOD_ALT = 0x04;

class CGlobalHotKeysX11 {
public:
    // root: the root window of the screen the grabs are made on.
    CGlobalHotKeysX11(xcb_connection_t* conn, uint32_t root);
    ~CGlobalHotKeysX11();
    CGlobalHotKeysX11(const CGlobalHotKeysX11&) = delete;
    CGlobalHotKeysX11& operator=(const CGlobalHotKeysX11&) = delete;

    // Grabs the combination for id. False when the key has no key code here, when this
    // table already holds the combination, or when the server refuses (another client
    // holds it); nothing stays grabbed then.
    bool Grab(uint16_t id, uint8_t modifiers, uint8_t virtualKey);
    // Releases the grabs of id; false when id holds none.
    bool Ungrab(uint16_t id);
    // The id whose combination a key-press event is; 0 for every other event.
    uint16_t IdOfEvent(const void* xcbEvent) const;

    // The X key symbol of a virtual key; 0 for keys without one.
    static uint32_t KeySymOfVirtualKey(uint8_t virtualKey);
    // X modifier mask of the modifier bits.
    static uint16_t ModMaskOf(uint8_t modifiers);
    // The modifier bit NumLock sets on this server's keyboard map; 0 without a NumLock key.
    uint16_t NumLockMask() const;
    // The lock states each combination is grabbed in.
    const std::vector<uint16_t>& LockVariants() const { return m_lockVariants; }

private:
    struct Grabbed {
        uint16_t id;
        uint8_t keycode;
        uint16_t mods;
    };
    bool GrabVariants(uint8_t keycode, uint16_t mods);
    void UngrabVariants(uint8_t keycode, uint16_t mods);

    xcb_connection_t* m_conn;
    uint32_t m_root;
    _XCBKeySymbols* m_syms;
    std::vector<Grabbed> m_grabs;
    std::vector<uint16_t> m_lockVariants;
};

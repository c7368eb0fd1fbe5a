/*
 * Translates a virtual key and modifier bits into an X key code and mask, then grabs that pair on
 * the root window once for each lock state. The lock states are worked out in the constructor and
 * stay fixed, so grabbing and releasing walk the same list. Successful grabs go into a table,
 * which IdOfEvent searches with the lock bits removed from the event, and which the destructor
 * empties.
 */
#include "GlobalHotKeysX11.h"

#include <algorithm>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

constexpr uint32_t kNumLockSym = 0xff7f;
constexpr uint16_t kComboMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

// A run of virtual keys, both ends included, whose symbols rise by one with each key.
struct KeyRange {
    uint8_t firstVk, lastVk;
    uint32_t firstSym;
};
// Virtual keys whose symbols run in step.
constexpr KeyRange kRanges[] = {
    {'0', '9', '0'}, {'A', 'Z', 'a'}, {0x21, 0x22, 0xff55}, // Page Up, Page Down
    {0x25, 0x28, 0xff51},                                   // Left, Up, Right, Down
    {0x60, 0x69, 0xffb0},                                   // keypad 0-9
    {0x6A, 0x6B, 0xffaa},                                   // keypad * +
    {0x6D, 0x6F, 0xffad},                                   // keypad - . /
    {0x70, 0x87, 0xffbe},                                   // F1-F24
};
struct KeyPair {
    uint8_t vk;
    uint32_t sym;
};
constexpr KeyPair kSingles[] = {
    {0x08, 0xff08},
    {0x09, 0xff09},
    {0x0D, 0xff0d},
    {0x13, 0xff13},
    {0x1B, 0xff1b},
    {0x20, 0x0020},
    {0x23, 0xff57},
    {0x24, 0xff50},
    {0x2D, 0xff63},
    {0x2E, 0xffff},
};

} // namespace

CGlobalHotKeysX11::CGlobalHotKeysX11(xcb_connection_t* conn, uint32_t root)
    : m_conn(conn), m_root(root), m_syms(conn ? xcb_key_symbols_alloc(conn) : nullptr)
{
    const uint16_t numLock = NumLockMask();
    // With NumLock on bit 0x10 the variants become 0, 0x02, 0x10 and 0x12; without a NumLock key
    // the first two are enough.
    m_lockVariants = {0, XCB_MOD_MASK_LOCK};
    if (numLock)
        m_lockVariants.insert(m_lockVariants.end(), {numLock, uint16_t(XCB_MOD_MASK_LOCK | numLock)});
}

uint16_t CGlobalHotKeysX11::NumLockMask() const
{
    if (!m_conn || !m_syms)
        return 0;
    // The modifier whose keys include a NumLock key: the keyboard map says which one it is.
    xcb_keycode_t* numCodes = xcb_key_symbols_get_keycode(m_syms, kNumLockSym);
    xcb_get_modifier_mapping_reply_t* map
        = xcb_get_modifier_mapping_reply(m_conn, xcb_get_modifier_mapping(m_conn), nullptr);
    uint16_t mask = 0;
    if (numCodes && map) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map);
        const int per = map->keycodes_per_modifier;
        // The map holds eight rows of key codes, one row per modifier bit, so a match in row 4
        // gives 1 << 4 = 0x10. A zero entry is an unfilled slot and must not count as a match.
        for (int mod = 0; mod < 8 && !mask; ++mod)
            for (int k = 0; k < per && !mask; ++k)
                for (const xcb_keycode_t* n = numCodes; *n != XCB_NO_SYMBOL && !mask; ++n)
                    if (codes[mod * per + k] != 0 && codes[mod * per + k] == *n)
                        mask = uint16_t(1u << mod);
    }
    std::free(numCodes);
    std::free(map);
    return mask;
}

CGlobalHotKeysX11::~CGlobalHotKeysX11()
{
    // Each Ungrab erases one entry, which is what ends this loop.
    while (!m_grabs.empty())
        Ungrab(m_grabs.back().id);
    if (m_syms)
        xcb_key_symbols_free(m_syms);
}

uint32_t CGlobalHotKeysX11::KeySymOfVirtualKey(uint8_t vk)
{
    // The offset into the range carries over to the symbol: 0x74 lies 4 past 0x70, giving 0xffbe +
    // 4 = 0xffc2. Letters yield the lower-case symbol, so 'B' becomes 'b'.
    for (const KeyRange& r : kRanges)
        if (vk >= r.firstVk && vk <= r.lastVk)
            return r.firstSym + (vk - r.firstVk);
    for (const KeyPair& p : kSingles)
        if (p.vk == vk)
            return p.sym;
    return 0;
}

uint16_t CGlobalHotKeysX11::ModMaskOf(uint8_t modifiers)
{
    uint16_t mask = 0;
    if (modifiers & HOTKEY_MOD_SHIFT)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & HOTKEY_MOD_CONTROL)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & HOTKEY_MOD_ALT)
        mask |= XCB_MOD_MASK_1;
    return mask;
}

// Takes every lock variant or none. The checked request waits for the server's answer, so a
// refusal is known here and not later as an error event in the caller's loop.
bool CGlobalHotKeysX11::GrabVariants(uint8_t keycode, uint16_t mods)
{
    int made = 0;
    for (uint16_t lock : m_lockVariants) {
        xcb_void_cookie_t c
            = xcb_grab_key_checked(m_conn, 0, m_root, mods | lock, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* err = xcb_request_check(m_conn, c);
        if (err) {
            std::free(err);
            break;
        }
        ++made;
    }
    // The loop stops at the first refusal, so made is also the index of the refused variant and
    // the entries before it are exactly those to release.
    if (made == static_cast<int>(m_lockVariants.size()))
        return true;
    // A refused variant: release what was taken, the combination belongs to someone else.
    for (int i = 0; i < made; ++i)
        xcb_ungrab_key(m_conn, keycode, m_root, mods | m_lockVariants[size_t(i)]);
    xcb_flush(m_conn);
    return false;
}

void CGlobalHotKeysX11::UngrabVariants(uint8_t keycode, uint16_t mods)
{
    for (uint16_t lock : m_lockVariants)
        xcb_ungrab_key(m_conn, keycode, m_root, mods | lock);
    // A round trip: once it returns the server has applied the ungrabs, so a program that
    // grabs the combination next is not refused because our requests were still queued.
    std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
}

bool CGlobalHotKeysX11::Grab(uint16_t id, uint8_t modifiers, uint8_t virtualKey)
{
    const uint32_t sym = KeySymOfVirtualKey(virtualKey);
    if (!m_syms || sym == 0)
        return false;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_syms, sym);
    if (!codes)
        return false;
    // A symbol can sit on several keys; only the first key code is grabbed, and the table stores
    // that same code for matching events.
    const uint8_t keycode = codes[0];
    std::free(codes);
    if (keycode == XCB_NO_SYMBOL)
        return false;
    const uint16_t mods = ModMaskOf(modifiers);
    // The test is on key code and mask, not on the id or the virtual key, so two virtual keys that
    // lead to one key code cannot both be held with the same modifiers.
    const bool held = std::any_of(
        m_grabs.begin(), m_grabs.end(), [&](const Grabbed& g) { return g.keycode == keycode && g.mods == mods; });
    if (held || !GrabVariants(keycode, mods))
        return false;
    m_grabs.push_back({id, keycode, mods});
    return true;
}

bool CGlobalHotKeysX11::Ungrab(uint16_t id)
{
    auto it = std::find_if(m_grabs.begin(), m_grabs.end(), [&](const Grabbed& g) { return g.id == id; });
    if (it == m_grabs.end())
        return false;
    // The entry supplies the key code and mask, so it is erased only after the release.
    UngrabVariants(it->keycode, it->mods);
    m_grabs.erase(it);
    return true;
}

uint16_t CGlobalHotKeysX11::IdOfEvent(const void* xcbEvent) const
{
    const auto* ev = static_cast<const xcb_generic_event_t*>(xcbEvent);
    // The top bit of response_type marks an event sent by another client; masking it off lets such
    // a key press match too.
    if (!ev || (ev->response_type & 0x7f) != XCB_KEY_PRESS)
        return 0;
    const auto* kp = static_cast<const xcb_key_press_event_t*>(xcbEvent);
    // Keeps Shift, Control and Alt only: Control with NumLock on 0x10 arrives as 0x14 and is
    // compared as 0x04. Other modifiers held down are ignored in the same way.
    const uint16_t mods = kp->state & kComboMask;
    for (const Grabbed& g : m_grabs)
        if (g.keycode == kp->detail && g.mods == mods)
            return g.id;
    return 0;
}

// A second client of the X server the live tests run on: it presses keys through the
// server's test extension and holds key grabs of its own.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

class OtherClient {
public:
    OtherClient() : m_conn(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        m_syms = xcb_key_symbols_alloc(m_conn);
    }
    ~OtherClient()
    {
        xcb_key_symbols_free(m_syms);
        xcb_disconnect(m_conn);
    }
    uint8_t Code(uint32_t sym)
    {
        xcb_keycode_t* c = xcb_key_symbols_get_keycode(m_syms, sym);
        const uint8_t code = c ? c[0] : 0;
        std::free(c);
        return code;
    }
    bool Grab(uint16_t mods, uint32_t sym)
    {
        auto cookie
            = xcb_grab_key_checked(m_conn, 0, m_root, mods, Code(sym), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* err = xcb_request_check(m_conn, cookie);
        std::free(err);
        return err == nullptr;
    }
    void Ungrab(uint16_t mods, uint32_t sym)
    {
        xcb_ungrab_key(m_conn, Code(sym), m_root, mods);
        xcb_flush(m_conn);
    }
    void Press(std::initializer_list<uint32_t> syms) { Press(std::vector<uint32_t>(syms)); }
    // The keys pressed in order and released in reverse, as a chord.
    void Press(const std::vector<uint32_t>& syms)
    {
        for (uint32_t s : syms)
            xcb_test_fake_input(m_conn, XCB_KEY_PRESS, Code(s), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (auto it = std::rbegin(syms); it != std::rend(syms); ++it)
            xcb_test_fake_input(m_conn, XCB_KEY_RELEASE, Code(*it), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_conn);
    }
    // The window that has the server's keyboard focus: where the keys pressed here go.
    uint32_t InputFocus()
    {
        auto* r = xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr);
        const uint32_t focus = r ? r->focus : XCB_NONE;
        std::free(r);
        return focus;
    }
    // A mouse button pressed or released (XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE).
    void Button(uint8_t type, uint8_t button)
    {
        xcb_test_fake_input(m_conn, type, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_conn);
    }

    // Moves the NumLock key from whatever modifier holds it to the modifier numbered mod (0-7)
    // of the server's keyboard map; false when the server refuses.
    bool MoveNumLockTo(int mod)
    {
        const uint8_t num = Code(0xff7f);
        auto* map = xcb_get_modifier_mapping_reply(m_conn, xcb_get_modifier_mapping(m_conn), nullptr);
        if (!map || !num) {
            std::free(map);
            return false;
        }
        const int per = map->keycodes_per_modifier;
        std::vector<xcb_keycode_t> codes(
            xcb_get_modifier_mapping_keycodes(map), xcb_get_modifier_mapping_keycodes(map) + 8 * per);
        std::free(map);
        for (xcb_keycode_t& c : codes)
            if (c == num)
                c = 0;
        int slot = 0;
        while (slot < per && codes[size_t(mod * per + slot)] != 0)
            ++slot;
        if (slot == per)
            return false;
        codes[size_t(mod * per + slot)] = num;
        auto* reply = xcb_set_modifier_mapping_reply(
            m_conn, xcb_set_modifier_mapping(m_conn, uint8_t(per), codes.data()), nullptr);
        const bool ok = reply && reply->status == XCB_MAPPING_STATUS_SUCCESS;
        std::free(reply);
        return ok;
    }

private:
    xcb_connection_t* m_conn;
    xcb_window_t m_root;
    xcb_key_symbols_t* m_syms;
};

/*
 * Asks the toolkit for a held mouse button first and the X server only if it reports none.
 */
#include "PointerButtons.h"

#include <QGuiApplication>
#include <xcb/xcb.h>

#include <cstdlib>

bool IsPointerButtonHeld(xcb_connection_t* conn, uint32_t root)
{
    // Waits for the server's reply, which is allocated by xcb and has to be released with free.
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(conn, xcb_query_pointer(conn, root), nullptr);
    if (!reply)
        return false;
    // The mask also carries modifier keys such as Shift, so only the button bits are tested.
    constexpr uint16_t kButtons
        = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;
    const bool held = (reply->mask & kButtons) != 0;
    std::free(reply);
    return held;
}

bool IsPointerButtonHeld()
{
    if (QGuiApplication::mouseButtons() != Qt::NoButton)
        return true;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* conn = x11 ? x11->connection() : nullptr;
    if (!conn)
        return false;
    // The button state is the same on every root window of the display.
    const xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    // rem is zero when no screen is left to read.
    return it.rem && IsPointerButtonHeld(conn, it.data->root);
}

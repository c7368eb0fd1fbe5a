/*
 * Asks the window manager over a private X connection how wide the frame of a window will be, and
 * waits a limited time for the answer. The request is sent only when the root window's
 * _NET_SUPPORTED list names it. The answer arrives as a property on the window itself, so the code
 * subscribes to property changes first, then sends the request, and then alternates between
 * reading the property and waiting for the next change. Replies and the connection are held by
 * smart pointers, so each early return releases them.
 */
#include "WmFrameExtents.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWidget>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>

namespace {

// xcb hands out replies and events as malloc'ed blocks, which have to go back through free, not
// delete.
struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template<class T> using Reply = std::unique_ptr<T, FreeReply>;

// The second argument of xcb_intern_atom is 0, so a name the server does not know yet is created;
// XCB_ATOM_NONE comes back only when the request fails.
xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    const Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window manager lists the request among the hints it supports.
bool WmAnswersRequest(xcb_connection_t* c, xcb_window_t root, xcb_atom_t request)
{
    const Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096), nullptr));
    if (!r || r->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
    // The length is in bytes and each atom takes four, so 240 bytes are 60 atoms.
    const int n = xcb_get_property_value_length(r.get()) / 4;
    return request != XCB_ATOM_NONE && std::find(atoms, atoms + n, request) != atoms + n;
}

bool ReadExtents(xcb_connection_t* c, xcb_window_t w, xcb_atom_t extents, QMargins* out)
{
    const Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    // Exactly four 32-bit values are accepted, 16 bytes; a missing or differently shaped property
    // leaves out untouched.
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) != 16)
        return false;
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    // left, right, top, bottom
    *out = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    return true;
}

// Waits for a change of the window's properties; false when none came in time.
bool WaitForPropertyChange(xcb_connection_t* c, const QElapsedTimer& clock, int timeoutMs)
{
    for (;;) {
        // Events already read into xcb's queue, for instance while a reply was awaited, no longer
        // make the socket readable, so the queue is emptied before poll. The mask drops the top
        // bit, which marks events sent by another client.
        while (const Reply<xcb_generic_event_t> e {xcb_poll_for_event(c)})
            if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
                return true;
        // The clock runs on over all waits, so unrelated changes cannot extend the limit: with 300
        // ms allowed and 120 gone, poll waits 180 at most.
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0 || xcb_connection_has_error(c))
            return false;
        pollfd p {xcb_get_file_descriptor(c), POLLIN, 0};
        if (::poll(&p, 1, left) <= 0)
            return false;
    }
}

} // namespace

bool RequestFrameExtents(QWidget* window, QMargins* out, int timeoutMs)
{
    if (!window || !qGuiApp || !qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        return false;
    const auto w = static_cast<xcb_window_t>(window->winId());
    // A connection of its own: the answer is waited for without running the program's events.
    const QByteArray display = qgetenv("DISPLAY");
    xcb_connection_t* c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> conn(c, xcb_disconnect);
    if (xcb_connection_has_error(c))
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS"), extents = Atom(c, "_NET_FRAME_EXTENTS");
    if (!WmAnswersRequest(c, root, request))
        return false;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Selected before the request goes out, so that a quick answer cannot slip by unnoticed. Event
    // masks belong to a connection, so the one Qt set for this window stays as it is.
    xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &mask);
    xcb_client_message_event_t ev {};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = request;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
    QElapsedTimer clock;
    clock.start();
    // Reads before the first wait because the property may already be there. A change of some
    // other property only leads to one more read.
    do {
        if (ReadExtents(c, w, extents, out))
            return true;
    } while (WaitForPropertyChange(c, clock, timeoutMs));
    return false;
}

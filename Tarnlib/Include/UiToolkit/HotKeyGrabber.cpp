#include "HotKeyGrabber.h"

#include "GlobalHotKeysX11.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <xcb/xcb.h>

#include <cstdlib>

namespace {
// Under a Wayland session Qt may still talk to an X server (XWayland), but grabs there only see
// the keys of X clients: no system-wide keys.
bool IsWaylandSession()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE") == "wayland" || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// The root window of the display's default screen (":0.1" names screen 1), where the toolkit's
// windows are; the first screen when the name gives none.
const xcb_screen_t* DefaultScreen(xcb_connection_t* conn)
{
    int wanted = 0, display = 0;
    char* host = nullptr;
    if (xcb_parse_display(nullptr, &host, &display, &wanted))
        std::free(host);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < wanted && it.rem > 1; ++i)
        xcb_screen_next(&it);
    return it.rem ? it.data : nullptr;
}
} // namespace

std::unique_ptr<CHotKeyGrabber> CHotKeyGrabber::ForThisDisplay(PressFn onPress)
{
    if (IsWaylandSession())
        return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* conn = x11 ? x11->connection() : nullptr;
    if (!conn)
        return nullptr;
    const xcb_screen_t* screen = DefaultScreen(conn);
    if (!screen)
        return nullptr;
    auto grabs = std::make_unique<CGlobalHotKeysX11>(conn, screen->root);
    return std::unique_ptr<CHotKeyGrabber>(new CHotKeyGrabber(std::move(grabs), std::move(onPress)));
}

CHotKeyGrabber::CHotKeyGrabber(std::unique_ptr<CGlobalHotKeysX11> grabs, PressFn onPress)
    : m_grabs(std::move(grabs)), m_onPress(std::move(onPress))
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

CHotKeyGrabber::~CHotKeyGrabber()
{
    *m_alive = false;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool CHotKeyGrabber::Grab(uint16_t id, uint8_t modifiers, uint8_t virtualKey)
{
    return m_grabs->Grab(id, modifiers, virtualKey);
}

bool CHotKeyGrabber::Ungrab(uint16_t id)
{
    return m_grabs->Ungrab(id);
}

bool CHotKeyGrabber::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const uint16_t id = m_grabs->IdOfEvent(message);
    if (id == 0)
        return false;
    std::weak_ptr<bool> alive = m_alive;
    QTimer::singleShot(0, QCoreApplication::instance(), [this, alive, id] {
        if (alive.lock() && m_onPress)
            m_onPress(id);
    });
    return true;
}

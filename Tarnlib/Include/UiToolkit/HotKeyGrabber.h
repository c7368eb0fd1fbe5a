// The display's system-wide key grabs for one hot-key table: grabs through the X server's
// connection that Qt reads, and turns the presses Qt's event loop sees into calls of the
// table's handler, queued so that a command never runs inside the event dispatch.
#pragma once
#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <functional>
#include <memory>

class CGlobalHotKeysX11;

class CHotKeyGrabber : public QAbstractNativeEventFilter {
public:
    using PressFn = std::function<void(uint16_t id)>;
    // Null when the display offers no system-wide grabs: any platform but xcb (offscreen), and
    // every Wayland session.
    static std::unique_ptr<CHotKeyGrabber> ForThisDisplay(PressFn onPress);
    ~CHotKeyGrabber() override;

    bool Grab(uint16_t id, uint8_t modifiers, uint8_t virtualKey);
    bool Ungrab(uint16_t id);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    CHotKeyGrabber(std::unique_ptr<CGlobalHotKeysX11> grabs, PressFn onPress);

    std::unique_ptr<CGlobalHotKeysX11> m_grabs;
    PressFn m_onPress;
    // Lets a queued press see whether its grabber still exists.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

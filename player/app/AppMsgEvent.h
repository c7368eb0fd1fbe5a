// One private window message as a posted Qt event. The event owns whatever the message carries
// beyond its two numbers (a path text, an open request, ...): the sender hands it over with the
// event and never touches it again, and it goes with the event also when the receiver refuses
// the request or the event is never delivered.
#pragma once
#include "Msg.h"

#include <QEvent>
#include <QObject>

#include <any>
#include <cstdint>
#include <utility>

class AppMsgEvent : public QEvent {
public:
    static QEvent::Type EventType();

    explicit AppMsgEvent(Msg msg, intptr_t wParam = 0, intptr_t lParam = 0, std::any payload = {});

    Msg GetMsg() const { return m_msg; }
    intptr_t WParam() const { return m_wParam; }
    intptr_t LParam() const { return m_lParam; }
    // The payload when it is of type T, else null.
    template<class T> T* Payload() { return std::any_cast<T>(&m_payload); }
    bool HasPayload() const { return m_payload.has_value(); }

private:
    Msg m_msg;
    intptr_t m_wParam;
    intptr_t m_lParam;
    std::any m_payload;
};

// Posts to the target's thread; a null target drops the message and its payload.
void PostAppMsg(QObject* target, Msg msg, intptr_t wParam = 0, intptr_t lParam = 0, std::any payload = {});

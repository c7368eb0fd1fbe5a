// A foot-control message posted to a Qt object on the UI thread: the message number and its
// two parameters (the pedal message, the vendor switches' switch codes).
#pragma once
#include <QEvent>

#include <cstdint>

class QObject;

class FCtrlMsgEvent : public QEvent {
public:
    static QEvent::Type EventType();
    FCtrlMsgEvent(int msg, intptr_t wParam, intptr_t lParam);

    int Msg() const { return m_msg; }
    intptr_t WParam() const { return m_wParam; }
    intptr_t LParam() const { return m_lParam; }

private:
    int m_msg;
    intptr_t m_wParam;
    intptr_t m_lParam;
};

// Posts the message to the target's thread (any thread may post); null drops it.
void PostFCtrlMsg(QObject* target, int msg, intptr_t wParam, intptr_t lParam);

#include "FCtrlMsgEvent.h"

#include <QCoreApplication>

QEvent::Type FCtrlMsgEvent::EventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

FCtrlMsgEvent::FCtrlMsgEvent(int msg, intptr_t wParam, intptr_t lParam)
    : QEvent(EventType()), m_msg(msg), m_wParam(wParam), m_lParam(lParam)
{ }

void PostFCtrlMsg(QObject* target, int msg, intptr_t wParam, intptr_t lParam)
{
    if (target)
        QCoreApplication::postEvent(target, new FCtrlMsgEvent(msg, wParam, lParam));
}

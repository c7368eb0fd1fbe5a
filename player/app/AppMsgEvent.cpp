/*
 * Gives the program's messages one Qt event type and posts them with their payload, once the
 * compiler has checked that the numbers shared with the work file agree.
 */
#include "AppMsgEvent.h"

#include "WorkMsg.h"

#include <QCoreApplication>

// The work file posts some of these messages under its own names: the numbers must agree.
static_assert(int(Msg::PlayStop) == WMUSER_PlayStop && int(Msg::LongOpEnd) == WMUSER_LongOpEnd);
static_assert(int(Msg::Progress) == WMUSER_Progress && int(Msg::OnlineWait) == WMUSER_OnlineWait);
static_assert(int(Msg::SpeechOpt) == WMUSER_SpeechOpt && int(Msg::VideoStream) == WMUSER_VideoStream);
static_assert(int(Msg::UpdateView) == WMUSER_UpdateView && int(Msg::UpdateStatus) == WMUSER_UpdateStatus);
static_assert(int(Msg::PlayedPos) == WMUSER_PlayedPos && int(Msg::SkipArea) == WMUSER_SkipArea);

QEvent::Type AppMsgEvent::EventType()
{
    // registerEventType hands out a new number on each call, so the first is kept; otherwise a
    // receiver comparing an event's type with EventType() would never find a match.
    static const int t = QEvent::registerEventType();
    return QEvent::Type(t);
}

AppMsgEvent::AppMsgEvent(Msg msg, intptr_t wParam, intptr_t lParam, std::any payload)
    : QEvent(EventType()), m_msg(msg), m_wParam(wParam), m_lParam(lParam), m_payload(std::move(payload))
{ }

void PostAppMsg(QObject* target, Msg msg, intptr_t wParam, intptr_t lParam, std::any payload)
{
    if (target)
        PostCrossThread(target, new AppMsgEvent(msg, wParam, lParam, std::move(payload)));
}

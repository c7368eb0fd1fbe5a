#include "FCtrlWnd.h"

#include "FCtrlMsgEvent.h"
#include "FootCtrl.h"
#include "WndGuard.h"

#include <QTimerEvent>

namespace {
constexpr const char* kSiteWndProc = "76HEES475BBYHX9";
}

CFCtrlWnd::CFCtrlWnd(CFootCtrl& ctrl) : m_ctrl(ctrl)
{
    m_swWnd.size = sizeof(FootSwWnd);
    m_swWnd.ctx = this;
    m_swWnd.post = &CFCtrlWnd::PostFromLibrary;
}

CFCtrlWnd::~CFCtrlWnd()
{
    KillTimer();
}

void CFCtrlWnd::StartTimer(int periodMs)
{
    KillTimer();
    m_timerId = startTimer(periodMs, Qt::PreciseTimer);
}

void CFCtrlWnd::KillTimer()
{
    if (m_timerId != 0)
        killTimer(m_timerId);
    m_timerId = 0;
}

void CFCtrlWnd::PostFromLibrary(void* ctx, uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    PostFCtrlMsg(static_cast<CFCtrlWnd*>(ctx), int(msg), intptr_t(wParam), lParam);
}

bool CFCtrlWnd::event(QEvent* e)
{
    if (e->type() == QEvent::Timer && static_cast<QTimerEvent*>(e)->timerId() == m_timerId && m_timerId != 0)
        return CWndGuard::Run(kSiteWndProc, e, [this] {
            m_ctrl.OnEvent(0);
            return true;
        });
    if (e->type() != FCtrlMsgEvent::EventType())
        return QObject::event(e);
    const auto* m = static_cast<const FCtrlMsgEvent*>(e);
    if (m->Msg() != FOOTSW_MSG_SWITCH)
        return true;
    return CWndGuard::Run(kSiteWndProc, e, [this, m] {
        m_ctrl.OnEvent(uint32_t(m->WParam()));
        return true;
    });
}

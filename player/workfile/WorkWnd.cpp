/*
 * Brings playback messages and timer ticks to one installed handler. Timer requests are posted as
 * messages too, and event turns them into QTimer calls, so the timers are created where events are
 * handled. Ticks and messages meet in Dispatch, which runs the handler inside the process-wide
 * guard if one is set.
 */
#include "WorkWnd.h"

#include <QThread>

namespace {
// Private messages of the window to itself.
constexpr uint32_t kSetTimer = 0x7F01, kKillTimer = 0x7F02;

std::mutex g_guardLock;
CWorkWnd::Guard g_guard;

CWorkWnd::Guard CurrentGuard()
{
    std::lock_guard lock(g_guardLock);
    return g_guard;
}
} // namespace

void CWorkWnd::SetGuard(Guard guard)
{
    std::lock_guard lock(g_guardLock);
    g_guard = std::move(guard);
}

CWorkWnd::CWorkWnd(CWorkFile* owner) : m_pOwner(owner) { }

CWorkWnd::~CWorkWnd() = default;

void CWorkWnd::SetHandler(Handler h)
{
    // Wrapping an empty handler would give a non-empty lambda that throws when called, and
    // Dispatch could no longer see that none is installed.
    if (!h)
        return SetHandler(PlayHandler {});
    SetHandler(PlayHandler([h = std::move(h)](uint32_t msg, intptr_t w, intptr_t l, uint32_t) { h(msg, w, l); }));
}

void CWorkWnd::SetHandler(PlayHandler h)
{
    std::lock_guard lock(cs);
    m_handler = std::move(h);
}

void CWorkWnd::SetTimer(int id, int ms)
{
    PostWorkMsg(this, kSetTimer, id, ms);
}

void CWorkWnd::KillTimer(int id)
{
    PostWorkMsg(this, kKillTimer, id, 0);
}

bool CWorkWnd::IsTimerActive(int id) const
{
    // Reads the map without a lock, so call it on the window's thread, where event changes it.
    auto it = m_timers.find(id);
    return it != m_timers.end() && it->second->isActive();
}

void CWorkWnd::Dispatch(uint32_t msg, intptr_t w, intptr_t l, uint32_t playNo)
{
    PlayHandler h;
    {
        std::lock_guard lock(cs);
        // Calling a copy after the lock is released lets other threads replace the handler while
        // it runs.
        h = m_handler;
    }
    if (!h)
        return;
    if (const Guard guard = CurrentGuard())
        guard("HU5UGUHMC89MGIA", msg, w, l, [&] { h(msg, w, l, playNo); });
    else
        h(msg, w, l, playNo);
}

bool CWorkWnd::event(QEvent* e)
{
    AcceptCrossThread();
    if (e->type() != WorkMsgEvent::EventType())
        return QObject::event(e);
    auto* m = static_cast<WorkMsgEvent*>(e);
    switch (m->nMsg) {
    case kSetTimer: {
        const int id = int(m->wParam);
        QTimer*& t = m_timers[id];
        // One timer is kept per id: a repeated request restarts it with the new interval instead
        // of connecting a second one.
        if (!t) {
            t = new QTimer(this);
            QObject::connect(t, &QTimer::timeout, this, [this, id] { Dispatch(0, id, 0); });
        }
        t->start(int(m->lParam));
        break;
    }
    case kKillTimer: {
        auto it = m_timers.find(int(m->wParam));
        if (it != m_timers.end())
            it->second->stop();
        break;
    }
    case WMUSER_SkipArea:
    case WMUSER_PlayedPos: Dispatch(m->nMsg, m->wParam, m->lParam, m->nPlayNo); break;
    default: break;
    }
    return true;
}

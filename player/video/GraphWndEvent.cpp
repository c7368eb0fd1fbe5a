/*
 * Carries graph events from whichever thread raises them to the thread this object lives on, and
 * from there to a target object. Attach stores the target and its message numbers, StartNotify
 * opens the switch, and Notify then queues an event and posts a wake-up to the object itself.
 * event() receives that wake-up and OnGraphEvent empties the queue, reporting errors before the
 * target is told. RunOnGui uses the same event() path for arbitrary calls.
 */
#include "GraphWndEvent.h"

#include "ErrTexts.h"
#include "MessError.h"
#include "STLHelper.h"
#include "VideoMsg.h"
#include "VideoStrings.h"
#include "WorkMsg.h"

#include <QThread>

namespace {

// A call to run on the event window's thread.
class GuiCallEvent : public QEvent {
public:
    static QEvent::Type EventType()
    {
        // Registered once, on first use; the static keeps later calls on the same number.
        static const int t = QEvent::registerEventType();
        return QEvent::Type(t);
    }
    explicit GuiCallEvent(std::function<void()> f) : QEvent(EventType()), fn(std::move(f)) { }
    std::function<void()> fn;
};

// Keeps the low 32 bits, so -1 prints as FFFFFFFF.
std::string Hex32(intptr_t v)
{
    return FormatStr("%08X", unsigned(uint64_t(v) & 0xFFFFFFFFu));
}

} // namespace

CGraphWndEvent::CGraphWndEvent(CMessError* err) : m_pErr(err ? err : &CMessError::App())
{
    RegisterVideoStrings();
}

bool CGraphWndEvent::Attach(bool haveGraph, QObject* target, uint32_t errMsg, uint32_t completeMsg,
    const std::string& name, intptr_t notifyParam, int graphId)
{
    // Must come before the lock below: Detach takes m_lock itself and the mutex is not recursive.
    // It also drops events left from the previous graph.
    Detach();
    m_name = name;
    m_nId = graphId;
    if (!haveGraph) {
        m_pErr->SetError("3DY2UWSHPAIISTU", 0x80004003u, "Invalid pointer.");
        Detach();
        return false;
    }
    std::lock_guard<std::mutex> g(m_lock);
    m_attached = true;
    m_nNotifyParam = notifyParam;
    m_target = target;
    m_nErrorMsg = errMsg;
    m_nCompleteMsg = completeMsg;
    return true;
}

// Wake-ups already posted may still arrive afterwards; they find an empty queue and do nothing.
void CGraphWndEvent::Detach()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_attached = false;
    m_notify = false;
    m_events.clear();
    m_target = nullptr;
    m_nErrorMsg = m_nCompleteMsg = 0;
    m_nId = 0;
}

bool CGraphWndEvent::StartNotify()
{
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_attached)
        return false;
    m_notify = true;
    return true;
}

bool CGraphWndEvent::StopNotify()
{
    // Closes the switch for new events; those already queued are still handled.
    std::lock_guard<std::mutex> g(m_lock);
    m_notify = false;
    return true;
}

void CGraphWndEvent::Notify(const GraphEvent& ev)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_attached || !m_notify)
            return;
        m_events.push_back(ev);
    }
    // Posted after the lock is released. One wake-up may drain several events, so later ones can
    // find nothing left.
    PostWorkMsg(this, WMUSER_GraphEvent);
}

void CGraphWndEvent::RunOnGui(std::function<void()> fn)
{
    if (QThread::currentThread() == thread())
        fn();
    else
        PostCrossThread(this, new GuiCallEvent(std::move(fn)));
}

bool CGraphWndEvent::event(QEvent* e)
{
    AcceptCrossThread(); // before the event is looked at: it may come from another thread
    if (e->type() == GuiCallEvent::EventType()) {
        static_cast<GuiCallEvent*>(e)->fn();
        return true;
    }
    if (e->type() == WorkMsgEvent::EventType()) {
        // Other work messages are consumed here without effect.
        if (static_cast<WorkMsgEvent*>(e)->nMsg == WMUSER_GraphEvent)
            OnGraphEvent();
        return true;
    }
    return QObject::event(e);
}

void CGraphWndEvent::OnGraphEvent()
{
    for (;;) {
        GraphEvent ev;
        {
            // The lock covers just the removal, so Notify is not held up while an event is
            // handled.
            std::lock_guard<std::mutex> g(m_lock);
            if (m_events.empty())
                return;
            ev = m_events.front();
            m_events.pop_front();
        }
        switch (ev.code) {
        case EC_COMPLETE: PostToTarget(m_nCompleteMsg, 0); break;
        case EC_ERRORABORT:
        case EC_STREAM_ERROR_STOPPED:
        case EC_ERROR_STILLPLAYING:
        case EC_DEVICE_LOST: OnError(ev); break;
        default: break;
        }
    }
}

void CGraphWndEvent::OnError(const GraphEvent& ev)
{
    if (ev.code == EC_DEVICE_LOST) {
        // For a lost device p2 tells the direction: nonzero means it is available again, zero that
        // it was removed.
        const unsigned id = ev.p2 ? IDS_VID_DEVICE_AVAILABLE : IDS_VID_DEVICE_REMOVED;
        m_pErr->SetError("7D85IHESX9E2D3E", 0, LoadStr(id, m_name.c_str()));
    } else {
        const unsigned id = ev.code == EC_ERRORABORT ? IDS_VID_ABORTED
            : ev.code == EC_STREAM_ERROR_STOPPED     ? IDS_VID_STREAM_STOPPED
                                                     : IDS_VID_RUN_FAILED;
        std::string text;
        // p1 carries the error code; zero leaves out the line that explains it.
        if (ev.p1)
            text = AmErrText(uint32_t(ev.p1)) + "\r\n";
        text += LoadStr(id);
        m_pErr->SetError("D97AWTAK2AD2MGC", uint32_t(ev.p1), text,
            Hex32(ev.code) + " " + Hex32(ev.p2) + " " + Hex32(m_nNotifyParam) + " " + Hex32(m_nId));
    }
    PostToTarget(m_nErrorMsg, ev.code);
}

void CGraphWndEvent::PostToTarget(uint32_t msg, intptr_t l)
{
    // Message 0 means the target did not ask for it, and the QPointer turns null once the target
    // is destroyed.
    if (msg && m_target)
        PostWorkMsg(m_target.data(), msg, m_nId, l);
}

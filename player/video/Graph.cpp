/*
 * Moves a presentation graph between stopped (0), paused (1) and running (2). InitGraph attaches
 * the event window, and a subclass sets m_bBuilt once its pipeline exists; until then the state
 * changes are refused. StartGraph, PauseGraph and StopGraph each hold a Transition while they call
 * the subclass's hook and store the new state, and GetState waits for that to end. The transition
 * mutex is not recursive, so a hook must not start another state change.
 */
#include "Graph.h"

#include "MessError.h"
#include "STLHelper.h"
#include "VideoLog.h"
#include "VideoStrings.h"

#include <chrono>

CGraph::CGraph(CMessError* err, int id) : m_pErr(err ? err : &CMessError::App()), m_nId(id)
{
    RegisterVideoStrings();
}

// No hook is called from here, so a subclass has to stop its pipeline in its own destructor.
CGraph::~CGraph()
{
    ReleaseGraph(true);
}

void CGraph::Prot(const std::string& text, bool deferred)
{
    VideoLog(FormatStr("GRAPH[%d]: %s", m_nId, text.c_str()), deferred);
}

bool CGraph::InitGraph(const GraphEventPrm& prm, bool useCaptureBuilder, CGraphWndEvent* externalEventWnd)
{
    (void)useCaptureBuilder; // a pipeline has no separate builder
    m_bHaveGraph = true;
    if (externalEventWnd) {
        m_pEventWnd = externalEventWnd;
        m_bExtEventWnd = true;
    } else {
        m_pEventWnd = new CGraphWndEvent(m_pErr);
        m_bExtEventWnd = false;
    }
    // After a failed Attach the window stays in m_pEventWnd, and ReleaseGraph(true) is what cleans
    // it up.
    if (!m_pEventWnd->Attach(true, prm.target, prm.nErrorMsg, prm.nCompleteMsg, prm.name, prm.nNotifyParam, m_nId)) {
        m_pErr->AddPoint("MITAI6ESKWF1JXB");
        return false;
    }
    return true;
}

void CGraph::ReleaseGraph(bool full)
{
    if (full && m_pEventWnd) {
        m_pEventWnd->Detach();
        if (!m_bExtEventWnd)
            delete m_pEventWnd;
    }
    m_pEventWnd = nullptr;
    m_bHaveGraph = false;
    m_bBuilt = false;
    m_state = 0;
}

// m_serial is locked in the initialiser list, so m_changing is set only after the previous change
// has ended.
CGraph::Transition::Transition(CGraph& g) : m_g(g), m_serial(g.m_transition)
{
    std::lock_guard<std::mutex> l(m_g.m_stateLock);
    m_g.m_changing = true;
}

// The members are destroyed after this body, so m_changing is cleared while m_serial is still
// held. In the other order it could clear the flag of the next change.
CGraph::Transition::~Transition()
{
    {
        std::lock_guard<std::mutex> l(m_g.m_stateLock);
        m_g.m_changing = false;
    }
    m_g.m_stateCv.notify_all();
}

// Called from inside a transition on the same thread, this waits out the full 100 ms and returns
// 0.
int CGraph::GetState()
{
    if (!m_bBuilt)
        return 0;
    std::unique_lock<std::mutex> l(m_stateLock);
    if (!m_stateCv.wait_for(l, std::chrono::milliseconds(kStateWaitMs), [this] { return !m_changing; }))
        return 0;
    return m_state.load();
}

bool CGraph::StartGraph(CMessError* err)
{
    CMessError local;
    CMessError& e = err ? *err : local;
    if (!m_bBuilt)
        return false;
    const Transition t(*this);
    if (m_state == 2)
        return true;
    Prot("StartGraph >>");
    bool ok = m_pEventWnd && m_pEventWnd->StartNotify();
    if (!ok)
        e.SetError("YGUIF9W4G5CLGDU", 0x80004005u, "Event notification cannot be enabled.");
    else if (!(ok = OnRun(e)))
        e.AddPoint("M6QS35E9R6LRK7I");
    if (ok) {
        m_state = 2;
    } else {
        // The clean-up reports into a throwaway object, so that e keeps the reason why the start
        // failed.
        CMessError ignored;
        OnStop(ignored);
        m_state = 0;
        e.SetText(LoadStr(IDS_VID_GRAPH_NOT_RUNNING) + "\r\n" + e.GetText());
    }
    Prot("StartGraph <<");
    return ok;
}

bool CGraph::PauseGraph()
{
    if (!m_bBuilt)
        return false;
    const Transition t(*this);
    // Pausing a stopped graph succeeds and leaves it stopped.
    if (m_state != 2)
        return true;
    if (!OnPause(*m_pErr)) {
        m_pErr->AddPoint("6MFVJVFUTP47R7X");
        CMessError ignored;
        OnStop(ignored);
        m_state = 0;
        return false;
    }
    m_state = 1;
    return true;
}

bool CGraph::StopGraph()
{
    if (!m_bBuilt)
        return false;
    const Transition t(*this);
    Prot("StopGraph >>");
    bool ok = OnStop(*m_pErr);
    if (!ok)
        m_pErr->AddPoint("RKBM7JD43B9C6QN");
    // The state becomes 0 even when OnStop failed, and the notification is still switched off.
    m_state = 0;
    if (m_pEventWnd && !m_pEventWnd->StopNotify()) {
        m_pErr->SetError("U34HACK7U2GNSU3", 0x80004005u, "Event notification cannot be disabled.");
        ok = false;
    }
    Prot("StopGraph <<");
    return ok;
}

// The state machine of one presentation graph: stopped, paused, running, with its event
// window. A subclass builds the pipeline and does the transitions (OnRun, OnPause, OnStop).
#pragma once
#include "GraphWndEvent.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

class CMessError;

class CGraph {
public:
    static constexpr int kStateWaitMs = 100;

    CGraph(CMessError* err, int id);
    virtual ~CGraph();
    CGraph(const CGraph&) = delete;
    CGraph& operator=(const CGraph&) = delete;

    // Call on the GUI thread: the event window lives there.
    bool InitGraph(const GraphEventPrm& prm, bool useCaptureBuilder, CGraphWndEvent* externalEventWnd);
    void ReleaseGraph(bool full);

    // 0 stopped, 1 paused, 2 running; 0 when not built or when a transition does not end
    // within 100 ms.
    int GetState();
    bool StartGraph(CMessError* err);
    bool PauseGraph();
    bool StopGraph();

    virtual void Prot(const std::string& text, bool deferred = false);
    int GetId() const { return m_nId; }
    bool IsBuilt() const { return m_bBuilt.load(); }
    CMessError* GetErr() const { return m_pErr; }

protected:
    virtual bool OnRun(CMessError& err)
    {
        (void)err;
        return true;
    }
    virtual bool OnPause(CMessError& err)
    {
        (void)err;
        return true;
    }
    virtual bool OnStop(CMessError& err)
    {
        (void)err;
        return true;
    }

    CMessError* m_pErr;
    int m_nId;
    bool m_bHaveGraph = false;
    CGraphWndEvent* m_pEventWnd = nullptr;
    bool m_bExtEventWnd = false;
    std::atomic<bool> m_bBuilt {false};

private:
    // Marks a state change in progress for GetState's bounded wait.
    class Transition {
    public:
        explicit Transition(CGraph& g);
        ~Transition();

    private:
        CGraph& m_g;
        std::lock_guard<std::mutex> m_serial;
    };

    std::mutex m_transition; // serialises the state changes
    std::mutex m_stateLock;  // m_changing, with m_stateCv
    std::condition_variable m_stateCv;
    bool m_changing = false;
    std::atomic<int> m_state {0};
};

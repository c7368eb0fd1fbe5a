// Receives a graph's event notifications on the GUI thread and turns errors into messages for
// the window that built the graph (the player view).
#pragma once
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

class CMessError;

struct GraphEventPrm {
    QObject* target = nullptr; // where errors and completion go
    uint32_t nErrorMsg = 0;
    uint32_t nCompleteMsg = 0; // 0 none
    intptr_t nNotifyParam = 0;
    std::string name;
};

// One queued notification of a graph.
struct GraphEvent {
    int32_t code = 0;
    intptr_t p1 = 0, p2 = 0;
};

class CGraphWndEvent : public QObject {
public:
    explicit CGraphWndEvent(CMessError* err);

    bool Attach(bool haveGraph, QObject* target, uint32_t errMsg, uint32_t completeMsg, const std::string& name,
        intptr_t notifyParam, int graphId);
    void Detach();
    bool StartNotify();
    bool StopNotify();

    // Any thread: queues the event and wakes the GUI thread.
    void Notify(const GraphEvent& ev);
    // Runs a call on the GUI thread (at once when already there).
    void RunOnGui(std::function<void()> fn);
    // Handles the queued events; called for WMUSER_GraphEvent.
    void OnGraphEvent();

protected:
    bool event(QEvent* e) override;

private:
    void OnError(const GraphEvent& ev);
    void PostToTarget(uint32_t msg, intptr_t l);

    CMessError* m_pErr;
    std::mutex m_lock; // the queue and the notify switch
    std::deque<GraphEvent> m_events;
    bool m_attached = false;
    bool m_notify = false;
    std::string m_name;
    int m_nId = 0;
    QPointer<QObject> m_target;
    uint32_t m_nErrorMsg = 0;
    uint32_t m_nCompleteMsg = 0;
    intptr_t m_nNotifyParam = 0;
};

// A manual-reset event: set wakes every waiter and stays set until reset. The request layer's
// completion signal, waited on by session threads with a bound.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

class CNetEvent {
public:
    explicit CNetEvent(bool set = true) : m_set(set) { }

    void Set()
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_set = true;
        }
        m_cv.notify_all();
    }
    void Reset()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_set = false;
    }
    bool IsSet() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_set;
    }
    // True when the event was set within the time.
    bool Wait(int timeoutMs) const
    {
        std::unique_lock<std::mutex> g(m_lock);
        return m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [this] { return m_set; });
    }

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_cv;
    bool m_set;
};

// The program's own passes over the user's search index, run in the background one step of
// priority below normal (nice +1): at start-up, after each search that used the index and when
// the folders dialog changes the index's folders. A pass under way in another process makes a
// request do nothing; one under way here runs once more.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

class CIndexBackground {
public:
    // The process's one background indexer.
    static CIndexBackground& Program();

    ~CIndexBackground();

    // Starts a pass over the index file; while one runs, that pass runs once more after it
    // ends. Nothing when the file does not exist (the user has not made an index).
    void Kick(const std::string& indexPath);
    // Ends a running pass early and waits for it.
    void Shutdown();
    // Waits for the pass under way (tests).
    void Wait();
    int PassesRun() const { return m_passes.load(); }
    // A pass of this process is under way.
    bool IsBusy() const { return m_busy.load() != 0; }

private:
    std::mutex m_lock;     // of the thread object
    std::mutex m_busyLock; // of the busy and again flags together
    bool m_again = false;  // a pass was asked for while one ran
    std::thread m_thread;
    std::atomic<int> m_stop {0};
    std::atomic<int> m_busy {0};
    std::atomic<int> m_passes {0};
};

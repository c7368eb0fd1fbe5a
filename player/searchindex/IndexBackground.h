// The program's own passes over the user's search index, run in the background one step of
// priority below normal (nice +1): at start-up and after each search that used the index. A
// pass already under way, here or in another process, makes a new request do nothing.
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

    // Starts a pass over the index file unless one runs; nothing when the file does not exist
    // (the user has not made an index).
    void Kick(const std::string& indexPath);
    // Ends a running pass early and waits for it.
    void Shutdown();
    // Waits for the pass under way (tests).
    void Wait();
    int PassesRun() const { return m_passes.load(); }

private:
    std::mutex m_lock;
    std::thread m_thread;
    std::atomic<int> m_stop {0};
    std::atomic<int> m_busy {0};
    std::atomic<int> m_passes {0};
};

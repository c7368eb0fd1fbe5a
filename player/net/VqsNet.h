// The network thread of the player: one thread drives one curl multi handle for every request
// to the web access server. Requests are handed in and taken out from any thread; the thread
// is woken for them (curl_multi_wakeup) and runs the transfers' callbacks. The application
// makes one at start-up and installs it; tests make their own.
#pragma once
#include "VqsTransfer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class CVqsNet {
public:
    struct Config {
        // File of the certificate authorities to trust; empty: the system's store. Peer and
        // host checks are always on.
        std::string caFile;
        // The User-Agent text of every request.
        std::string userAgent;
    };

    explicit CVqsNet(Config config);
    ~CVqsNet();
    CVqsNet(const CVqsNet&) = delete;
    CVqsNet& operator=(const CVqsNet&) = delete;

    // The network requests use unless they are given another; null: none installed.
    static void Install(CVqsNet* net);
    static CVqsNet* Installed();

    const Config& GetConfig() const { return m_config; }

    // Starts the transfer after delayMs (0: at once).
    void Add(IVqsTransfer* t, int delayMs = 0);
    // Takes the transfer out (running or waiting to start); OnTransferRemoved(token) follows
    // on the network thread.
    void Remove(IVqsTransfer* t, uint64_t token);
    // Takes the transfer out without a call back; when it returns true, the network thread
    // holds no reference to it (for destructors). False when the thread did not get to it
    // within timeoutMs. The caller must hold no lock that the transfer's callbacks take.
    bool Forget(IVqsTransfer* t, int timeoutMs);
    bool IsNetThread() const { return std::this_thread::get_id() == m_threadId.load(); }

private:
    enum class OpKind { Add, Remove, Forget };
    struct Op {
        OpKind kind;
        IVqsTransfer* t;
        uint64_t token;
        std::chrono::steady_clock::time_point due;
        uint64_t seq;
    };
    struct Delayed {
        IVqsTransfer* t;
        std::chrono::steady_clock::time_point due;
    };

    uint64_t Queue(OpKind kind, IVqsTransfer* t, uint64_t token, int delayMs);
    void Run();
    void ProcessOps();
    void StartDue();
    void Detach(IVqsTransfer* t);
    void ReadDone();
    int NextTimeoutMs();

    Config m_config;
    void* m_multi = nullptr; // CURLM*
    std::mutex m_lock;       // guards m_ops, m_seq and m_doneSeq
    std::condition_variable m_cvDone;
    std::deque<Op> m_ops;
    uint64_t m_seq = 0;
    uint64_t m_doneSeq = 0;
    // Only the network thread touches these.
    std::vector<Delayed> m_delayed;
    std::set<IVqsTransfer*> m_active;
    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_running {true}; // false once the thread has left its loop
    std::atomic<std::thread::id> m_threadId;
    std::thread m_thread;
};

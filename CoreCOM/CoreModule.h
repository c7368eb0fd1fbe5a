// The count of automation objects that clients hold. While it is above 0 the program does not
// simply end; when the last one is let go and the user never took over (the program was asked
// to close by a client), the close completes.
#pragma once
#include <atomic>

class IPlayerCoreHost;

class CCoreModule {
public:
    explicit CCoreModule(IPlayerCoreHost& host) : m_host(host) { }

    // The new count.
    int Lock();
    int Unlock();
    int ObjectCount() const { return m_count.load(); }
    // "Close Application" while clients hold objects: they are left with a dead server.
    void Abandon() { m_count = 0; }

private:
    IPlayerCoreHost& m_host;
    std::atomic<int> m_count {0};
};

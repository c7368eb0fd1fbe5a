// A lock that also sums, in milliseconds over its life, how long it was waited for and how
// long it was held. The sums change atomically, so they can be read at any time; like the
// tick count they are taken from, they wrap at 32 bits.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

class CCritSect {
public:
    using TickFn = uint32_t (*)();
    // tick: the millisecond clock (steady_clock unless given; tests pass a fake one).
    explicit CCritSect(TickFn tick = nullptr);
    CCritSect(const CCritSect&) = delete;
    CCritSect& operator=(const CCritSect&) = delete;

    int32_t WaitTime() const { return m_wait.load(); }
    int32_t HoldTime() const { return m_hold.load(); }
    uint32_t CreationTime() const { return m_created; }

    static uint32_t SteadyTicks();

private:
    friend class CCritSectLock;
    void Enter();
    void Leave();

    std::mutex m_mutex;
    TickFn m_tick;
    uint32_t m_created;
    std::atomic<int32_t> m_hold {0};
    std::atomic<int32_t> m_wait {0};
};

// Holds a CCritSect from construction until Unlock or destruction.
class CCritSectLock {
public:
    explicit CCritSectLock(CCritSect& cs);
    ~CCritSectLock() { Unlock(); }
    CCritSectLock(const CCritSectLock&) = delete;
    CCritSectLock& operator=(const CCritSectLock&) = delete;
    void Unlock();

private:
    CCritSect& m_cs;
    bool m_held;
};

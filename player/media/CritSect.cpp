#include "CritSect.h"

#include <chrono>

uint32_t CCritSect::SteadyTicks()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

CCritSect::CCritSect(TickFn tick) : m_tick(tick ? tick : &SteadyTicks), m_created(m_tick()) { }

// The sums are kept as differences of wrapping ticks; unsigned arithmetic keeps the wrap
// defined, the stored value is its two's-complement view.
static void AddTicks(std::atomic<int32_t>& sum, uint32_t delta)
{
    int32_t old = sum.load();
    while (!sum.compare_exchange_weak(old, int32_t(uint32_t(old) + delta))) { }
}

void CCritSect::Enter()
{
    const uint32_t before = m_tick();
    m_mutex.lock();
    const uint32_t after = m_tick();
    AddTicks(m_wait, after - before);
    AddTicks(m_hold, 0u - after);
}

void CCritSect::Leave()
{
    AddTicks(m_hold, m_tick());
    m_mutex.unlock();
}

CCritSectLock::CCritSectLock(CCritSect& cs) : m_cs(cs), m_held(true)
{
    m_cs.Enter();
}

void CCritSectLock::Unlock()
{
    if (!m_held)
        return;
    m_held = false;
    m_cs.Leave();
}

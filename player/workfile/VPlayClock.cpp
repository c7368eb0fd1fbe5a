/*
 * Implements the play clock on steady_clock, so setting the system time does not move it.
 */
#include "VPlayClock.h"

#include <chrono>
#include <thread>

double CSteadyVPlayClock::NowSec()
{
    using namespace std::chrono;
    // Seconds from an arbitrary start: only differences count.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void CSteadyVPlayClock::SleepMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

CSteadyVPlayClock& CSteadyVPlayClock::Instance()
{
    static CSteadyVPlayClock clock;
    return clock;
}

/*
 * Adds up the time between frames; a frame passes once the sum reaches one target interval, or
 * when the count restarts.
 */
#include "VFpsRestrict.h"

#include <cmath>

namespace {
constexpr uint64_t kRestartGap = 50000000; // 5 s
}

VFpsRestrict::VFpsRestrict(uint32_t targetFps)
    : m_target(targetFps), m_interval(targetFps ? int64_t(10000000u / targetFps) : 0)
{
    Reset();
}

void VFpsRestrict::Reset()
{
    m_last = 0;
    m_accumulated = 0;
}

bool VFpsRestrict::Accept(uint64_t t)
{
    bool pass;
    if (m_last == 0) {
        pass = true;
    } else if (t < m_last || t - m_last >= kRestartGap) {
        m_accumulated = 0;
        pass = true;
    } else {
        // Example: target 25 gives an interval of 400000. Steps of 333333 add up to 333333
        // (dropped), 666666 (passes, 266666 stay), 599999 (passes).
        m_accumulated += int64_t(t - m_last);
        pass = m_accumulated >= m_interval;
        if (pass)
            m_accumulated -= m_interval;
    }
    m_last = t;
    return pass;
}

bool VFpsRestrict::AcceptSec(double seconds)
{
    // Negative times count as 0; out-of-range ones as the largest time.
    const double units = seconds > 0 ? std::fabs(seconds) * 10000000.0 + 0.49 : 0.0;
    const uint64_t t = units >= 1.8e19 ? UINT64_MAX : uint64_t(units);
    return Accept(t);
}

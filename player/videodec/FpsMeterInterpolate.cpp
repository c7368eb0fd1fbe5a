/*
 * Counts pictures in a ring of five slots per stream and takes a rate from their sum whenever the
 * ring moves on.
 */
#include "FpsMeterInterpolate.h"

#include <cmath>

void CFpsMeterInterpolate::Init(uint32_t count)
{
    m_entries.assign(count, Entry {});
}

void CFpsMeterInterpolate::AddFrame(uint32_t stream, double t)
{
    if (stream >= m_entries.size())
        return;
    Entry& e = m_entries[stream];
    if (t - e.lastSecond > 1) {
        const double window = t < 5 ? std::floor(t) : 5.0;
        // full still holds the previous step's state, so early steps replace the rate even with a
        // lower one. Example: sum 90 at t = 3.2 gives 90 / 3 = 30.
        if (window > 0 && (e.sum / window > e.rate || !e.full))
            e.rate = e.sum / window;
        e.full = t >= 5;
        e.lastSecond = std::floor(t);
        e.slot = (e.slot + 1) % 5;
        e.sum -= e.counts[e.slot];
        e.counts[e.slot] = 0;
    }
    ++e.counts[e.slot];
    ++e.sum;
}

uint32_t CFpsMeterInterpolate::GetFps(uint32_t stream) const
{
    if (stream >= m_entries.size())
        return 0;
    return uint32_t(std::ceil(m_entries[stream].rate));
}

uint32_t CFpsMeterInterpolate::GetMaxFps() const
{
    uint32_t best = 0;
    for (uint32_t i = 0; i < m_entries.size(); ++i)
        best = std::max(best, GetFps(i));
    return best;
}

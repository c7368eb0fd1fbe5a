/*
 * Turns cumulative processor times into percentages by comparing each reading with the one kept
 * from the previous sample. The machine-wide figure and the per-processor figures hold separate
 * baselines and separate ticks, so asking for one does not disturb the other. The text form is
 * built on the per-processor path.
 */
#include "CpuLoad.h"

#include "LogFileIo.h"

#include <algorithm>

using hvk::platform::CpuTimes;

CCpuLoad::CCpuLoad()
    : CCpuLoad(hvk::platform::ProcessorCount(), hvk::platform::ReadCpuTimes, hvk::platform::TickCount, true)
{ }

// The vectors take their size from m_count, which the class declares ahead of them; a count of
// zero becomes one.
CCpuLoad::CCpuLoad(unsigned processors, TimesSource times, TickSource ticks, bool perProcessor)
    : m_count(processors ? processors : 1),
      m_loads(m_count, 0),
      m_perProcessor(perProcessor),
      m_prev(m_count),
      m_cur(m_count),
      m_times(std::move(times)),
      m_ticks(std::move(ticks))
{
    GetTotalLoad(); // baseline
}

int CCpuLoad::GetTotalLoad()
{
    const uint32_t now = m_ticks();
    // The unsigned difference stays right when the tick counter wraps past zero.
    if (m_haveTotalSample && now - m_tickTotal < 250)
        return m_lastLoad;
    CpuTimes t;
    if (!m_times(t, nullptr))
        return -1;
    const uint64_t total = t.kernel + t.user;
    int load = 0;
    if (total != m_lastTotal) {
        const uint64_t dTotal = total - m_lastTotal;
        const uint64_t dIdle = t.idle - m_lastIdle;
        // The total includes idle time: 400 units elapsed with 300 of them idle gives (400 - 300)
        // * 100 / 400 = 25.
        load = static_cast<int>((dTotal - dIdle) * 100 / dTotal);
    }
    m_lastIdle = t.idle;
    m_lastTotal = total;
    m_tickTotal = now;
    m_haveTotalSample = true;
    m_lastLoad = load;
    return load;
}

const int* CCpuLoad::GetProcessorLoads()
{
    const uint32_t now = m_ticks();
    if (m_haveProcSample && now - m_tickProc < 250)
        return m_loads.data();
    if (!m_perProcessor)
        return nullptr;
    CpuTimes total;
    std::vector<CpuTimes> per;
    if (!m_times(total, &per) || per.size() < m_count)
        return nullptr;
    for (unsigned i = 0; i < m_count; ++i) {
        const uint64_t dTotal = (per[i].kernel + per[i].user) - (m_prev[i].kernel + m_prev[i].user);
        const uint64_t dIdle = per[i].idle - m_prev[i].idle;
        // No elapsed time would divide by zero, and idle growing faster than the total would wrap
        // the unsigned difference; both count as 0.
        m_loads[i] = dTotal == 0 || dTotal < dIdle ? 0 : static_cast<int>((dTotal - dIdle) * 100 / dTotal);
        m_prev[i] = per[i];
    }
    m_tickProc = now;
    m_haveProcSample = true;
    return m_loads.data();
}

std::string CCpuLoad::GetLoadText()
{
    if (!m_perProcessor)
        return "?";
    const int* loads = GetProcessorLoads();
    if (!loads)
        return "err";
    char buf[64];
    if (m_count <= 2) {
        std::string out;
        for (unsigned i = 0; i < m_count; ++i) {
            snprintf(buf, sizeof buf, i ? "/%02d" : "%02d", loads[i]);
            out += buf;
        }
        return out;
    }
    int highest = 0;
    long sum = 0;
    for (unsigned i = 0; i < m_count; ++i) {
        highest = std::max(highest, loads[i]);
        sum += loads[i];
    }
    // Loads of 10, 50, 30 and 20 give "50/4:27", the average cut to a whole number.
    snprintf(buf, sizeof buf, "%02d/%u:%02ld", highest, m_count, sum / static_cast<long>(m_count));
    return buf;
}

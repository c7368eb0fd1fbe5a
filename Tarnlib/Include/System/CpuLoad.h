// Processor load of the machine and of each processor, sampled at most every 250 ms, for the
// debug log's status line. One instance per user; no lock.
#pragma once
#include "ProcStat.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CCpuLoad {
public:
    // Reads the machine-wide times and (when the pointer is given) each processor's.
    using TimesSource
        = std::function<bool(hvk::platform::CpuTimes& total, std::vector<hvk::platform::CpuTimes>* perCpu)>;
    using TickSource = std::function<uint32_t()>;

    CCpuLoad();
    // For tests: other sources of times and ticks, and whether per-processor times exist.
    CCpuLoad(unsigned processors, TimesSource times, TickSource ticks, bool perProcessor = true);

    // Load since the previous sample in percent, -1 when the times cannot be read.
    int GetTotalLoad();
    // Per-processor loads (GetProcessorCount entries) or null.
    const int* GetProcessorLoads();
    unsigned GetProcessorCount() const { return m_count; }
    // "07/12" for one or two processors, "%02d/%d:%02d" (highest, count, average) for more;
    // "?" without per-processor times, "err" when they cannot be read.
    std::string GetLoadText();

private:
    uint64_t m_lastTotal = 0;
    uint64_t m_lastIdle = 0;
    unsigned m_count = 1;
    uint32_t m_tickTotal = 0;
    uint32_t m_tickProc = 0;
    bool m_haveTotalSample = false;
    bool m_haveProcSample = false;
    int m_lastLoad = 0;
    std::vector<int> m_loads;
    bool m_perProcessor = true;
    std::vector<hvk::platform::CpuTimes> m_prev;
    std::vector<hvk::platform::CpuTimes> m_cur;
    TimesSource m_times;
    TickSource m_ticks;
};

// Processor times of the machine from /proc/stat, in the form the load sampler expects:
// 100-ns units, kernel time including idle time (the load is busy time over kernel plus user).
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace hvk::platform {

struct CpuTimes {
    uint64_t idle = 0;
    uint64_t kernel = 0; // includes idle
    uint64_t user = 0;
};

// Parses the text of /proc/stat: the "cpu" line into total, the "cpuN" lines into perCpu
// (when given, in processor order). ticksPerSecond converts the kernel's clock ticks.
// False when there is no "cpu" line.
bool ParseProcStat(std::string_view text, long ticksPerSecond, CpuTimes& total, std::vector<CpuTimes>* perCpu);

// Reads /proc/stat now. False when it cannot be read or parsed.
bool ReadCpuTimes(CpuTimes& total, std::vector<CpuTimes>* perCpu);

// Number of processors configured on the machine (at least 1).
unsigned ProcessorCount();

} // namespace hvk::platform

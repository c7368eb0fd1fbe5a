// Memory figures of the machine and the process, from /proc/meminfo and /proc/self/status,
// in the shape of the memory-status record the diagnostics print.
#pragma once
#include <cstdint>
#include <string_view>

namespace hvk::platform {

struct MemoryStatus {
    uint32_t memoryLoad = 0; // percent of physical memory in use
    uint64_t totalPhys = 0;
    uint64_t availPhys = 0;
    uint64_t totalPageFile = 0; // physical memory plus swap: what can be committed
    uint64_t availPageFile = 0;
    uint64_t totalVirtual = 0; // user address space of the process
    uint64_t availVirtual = 0;
    uint64_t availExtendedVirtual = 0; // always 0
};

// Fills the machine figures from the text of /proc/meminfo. False when MemTotal is missing.
bool ParseMemInfo(std::string_view meminfo, MemoryStatus& st);

// The whole record now; false when /proc/meminfo cannot be read (the record is then zero).
bool ReadMemoryStatus(MemoryStatus& st);

} // namespace hvk::platform

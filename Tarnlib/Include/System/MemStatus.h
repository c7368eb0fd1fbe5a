// Memory-status record of the machine and the process, refreshed on demand.
#pragma once
#include <cstdint>
#include <string>

struct MEMORYSTATUSEX {
    uint32_t dwLength = 64;
    uint32_t dwMemoryLoad = 0;
    uint64_t ullTotalPhys = 0;
    uint64_t ullAvailPhys = 0;
    uint64_t ullTotalPageFile = 0;
    uint64_t ullAvailPageFile = 0;
    uint64_t ullTotalVirtual = 0;
    uint64_t ullAvailVirtual = 0;
    uint64_t ullAvailExtendedVirtual = 0;
};

class CMemStatus {
public:
    CMemStatus();
    void Refresh();
    // "%02u_%02u": free physical memory and free address space, in percent of each total.
    std::string GetFreeText() const;

    MEMORYSTATUSEX m_status;
};

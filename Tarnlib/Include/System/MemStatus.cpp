/*
 * Keeps a snapshot of memory figures that Refresh takes from the platform layer; GetFreeText works
 * on that snapshot and does not read anew.
 */
#include "MemStatus.h"

#include "MemInfo.h"

#include <cstdio>

CMemStatus::CMemStatus()
{
    Refresh();
}

void CMemStatus::Refresh()
{
    // Reset first, so a failed read leaves zeros instead of old figures.
    m_status = MEMORYSTATUSEX();
    hvk::platform::MemoryStatus st;
    if (!hvk::platform::ReadMemoryStatus(st))
        return;
    m_status.dwMemoryLoad = st.memoryLoad;
    m_status.ullTotalPhys = st.totalPhys;
    m_status.ullAvailPhys = st.availPhys;
    m_status.ullTotalPageFile = st.totalPageFile;
    m_status.ullAvailPageFile = st.availPageFile;
    m_status.ullTotalVirtual = st.totalVirtual;
    m_status.ullAvailVirtual = st.availVirtual;
    m_status.ullAvailExtendedVirtual = st.availExtendedVirtual;
}

std::string CMemStatus::GetFreeText() const
{
    // A zero total yields 0 instead of a division by zero. The division truncates: 3 of 8 gives
    // 37.
    const uint64_t phys = m_status.ullTotalPhys ? m_status.ullAvailPhys * 100 / m_status.ullTotalPhys : 0;
    const uint64_t virt = m_status.ullTotalVirtual ? m_status.ullAvailVirtual * 100 / m_status.ullTotalVirtual : 0;
    char buf[32];
    snprintf(buf, sizeof buf, "%02u_%02u", static_cast<unsigned>(phys), static_cast<unsigned>(virt));
    return buf;
}

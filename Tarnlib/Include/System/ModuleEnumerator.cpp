/*
 * Walks a module list that the first Next call takes and later calls step through, until Reset
 * drops it.
 */
#include "ModuleEnumerator.h"

#include <unistd.h>

namespace {
const std::string kNoPath;
}

CModuleEnumerator::CModuleEnumerator(int processId) : m_pid(processId) { }

void* CModuleEnumerator::Next(void** base, uint32_t* size)
{
    if (!m_taken) {
        if (m_pid == static_cast<int>(::getpid()))
            m_list = hvk::platform::ListLoadedModules();
        // Set for a foreign process too, whose list stays empty.
        m_taken = true;
        m_next = 0;
    }
    if (m_next >= m_list.size())
        return nullptr;
    const auto& m = m_list[m_next++];
    if (base)
        *base = reinterpret_cast<void*>(m.base);
    // Sizes beyond 32 bits are capped instead of wrapping.
    if (size)
        *size = m.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(m.size);
    return reinterpret_cast<void*>(m.base);
}

void CModuleEnumerator::Reset()
{
    m_list.clear();
    m_taken = false;
    m_next = 0;
}

const std::string& CModuleEnumerator::CurrentPath() const
{
    // m_next is already one past the module last returned.
    return m_next > 0 && m_next <= m_list.size() ? m_list[m_next - 1].path : kNoPath;
}

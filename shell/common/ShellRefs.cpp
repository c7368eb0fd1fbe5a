/*
 * Counts references atomically, logging each change when a name is set.
 */
#include "ShellRefs.h"

#include "STLHelper.h"
#include "ShellLog.h"

uint32_t CShellRefs::Add()
{
    // fetch_add returns the old value: going from 1 to 2 logs 1 and returns 2.
    const uint32_t before = m_refs.fetch_add(1);
    if (m_name)
        CShellLog::Library().Write(FormatStr("%s::AddRef(%u)", m_name, before));
    return before + 1;
}

uint32_t CShellRefs::Drop()
{
    const uint32_t before = m_refs.fetch_sub(1);
    if (m_name)
        CShellLog::Library().Write(FormatStr("%s::Release(%u)", m_name, before));
    return before - 1;
}

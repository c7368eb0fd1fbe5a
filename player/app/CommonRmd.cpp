/*
 * Looks up the application's current log at each call and drops null or empty text.
 */
#include "CommonRmd.h"

#include "DebugProt.h"

void CCommonRmd::Output(int32_t flags, const char* text)
{
    CDebugProt* log = m_log ? *m_log : nullptr;
    if (log && text && *text)
        log->Write(std::string(text), (flags & RMD_NO_TIME) == 0);
}

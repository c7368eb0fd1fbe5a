/*
 * Passes each text on to the log target, dropping it when either is null.
 */
#include "ExpRmd.h"

#include "MessError.h"

#include <string>

void CExpRmd::Output(int32_t flags, const char* text)
{
    IDebugLogTarget* log = CMessError::GetProtLog();
    if (!log || !text)
        return;
    log->WriteLog(std::string(text) + "\r\n", flags != RMD_NO_TIME, true);
}

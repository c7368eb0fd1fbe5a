/*
 * Writes lines to the debug log, dropping them when no log exists or is set up.
 */
#include "VideoLog.h"

#include "MessError.h"

bool IsVideoLogActive()
{
    IDebugLogTarget* log = CMessError::GetProtLog();
    return log && log->IsLogSetUp();
}

void VideoLog(const std::string& text, bool deferred)
{
    IDebugLogTarget* log = CMessError::GetProtLog();
    if (log && log->IsLogSetUp())
        log->WriteLog(text + "\r\n", true, deferred);
}

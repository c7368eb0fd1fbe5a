/*
 * Writes a line marked with tag and instance to the debug log, if one is set up.
 */
#include "VideoEncLog.h"

#include "MessError.h"
#include "STLHelper.h"

void VideoEncProt(const char* tag, int instance, const std::string& text)
{
    if (IDebugLogTarget* log = CMessError::GetProtLog(); log && log->IsLogSetUp())
        log->WriteLog(FormatStr("%s[%d]: %s", tag, instance, text.c_str()), true, true);
}

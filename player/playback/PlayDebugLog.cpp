/*
 * Looks up the sink on every call, so a default channel set later gets the next line.
 */
#include "PlayDebugLog.h"

#include "MessError.h"
#include "ReleaseModeDebug.h"

CReleaseModeDebug& PlayDebugLog()
{
    CReleaseModeDebug* channel = CMessError::GetDefaultChannel();
    return channel ? *channel : g_ReleaseModeDebProt;
}

void PlayDebugLog(const std::string& text)
{
    PlayDebugLog().Output(0, text.c_str());
}

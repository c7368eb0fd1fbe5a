// The debug log of the playback: its lines ("WFILE:", "WCHx..", "PlayLimit", "Skip play area",
// "CadProc" ...) go to the application's debug log once the application has set it up, and
// nowhere before (tools and tests without a log).
#pragma once
#include <string>

class CReleaseModeDebug;

// The sink the playback writes its log lines to: the error object's default channel, or the
// silent sink while none is set.
CReleaseModeDebug& PlayDebugLog();
void PlayDebugLog(const std::string& text);

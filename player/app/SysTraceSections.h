// The sections of the system trace, in report order, over the program's own parts. What only
// the UI thread may read (the foot control, the screens, the options, the installation text)
// is taken when the list is made, on the UI thread; the rest is read when the report runs.
#pragma once
#include "SysTraceRun.h"

#include <vector>

class CMainApp;

std::vector<SysTraceSection> MakeSysTraceSections(CMainApp& app);
// One line per screen (UI thread).
std::string MonitorInfoText();
// "System DPI: %d%%, SmallIcon: %d, BigIcon: %d\r\n\r\n" (UI thread).
std::string DpiInfoText();

// A change of the session's power settings, as the main frame logs it.
#pragma once
#include <string>

struct PowerEvent {
    enum class Setting { MonitorPower, PowerDownTimeout, Other };
    enum class Monitor { Off, On, Unknown };

    Setting setting = Setting::Other;
    Monitor monitor = Monitor::Unknown;
    int screenSaverEnable = -1;  // 1 on, 0 off, -1 unknown
    int screenSaverTimeout = -1; // seconds, -1 unknown
    int powerDownTimeout = -1;   // seconds, -1 unknown
};

// The debug-log line of the event, ending in CR LF.
std::string DescribePowerBroadcast(const PowerEvent& ev);

/*
 * Builds one log line from a power event, adding details only for the two known settings; any
 * other gives the bare name.
 */
#include "PowerEvent.h"

#include <cstdio>

std::string DescribePowerBroadcast(const PowerEvent& ev)
{
    std::string text = "WM_POWERBROADCAST";
    char buf[160];
    if (ev.setting == PowerEvent::Setting::MonitorPower) {
        const bool off = ev.monitor == PowerEvent::Monitor::Off;
        const char* state = off ? "off" : ev.monitor == PowerEvent::Monitor::On ? "on" : "?";
        char saver[96] = "";
        // Screen saver details go only with "off": enable 1 and time-out -1 give "(the monitor is
        // off) (screensaver enable=1, time-out=-1 sec)".
        if (off)
            std::snprintf(saver, sizeof saver, "(screensaver enable=%d, time-out=%d sec)", ev.screenSaverEnable,
                ev.screenSaverTimeout);
        std::snprintf(buf, sizeof buf, "(the monitor is %s) %s", state, saver);
        text += buf;
    } else if (ev.setting == PowerEvent::Setting::PowerDownTimeout) {
        std::snprintf(buf, sizeof buf, "(display power down time-out=%d sec)", ev.powerDownTimeout);
        text += buf;
    }
    return text + "\r\n";
}

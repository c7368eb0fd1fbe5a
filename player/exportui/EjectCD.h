// Opens the tray of one or more optical drives: for each drive of a "," separated list the
// device is taken, its disc unmounted, the door unlocked and the disc ejected, every step
// tried "EjectLockRetries" times within "EjectLockTimeout" milliseconds.
#pragma once
#include "VolumeControl.h"

#include <functional>
#include <memory>
#include <string>

class CMessError;
class COptProf;
class CReleaseModeDebug;

class CEjectCD {
public:
    using MakeControl = std::function<std::unique_ptr<hvk::platform::IVolumeControl>()>;
    using Wait = std::function<void(int ms)>;

    // err: where failures go (none: an error object of the run's own).
    CEjectCD(std::string drives, CMessError* err, COptProf& opts);
    // Tests: their own device operations, log and waits.
    void SetControl(MakeControl make) { m_make = std::move(make); }
    void SetLog(CReleaseModeDebug* log) { m_log = log; }
    void SetWait(Wait wait) { m_wait = std::move(wait); }

    // Every drive of the list is ejected; true when all were.
    bool Run();
    bool RunEjectCD(const std::string& drive);

    // The drive text trimmed, without one trailing "/".
    static std::string MakeDevicePath(const std::string& drive);

private:
    struct Step {
        const char* name;
        const char* site;
        uint32_t (hvk::platform::IVolumeControl::*op)();
    };
    bool RetriedStep(const Step& step, hvk::platform::IVolumeControl& dev, int retries, int pauseMs, CMessError& err);
    void Log(const std::string& text) const;

    std::string m_drives;
    CMessError* m_err;
    COptProf& m_opts;
    MakeControl m_make;
    CReleaseModeDebug* m_log = nullptr;
    Wait m_wait;
};

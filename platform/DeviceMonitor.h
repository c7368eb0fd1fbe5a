// Notices of devices coming and going (the system's "device nodes changed"), from udev's
// monitor of the input, sound and USB subsystems. The caller watches the descriptor and calls
// Drain when it is readable; no thread of its own.
#pragma once

struct udev;
struct udev_monitor;

namespace hvk::platform {

class DeviceMonitor {
public:
    DeviceMonitor() = default;
    ~DeviceMonitor();
    DeviceMonitor(const DeviceMonitor&) = delete;
    DeviceMonitor& operator=(const DeviceMonitor&) = delete;

    // False when udev cannot be reached (then no notices arrive).
    bool Start();
    void Stop();
    // The descriptor to watch for reading; -1 when not started.
    int Fd() const;
    // Reads every pending notice; their number.
    int Drain();

private:
    ::udev* m_udev = nullptr;
    ::udev_monitor* m_mon = nullptr;
};

} // namespace hvk::platform

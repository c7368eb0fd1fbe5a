/*
 * Owns a udev context and a monitor on it, and turns the monitor's notices into a count. m_mon
 * doubles as the started flag: Start returns early on it, Fd and Drain do nothing without it. When
 * Start fails halfway it calls Stop, which copes with either handle missing and leaves the object
 * ready for another Start.
 */
#include "DeviceMonitor.h"

#include <libudev.h>

#include <initializer_list>

namespace hvk::platform {

DeviceMonitor::~DeviceMonitor()
{
    Stop();
}

bool DeviceMonitor::Start()
{
    if (m_mon)
        return true;
    m_udev = udev_new();
    if (!m_udev)
        return false;
    m_mon = udev_monitor_new_from_netlink(m_udev, "udev");
    if (m_mon) {
        for (const char* sub : {"input", "hidraw", "sound", "usb"})
            udev_monitor_filter_add_match_subsystem_devtype(m_mon, sub, nullptr);
        if (udev_monitor_enable_receiving(m_mon) == 0)
            return true;
    }
    Stop();
    return false;
}

void DeviceMonitor::Stop()
{
    if (m_mon)
        udev_monitor_unref(m_mon);
    if (m_udev)
        udev_unref(m_udev);
    m_mon = nullptr;
    m_udev = nullptr;
}

int DeviceMonitor::Fd() const
{
    return m_mon ? udev_monitor_get_fd(m_mon) : -1;
}

int DeviceMonitor::Drain()
{
    int n = 0;
    // The monitor's socket does not block: each call takes one notice until none is left.
    while (m_mon) {
        udev_device* d = udev_monitor_receive_device(m_mon);
        if (!d)
            break;
        // The notice is dropped unread, since only the number is reported.
        udev_device_unref(d);
        ++n;
    }
    return n;
}

} // namespace hvk::platform

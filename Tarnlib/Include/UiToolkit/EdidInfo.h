// What a monitor's EDID block tells the diagnostic log: size, version, header check, the
// monitor name and serial number descriptors. The checksum byte is not checked, since
// monitors with a wrong checksum still carry readable names.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct structEdidInfo {
    int size = 0;
    int version = 0;
    int revision = 0;
    int headerValid = 0;
    std::string monitorName;
    std::string serialNumber;
};

// 1 read (at least 128 bytes), 0 not; the record is cleared first.
int ParseEdid(const uint8_t* data, size_t size, structEdidInfo* out);
// The EDID of the DRM connector that the screen name denotes (files
// <drmRoot>/card*-<connector>/edid); 1 found, 0 not.
int GetEdidForDevice(const std::string& connector, structEdidInfo* out, const std::string& drmRoot = "/sys/class/drm");
// X11 and DRM spell connectors differently ("HDMI-1", "card0-HDMI-A-1"): both reduce to
// "HDMI1".
std::string NormalizeConnectorName(const std::string& name);

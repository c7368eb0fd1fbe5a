// The desktop's disk service, udisks2, over the system bus: what the user at the desktop may do
// to a removable disc without privileges, unmount its filesystem and eject its drive. Where
// there is no system bus, no udisks2 on it or no object of the device, the service is absent
// and the caller acts on the device itself.
#pragma once
#include <cstdint>
#include <string>

namespace hvk::platform {

struct UDisksResult {
    bool present = false; // false: udisks2 does not serve this device
    uint32_t code = 0;    // with present: 0 done, else the system code of the refusal
};

// The object path of the block device at devicePath ("/dev/sr0" gives
// "/org/freedesktop/UDisks2/block_devices/sr0"; links are followed).
std::string UDisksBlockPath(const std::string& devicePath);

// Unmounts the device's filesystem.
UDisksResult UDisksUnmount(const std::string& devicePath);
// Ejects the disc of the device's drive.
UDisksResult UDisksEject(const std::string& devicePath);

} // namespace hvk::platform

// The operations that open the tray of an optical drive: open its device, take it for
// ourselves, unmount its disc, unlock the door and eject. Each answers a system code (0
// success). The system's acts on /dev/srN; tests give their own.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace hvk::platform {

class IVolumeControl {
public:
    virtual ~IVolumeControl() = default;
    virtual uint32_t Open(const std::string& devicePath) = 0;
    // Exclusive use; 5 when another program holds the device.
    virtual uint32_t Lock() = 0;
    // Unmounts every mount point of the device.
    virtual uint32_t Dismount() = 0;
    virtual uint32_t AllowRemoval() = 0;
    virtual uint32_t Eject() = 0;
    // Ends the lock too.
    virtual void Close() = 0;
};

std::unique_ptr<IVolumeControl> SystemVolumeControl();

} // namespace hvk::platform

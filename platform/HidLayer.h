// The HID devices of the foot control: a thin layer over hidapi (hidraw) that adds what the
// library does not keep itself: whether it has been initialised in this process, and for each
// open device the system error number and the name of the operation of its last failure beside
// the library's error text. An interface, so that tests can put a device of their own in its
// place.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace hvk::platform {

class IHidLayer {
public:
    // An open device of the layer.
    struct Device;

    virtual ~IHidLayer() = default;
    virtual bool IsInitialized() = 0;
    // The library's result: 0 or more is success.
    virtual int Init() = 0;
    // The first device of the ids; null when none (or not initialised).
    virtual Device* Open(uint16_t vendorId, uint16_t productId) = 0;
    virtual bool SetNonBlocking(Device* dev, bool on) = 0;
    // Bytes of the next input report, 0 when none is waiting, negative on an error.
    virtual int Read(Device* dev, uint8_t* buf, size_t len) = 0;
    virtual void Close(Device* dev) = 0;
    // The text of the device's last failure (empty when none); its system error number and the
    // failing operation's name into the outputs.
    virtual std::string LastError(Device* dev, uint32_t* number, std::string* operation) = 0;
    // The file of the library, for the support report.
    virtual std::string LibraryFile() = 0;
};

// hidapi over hidraw; one for the process.
IHidLayer& SystemHidLayer();

} // namespace hvk::platform

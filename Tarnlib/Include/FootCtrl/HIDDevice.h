// The USB HID foot pedal by vendor and product id, over the HID layer: opened non-blocking,
// read one report at a time without waiting.
#pragma once
#include "HidLayer.h"

#include <cstdint>
#include <string>

class HIDDevice {
public:
    HIDDevice(uint16_t vendorId, uint16_t productId, hvk::platform::IHidLayer& layer);
    virtual ~HIDDevice();
    HIDDevice(const HIDDevice&) = delete;
    HIDDevice& operator=(const HIDDevice&) = delete;

    bool IsInitialized();
    bool Init();
    // The first device of the ids, non-blocking; false when none.
    bool Open();
    bool IsOpen() const { return m_dev != nullptr; }
    // Bytes of the next report (0 when none waits, negative on an error); 0 when not open.
    int Read(uint8_t* buf, size_t len);
    // Drops every queued report.
    void Flush();
    void Close();
    // The last failure's text, system error number and operation name; empty when not open.
    std::string GetLastError(uint32_t* number, std::string* operation);
    std::string LibraryFile() { return m_layer.LibraryFile(); }

private:
    uint16_t m_vendorId;
    uint16_t m_productId;
    hvk::platform::IHidLayer& m_layer;
    hvk::platform::IHidLayer::Device* m_dev = nullptr;
};

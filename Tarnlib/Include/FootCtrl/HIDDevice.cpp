/*
 * Holds at most one open handle of the HID layer in m_dev and passes calls on to it. Open starts
 * the layer if needed; without a handle, reading gives 0 and the error text is empty.
 */
#include "HIDDevice.h"

HIDDevice::HIDDevice(uint16_t vendorId, uint16_t productId, hvk::platform::IHidLayer& layer)
    : m_vendorId(vendorId), m_productId(productId), m_layer(layer)
{ }

HIDDevice::~HIDDevice()
{
    Close();
}

bool HIDDevice::IsInitialized()
{
    return m_layer.IsInitialized();
}

bool HIDDevice::Init()
{
    return m_layer.IsInitialized() || m_layer.Init() >= 0;
}

bool HIDDevice::Open()
{
    if (!Init())
        return false;
    // Reopening drops the old handle first, so it is not leaked.
    Close();
    m_dev = m_layer.Open(m_vendorId, m_productId);
    if (!m_dev)
        return false;
    m_layer.SetNonBlocking(m_dev, true);
    return true;
}

int HIDDevice::Read(uint8_t* buf, size_t len)
{
    return m_dev ? m_layer.Read(m_dev, buf, len) : 0;
}

void HIDDevice::Flush()
{
    if (!m_dev)
        return;
    uint8_t buf[64];
    // Ends on 0 or an error, and relies on Open having set non-blocking mode.
    while (m_layer.Read(m_dev, buf, sizeof(buf)) > 0) { }
}

void HIDDevice::Close()
{
    if (!m_dev)
        return;
    m_layer.Close(m_dev);
    m_dev = nullptr;
}

std::string HIDDevice::GetLastError(uint32_t* number, std::string* operation)
{
    if (number)
        *number = 0;
    if (operation)
        operation->clear();
    if (!m_dev)
        return {};
    return m_layer.LastError(m_dev, number, operation);
}

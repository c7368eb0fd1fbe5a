/*
 * Forwards device calls to hidapi and keeps a record of failure beside each handle. Init must
 * succeed before Open gives a device; a failing read or mode change then stores its error number
 * and operation name in that device, where LastError finds them.
 */
#include "HidLayer.h"

#include "Win32Error.h"

#include <cerrno>
#include <cwchar>
#include <dlfcn.h>
#include <hidapi.h>

namespace hvk::platform {

// Owns the hidapi handle until Close. The error fields keep the last failure; a later success does
// not clear them.
struct IHidLayer::Device {
    hid_device* handle = nullptr;
    uint32_t errNumber = 0;
    std::string errOperation;
};

namespace {

// Converts one character at a time through the C locale's encoding, so the result is UTF-8 under a
// UTF-8 locale. A character that cannot be converted becomes '?', and null gives an empty string.
std::string Utf8Of(const wchar_t* w)
{
    if (!w)
        return {};
    std::mbstate_t st {};
    const wchar_t* src = w;
    std::string out;
    char buf[8];
    for (; *src; ++src) {
        const size_t n = std::wcrtomb(buf, *src, &st);
        out.append(buf, n == size_t(-1) ? 0 : n);
        if (n == size_t(-1))
            out += '?';
    }
    return out;
}

class HidApiLayer : public IHidLayer {
public:
    ~HidApiLayer() override
    {
        if (m_initialized)
            hid_exit();
    }
    bool IsInitialized() override { return m_initialized; }
    int Init() override
    {
        const int r = hid_init();
        m_initialized = r >= 0;
        return r;
    }
    Device* Open(uint16_t vendorId, uint16_t productId) override
    {
        if (!m_initialized)
            return nullptr;
        hid_device* h = hid_open(vendorId, productId, nullptr);
        if (!h)
            return nullptr;
        return new Device {h, 0, {}};
    }
    bool SetNonBlocking(Device* dev, bool on) override
    {
        // Cleared first so that an older error is not taken for this call's; if it is still 0
        // after a failure, Failed records EIO.
        errno = 0;
        if (hid_set_nonblocking(dev->handle, on ? 1 : 0) == 0)
            return true;
        Failed(dev, "hid_set_nonblocking");
        return false;
    }
    int Read(Device* dev, uint8_t* buf, size_t len) override
    {
        errno = 0;
        const int r = hid_read(dev->handle, buf, len);
        if (r < 0)
            Failed(dev, "hid_read");
        return r;
    }
    void Close(Device* dev) override
    {
        if (!dev)
            return;
        hid_close(dev->handle);
        delete dev;
    }
    std::string LastError(Device* dev, uint32_t* number, std::string* operation) override
    {
        if (number)
            *number = dev ? dev->errNumber : 0;
        if (operation)
            *operation = dev ? dev->errOperation : std::string();
        // The library is asked for its text only once a failure has been recorded, since it may
        // return a message even without one.
        return dev && !dev->errOperation.empty() ? Utf8Of(hid_error(dev->handle)) : std::string();
    }
    std::string LibraryFile() override
    {
        Dl_info info {};
        // The address of a hidapi function leads to the file it was loaded from; the fixed name
        // serves when that look-up fails.
        if (dladdr(reinterpret_cast<void*>(&hid_init), &info) && info.dli_fname)
            return info.dli_fname;
        return "libhidapi-hidraw.so";
    }

private:
    static void Failed(Device* dev, const char* operation)
    {
        dev->errNumber = Win32FromErrno(errno != 0 ? errno : EIO);
        dev->errOperation = operation;
    }

    bool m_initialized = false;
};

} // namespace

IHidLayer& SystemHidLayer()
{
    // Built on the first call and destroyed at normal process exit, which is when hid_exit runs.
    static HidApiLayer layer;
    return layer;
}

} // namespace hvk::platform

#include "UDisks.h"

#include "Win32Error.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace hvk::platform {
namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kBlockRoot = "/org/freedesktop/UDisks2/block_devices/";

struct Bus {
    sd_bus* p = nullptr;
    ~Bus() { sd_bus_flush_close_unref(p); }
};
struct BusError {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    ~BusError() { sd_bus_error_free(&e); }
};
struct BusMessage {
    sd_bus_message* m = nullptr;
    ~BusMessage() { sd_bus_message_unref(m); }
};

// The answers that say the bus, the service, the object or its interface is not there.
bool IsAbsent(const sd_bus_error& e, int r)
{
    if (r == -ENOTCONN || r == -ECONNREFUSED || r == -ENOENT)
        return true;
    for (const char* name : {SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER, SD_BUS_ERROR_UNKNOWN_OBJECT,
             SD_BUS_ERROR_UNKNOWN_INTERFACE, SD_BUS_ERROR_UNKNOWN_METHOD, SD_BUS_ERROR_UNKNOWN_PROPERTY})
        if (sd_bus_error_has_name(&e, name))
            return true;
    return false;
}

uint32_t CodeOf(const sd_bus_error& e, int r)
{
    // A busy device is one another program uses; a refusal of the policy is a denied access.
    if (e.name
        && (std::strcmp(e.name, "org.freedesktop.UDisks2.Error.DeviceBusy") == 0
            || std::strncmp(e.name, "org.freedesktop.UDisks2.Error.NotAuthorized", 43) == 0))
        return kErrAccessDenied;
    const int err = sd_bus_error_is_set(&e) ? sd_bus_error_get_errno(&e) : -r;
    return Win32FromErrno(err > 0 ? err : EIO);
}

// The system bus, with the desktop's authentication agent allowed to ask the user; false when
// there is none.
bool OpenSystemBus(Bus& bus)
{
    if (sd_bus_open_system(&bus.p) < 0)
        return false;
    sd_bus_set_allow_interactive_authorization(bus.p, 1);
    return true;
}

UDisksResult Call(Bus& bus, const std::string& path, const char* iface, const char* method)
{
    BusError err;
    BusMessage reply;
    const int r = sd_bus_call_method(bus.p, kService, path.c_str(), iface, method, &err.e, &reply.m, "a{sv}", 0);
    if (r >= 0)
        return {true, kErrSuccess};
    if (IsAbsent(err.e, r))
        return {false, kErrSuccess};
    return {true, CodeOf(err.e, r)};
}

} // namespace

std::string UDisksBlockPath(const std::string& devicePath)
{
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(devicePath, ec);
    const std::string name = (ec ? std::filesystem::path(devicePath) : real).filename().string();
    // Object paths hold letters, digits and "_": every other byte is written "_" and two hex
    // digits, as the service names its objects.
    std::string out = kBlockRoot;
    for (const unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "_%02x", c);
            out += hex;
        }
    }
    return out;
}

UDisksResult UDisksUnmount(const std::string& devicePath)
{
    Bus bus;
    if (!OpenSystemBus(bus))
        return {};
    return Call(bus, UDisksBlockPath(devicePath), "org.freedesktop.UDisks2.Filesystem", "Unmount");
}

UDisksResult UDisksEject(const std::string& devicePath)
{
    Bus bus;
    if (!OpenSystemBus(bus))
        return {};
    BusError err;
    BusMessage reply;
    const int r = sd_bus_get_property(bus.p, kService, UDisksBlockPath(devicePath).c_str(),
        "org.freedesktop.UDisks2.Block", "Drive", &err.e, &reply.m, "o");
    if (r < 0)
        return IsAbsent(err.e, r) ? UDisksResult {} : UDisksResult {true, CodeOf(err.e, r)};
    const char* drive = nullptr;
    if (sd_bus_message_read(reply.m, "o", &drive) < 0 || !drive || std::strcmp(drive, "/") == 0)
        return {}; // a block device without a drive object
    return Call(bus, drive, "org.freedesktop.UDisks2.Drive", "Eject");
}

} // namespace hvk::platform

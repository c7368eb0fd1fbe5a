// Facts about the machine, the operating system and the user, for the log header and the
// machine identification.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hvk::platform {

struct OsRelease {
    std::string prettyName; // PRETTY_NAME of /etc/os-release, e.g. "Debian GNU/Linux 12 (bookworm)"
    std::string kernel;     // uname release, e.g. "6.1.0-18-amd64"
    std::string machine;    // uname machine, e.g. "x86_64"
};

// Whole text of a small system file (/proc/cpuinfo, /etc/os-release); empty when unreadable.
std::string ReadSystemFile(const char* path);

// PRETTY_NAME (else NAME and VERSION) of an os-release text, quotes removed.
std::string ParseOsReleaseName(std::string_view text);
OsRelease ReadOsRelease();

// Host name (gethostname); empty on failure.
std::string HostName();

// A mounted local disk volume: mount point and the file system's id.
struct VolumeId {
    std::string mountPoint;
    uint32_t serial = 0;
};
// Mount points of block-device file systems in a mountinfo text, in its order, without
// loop, optical and RAM devices.
std::vector<std::string> ParseFixedMounts(std::string_view mountinfo);
std::vector<VolumeId> FixedVolumes(size_t max);

// Hardware addresses of the network adapters other than loopback, in interface order;
// false when the adapters cannot be listed (err gets the Win32 code).
bool AdapterAddresses(std::vector<std::vector<uint8_t>>& out, uint32_t& err);

// Login name of the effective user; false when it cannot be found.
bool UserName(std::string& name, uint32_t& err);

// True when the process runs without a terminal and without a desktop session.
bool IsWithoutSession();

// Offset of local time from UTC in minutes, east positive, in force at the given UTC time
// (seconds since 1970); false when the time zone cannot be read.
bool UtcOffsetMinutesAt(int64_t utcSeconds, int& minutes);

// Nice value of the calling thread (the thread's priority, lower is more urgent).
int ThreadNice();
// Sets the calling thread's nice value; false when the system refuses.
bool SetThreadNice(int nice);

} // namespace hvk::platform

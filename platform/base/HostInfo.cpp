/*
 * Gathers facts about the host from system files, libc calls and the environment. The text parsers
 * take their input as an argument, so they work on any text; ReadOsRelease and FixedVolumes feed
 * them the real files through ReadSystemFile. Nothing is cached, so each call asks the system
 * again. Failures come back as empty text, false or a default value, with a Win32 code where the
 * function has an output for it.
 */
#include "HostInfo.h"

#include "Win32Error.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <pwd.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace hvk::platform {

namespace {

std::string Unquote(std::string_view v)
{
    // Only a matching pair of quotes is stripped.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        // A backslash is dropped and the character after it kept as it stands, so a\"b becomes
        // a"b. A backslash at the very end has nothing to escape and stays.
        if (v[i] == '\\' && i + 1 < v.size())
            ++i;
        out.push_back(v[i]);
    }
    return out;
}

// Unescapes the octal escapes (\040 for a blank) of mountinfo fields.
std::string MountField(std::string_view f)
{
    std::string out;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] == '\\' && i + 3 < f.size()) {
            const std::string_view o = f.substr(i + 1, 3);
            // A first digit of at most 3 keeps the value within one byte (\377 is 255). For \040
            // the sum is 0*64 + 4*8 + 0 = 32, a blank. Anything else after a backslash is copied
            // unchanged.
            if (o.size() == 3 && o[0] >= '0' && o[0] <= '3' && o[1] >= '0' && o[1] <= '7' && o[2] >= '0'
                && o[2] <= '7') {
                out.push_back(static_cast<char>((o[0] - '0') * 64 + (o[1] - '0') * 8 + (o[2] - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(f[i]);
    }
    return out;
}

} // namespace

std::string ReadSystemFile(const char* path)
{
    std::ifstream in(path);
    std::ostringstream ss;
    // Read to the end of the stream rather than by file size, because files under /proc report a
    // size of 0.
    if (in)
        ss << in.rdbuf();
    return ss.str();
}

std::string ParseOsReleaseName(std::string_view text)
{
    std::string name, version, pretty;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // A last line without a newline leaves the text empty, which ends the loop.
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, eq);
        const std::string value = Unquote(line.substr(eq + 1));
        if (key == "PRETTY_NAME")
            pretty = value;
        else if (key == "NAME")
            name = value;
        else if (key == "VERSION")
            version = value;
    }
    if (!pretty.empty())
        return pretty;
    // NAME "Foo" with VERSION "12" gives "Foo 12"; either one alone is returned without the blank.
    if (!version.empty())
        return name.empty() ? version : name + " " + version;
    return name;
}

OsRelease ReadOsRelease()
{
    OsRelease r;
    std::string text = ReadSystemFile("/etc/os-release");
    if (text.empty())
        text = ReadSystemFile("/usr/lib/os-release");
    r.prettyName = ParseOsReleaseName(text);
    struct utsname u;
    if (uname(&u) == 0) {
        r.kernel = u.release;
        r.machine = u.machine;
        // With no usable os-release text the name falls back to the kernel's own, such as "Linux".
        if (r.prettyName.empty())
            r.prettyName = u.sysname;
    }
    return r;
}

std::string HostName()
{
    char buf[HOST_NAME_MAX + 1] = {};
    // The zero-filled buffer is offered one byte short, so the name stays terminated even if it is
    // cut.
    if (gethostname(buf, sizeof buf - 1) != 0)
        return std::string();
    return buf;
}

std::vector<std::string> ParseFixedMounts(std::string_view mountinfo)
{
    std::vector<std::string> out;
    while (!mountinfo.empty()) {
        const size_t eol = mountinfo.find('\n');
        std::string_view line = mountinfo.substr(0, eol);
        mountinfo = eol == std::string_view::npos ? std::string_view() : mountinfo.substr(eol + 1);
        // id parent major:minor root mountpoint options [optional...] - fstype source superopts
        std::vector<std::string_view> f;
        size_t pos = 0;
        while (pos < line.size()) {
            const size_t sp = line.find(' ', pos);
            f.push_back(line.substr(pos, sp == std::string_view::npos ? std::string_view::npos : sp - pos));
            if (sp == std::string_view::npos)
                break;
            pos = sp + 1;
        }
        size_t dash = 0;
        // The number of optional fields varies, so the "-" is searched from index 6, after the six
        // fixed fields. In "25 1 8:1 / / rw shared:1 - ext4 /dev/sda1 rw" it is at index 7 and the
        // source at 7 + 2 = 9.
        for (size_t i = 6; i < f.size(); ++i)
            if (f[i] == "-") {
                dash = i;
                break;
            }
        // dash stays 0 when no separator was found, since the search can't yield an index below 6.
        if (dash == 0 || dash + 2 >= f.size() || f.size() < 5)
            continue;
        const std::string source = MountField(f[dash + 2]);
        if (source.rfind("/dev/", 0) != 0)
            continue;
        if (source.rfind("/dev/loop", 0) == 0 || source.rfind("/dev/sr", 0) == 0 || source.rfind("/dev/ram", 0) == 0
            || source.rfind("/dev/zram", 0) == 0)
            continue;
        if (f[3] != "/")
            continue; // a bind mount of a sub-folder shows the same volume again
        const std::string mp = MountField(f[4]);
        // Another file system mounted over the same point appears as a second line; the mount
        // point is listed once, at its first place.
        bool seen = false;
        for (const auto& m : out)
            seen = seen || m == mp;
        if (!seen)
            out.push_back(mp);
    }
    return out;
}

std::vector<VolumeId> FixedVolumes(size_t max)
{
    std::vector<VolumeId> out;
    for (const std::string& mp : ParseFixedMounts(ReadSystemFile("/proc/self/mountinfo"))) {
        // The limit counts volumes already accepted, so one that statvfs refuses does not use up a
        // place.
        if (out.size() >= max)
            break;
        struct statvfs sv;
        if (statvfs(mp.c_str(), &sv) != 0)
            continue; // unreadable volumes do not count
        // Folds a 64-bit id into 32 bits by XOR of its halves: 0x0000000100000002 gives 2 ^ 1 = 3.
        out.push_back({mp, static_cast<uint32_t>(sv.f_fsid ^ (static_cast<uint64_t>(sv.f_fsid) >> 32))});
    }
    return out;
}

bool AdapterAddresses(std::vector<std::vector<uint8_t>>& out, uint32_t& err)
{
    out.clear();
    err = 0;
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        err = LastWin32Error();
        return false;
    }
    for (struct ifaddrs* a = list; a; a = a->ifa_next) {
        // ifa_addr can be null for an interface without an address. AF_PACKET entries carry the
        // hardware address; the same interface may appear again under its IP families.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        const auto* ll = reinterpret_cast<const struct sockaddr_ll*>(a->ifa_addr);
        if (ll->sll_halen < 6)
            continue;
        out.emplace_back(ll->sll_addr, ll->sll_addr + ll->sll_halen);
    }
    freeifaddrs(list);
    return true;
}

bool UserName(std::string& name, uint32_t& err)
{
    name.clear();
    err = 0;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no limit to suggest. The buffer must outlive the use of pw,
    // whose strings point into it.
    std::string buf(static_cast<size_t>(size > 0 ? size : 16384), '\0');
    struct passwd pw;
    struct passwd* res = nullptr;
    const int rc = getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &res);
    if (rc == 0 && res && res->pw_name) {
        name = res->pw_name;
        return true;
    }
    if (const char* env = std::getenv("USER"); env && *env) {
        name = env;
        return true;
    }
    // getpwuid_r returns its error number; 0 with a null result means that the user has no entry.
    err = rc != 0 ? Win32FromErrno(rc) : kErrNotFound;
    return false;
}

bool IsWithoutSession()
{
    if (isatty(STDIN_FILENO) || isatty(STDOUT_FILENO) || isatty(STDERR_FILENO))
        return false;
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_ID"}) {
        const char* e = std::getenv(v);
        // A variable that is set but empty counts as missing.
        if (e && *e)
            return false;
    }
    return true;
}

bool UtcOffsetMinutesAt(int64_t utcSeconds, int& minutes)
{
    const time_t t = static_cast<time_t>(utcSeconds);
    struct tm lt;
    if (!localtime_r(&t, &lt)) {
        minutes = 0;
        return false;
    }
    // tm_gmtoff is in seconds and includes daylight saving at that moment: 19800 gives 330, -12600
    // gives -210.
    minutes = static_cast<int>(lt.tm_gmtoff / 60);
    return true;
}

int ThreadNice()
{
    // -1 is a valid nice value, so only errno, cleared beforehand, tells an error from a result.
    // On failure the neutral 0 is returned.
    errno = 0;
    const int n = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    return errno != 0 ? 0 : n;
}

bool SetThreadNice(int nice)
{
    // On Linux a thread id given with PRIO_PROCESS changes that thread alone, not the whole
    // process.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice) == 0;
}

} // namespace hvk::platform

/*
 * Builds the plain-text blocks that describe the machine, the user, a file and the loaded modules
 * for a log. Small local helpers pick values out of /proc/cpuinfo and os-release text, look up
 * group names and search PATH; the public functions format what these and the platform calls
 * return. GetSystemText joins the one-line texts into a block with CR LF line ends. A value that
 * cannot be read mostly turns into a placeholder, an empty part or an error text, so the rest of
 * the block is still written. No state is kept here between calls.
 */
#include "DebugProtText.h"

#include "FileInfoText.h"
#include "HostInfo.h"
#include "MemStatus.h"
#include "MessError.h"
#include "ModuleEnumerator.h"
#include "STLHelper.h"
#include "SysInfo.h"
#include "TimeText.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Value of the first "key : value" line of a /proc/cpuinfo text.
std::string CpuField(std::string_view text, std::string_view key)
{
    // The view is cut past the current line before the colon test, so a line without a colon
    // cannot stall the loop. The first match wins, which on a machine with several processors is
    // the first one listed.
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        // The whole trimmed key must match, so "model" does not pick up the "model name" line.
        if (TrimSpace(std::string(line.substr(0, colon))) == key)
            return TrimSpace(std::string(line.substr(colon + 1)));
    }
    return std::string();
}

// The key must stand at the start of the line with "=" right after it, so "ID" matches neither
// "VERSION_ID=" nor "ID_LIKE=". One pair of double quotes is stripped: VERSION_ID="12" gives 12. A
// missing key gives an empty string.
std::string OsReleaseValue(const std::string& text, const std::string& key)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, key.size() + 1, key + "=") == 0) {
            std::string v = line.substr(key.size() + 1);
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                v = v.substr(1, v.size() - 2);
            return v;
        }
    return std::string();
}

// Uses the reentrant lookup with its own buffer, because getgrgid shares static storage between
// threads. An unknown id, a failed lookup or an entry larger than the buffer gives "none mapped".
std::string GroupName(gid_t gid)
{
    struct group gr;
    struct group* res = nullptr;
    std::vector<char> buf(16384);
    if (getgrgid_r(gid, &gr, buf.data(), buf.size(), &res) == 0 && res && res->gr_name)
        return res->gr_name;
    return "none mapped";
}

std::string LocalStamp(time_t t)
{
    return FileTimeToStampText(UnixSecondsToFileTime(t), true, true, false);
}

// A name with a slash is tested as it stands and PATH is not searched. Only existence is tested,
// so a file without execute permission, or a directory, is found too.
std::string SearchPath(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), F_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    // The default list is for an unset PATH; one that is set but empty finds nothing.
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t pos = 0;
    // pos may equal the size after a trailing colon: "/a:" leads to pos 3 of size 3, where substr
    // gives an empty entry that is skipped.
    while (pos <= dirs.size()) {
        const size_t c = dirs.find(':', pos);
        const std::string d = dirs.substr(pos, c == std::string::npos ? std::string::npos : c - pos);
        if (!d.empty() && access((d + "/" + name).c_str(), F_OK) == 0)
            return d + "/" + name;
        if (c == std::string::npos)
            break;
        pos = c + 1;
    }
    return std::string();
}

} // namespace

// A minWidth of 8 passes 2 as the start column; a larger minWidth starts further left and so keeps
// more characters.
std::string SecToTimeText(double seconds, int decimals, int minWidth)
{
    // At least minWidth characters before the point: the clock text from that column on.
    return SecToClockText(seconds, decimals, 10 - minWidth);
}

std::string GetPcId()
{
    return GetComputerNameText() + " " + GetFixedVolumesText() + " " + GetMacAddressText();
}

// Empty only when all three parts are missing; otherwise the semicolons stay, as in "(;;6.1)" when
// only the kernel is known.
std::string GetWinVerRegText()
{
    const std::string text = hvk::platform::ReadSystemFile("/etc/os-release");
    const hvk::platform::OsRelease r = hvk::platform::ReadOsRelease();
    const std::string id = OsReleaseValue(text, "ID");
    const std::string ver = OsReleaseValue(text, "VERSION_ID");
    if (id.empty() && ver.empty() && r.kernel.empty())
        return std::string();
    return FormatStr("(%s;%s;%s)", id.c_str(), ver.c_str(), r.kernel.c_str());
}

std::string GetOsLineText()
{
    const std::string reg = GetWinVerRegText();
    return reg.empty() ? GetLinuxOsText() : GetLinuxOsText() + " " + reg;
}

std::string CpuTextFromCpuInfo(std::string_view cpuinfo)
{
    std::string name = CpuField(cpuinfo, "model name");
    std::string vendor = CpuField(cpuinfo, "vendor_id");
    if (vendor.empty())
        vendor = CpuField(cpuinfo, "CPU implementer");
    const std::string family = CpuField(cpuinfo, "cpu family");
    const std::string model = CpuField(cpuinfo, "model");
    std::string ident;
    if (!family.empty() || !model.empty())
        ident = "Family " + family + " Model " + model;
    const std::string mhzText = CpuField(cpuinfo, "cpu MHz");
    // Adding 0.5 before the cut rounds to the nearest whole number: 2399.998 becomes 2400. No MHz
    // line gives 0.
    const int mhz = mhzText.empty() ? 0 : static_cast<int>(std::strtod(mhzText.c_str(), nullptr) + 0.5);
    if (!name.empty())
        return FormatStr("%s (%d MHz)", name.c_str(), mhz);
    return FormatStr(
        "%s, %s (%d MHz)", vendor.empty() ? "???" : vendor.c_str(), ident.empty() ? "???" : ident.c_str(), mhz);
}

std::string GetCpuText()
{
    return CpuTextFromCpuInfo(hvk::platform::ReadSystemFile("/proc/cpuinfo"));
}

std::string GetRamText()
{
    // Shifting right by 20 turns bytes into units of 1048576: 8589934592 becomes 8192.
    const CMemStatus m;
    return FormatStr("phys=%llu, virt=%llu[%llu], page=%llu (all in MB)",
        static_cast<unsigned long long>(m.m_status.ullTotalPhys >> 20),
        static_cast<unsigned long long>(m.m_status.ullTotalVirtual >> 20),
        static_cast<unsigned long long>(m.m_status.ullAvailExtendedVirtual >> 20),
        static_cast<unsigned long long>(m.m_status.ullTotalPageFile >> 20));
}

// True for effective user id 0, or when a group from getgroups has one of three names. The test
// goes by group name alone and does not ask whether the user may really raise rights.
bool IsUserAdmin()
{
    if (geteuid() == 0)
        return true;
    const int n = getgroups(0, nullptr);
    if (n <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    // A failure here returns -1, so the loop does not run and the answer is false.
    const int got = getgroups(n, groups.data());
    for (int i = 0; i < got; ++i) {
        const std::string g = GroupName(groups[static_cast<size_t>(i)]);
        if (g == "sudo" || g == "wheel" || g == "admin")
            return true;
    }
    return false;
}

std::string GetMembershipText()
{
    const gid_t primary = getegid();
    std::string out = FormatStr("[%s (%u)] ", GroupName(primary).c_str(), static_cast<unsigned>(primary));
    const int n = getgroups(0, nullptr);
    // The primary group is already in the text and is kept in front of the error.
    if (n < 0)
        return out + FormatStr("ERROR(p:%s,k:%d)", "GRPLSTGETGRPS01", errno);
    std::vector<gid_t> groups(static_cast<size_t>(n));
    // With n at 0 the call is left out, since a size of 0 asks getgroups for the count instead of
    // the list.
    const int got = n ? getgroups(n, groups.data()) : 0;
    for (int i = 0; i < got; ++i) {
        const gid_t g = groups[static_cast<size_t>(i)];
        // getgroups may also report the effective group, which is already listed first.
        if (g != primary)
            out += FormatStr("[%s (%u)] ", GroupName(g).c_str(), static_cast<unsigned>(g));
    }
    return out;
}

std::string GetSystemText()
{
    // A private error object: switching g_MessErr's ignore switch would drop the errors
    // other threads record meanwhile.
    CMessError quiet(1);
    std::string user;
    if (!GetUserNameText(user, &quiet) || user.empty())
        user = "???";
    std::string text;
    text += "PCID: " + GetPcId() + "\r\n";
    text += "OS: " + GetOsLineText() + "\r\n";
    text += "CPU: " + GetCpuText() + "\r\n";
    text += "RAM: " + GetRamText() + "\r\n";
    text += FormatStr("User: %s, Is Admin: %s, Session: %s\r\n", user.c_str(), IsUserAdmin() ? "yes" : "no",
        IsServiceProcess() ? "hide" : "show");
    text += "Membership: " + GetMembershipText() + "\r\n";
    return text;
}

std::string GetFileInfoText(const std::string& fileName)
{
    const std::string path = SearchPath(fileName);
    // SearchPath returns no error code, so the fixed 2, the value of ENOENT, is printed.
    if (path.empty())
        return FormatStr("SearchPath [%s] ERROR = %d\r\n", fileName.c_str(), 2);
    std::string text = FormatStr("SearchPath = [%s]\r\n", path.c_str());
    text += "\r\n";
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        // Attribute bits in the Windows form: 0x10 for a directory, 0x20 for anything else, plus
        // 0x01 when the owner has no write permission. A plain file of mode 0444 gives 0x21.
        uint32_t attr = S_ISDIR(st.st_mode) ? 0x10u : 0x20u;
        if (!(st.st_mode & S_IWUSR))
            attr |= 0x01;
        text += "GetFileAttributesEx:\r\n";
        text += FormatStr("FileAttributes = 0x%X\r\n", attr);
        text += FormatStr("CreationTime   = %s\r\n", LocalStamp(st.st_ctime).c_str());
        text += FormatStr("LastAccessTime = %s\r\n", LocalStamp(st.st_atime).c_str());
        text += FormatStr("LastWriteTime  = %s\r\n", LocalStamp(st.st_mtime).c_str());
        text += FormatStr("FileSize       = %d\r\n", static_cast<int32_t>(static_cast<uint32_t>(st.st_size)));
    } else {
        // The search and this stat are separate calls, so a file can vanish between them. The
        // version part below is still tried.
        text += FormatStr("GetFileAttributesEx ERROR = %d\r\n", errno);
    }
    text += "\r\n";
    // The count passed to GetVersionFields must match this list, and a field printed below must be
    // in it.
    static constexpr int kIdx[] = {VF_CompanyName, VF_LegalCopyright, VF_ProductName, VF_ProductVersion,
        VF_OriginalFilename, VF_FileVersion, VF_Comments};
    VersionFields f;
    std::string err;
    // A failure adds its error text, and the version lines still follow.
    if (!GetVersionFields(f, path, kIdx, 7, &err))
        text += err + "\r\n";
    text += "GetFileVersionInfo:\r\n";
    text += FormatStr("Company   = [%s]\r\n", f[VF_CompanyName].c_str());
    text += FormatStr("Copyright = [%s]\r\n", f[VF_LegalCopyright].c_str());
    text += FormatStr("Product   = [%s] v=%s\r\n", f[VF_ProductName].c_str(), f[VF_ProductVersion].c_str());
    text += FormatStr("File      = [%s] v=%s\r\n", f[VF_OriginalFilename].c_str(), f[VF_FileVersion].c_str());
    if (!f[VF_Comments].empty())
        text += FormatStr("Comment   = [%s]\r\n", f[VF_Comments].c_str());
    return text;
}

std::string GetModulesText()
{
    std::vector<std::string> lines;
    CModuleEnumerator e(static_cast<int>(getpid()));
    void* base = nullptr;
    uint32_t size = 0;
    while (e.Next(&base, &size)) {
        const std::string& path = e.CurrentPath();
        // Pads the path to 48 columns: 40 characters get 8 spaces, while 48 or more get 3 so that
        // the next column stays apart.
        const int pad = 48 - static_cast<int>(path.size());
        std::string sizeDate;
        struct stat st;
        // A module without a path, or whose file cannot be read by stat, is still listed, with no
        // size and date.
        if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
            FileTimeFields f;
            uint64_t local = 0;
            const uint64_t ft = UnixSecondsToFileTime(st.st_mtime);
            // When the conversion to local time fails, the UTC time is shown.
            if (!FileTimeUtcToLocal(ft, local))
                local = ft;
            FileTimeToFields(local, f);
            sizeDate = FormatStr("sz=%lld dm=%d.%02d.%02d-%02d:%02d:%02d", static_cast<long long>(st.st_size), f.year,
                f.month, f.day, f.hour, f.minute, f.second);
        }
        const uint64_t b = reinterpret_cast<uint64_t>(base);
        // The second address is the first one past the module: base 0x1000 with size 0x2000 ends
        // at 0x3000.
        lines.push_back(FormatStr("%016llX-%016llX [%s]%s%s %s\r\n", static_cast<unsigned long long>(b),
            static_cast<unsigned long long>(b + size), path.c_str(),
            std::string(static_cast<size_t>(pad > 0 ? pad : 3), ' ').c_str(), sizeDate.c_str(),
            path.empty() ? "" : GetVersionSummary(path).c_str()));
    }
    // Lines open with the base address as 16 zero-padded hex digits, so sorting them as text puts
    // the modules in address order. Changing that prefix would change the order.
    SortStringArrayNoCase(lines);
    std::string text = "LOADED MODULES >> ===========================\r\n";
    for (const auto& l : lines)
        text += l;
    text += "LOADED MODULES << ===========================\r\n";
    return text;
}

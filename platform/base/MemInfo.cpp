/*
 * Turns the kernel's "Name: value kB" text into byte counts and derives a memory record from them.
 * ReadMemoryStatus loads /proc/meminfo as a string, ParseMemInfo picks its figures out with Field,
 * and the process's VmSize is then taken off a fixed address-space size. ParseMemInfo works on
 * text alone and opens no file.
 */
#include "MemInfo.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace hvk::platform {

namespace {

// Value in bytes of a "Name:   123 kB" line, or -1 when absent.
int64_t Field(std::string_view text, std::string_view name)
{
    size_t pos = 0;
    while ((pos = text.find(name, pos)) != std::string_view::npos) {
        // A hit counts only at the start of a line and directly before a colon, so "Active" passes
        // over "Active(anon):" and the search goes on.
        if ((pos == 0 || text[pos - 1] == '\n') && pos + name.size() < text.size() && text[pos + name.size()] == ':') {
            std::string_view rest = text.substr(pos + name.size() + 1);
            while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
                rest.remove_prefix(1);
            uint64_t v = 0;
            auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
            if (ec != std::errc())
                return -1;
            const bool kb
                = std::string_view(p, static_cast<size_t>(rest.data() + rest.size() - p)).substr(0, 3) == " kB";
            // "MemTotal: 2 kB" gives 2048; a number without " kB" behind it is returned unscaled.
            return static_cast<int64_t>(kb ? v * 1024 : v);
        }
        pos += name.size();
    }
    return -1;
}

std::string ReadAll(const char* path)
{
    std::ifstream in(path);
    std::ostringstream ss;
    if (in)
        ss << in.rdbuf();
    return ss.str();
}

// User address space of an x86-64 / AArch64 process with 4-level page tables.
constexpr uint64_t kUserAddressSpace = 1ull << 47;

} // namespace

bool ParseMemInfo(std::string_view meminfo, MemoryStatus& st)
{
    const int64_t total = Field(meminfo, "MemTotal");
    if (total <= 0)
        return false;
    int64_t avail = Field(meminfo, "MemAvailable");
    if (avail < 0)
        avail = Field(meminfo, "MemFree");
    const int64_t swapTotal = Field(meminfo, "SwapTotal");
    const int64_t swapFree = Field(meminfo, "SwapFree");
    st.totalPhys = static_cast<uint64_t>(total);
    st.availPhys = avail > 0 ? static_cast<uint64_t>(avail) : 0;
    // Without this clamp the unsigned subtraction for memoryLoad could wrap.
    if (st.availPhys > st.totalPhys)
        st.availPhys = st.totalPhys;
    st.totalPageFile = st.totalPhys + (swapTotal > 0 ? static_cast<uint64_t>(swapTotal) : 0);
    st.availPageFile = st.availPhys + (swapFree > 0 ? static_cast<uint64_t>(swapFree) : 0);
    // Rounds down: 8000 total with 3000 available gives 62. The total is above zero here, so the
    // division is defined.
    st.memoryLoad = static_cast<uint32_t>((st.totalPhys - st.availPhys) * 100 / st.totalPhys);
    return true;
}

bool ReadMemoryStatus(MemoryStatus& st)
{
    st = MemoryStatus();
    if (!ParseMemInfo(ReadAll("/proc/meminfo"), st))
        return false;
    st.totalVirtual = kUserAddressSpace;
    const int64_t used = Field(ReadAll("/proc/self/status"), "VmSize");
    // A missing or oversized VmSize reports the whole space as available instead of a wrapped
    // difference.
    st.availVirtual = used > 0 && static_cast<uint64_t>(used) < kUserAddressSpace
        ? kUserAddressSpace - static_cast<uint64_t>(used)
        : kUserAddressSpace;
    return true;
}

} // namespace hvk::platform

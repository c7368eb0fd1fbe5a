/*
 * Turns the kernel's processor counters into 100-ns times. ReadCpuTimes takes one snapshot of the
 * text and passes it with the clock rate to ParseProcStat, which cuts it into lines and gives the
 * numbers of each processor line to TimesOfLine. Nothing is kept between calls.
 */
#include "ProcStat.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace hvk::platform {

namespace {

bool ParseU64(std::string_view& s, uint64_t& v)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    if (s.empty())
        return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc())
        return false;
    s.remove_prefix(static_cast<size_t>(p - s.data()));
    return true;
}

CpuTimes TimesOfLine(std::string_view rest, long ticksPerSecond)
{
    // user nice system idle iowait irq softirq steal (guest fields are inside user already)
    uint64_t f[8] = {};
    // Fields the line lacks stay 0, so a shorter line still gives times.
    for (auto& v : f)
        if (!ParseU64(rest, v))
            break;
    // At 100 ticks per second one tick is 10000000 / 100 = 100000 units, which is also the
    // fallback when sysconf fails with -1.
    const uint64_t scale = ticksPerSecond > 0 ? 10000000ull / static_cast<uint64_t>(ticksPerSecond) : 100000ull;
    CpuTimes t;
    t.user = (f[0] + f[1]) * scale;
    t.idle = (f[3] + f[4]) * scale;
    t.kernel = (f[2] + f[5] + f[6] + f[7]) * scale + t.idle;
    return t;
}

} // namespace

bool ParseProcStat(std::string_view text, long ticksPerSecond, CpuTimes& total, std::vector<CpuTimes>* perCpu)
{
    bool haveTotal = false;
    if (perCpu)
        perCpu->clear();
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        if (line.substr(0, 3) != "cpu")
            continue;
        line.remove_prefix(3);
        // A space after the prefix marks the total; in "cpu3 ..." the digit comes first and is
        // read as index 3.
        if (!line.empty() && line.front() == ' ') {
            total = TimesOfLine(line, ticksPerSecond);
            haveTotal = true;
        } else if (perCpu) {
            uint64_t index = 0;
            if (!ParseU64(line, index))
                continue;
            // A processor number missing from the text keeps a zero entry, so positions stay
            // processor numbers.
            if (perCpu->size() <= index)
                perCpu->resize(index + 1);
            (*perCpu)[index] = TimesOfLine(line, ticksPerSecond);
        }
    }
    return haveTotal;
}

bool ReadCpuTimes(CpuTimes& total, std::vector<CpuTimes>* perCpu)
{
    std::ifstream in("/proc/stat");
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ParseProcStat(ss.str(), sysconf(_SC_CLK_TCK), total, perCpu);
}

unsigned ProcessorCount()
{
    const long n = sysconf(_SC_NPROCESSORS_CONF);
    return n > 0 ? static_cast<unsigned>(n) : 1u;
}

} // namespace hvk::platform

// Compares like with like: every case runs on a short and a long input and its speed is the
// extra audio of the long one divided by the extra time it took, so process start-up, file
// set-up and each stage's own set-up cancel out. Cases are registered as "<key>/<seconds>";
// the quickest repetition of each counts (other work on the machine only ever adds time).
#pragma once
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

class DiffReporter : public benchmark::ConsoleReporter {
public:
    DiffReporter(double shortSec, double longSec) : m_short(shortSec), m_long(longSec) { }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs) {
            if (r.error_occurred || r.iterations == 0 || r.run_type != Run::RT_Iteration)
                continue;
            const std::string name = r.run_name.function_name;
            const size_t slash = name.rfind('/');
            if (slash == std::string::npos)
                continue;
            const double seconds = std::atof(name.c_str() + slash + 1);
            const double t = r.real_accumulated_time / double(r.iterations);
            auto& slot = m_perIteration[name.substr(0, slash)];
            const auto it = slot.find(seconds);
            if (it == slot.end() || t < it->second)
                slot[seconds] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Audio seconds per second from the difference of the long and the short input; 0 when
    // either is missing or the difference is not positive.
    double RealTimeMultiple(const std::string& key) const
    {
        const auto it = m_perIteration.find(key);
        if (it == m_perIteration.end() || !it->second.count(m_short) || !it->second.count(m_long))
            return 0.0;
        const double dt = it->second.at(m_long) - it->second.at(m_short);
        return dt > 0 ? (m_long - m_short) / dt : 0.0;
    }

private:
    double m_short, m_long;
    std::map<std::string, std::map<double, double>> m_perIteration;
};

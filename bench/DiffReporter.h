// The console reporter of the benchmarks that compare like with like by input length: every
// case is registered as "<key>/<input length>" and run on a short and a long input; the
// extra time of the long one is what the case costs for the extra input, start-up and set-up
// cancelling out.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

class DiffReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs) {
            if (r.error_occurred || r.iterations == 0 || r.run_type != Run::RT_Iteration)
                continue;
            const std::string name = r.run_name.function_name;
            const size_t slash = name.rfind('/');
            if (slash == std::string::npos)
                continue;
            const double length = std::atof(name.c_str() + slash + 1);
            // The quickest repetition: other work on the machine only ever adds time.
            const double t = r.real_accumulated_time / double(r.iterations);
            auto& slot = m_best[name.substr(0, slash)];
            const auto it = slot.find(length);
            if (it == slot.end() || t < it->second)
                slot[length] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds the long input took beyond the short one; 0 when either is missing or the
    // difference is not positive.
    double ExtraSeconds(const std::string& key, double shortLength, double longLength) const
    {
        const auto it = m_best.find(key);
        if (it == m_best.end() || !it->second.count(shortLength) || !it->second.count(longLength))
            return 0.0;
        const double dt = it->second.at(longLength) - it->second.at(shortLength);
        return dt > 0 ? dt : 0.0;
    }

private:
    std::map<std::string, std::map<double, double>> m_best;
};

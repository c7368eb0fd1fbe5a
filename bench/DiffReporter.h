// The console reporter of the benchmarks that compare like with like by input length: every
// case is registered as "<key>/<input length>" and run on a short and a long input; the
// extra time of the long one is what the case costs for the extra input, start-up and set-up
// cancelling out.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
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
            m_times[name.substr(0, slash)][length].push_back(r.real_accumulated_time / double(r.iterations));
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds the long input took beyond the short one; 0 when either is missing or the
    // difference is not positive.
    double ExtraSeconds(const std::string& key, double shortLength, double longLength) const
    {
        const auto it = m_times.find(key);
        if (it == m_times.end() || !it->second.count(shortLength) || !it->second.count(longLength))
            return 0.0;
        const double dt = Median(it->second.at(longLength)) - Median(it->second.at(shortLength));
        return dt > 0 ? dt : 0.0;
    }

private:
    // The median repetition: one quick outlier on a busy machine decides nothing.
    static double Median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    std::map<std::string, std::map<double, std::vector<double>>> m_times;
};

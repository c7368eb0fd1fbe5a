// The console report of a benchmark run that also keeps the median real time, in seconds, of
// each benchmark's repetitions (by function name), and the median of its "cpu" counter where it
// sets one, for the ratios a benchmark prints after.
#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                medians[r.run_name.function_name] = r.GetAdjustedRealTime() / 1000.0;
                const auto c = r.counters.find("cpu");
                cpu[r.run_name.function_name] = c == r.counters.end() ? 0.0 : double(c->second);
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians, cpu;
};

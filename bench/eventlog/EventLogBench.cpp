// The event-log report over journal files of 10 000 and 100 000 records against
// "journalctl --file F -o short --no-pager" into /dev/null on the same files in the same run.
// The files are made at bench time by systemd-journal-remote from export-format text: syslog,
// kernel and service records of a few sources, users and priorities, over ten days. The report
// runs in this process with every day and all three logs; journalctl runs as a process, so each
// side is timed on both lengths and the extra time of the long file is compared (start-up and
// set-up cancel out). Ratio = our extra time over journalctl's; the aim is at most 1.
#include "DiffReporter.h"
#include "EventViewerProt.h"
#include "JournalEventSource.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace {

constexpr int kShort = 10000;
constexpr int kLong = 100000;
constexpr int kRepetitions = 3;
const char* const kJournalRemote = "/lib/systemd/systemd-journal-remote";

const std::string& Dir()
{
    static const std::string dir = [] {
        std::string t = "/tmp/hvk_eventlogbench_XXXXXX";
        return std::string(mkdtemp(t.data()) ? t : "/tmp");
    }();
    return dir;
}

std::string FileOf(int records)
{
    return Dir() + "/records" + std::to_string(records) + ".journal";
}

bool Make(int records)
{
    const std::string in = Dir() + "/in.export";
    {
        std::ofstream out(in, std::ios::binary);
        const char* const transports[] = {"syslog", "kernel", "journal", "stdout"};
        const char* const idents[] = {"HalvernPlayer", "kernel", "pipewire", "cron", "systemd"};
        const int64_t start = 1700000000;
        for (int i = 0; i < records; ++i) {
            const int64_t sec = start + int64_t(i) * 864000 / records;
            out << "__REALTIME_TIMESTAMP=" << sec << "000000\n__MONOTONIC_TIMESTAMP=" << i + 1
                << "\n_BOOT_ID=0123456789abcdef0123456789abcdef\n_TRANSPORT=" << transports[i % 4]
                << "\nPRIORITY=" << i % 8 << "\nSYSLOG_IDENTIFIER=" << idents[i % 5]
                << "\n_HOSTNAME=courtpc\n_UID=" << (i % 3 ? "0" : "1000") << "\n_PID=" << 1000 + i % 5000
                << "\nMESSAGE=record " << i << " of the bench: the playback device was reopened after an underrun\n\n";
        }
    }
    const std::string cmd = std::string(kJournalRemote) + " -o " + FileOf(records) + " - < " + in + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 && ::access(FileOf(records).c_str(), R_OK) == 0;
}

void Report(benchmark::State& state, int records)
{
    size_t bytes = 0;
    for (auto _ : state) {
        CEventViewerProt prot(
            0, 0xFFFFFFFFu, 1, std::make_unique<CJournalEventSource>(std::vector<std::string> {FileOf(records)}));
        const std::string text = prot.MakeProt(7);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(bytes);
}

void Journalctl(benchmark::State& state, int records)
{
    const std::string cmd = "journalctl --file " + FileOf(records) + " -o short --no-pager >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("journalctl failed");
            return;
        }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (::access(kJournalRemote, X_OK) != 0) {
        std::fprintf(stderr, "%s is missing (package systemd-journal-remote)\n", kJournalRemote);
        return 1;
    }
    for (int n : {kShort, kLong}) {
        if (!Make(n)) {
            std::fprintf(stderr, "systemd-journal-remote could not make the journal of %d records\n", n);
            return 1;
        }
        const std::string len = std::string("/") + std::to_string(n);
        benchmark::RegisterBenchmark((std::string("Report") + len).c_str(), [n](benchmark::State& s) { Report(s, n); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(kRepetitions);
        benchmark::RegisterBenchmark(
            (std::string("Journalctl") + len).c_str(), [n](benchmark::State& s) { Journalctl(s, n); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(kRepetitions);
    }
    DiffReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.ExtraSeconds("Report", kShort, kLong);
    const double peer = reporter.ExtraSeconds("Journalctl", kShort, kLong);
    std::printf("\nExtra time of %d records over %d (quickest of %d repetitions each):\n", kLong, kShort, kRepetitions);
    std::printf(
        "report %.3f s, journalctl %.3f s, ratio %.2f (aim: at most 1)\n", ours, peer, peer > 0 ? ours / peer : 0.0);
    std::system(("rm -rf " + Dir()).c_str());
    benchmark::Shutdown();
    return 0;
}

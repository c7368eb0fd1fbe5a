// The recording copy export of a 1-hour 8-channel 16 kHz 16-bit recording (written by the
// project's writer at bench time) against `cp --reflink=never` of the same file: the exact
// copy (file type 0's arguments) and a partial copy that keeps half the channels. The ratios
// printed are ours / cp (goal for the exact copy: at most 1.3), by wall time and by CPU time
// (user and system time of the process and of its children), and by wall time against cp
// followed by a sync of its copy: ours is on the disk before it is renamed into place, cp's
// alone is still in the page cache, so only the second row compares like with like.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "MainOpt.h"
#include "MedianReporter.h"
#include "MessError.h"
#include "WFmtUtil.h"
#include "WorkFile.h"
#include "player/workfile/WorkTestRecording.h"

namespace {

constexpr int kRate = 16000;
constexpr int kChannels = 8;
constexpr double kSeconds = 3600.0;
constexpr int kRepetitions = 3;

std::string TempDir()
{
    static const std::string dir = [] {
        std::string t = "/tmp/hvk_copybench_XXXXXX";
        return mkdtemp(t.data()) ? t : std::string("/tmp");
    }();
    return dir;
}

// User and system seconds of this process and its waited-for children so far.
double CpuSeconds()
{
    double s = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u {};
        getrusage(who, &u);
        s += double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    return s;
}

std::string Path(const char* name)
{
    return TempDir() + "/" + name;
}

bool Write()
{
    CHvkMeta meta = hvktest::PcmMeta(0xFF);
    meta.m_audio.wfmt = WFmtToBytes(WFmtPcm(1, kRate, 16));
    const uint64_t frames = uint64_t(kSeconds * kRate);
    structHvkTabl t;
    t.nAudioLen = frames * 2, t.nPosStep = 1, t.items = {{0, 0}};
    CHvkBase b;
    CHvkDock dock;
    COneErrInfo err;
    if (!b.WriteFile(Path("rec.hvk"), 2100, meta, dock, nullptr, &err))
        return false;
    hvktest::SetTabl(b, t);
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> d(-9000, 9000);
    std::vector<int16_t> piece;
    for (uint64_t done = 0; done < frames;) {
        const uint64_t n = std::min<uint64_t>(frames - done, kRate * 60);
        piece.resize(size_t(n * kChannels));
        for (auto& s : piece)
            s = int16_t(d(gen));
        if (!b.AppendAudio(reinterpret_cast<const uint8_t*>(piece.data()), piece.size() * 2, &err))
            return false;
        done += n;
    }
    return true;
}

void Ours(benchmark::State& state, uint32_t chnlMask)
{
    CMainOpt opts;
    const double cpu0 = CpuSeconds();
    for (auto _ : state) {
        CWorkFile wf(nullptr);
        wf.SetOptions(&opts);
        if (!wf.OpenWFile(Path("rec.hvk"), false, 0, false)) {
            state.SkipWithError(g_MessErr.GetText().c_str());
            return;
        }
        CWorkFile::ExpHvkPrm prm;
        prm.path = Path("copy.hvk");
        prm.chnlMask = chnlMask;
        if (wf.RunExportHVK(prm) != 1) {
            state.SkipWithError(g_MessErr.GetText().c_str());
            return;
        }
    }
    state.counters["cpu"] = CpuSeconds() - cpu0;
    std::remove(Path("copy.hvk").c_str());
}

// flush: the copy is also flushed to the disk (sync FILE), as the container writer flushes
// a finished recording before it is renamed into place: the same durability as ours. Without
// it the copy is left in the page cache, and is flushed outside the timing so that the next
// run does not wait for its writeback.
void Cp(benchmark::State& state, bool flush)
{
    const std::string cmd = "cp --reflink=never '" + Path("rec.hvk") + "' '" + Path("cp.hvk") + "'";
    const std::string sync = "sync '" + Path("cp.hvk") + "'";
    const double cpu0 = CpuSeconds();
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0 || (flush && std::system(sync.c_str()) != 0)) {
            state.SkipWithError("cp failed");
            return;
        }
        if (!flush) {
            state.PauseTiming();
            (void)std::system(sync.c_str());
            state.ResumeTiming();
        }
    }
    state.counters["cpu"] = CpuSeconds() - cpu0;
    std::remove(Path("cp.hvk").c_str());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!Write())
        return 1;
    auto reg = [](const char* name, auto fn) {
        benchmark::RegisterBenchmark(name, fn)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(kRepetitions);
    };
    reg("OursExact", [](benchmark::State& s) { Ours(s, ~0u); });
    reg("OursHalfChannels", [](benchmark::State& s) { Ours(s, 0x0F); });
    reg("Cp", [](benchmark::State& s) { Cp(s, false); });
    reg("CpSync", [](benchmark::State& s) { Cp(s, true); });
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double cp = reporter.medians["Cp"];
    std::printf("\nCopy of a %.0f s %d-channel recording (median of %d), ours / cp --reflink=never:\n", kSeconds,
        kChannels, kRepetitions);
    const double cpCpu = reporter.cpu["Cp"], cpSync = reporter.medians["CpSync"];
    for (const char* name : {"OursExact", "OursHalfChannels"}) {
        const double wall = reporter.medians[name], cpu = reporter.cpu[name];
        std::printf("  %-17s wall %.2f s, cp %.2f s, ratio %.2f%s; CPU %.2f s, cp %.2f s, ratio %.2f\n", name, wall, cp,
            cp > 0 ? wall / cp : 0.0, std::string(name) == "OursExact" ? " (goal <= 1.3)" : "", cpu, cpCpu,
            cpCpu > 0 ? cpu / cpCpu : 0.0);
        std::printf("  %-17s wall against cp with the copy flushed to the disk (%.2f s): ratio %.2f\n", "", cpSync,
            cpSync > 0 ? wall / cpSync : 0.0);
    }
    std::remove(Path("rec.hvk").c_str());
    rmdir(TempDir().c_str());
    return 0;
}

// The channel-activity search over a whole recording as a multiple of real time on one core:
// an 8-channel 22.05 kHz 16-bit recording written by the project's writer, the speakers in
// turn over a low noise floor. In the same run ffmpeg's silencedetect (one thread, every
// channel on its own) reads the same samples as a level-only peer; the ratio is printed.
//
// Both run on a short and a long recording and their speed is the extra audio of the long
// one over the extra time, so opening the recording and ffmpeg's start-up cancel out. With
// --rows the search is run as users run it (hvkplay --activity, the CPU time of the whole
// process) and printed as a table row for bench/run-all.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "CpuTime.h"
#include "DiffReporter.h"
#include "MessError.h"
#include "VoicedSource.h"
#include "WFmtUtil.h"
#include "WorkCad.h"
#include "WorkFile.h"
#include "player/workfile/WorkTestRecording.h"

namespace {

constexpr int kRate = 22050;
constexpr int kChannels = 8;
constexpr double kShortSec = 30.0;
constexpr double kLongSec = 300.0;
constexpr int kRepetitions = 5;

std::string TempDir()
{
    static const std::string dir = [] {
        std::string t = "/tmp/hvk_cadbench_XXXXXX";
        return mkdtemp(t.data()) ? t : std::string("/tmp");
    }();
    return dir;
}

std::string Path(double seconds, const char* ext)
{
    return TempDir() + "/cad" + std::to_string(int(seconds)) + ext;
}

// Interleaved frames: each channel in turn speaks 4 s of voiced bursts (a glottal pulse train
// with a gliding pitch through two resonances), 0.5 s apart; every channel has room noise.
std::vector<uint8_t> Frames(double seconds)
{
    const size_t n = size_t(seconds * kRate);
    std::vector<uint8_t> out(n * kChannels * 2);
    std::mt19937 gen(7);
    std::normal_distribution<double> noise(0.0, 0.001);
    VoicedSource voice(kRate);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        const int speaker = int(t / 4.5) % kChannels;
        const double z = voice.Next(t, std::fmod(t, 4.5) < 4.0 && std::fmod(t, 1.1) < 0.8);
        for (int c = 0; c < kChannels; ++c) {
            const double v = (c == speaker ? 0.02 * z : 0.0) + noise(gen);
            const int s = int(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
            uint8_t* p = out.data() + (i * kChannels + size_t(c)) * 2;
            p[0] = uint8_t(s);
            p[1] = uint8_t(unsigned(s) >> 8);
        }
    }
    return out;
}

bool Write(double seconds)
{
    const auto frames = Frames(seconds);
    CHvkMeta meta = hvktest::PcmMeta((1u << kChannels) - 1);
    meta.m_audio.wfmt = WFmtToBytes(WFmtPcm(1, kRate, 16));
    structHvkTabl t;
    t.nAudioLen = frames.size() / kChannels, t.nPosStep = 1, t.items = {{0, 0}};
    COneErrInfo err;
    if (!hvktest::WriteRecording(Path(seconds, ".hvk"), meta, t, frames.data(), frames.size(), nullptr, &err)) {
        std::fprintf(stderr, "CadBench: %s\n", err.GetText().c_str());
        return false;
    }
    std::ofstream(Path(seconds, ".raw"), std::ios::binary)
        .write(reinterpret_cast<const char*>(frames.data()), long(frames.size()));
    return true;
}

void Search(benchmark::State& state, double seconds)
{
    size_t results = 0;
    for (auto _ : state) {
        CWorkFile wf(nullptr);
        if (!wf.OpenWFile(Path(seconds, ".hvk"), false, 0, false)) {
            state.SkipWithError(g_MessErr.GetText().c_str());
            return;
        }
        CWorkCad cad(wf);
        if (cad.CadProc(-1) != 1) {
            state.SkipWithError(g_MessErr.GetText().c_str());
            return;
        }
        results = wf.play->cad.results.size();
    }
    state.counters["results"] = double(results);
}

void Silencedetect(benchmark::State& state, double seconds)
{
    char cmd[1024];
    std::snprintf(cmd, sizeof cmd,
        "ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -f s16le -ar %d -ac %d -i '%s' "
        "-af silencedetect=mono=1:noise=-40dB:duration=0.5 -f null - 2>/dev/null",
        kRate, kChannels, Path(seconds, ".raw").c_str());
    for (auto _ : state)
        if (std::system(cmd) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
}

// The command-line tool of the same build (build/tools/hvkplay/hvkplay beside build/bench/cad).
std::string Hvkplay()
{
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / "../../tools/hvkplay/hvkplay").lexically_normal().string();
}

// One table row: the search as the user runs it (hvkplay --activity, a whole process), in
// recording seconds per CPU second from the difference of the long and the short recording.
void PrintActivityRow()
{
    const auto cpu = [](double sec) {
        return ChildCpuSec("'" + Hvkplay() + "' --activity '" + Path(sec, ".hvk") + "' >/dev/null");
    };
    const double a = cpu(kShortSec), b = cpu(kLongSec);
    PrintRow("activity", b > a && a >= 0 ? (kLongSec - kShortSec) / (b - a) : 0.0, 0);
}

void Register()
{
    for (double sec : {kShortSec, kLongSec}) {
        const std::string len = "/" + std::to_string(int(sec));
        benchmark::RegisterBenchmark(("CadSearch" + len).c_str(), [sec](benchmark::State& s) { Search(s, sec); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(kRepetitions);
        benchmark::RegisterBenchmark(
            ("FfmpegSilencedetect" + len).c_str(), [sec](benchmark::State& s) { Silencedetect(s, sec); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(kRepetitions);
    }
}

// The detailed run: the search in this process against ffmpeg's silencedetect, by wall time.
void RunDetailed()
{
    Register();
    DiffReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto multiple = [&](const char* key) {
        const double dt = reporter.ExtraSeconds(key, kShortSec, kLongSec);
        return dt > 0 ? (kLongSec - kShortSec) / dt : 0.0;
    };
    const double ours = multiple("CadSearch");
    const double ff = multiple("FfmpegSilencedetect");
    std::printf("\nx real time = recording seconds per second on one core, %d channels at %d Hz, from the "
                "difference of a %.0f s and a %.0f s recording (median of %d repetitions each).\n",
        kChannels, kRate, kShortSec, kLongSec, kRepetitions);
    std::printf("channel-activity search %.0fx (goal 400x); ffmpeg silencedetect %.0fx; ratio %.2f\n", ours, ff,
        ff > 0 ? ours / ff : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!Write(kShortSec) || !Write(kLongSec))
        return 1;
    if (RowsMode(argc, argv))
        PrintActivityRow();
    else
        RunDetailed();
    for (double sec : {kShortSec, kLongSec}) {
        std::remove(Path(sec, ".hvk").c_str());
        std::remove(Path(sec, ".raw").c_str());
    }
    std::remove(TempDir().c_str());
    benchmark::Shutdown();
    return 0;
}

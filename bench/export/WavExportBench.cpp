// The WAV export of a whole 8-channel 16 kHz 16-bit recording (written by the project's
// writer at bench time), every channel mixed into one, against ffmpeg reading the same samples
// as an 8-channel stream, mixing them with pan (equal weights) and writing pcm_s16le; also
// both with 44.1 kHz stereo output (ffmpeg: aresample). Each runs on a short and a long
// recording and the extra time of the long one counts, so start-up and opening cancel out.
// The ratios printed are ours / ffmpeg (goal: at most 1.2).
//
// With --rows one round of the mono case is printed as a table row for bench/run-all: the
// CPU time of our process and of ffmpeg's, short and long taken in turn, per minute of audio
// of the difference (the long recording is then 600 s, the short 60 s).
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "CpuTime.h"
#include "DiffReporter.h"
#include "MainOpt.h"
#include "MessError.h"
#include "WFmtUtil.h"
#include "WorkFile.h"
#include "player/workfile/WorkTestRecording.h"

namespace {

constexpr int kRate = 16000;
constexpr int kChannels = 8;
constexpr double kShortSec = 300.0;
constexpr double kLongSec = 3600.0;
constexpr int kRepetitions = 3;

std::string TempDir()
{
    static const std::string dir = [] {
        std::string t = "/tmp/hvk_wavbench_XXXXXX";
        return mkdtemp(t.data()) ? t : std::string("/tmp");
    }();
    return dir;
}

std::string Path(double seconds, const char* ext)
{
    return TempDir() + "/rec" + std::to_string(int(seconds)) + ext;
}

// The recording and the same frames as raw 8-channel samples for ffmpeg, written in pieces.
bool Write(double seconds)
{
    CHvkMeta meta = hvktest::PcmMeta(0xFF);
    meta.m_audio.wfmt = WFmtToBytes(WFmtPcm(1, kRate, 16));
    const uint64_t frames = uint64_t(seconds * kRate);
    structHvkTabl t;
    t.nAudioLen = frames * 2, t.nPosStep = 1, t.items = {{0, 0}};
    CHvkBase b;
    CHvkDock dock;
    COneErrInfo err;
    if (!b.WriteFile(Path(seconds, ".hvk"), 2100, meta, dock, nullptr, &err))
        return false;
    hvktest::SetTabl(b, t);
    std::ofstream raw(Path(seconds, ".raw"), std::ios::binary);
    std::mt19937 gen(11);
    std::uniform_int_distribution<int> d(-9000, 9000);
    std::vector<int16_t> piece;
    for (uint64_t done = 0; done < frames;) {
        const uint64_t n = std::min<uint64_t>(frames - done, kRate * 10);
        piece.resize(size_t(n * kChannels));
        for (auto& s : piece)
            s = int16_t(d(gen));
        const auto* p = reinterpret_cast<const uint8_t*>(piece.data());
        if (!b.AppendAudio(p, piece.size() * 2, &err))
            return false;
        raw.write(reinterpret_cast<const char*>(p), long(piece.size() * 2));
        done += n;
    }
    return bool(raw);
}

// One export of ours; false with the error's text in why.
bool OursOnce(double seconds, int outRate, int outChannels, std::string* why)
{
    CMainOpt opts;
    opts.SetOptInt("PlayMethMix", 0);
    CWorkFile wf(nullptr);
    wf.SetOptions(&opts);
    if (!wf.OpenWFile(Path(seconds, ".hvk"), false, 0, false)) {
        *why = g_MessErr.GetText();
        return false;
    }
    CWorkFile::ExpWavPrm prm;
    prm.path = Path(seconds, ".ours.wav");
    prm.waveFmt = WFmtToBytes(WFmtPcm(outChannels, outRate, 16));
    if (wf.ExportWavBook(prm) != 1) {
        *why = g_MessErr.GetText();
        return false;
    }
    return true;
}

void Ours(benchmark::State& state, double seconds, int outRate, int outChannels)
{
    std::string why;
    for (auto _ : state)
        if (!OursOnce(seconds, outRate, outChannels, &why)) {
            state.SkipWithError(why.c_str());
            return;
        }
    std::remove(Path(seconds, ".ours.wav").c_str());
}

std::string FfmpegCmd(double seconds, int outRate, int outChannels)
{
    std::string pan = outChannels == 1 ? "pan=mono|c0=" : "pan=stereo|c0=";
    std::string sum;
    for (int c = 0; c < kChannels; ++c)
        sum += (c ? "+" : "") + std::string("0.125*c") + std::to_string(c);
    pan += sum + (outChannels == 2 ? "|c1=" + sum : "");
    if (outRate != kRate)
        pan += ",aresample=" + std::to_string(outRate);
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -y -f s16le -ar "
        + std::to_string(kRate) + " -ac " + std::to_string(kChannels) + " -i '" + Path(seconds, ".raw") + "' -af '"
        + pan + "' -c:a pcm_s16le '" + Path(seconds, ".ff.wav") + "'";
    return cmd;
}

void Ffmpeg(benchmark::State& state, double seconds, int outRate, int outChannels)
{
    const std::string cmd = FfmpegCmd(seconds, outRate, outChannels);
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    std::remove(Path(seconds, ".ff.wav").c_str());
}

struct Case {
    const char* name;
    int rate, channels;
};
constexpr Case kCases[] = {{"Mono16k", kRate, 1}, {"Stereo44k", 44100, 2}};

void Register()
{
    for (const Case& c : kCases)
        for (double sec : {kShortSec, kLongSec}) {
            const std::string len = "/" + std::to_string(int(sec));
            benchmark::RegisterBenchmark((std::string("Ours") + c.name + len).c_str(),
                [sec, c](benchmark::State& s) { Ours(s, sec, c.rate, c.channels); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1)
                ->Repetitions(kRepetitions);
            benchmark::RegisterBenchmark((std::string("Ffmpeg") + c.name + len).c_str(),
                [sec, c](benchmark::State& s) { Ffmpeg(s, sec, c.rate, c.channels); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1)
                ->Repetitions(kRepetitions);
        }
}

} // namespace

constexpr double kRowShortSec = 60.0, kRowLongSec = 600.0;

// One round of the mono case: ours and ffmpeg's CPU milliseconds per minute of audio of the
// long recording beyond the short one, each side measured on both lengths in turn.
int PrintRows()
{
    if (!Write(kRowShortSec) || !Write(kRowLongSec))
        return 1;
    double ours[2] = {}, ff[2] = {};
    std::string why;
    for (int i = 0; i < 2; ++i) {
        const double sec = i ? kRowLongSec : kRowShortSec;
        const double before = CpuSec(RUSAGE_SELF);
        if (!OursOnce(sec, kRate, 1, &why)) {
            std::fprintf(stderr, "WavExportBench: %s\n", why.c_str());
            return 1;
        }
        ours[i] = CpuSec(RUSAGE_SELF) - before;
        ff[i] = ChildCpuSec(FfmpegCmd(sec, kRate, 1));
        if (ff[i] < 0)
            return 1;
    }
    const double perMin = 60.0 * 1000.0 / (kRowLongSec - kRowShortSec);
    PrintRow("wav-export", (ours[1] - ours[0]) * perMin, (ff[1] - ff[0]) * perMin);
    for (double sec : {kRowShortSec, kRowLongSec})
        for (const char* ext : {".hvk", ".raw", ".ours.wav", ".ff.wav"})
            std::remove(Path(sec, ext).c_str());
    rmdir(TempDir().c_str());
    return 0;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (RowsMode(argc, argv))
        return PrintRows();
    benchmark::Initialize(&argc, argv);
    if (!Write(kShortSec) || !Write(kLongSec))
        return 1;
    Register();
    DiffReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nWAV export of %d channels at %d Hz mixed into one, extra time of %.0f s over %.0f s "
                "(median of %d), ours / ffmpeg (goal <= 1.2):\n",
        kChannels, kRate, kLongSec, kShortSec, kRepetitions);
    for (const Case& c : kCases) {
        const double ours = reporter.ExtraSeconds(std::string("Ours") + c.name, kShortSec, kLongSec);
        const double ff = reporter.ExtraSeconds(std::string("Ffmpeg") + c.name, kShortSec, kLongSec);
        std::printf("  %-10s ours %.2f s, ffmpeg %.2f s, ratio %.2f\n", c.name, ours, ff, ff > 0 ? ours / ff : 0.0);
    }
    for (double sec : {kShortSec, kLongSec}) {
        std::remove(Path(sec, ".hvk").c_str());
        std::remove(Path(sec, ".raw").c_str());
    }
    rmdir(TempDir().c_str());
    return 0;
}

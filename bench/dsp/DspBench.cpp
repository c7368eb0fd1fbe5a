// Throughput of each signal-processing stage and of the speech chain (low-cut, speech
// enhancement, tone, speed change) as a multiple of real time on one core, at 8, 16 and
// 44.1 kHz mono; the same speed change by sox (tempo, no dither, into its null output) and
// ffmpeg (atempo), run as child processes in the same run, gives the reference ratios printed
// at the end. Both sides are measured as CPU time of whole processes (getrusage).
//
// Like is compared with like: every case runs on a short and a long input, and its speed is
// the extra audio of the long one divided by the extra CPU time it took. Process start-up,
// file set-up and the stages' own set-up cancel out, so sox and ffmpeg are not charged for
// starting while our stages run in memory. With --rows one round of the speed change, sox
// and the speech chain is printed as table rows for bench/run-all.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ChnlsLmtr.h"
#include "CpuTime.h"
#include "DiffReporter.h"
#include "LowCutPlay.h"
#include "SpeechPlay.h"
#include "TempoConv.h"
#include "TonePlay.h"
#include "VoicedSource.h"
#include "VoiceActv.h"
#include "WFmtUtil.h"

namespace {

constexpr int kRates[] = {8000, 16000, 44100};
constexpr double kShortSec = 30.0;
constexpr double kLongSec = 300.0;
constexpr double kSpeed = 1.5;
// Each case is repeated and the median of its repetitions counts.
constexpr int kRepetitions = 7;

// Speech-like test material: voiced bursts (glottal pulse trains with a gliding pitch through
// two formant-like resonances) separated by pauses, over a low noise floor. The short input
// is the start of the long one.
const std::vector<uint8_t>& Input(int rate)
{
    static std::map<int, std::vector<uint8_t>> cache;
    auto& out = cache[rate];
    if (!out.empty())
        return out;
    const size_t n = size_t(rate * kLongSec);
    out.resize(2 * n);
    std::mt19937 gen(42);
    std::normal_distribution<double> noise(0.0, 0.003);
    VoicedSource voice(rate);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        const double z = voice.Next(t, std::fmod(t, 1.1) < 0.7);
        const double v = 0.02 * z + noise(gen);
        const int s = int(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
        out[2 * i] = uint8_t(s);
        out[2 * i + 1] = uint8_t(unsigned(s) >> 8);
    }
    return out;
}

size_t InputBytes(int rate, double seconds)
{
    return 2 * size_t(rate * seconds);
}

const std::string& TempDir()
{
    static const std::string dir = [] {
        char d[] = "/tmp/hvk-dspbench-XXXXXX";
        const char* p = mkdtemp(d);
        return std::string(p ? p : "/tmp");
    }();
    return dir;
}

std::string WavPath(int rate, double seconds)
{
    return TempDir() + "/in-" + std::to_string(rate) + "-" + std::to_string(int(seconds)) + ".wav";
}

// A plain RIFF/WAVE file with a 44-byte header, so every tool reads it.
void WriteWav(int rate, double seconds)
{
    const WAVEFORMATEX fmt = WFmtPcm(1, rate, 16);
    const auto& pcm = Input(rate);
    const uint32_t bytes = uint32_t(InputBytes(rate, seconds));
    std::vector<uint8_t> h(44, 0);
    auto put32 = [&](size_t o, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            h[o + k] = uint8_t(v >> (8 * k));
    };
    auto put16 = [&](size_t o, uint32_t v) {
        h[o] = uint8_t(v);
        h[o + 1] = uint8_t(v >> 8);
    };
    std::copy_n("RIFF", 4, h.begin());
    put32(4, 36 + bytes);
    std::copy_n("WAVEfmt ", 8, h.begin() + 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, fmt.nChannels);
    put32(24, fmt.nSamplesPerSec);
    put32(28, fmt.nAvgBytesPerSec);
    put16(32, fmt.nBlockAlign);
    put16(34, fmt.wBitsPerSample);
    std::copy_n("data", 4, h.begin() + 36);
    put32(40, bytes);
    std::ofstream f(WavPath(rate, seconds), std::ios::binary);
    f.write(reinterpret_cast<const char*>(h.data()), std::streamsize(h.size()));
    f.write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(bytes));
}

// One case: its input, and the play block of 30 ms the stages are driven with.
struct Case {
    int rate;
    double seconds;
    WAVEFORMATEX fmt;
    int block;
    const uint8_t* data;
    size_t bytes;
};

Case MakeCase(int rate, double seconds)
{
    return {rate, seconds, WFmtPcm(1, rate, 16), rate * 2 * 3 / 100, Input(rate).data(), InputBytes(rate, seconds)};
}

// Drives a byte-stream stage over the whole input in play blocks.
template<class Feed> void Stream(const Case& c, Feed&& feed)
{
    for (size_t pos = 0; pos < c.bytes; pos += size_t(c.block)) {
        const size_t n = std::min(size_t(c.block), c.bytes - pos);
        feed(c.data + pos, uint32_t(n), pos + n == c.bytes);
    }
}

// Streams the case through a play stage, draining it after every block and fully at the end.
template<class Stage> void StreamStage(const Case& c, Stage& st)
{
    std::vector<uint8_t> out(1 << 16);
    Stream(c, [&](const uint8_t* p, uint32_t n, bool end) {
        st.Convert(p, n, end);
        uint32_t got = 0;
        do
            st.GetData(out.data(), &got, end);
        while (got && end);
    });
    benchmark::DoNotOptimize(out.data());
}

void LowCut(const Case& c)
{
    CLowCutPlay st;
    st.Init(&c.fmt, 0);
    st.SetPlayLen(c.block);
    st.SetParam(1, 120, 18);
    StreamStage(c, st);
}

void Tone(const Case& c)
{
    const int bands[] = {750, 1500, 3000};
    CTonePlay st;
    st.Init(&c.fmt, 3, bands, 1);
    st.SetPlayLen(c.block);
    st.SetParam(1, 6);
    StreamStage(c, st);
}

void SpeechEnh(const Case& c)
{
    std::vector<uint8_t> out(1 << 16);
    CSpeechPlay st;
    st.Speech_Init(&c.fmt, c.block, 30000, 4000, 5000);
    st.Speech_SetParam(1, 800, 1, 1);
    st.Speech_SetPos(0.0);
    Stream(c, [&](const uint8_t* p, uint32_t n, bool end) {
        st.Speech_Convert(p, n, end);
        uint32_t got = 0;
        do
            st.Speech_GetData(out.data(), &got, end);
        while (got && end);
    });
    benchmark::DoNotOptimize(out.data());
}

void SpeedChange(const Case& c, double speed)
{
    std::vector<uint8_t> out(1 << 18);
    CTempoConv tc(&c.fmt, true);
    uint32_t block = uint32_t(c.block), maxOut = 0;
    tc.CalcBufLens(block, maxOut, 0.5, 3.0);
    tc.SetChunkLimits(uint32_t(c.block), maxOut);
    tc.SetSpeed(speed, false);
    Stream(c, [&](const uint8_t* p, uint32_t n, bool end) {
        uint32_t got = 0, used = 0;
        tc.Convert(p, n, out.data(), &got, &used, end);
        while (got)
            tc.Convert(nullptr, 0, out.data(), &got, &used, end);
    });
    benchmark::DoNotOptimize(out.data());
}

void VoiceActivity(const Case& c)
{
    std::vector<float> x(c.bytes / 2);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(int16_t(c.data[2 * i] | (c.data[2 * i + 1] << 8))) / 32768.0f;
    VoiceActv v;
    VoiceActvSetup s;
    s.rate = c.rate;
    v.Init(s);
    double sum = 0;
    for (size_t pos = 0; pos + v.GetHopLen() <= x.size(); pos += v.GetHopLen())
        sum += v.ProcessFrame(x.data() + pos);
    benchmark::DoNotOptimize(sum);
}

void Limiter4(const Case& c)
{
    CChnlsLmtr l(&c.fmt, 4, -3, -42, 0, 300, 1);
    double vals[4], sum = 0;
    for (size_t i = 0; i < c.bytes / 2; ++i) {
        const double s = int16_t(c.data[2 * i] | (c.data[2 * i + 1] << 8));
        vals[0] = s;
        vals[1] = -s;
        vals[2] = 0.5 * s;
        vals[3] = 2 * s;
        sum += l.MixSample(vals);
    }
    benchmark::DoNotOptimize(sum);
}

// The speech chain of playback in its order: low-cut, speech enhancement, tone, speed change.
// Each stage's output is handed on until the stage holds no more.
void SpeechChain(const Case& c)
{
    std::vector<uint8_t> a(1 << 16), b(1 << 16), t(1 << 16), o(1 << 18);
    CLowCutPlay lc;
    lc.Init(&c.fmt, 0);
    lc.SetPlayLen(c.block);
    lc.SetParam(1, 120, 18);
    CSpeechPlay sp;
    sp.Speech_Init(&c.fmt, c.block, 30000, 4000, 5000);
    sp.Speech_SetParam(1, 800, 1, 1);
    sp.Speech_SetPos(0.0);
    const int bands[] = {750, 1500, 3000};
    CTonePlay tp;
    tp.Init(&c.fmt, 3, bands, 1);
    tp.SetPlayLen(c.block);
    tp.SetParam(1, 6);
    CTempoConv tc(&c.fmt, true);
    uint32_t block = uint32_t(c.block), maxOut = 0;
    tc.CalcBufLens(block, maxOut, 0.5, 3.0);
    tc.SetChunkLimits(uint32_t(c.block), maxOut);
    tc.SetSpeed(kSpeed, false);
    const auto speed = [&](uint32_t len, bool end) {
        uint32_t lo = 0, used = 0;
        tc.Convert(t.data(), len, o.data(), &lo, &used, end);
        while (lo)
            tc.Convert(nullptr, 0, o.data(), &lo, &used, end);
    };
    const auto tone = [&](uint32_t len, bool end) {
        tp.Convert(b.data(), len, end);
        uint32_t lt = 0;
        do {
            tp.GetData(t.data(), &lt, end);
            speed(lt, end && lt == 0);
        } while (lt);
    };
    Stream(c, [&](const uint8_t* p, uint32_t n, bool end) {
        lc.Convert(p, n, end);
        uint32_t la = 0;
        do {
            lc.GetData(a.data(), &la, end);
            sp.Speech_Convert(a.data(), la, end && la == 0);
            uint32_t lb = 0;
            do {
                sp.Speech_GetData(b.data(), &lb, end);
                tone(lb, end && lb == 0);
            } while (lb);
        } while (la);
    });
    benchmark::DoNotOptimize(o.data());
}

// CPU seconds of this process for one pass of a stage.
double CpuOf(const std::function<void()>& pass)
{
    const double before = CpuSec(RUSAGE_SELF);
    pass();
    return CpuSec(RUSAGE_SELF) - before;
}

// Audio seconds per CPU second from the difference of the long input (`loops` times in a row)
// and the short one.
double Multiple(double shortCpu, double longCpu, int loops = 1)
{
    return longCpu > shortCpu ? (loops * kLongSec - kShortSec) / (longCpu - shortCpu) : 0.0;
}

// sox's start-up costs it a few CPU milliseconds, give or take as many, against some tens for
// its whole work on the long input at 8 kHz: in the table both sides take the long input this
// many times in a row (sox joins its inputs), so that the work decides the difference.
constexpr int kSpeedLoops = 4;

// The peer of the speed change: sox's tempo on the same input, ratio and output length, no
// dither, into sox's null output.
const char kSox[] = "sox -D -q '%s' -n tempo 1.5 2>/dev/null";
const char kFfmpeg[] = "ffmpeg -nostdin -hide_banner -loglevel error -y -threads 1 -i '%s' -filter:a atempo=1.5 '%s'";

double ToolCpu(const Case& c, const char* command, int loops = 1)
{
    std::string in = WavPath(c.rate, c.seconds);
    for (int i = 1; i < loops; ++i)
        in += "' '" + WavPath(c.rate, c.seconds);
    char cmd[4096];
    std::snprintf(cmd, sizeof cmd, command, in.c_str(), (TempDir() + "/out.wav").c_str());
    return ChildCpuSec(cmd);
}

// One round of table rows at every rate: the speed change x1.5 and sox's tempo (times real
// time), and the speech chain (times real time, no peer).
void PrintRows()
{
    for (int rate : kRates) {
        const Case s = MakeCase(rate, kShortSec), l = MakeCase(rate, kLongSec);
        const auto loops = [&] {
            for (int i = 0; i < kSpeedLoops; ++i)
                SpeedChange(l, kSpeed);
        };
        const double ours = Multiple(CpuOf([&] { SpeedChange(s, kSpeed); }), CpuOf(loops), kSpeedLoops);
        const double sox = Multiple(ToolCpu(s, kSox), ToolCpu(l, kSox, kSpeedLoops), kSpeedLoops);
        PrintRow("speed-" + std::to_string(rate), ours, sox);
        PrintRow("chain-" + std::to_string(rate),
            Multiple(CpuOf([&] { SpeechChain(s); }), CpuOf([&] { SpeechChain(l); })), 0);
    }
}

void RunTool(benchmark::State& state, const Case& c, const char* command)
{
    for (auto _ : state) {
        const double cpu = ToolCpu(c, command);
        if (cpu < 0) {
            state.SkipWithError("the tool failed");
            return;
        }
        state.SetIterationTime(cpu);
    }
}

void RunStage(benchmark::State& state, const std::function<void()>& pass)
{
    for (auto _ : state)
        state.SetIterationTime(CpuOf(pass));
}

// Audio seconds per second from the difference of the long and the short input; 0 when
// either is missing.
double RealTimeMultiple(const DiffReporter& rep, const std::string& key)
{
    const double dt = rep.ExtraSeconds(key, kShortSec, kLongSec);
    return dt > 0 ? (kLongSec - kShortSec) / dt : 0.0;
}

std::string Key(const std::string& stage, int rate)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s@%d", stage.c_str(), rate);
    return name;
}

// Registered name of one case: the key, then the input length in seconds.
std::string CaseName(const std::string& stage, int rate, double seconds)
{
    char name[80];
    std::snprintf(name, sizeof name, "%s/%d", Key(stage, rate).c_str(), int(seconds));
    return name;
}

void Register()
{
    using Body = std::function<void(const Case&)>;
    const std::vector<std::pair<std::string, Body>> stages = {
        {"LowCut", LowCut},
        {"Tone", Tone},
        {"SpeechEnh", SpeechEnh},
        {"SpeedChange0.5", [](const Case& c) { SpeedChange(c, 0.5); }},
        {"SpeedChange1.5", [](const Case& c) { SpeedChange(c, kSpeed); }},
        {"SpeedChange3.0", [](const Case& c) { SpeedChange(c, 3.0); }},
        {"VoiceActv", VoiceActivity},
        {"Limiter4", Limiter4},
        {"SpeechChain", SpeechChain},
    };
    const std::vector<std::pair<std::string, const char*>> tools
        = {{"SoxTempo1.5", kSox}, {"FfmpegAtempo1.5", kFfmpeg}};
    for (int rate : kRates) {
        for (double sec : {kShortSec, kLongSec}) {
            const Case c = MakeCase(rate, sec);
            for (const auto& [name, body] : stages)
                benchmark::RegisterBenchmark(CaseName(name, rate, sec).c_str(),
                    [body = body, c](benchmark::State& s) { RunStage(s, [&] { body(c); }); })
                    ->Unit(benchmark::kMillisecond)
                    ->UseManualTime()
                    ->MinTime(0.1)
                    ->Repetitions(kRepetitions);
            for (const auto& [name, cmd] : tools)
                benchmark::RegisterBenchmark(
                    CaseName(name, rate, sec).c_str(), [cmd = cmd, c](benchmark::State& s) { RunTool(s, c, cmd); })
                    ->Unit(benchmark::kMillisecond)
                    ->UseManualTime()
                    ->Iterations(1)
                    ->Repetitions(kRepetitions);
        }
    }
}

// The speech chain's goal in times real time on one core, by sample rate.
double ChainGoal(int rate)
{
    return rate <= 8000 ? 1000 : rate <= 16000 ? 500 : 180;
}

void PrintSummary(const DiffReporter& rep)
{
    std::printf("\nx real time = audio seconds per second on one core, mono, from the difference of a %.0f s "
                "and a %.0f s input (median of %d repetitions each, CPU time of whole processes).\n",
        kShortSec, kLongSec, kRepetitions);
    const char* names[] = {"LowCut", "Tone", "SpeechEnh", "SpeedChange0.5", "SpeedChange1.5", "SpeedChange3.0",
        "VoiceActv", "Limiter4", "SpeechChain", "SoxTempo1.5", "FfmpegAtempo1.5"};
    std::printf("%-18s", "");
    for (int rate : kRates)
        std::printf("%10d Hz", rate);
    std::printf("\n");
    for (const char* n : names) {
        std::printf("%-18s", n);
        for (int rate : kRates)
            std::printf("%12.0fx", RealTimeMultiple(rep, Key(n, rate)));
        std::printf("\n");
    }
    for (int rate : kRates) {
        const double ours = RealTimeMultiple(rep, Key("SpeedChange1.5", rate));
        const double sox = RealTimeMultiple(rep, Key("SoxTempo1.5", rate));
        const double ff = RealTimeMultiple(rep, Key("FfmpegAtempo1.5", rate));
        const double chain = RealTimeMultiple(rep, Key("SpeechChain", rate));
        std::printf("%5d Hz: speed change 1.5 / sox tempo %.2f, / ffmpeg atempo %.2f; speech chain %.0fx (goal "
                    "%.0fx)\n",
            rate, sox > 0 ? ours / sox : 0.0, ff > 0 ? ours / ff : 0.0, chain, ChainGoal(rate));
    }
}

} // namespace

int main(int argc, char** argv)
{
    const bool rows = RowsMode(argc, argv);
    if (!rows)
        benchmark::Initialize(&argc, argv);
    for (int rate : kRates)
        for (double sec : {kShortSec, kLongSec})
            WriteWav(rate, sec);
    if (rows) {
        PrintRows();
        for (int rate : kRates)
            for (double sec : {kShortSec, kLongSec})
                std::remove(WavPath(rate, sec).c_str());
        std::remove(TempDir().c_str());
        return 0;
    }
    Register();
    DiffReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter);
    for (int rate : kRates)
        for (double sec : {kShortSec, kLongSec})
            std::remove(WavPath(rate, sec).c_str());
    std::remove((TempDir() + "/out.wav").c_str());
    std::remove(TempDir().c_str());
    benchmark::Shutdown();
    return 0;
}

// Throughput of each signal-processing stage and of the speech chain (low-cut, speech
// enhancement, speed change) as a multiple of real time on one core, on a long 16 kHz mono
// input; the same speed change by sox (tempo) and ffmpeg (atempo) on the same input, run as
// child processes in the same run, gives the reference ratios printed at the end.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ChnlsLmtr.h"
#include "LowCutPlay.h"
#include "SpeechPlay.h"
#include "TempoConv.h"
#include "TonePlay.h"
#include "VoiceActv.h"
#include "WFmtUtil.h"

namespace {

constexpr int kRate = 16000;
constexpr double kSeconds = 300.0;
constexpr double kSpeed = 1.5;
constexpr int kBlock = kRate * 2 * 3 / 100; // 30 ms of 16-bit mono

// Speech-like test material: voiced bursts (glottal pulse trains with a gliding pitch through
// two formant-like resonances) separated by pauses, over a low noise floor.
const std::vector<uint8_t>& Input()
{
    static const std::vector<uint8_t> pcm = [] {
        const size_t n = size_t(kRate * kSeconds);
        std::vector<uint8_t> out(2 * n);
        std::mt19937 gen(42);
        std::normal_distribution<double> noise(0.0, 0.003);
        double phase = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
        for (size_t i = 0; i < n; ++i) {
            const double t = double(i) / kRate;
            const double burst = std::fmod(t, 1.1);
            const bool voiced = burst < 0.7;
            const double f0 = 110 + 40 * std::sin(2 * M_PI * 0.7 * t);
            phase += f0 / kRate;
            double excite = 0;
            if (phase >= 1.0) {
                phase -= 1.0;
                excite = voiced ? 1.0 : 0.0;
            }
            // Two resonators near 700 Hz and 1800 Hz.
            const double r = 0.97;
            const double y = excite + 2 * r * std::cos(2 * M_PI * 700 / kRate) * y1 - r * r * y2;
            y2 = y1;
            y1 = y;
            const double z = y + 2 * r * std::cos(2 * M_PI * 1800 / kRate) * z1 - r * r * z2;
            z2 = z1;
            z1 = z;
            const double v = 0.02 * z + noise(gen);
            const int s = int(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
            out[2 * i] = uint8_t(s);
            out[2 * i + 1] = uint8_t(unsigned(s) >> 8);
        }
        return out;
    }();
    return pcm;
}

std::string InputWav()
{
    static const std::string path = [] {
        char dir[] = "/tmp/hvk-dspbench-XXXXXX";
        const char* d = mkdtemp(dir);
        const std::string p = std::string(d ? d : "/tmp") + "/in.wav";
        const WAVEFORMATEX fmt = WFmtPcm(1, kRate, 16);
        const auto& pcm = Input();
        // A plain RIFF/WAVE header of 44 bytes, so every tool reads it.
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
        put32(4, uint32_t(36 + pcm.size()));
        std::copy_n("WAVEfmt ", 8, h.begin() + 8);
        put32(16, 16);
        put16(20, 1);
        put16(22, fmt.nChannels);
        put32(24, fmt.nSamplesPerSec);
        put32(28, fmt.nAvgBytesPerSec);
        put16(32, fmt.nBlockAlign);
        put16(34, fmt.wBitsPerSample);
        std::copy_n("data", 4, h.begin() + 36);
        put32(40, uint32_t(pcm.size()));
        std::ofstream f(p, std::ios::binary);
        f.write(reinterpret_cast<const char*>(h.data()), std::streamsize(h.size()));
        f.write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(pcm.size()));
        return p;
    }();
    return path;
}

void SetRate(benchmark::State& state)
{
    state.counters["xRT"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

// Drives a byte-stream stage over the whole input in 30 ms blocks.
template<class Feed> void Stream(Feed&& feed)
{
    const auto& in = Input();
    for (size_t pos = 0; pos < in.size(); pos += kBlock) {
        const size_t n = std::min(size_t(kBlock), in.size() - pos);
        feed(in.data() + pos, uint32_t(n), pos + n == in.size());
    }
}

const WAVEFORMATEX kFmt = WFmtPcm(1, kRate, 16);

void BM_LowCut(benchmark::State& state)
{
    std::vector<uint8_t> out(1 << 16);
    for (auto _ : state) {
        CLowCutPlay st;
        st.Init(&kFmt, 0);
        st.SetPlayLen(kBlock);
        st.SetParam(1, 120, 18);
        Stream([&](const uint8_t* p, uint32_t n, bool end) {
            st.Convert(p, n, end);
            uint32_t got = 0;
            do
                st.GetData(out.data(), &got, end);
            while (got && end);
        });
        benchmark::DoNotOptimize(out.data());
    }
    SetRate(state);
}

void BM_Tone(benchmark::State& state)
{
    const int bands[] = {750, 1500, 3000};
    std::vector<uint8_t> out(1 << 16);
    for (auto _ : state) {
        CTonePlay st;
        st.Init(&kFmt, 3, bands, 1);
        st.SetPlayLen(kBlock);
        st.SetParam(1, 6);
        Stream([&](const uint8_t* p, uint32_t n, bool end) {
            st.Convert(p, n, end);
            uint32_t got = 0;
            do
                st.GetData(out.data(), &got, end);
            while (got && end);
        });
        benchmark::DoNotOptimize(out.data());
    }
    SetRate(state);
}

void BM_SpeechEnh(benchmark::State& state)
{
    std::vector<uint8_t> out(1 << 16);
    for (auto _ : state) {
        CSpeechPlay st;
        st.Speech_Init(&kFmt, kBlock, 30000, 4000, 5000);
        st.Speech_SetParam(1, 800, 1, 1);
        st.Speech_SetPos(0.0);
        Stream([&](const uint8_t* p, uint32_t n, bool end) {
            st.Speech_Convert(p, n, end);
            uint32_t got = 0;
            do
                st.Speech_GetData(out.data(), &got, end);
            while (got && end);
        });
        benchmark::DoNotOptimize(out.data());
    }
    SetRate(state);
}

void BM_SpeedChange(benchmark::State& state)
{
    const double speed = state.range(0) / 100.0;
    std::vector<uint8_t> out(1 << 18);
    for (auto _ : state) {
        CTempoConv tc(&kFmt, true);
        uint32_t block = kBlock, maxOut = 0;
        tc.CalcBufLens(block, maxOut, 0.5, 3.0);
        tc.SetChunkLimits(kBlock, maxOut);
        tc.SetSpeed(speed, false);
        Stream([&](const uint8_t* p, uint32_t n, bool end) {
            uint32_t got = 0, used = 0;
            tc.Convert(p, n, out.data(), &got, &used, end);
            while (got)
                tc.Convert(nullptr, 0, out.data(), &got, &used, end);
        });
        benchmark::DoNotOptimize(out.data());
    }
    SetRate(state);
}

void BM_VoiceActv(benchmark::State& state)
{
    const auto& in = Input();
    std::vector<float> x(in.size() / 2);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(int16_t(in[2 * i] | (in[2 * i + 1] << 8))) / 32768.0f;
    for (auto _ : state) {
        VoiceActv v;
        VoiceActvSetup s;
        s.rate = kRate;
        v.Init(s);
        double sum = 0;
        for (size_t pos = 0; pos + v.GetHopLen() <= x.size(); pos += v.GetHopLen())
            sum += v.ProcessFrame(x.data() + pos);
        benchmark::DoNotOptimize(sum);
    }
    SetRate(state);
}

void BM_Limiter4(benchmark::State& state)
{
    const auto& in = Input();
    for (auto _ : state) {
        CChnlsLmtr l(&kFmt, 4, -3, -42, 0, 300, 1);
        double vals[4], sum = 0;
        for (size_t i = 0; i < in.size() / 2; ++i) {
            const double s = int16_t(in[2 * i] | (in[2 * i + 1] << 8));
            vals[0] = s;
            vals[1] = -s;
            vals[2] = 0.5 * s;
            vals[3] = 2 * s;
            sum += l.MixSample(vals);
        }
        benchmark::DoNotOptimize(sum);
    }
    SetRate(state);
}

// The speech chain of playback: low-cut, speech enhancement, speed change.
void BM_SpeechChain(benchmark::State& state)
{
    std::vector<uint8_t> a(1 << 16), b(1 << 16), c(1 << 18);
    for (auto _ : state) {
        CLowCutPlay lc;
        lc.Init(&kFmt, 0);
        lc.SetPlayLen(kBlock);
        lc.SetParam(1, 120, 18);
        CSpeechPlay sp;
        sp.Speech_Init(&kFmt, kBlock, 30000, 4000, 5000);
        sp.Speech_SetParam(1, 800, 1, 1);
        sp.Speech_SetPos(0.0);
        CTempoConv tc(&kFmt, true);
        uint32_t block = kBlock, maxOut = 0;
        tc.CalcBufLens(block, maxOut, 0.5, 3.0);
        tc.SetChunkLimits(kBlock, maxOut);
        tc.SetSpeed(kSpeed, false);
        Stream([&](const uint8_t* p, uint32_t n, bool end) {
            lc.Convert(p, n, end);
            uint32_t la = 0;
            do {
                lc.GetData(a.data(), &la, end);
                sp.Speech_Convert(a.data(), la, end && la == 0);
                uint32_t lb = 0;
                do {
                    sp.Speech_GetData(b.data(), &lb, end);
                    uint32_t lcLen = 0, used = 0;
                    tc.Convert(b.data(), lb, c.data(), &lcLen, &used, end && lb == 0);
                    while (lcLen)
                        tc.Convert(nullptr, 0, c.data(), &lcLen, &used, end && lb == 0);
                } while (lb);
            } while (la);
        });
        benchmark::DoNotOptimize(c.data());
    }
    SetRate(state);
}

void RunTool(benchmark::State& state, const std::string& command)
{
    const std::string in = InputWav();
    const std::string out = in.substr(0, in.size() - 6) + "out.wav";
    char cmd[1024];
    std::snprintf(cmd, sizeof cmd, command.c_str(), in.c_str(), out.c_str());
    for (auto _ : state) {
        if (std::system(cmd) != 0) {
            state.SkipWithError(("failed: " + std::string(cmd)).c_str());
            return;
        }
    }
    SetRate(state);
}

void BM_SoxTempo(benchmark::State& state)
{
    RunTool(state, "sox -q '%s' '%s' tempo 1.5 2>/dev/null");
}

void BM_FfmpegAtempo(benchmark::State& state)
{
    RunTool(state,
        "ffmpeg -nostdin -hide_banner -loglevel error -y -threads 1 -i '%s' "
        "-filter:a atempo=1.5 '%s'");
}

BENCHMARK(BM_LowCut)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Tone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SpeechEnh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SpeedChange)->Arg(50)->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VoiceActv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Limiter4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SpeechChain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SoxTempo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FfmpegAtempo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Remembers each run's multiple of real time for the closing ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs) {
            auto it = r.counters.find("xRT");
            if (it != r.counters.end() && !r.error_occurred)
                xrt[r.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> xrt;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    InputWav();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto get = [&](const std::string& name) {
        for (const auto& [k, v] : reporter.xrt)
            if (k.rfind(name, 0) == 0)
                return v;
        return 0.0;
    };
    const double ours = get("BM_SpeedChange/150"), sox = get("BM_SoxTempo"), ff = get("BM_FfmpegAtempo"),
                 chain = get("BM_SpeechChain");
    std::printf("\nInput: %.0f s of 16 kHz mono, one core; x real time = audio seconds per second.\n", kSeconds);
    if (chain > 0)
        std::printf("speech chain (low-cut, speech, speed 1.5): %.0fx real time (target 500x)\n", chain);
    if (ours > 0 && sox > 0)
        std::printf("speed change 1.5 vs sox tempo 1.5:       %.2f (ours %.0fx, sox %.0fx)\n", ours / sox, ours, sox);
    if (ours > 0 && ff > 0)
        std::printf("speed change 1.5 vs ffmpeg atempo 1.5:   %.2f (ours %.0fx, ffmpeg %.0fx)\n", ours / ff, ours, ff);
    const std::string in = InputWav();
    std::remove(in.c_str());
    std::remove((in.substr(0, in.size() - 6) + "out.wav").c_str());
    std::remove(in.substr(0, in.size() - 7).c_str());
    benchmark::Shutdown();
    return 0;
}

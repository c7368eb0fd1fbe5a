// Throughput of the exports' sound conversion (SndConversion, 16-bit mono, block by block as
// the export runs it) at 48 k -> 44.1 k, 44.1 k -> 22.05 k and 8 k -> 44.1 k, against
// libswresample's default resampler converting the same buffer in the same process. Both run
// in memory on 60 s of noise; the ratios printed at the end are ours / libswresample (below 1:
// faster).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "SndConversion.h"
#include "WFmtUtil.h"

namespace {

constexpr double kSeconds = 60;
constexpr int64_t kBlock = 16384; // output frames per conversion, as the export

// The noise for one source rate, made on the first request and kept for later calls. The fixed
// seed gives both converters the same samples, and a std::map never moves its elements, so the
// returned reference stays valid when another rate is added. At 48000 Hz it holds 2,880,000
// samples.
const std::vector<int16_t>& Input(int rate)
{
    static std::map<int, std::vector<int16_t>> cache;
    auto& v = cache[rate];
    if (v.empty()) {
        std::mt19937 gen(7);
        std::uniform_int_distribution<int> d(-12000, 12000);
        v.resize(size_t(rate * kSeconds));
        for (auto& s : v)
            s = int16_t(d(gen));
    }
    return v;
}

void Ours(benchmark::State& st, int from, int to)
{
    const auto& in = Input(from);
    const WAVEFORMATEX s = WFmtPcm(1, from, 16), d = WFmtPcm(1, to, 16);
    // Multiplied before dividing, in 64 bits: 480,000 input samples from 8000 to 44100 Hz give
    // 2,646,000 output frames.
    const int64_t outFrames = int64_t(in.size()) * to / from;
    std::vector<uint8_t> out(size_t(outFrames) * 2), win;
    for (auto _ : st) {
        // Built anew in each iteration, so its set-up is timed just as the context set-up is in
        // Swr.
        SndConversion c;
        c.Init(&s, &d, 0, 0, 0);
        for (int64_t f = 0; f < outFrames; f += kBlock) {
            // The last block is shorter: 2,646,000 frames are 161 full blocks and one of 8,176.
            const int64_t n = std::min(kBlock, outFrames - f);
            // Positions are in bytes, hence the factor 2 for 16-bit mono.
            const int64_t a = c.SrcStartForDst(f * 2), b = c.SrcEndForDst((f + n) * 2);
            // The window may reach before the start or past the end of the input. It is zeroed
            // first and only the part that overlaps the input is copied, so the rest reads as
            // silence.
            win.assign(size_t(b - a), 0);
            const int64_t lo = std::max<int64_t>(a, 0), hi = std::min<int64_t>(b, int64_t(in.size() * 2));
            if (hi > lo)
                std::memcpy(win.data() + (lo - a), reinterpret_cast<const uint8_t*>(in.data()) + lo, size_t(hi - lo));
            c.Convert(win.data(), out.data() + f * 2);
        }
        benchmark::DoNotOptimize(out.data());
    }
}

void Swr(benchmark::State& st, int from, int to)
{
    const auto& in = Input(from);
    // The 4096 spare frames lie beyond the computed length; swr_convert takes the whole size as
    // its output limit.
    std::vector<int16_t> out(size_t(double(in.size()) * to / from) + 4096);
    for (auto _ : st) {
        SwrContext* ctx = nullptr;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        swr_alloc_set_opts2(&ctx, &mono, AV_SAMPLE_FMT_S16, to, &mono, AV_SAMPLE_FMT_S16, from, 0, nullptr);
        if (!ctx || swr_init(ctx) < 0) {
            st.SkipWithError("swr_init");
            swr_free(&ctx);
            return;
        }
        const uint8_t* src = reinterpret_cast<const uint8_t*>(in.data());
        uint8_t* dst = reinterpret_cast<uint8_t*>(out.data());
        swr_convert(ctx, &dst, int(out.size()), &src, int(in.size()));
        swr_free(&ctx);
        benchmark::DoNotOptimize(out.data());
    }
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Failed runs and aggregate rows are left out, and the iteration check keeps the division
        // valid. If a benchmark is repeated, its last run stays.
        for (const auto& r : runs)
            if (!r.error_occurred && r.iterations && r.run_type == Run::RT_Iteration)
                m_time[r.run_name.function_name] = r.real_accumulated_time / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const
    {
        for (const auto& [name, t] : m_time) {
            // A prefix test: "Ours/8000to44100" passes and is paired with "Swr/8000to44100". A
            // pair whose other half did not run, for instance through a filter, prints nothing.
            if (name.rfind("Ours/", 0) != 0)
                continue;
            const auto it = m_time.find("Swr/" + name.substr(5));
            if (it != m_time.end() && it->second > 0)
                std::printf("%s: ours / libswresample = %.2f\n", name.substr(5).c_str(), t / it->second);
        }
    }

private:
    std::map<std::string, double> m_time;
};

} // namespace

int main(int argc, char** argv)
{
    const int pairs[][2] = {{48000, 44100}, {44100, 22050}, {8000, 44100}};
    for (const auto& p : pairs) {
        const std::string key = std::to_string(p[0]) + "to" + std::to_string(p[1]);
        // The rates are bound as extra arguments, so the name stays exactly the key that
        // PrintRatios looks up.
        benchmark::RegisterBenchmark(("Ours/" + key).c_str(), Ours, p[0], p[1])->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Swr/" + key).c_str(), Swr, p[0], p[1])->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}

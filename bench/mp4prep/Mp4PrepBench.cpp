// Preparing a 1 GiB MP4 for web playback (CPrepMP4forInet::CopyFile with the export's flags
// 0x103: "moov" moved in front, long chunks split) against the same job by ffmpeg
// ("-c copy -movflags +faststart") and a plain "cp", on the same file in the same run. The file
// is made at bench time by ffmpeg with "moov" at the end: a short H.264 and AAC clip, repeated
// with stream copy until it is 1 GiB.
//
// Every case writes a complete copy and removes it, and the written pages are flushed before
// the next run; the source stays in the page cache for all three. ffmpeg and cp run as processes, their start-up is a few milliseconds of the
// seconds a gigabyte takes. The ratios at the end are MB/s of ours over MB/s of the peer.
#include "PrepMP4forInet.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

const std::string& Dir()
{
    static const std::string dir = [] {
        std::string t = "/tmp/hvk_mp4prepbench_XXXXXX";
        return std::string(mkdtemp(t.data()) ? t : "/tmp");
    }();
    return dir;
}

std::string Source()
{
    return Dir() + "/source.mp4";
}

bool Shell(const std::string& cmd)
{
    return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
}

int64_t SizeOf(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
}

// A 20 s clip of noisy video at a high rate, looped by stream copy to about 1 GiB.
bool MakeSource()
{
    if (SizeOf(Source()) > 0)
        return true;
    const std::string clip = Dir() + "/clip.mp4";
    const bool made = Shell("ffmpeg -nostdin -y -f lavfi -i testsrc2=size=640x480:rate=25 -f lavfi -i "
                            "sine=frequency=440:sample_rate=48000 -t 20 -vf noise=alls=40:allf=t -c:v libx264 -preset "
                            "ultrafast -b:v 16M -c:a aac -movflags -faststart '"
        + clip + "'");
    if (!made)
        return false;
    const int64_t loops = (int64_t(1) << 30) / std::max<int64_t>(SizeOf(clip), 1);
    return Shell("ffmpeg -nostdin -y -stream_loop " + std::to_string(loops) + " -i '" + clip
        + "' -map 0 -c copy -movflags -faststart '" + Source() + "'");
}

// Runs one way of making the prepared copy out of the source; it returns an error text or null.
template<class Make> void Measure(benchmark::State& state, const std::string& out, Make&& make)
{
    if (!MakeSource()) {
        state.SkipWithError("ffmpeg could not make the source");
        return;
    }
    for (auto _ : state) {
        if (const char* error = make(out)) {
            state.SkipWithError(error);
            return;
        }
        state.PauseTiming();
        // Dirty pages of one run would slow the writes of the next: each starts clean.
        ::unlink(out.c_str());
        ::sync();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * SizeOf(Source()));
}

void BM_CopyFile(benchmark::State& state)
{
    static ErPr_ERR_DESCR d;
    Measure(state, Dir() + "/ours.mp4", [](const std::string& out) -> const char* {
        const int r = CPrepMP4forInet::CopyFile(Source().c_str(), out.c_str(), 0x103, nullptr, &d);
        return r == CPrepMP4forInet::RC_Success ? nullptr : d.function;
    });
}

void BM_FfmpegFaststart(benchmark::State& state)
{
    Measure(state, Dir() + "/ffmpeg.mp4", [](const std::string& out) -> const char* {
        const bool ok
            = Shell("ffmpeg -nostdin -y -i '" + Source() + "' -map 0 -c copy -movflags +faststart '" + out + "'");
        return ok ? nullptr : "ffmpeg failed";
    });
}

void BM_Cp(benchmark::State& state)
{
    Measure(state, Dir() + "/cp.mp4", [](const std::string& out) -> const char* {
        return Shell("cp --reflink=never '" + Source() + "' '" + out + "'") ? nullptr : "cp failed";
    });
}

BENCHMARK(BM_CopyFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FfmpegFaststart)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Cp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Keeps the seconds per run of each case and prints the ratios once all have run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs)
            if (!r.error_occurred && r.iterations > 0)
                m_seconds[r.run_name.function_name] = r.real_accumulated_time / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double mb = double(SizeOf(Source())) / 1e6;
        const double ours = Seconds("BM_CopyFile");
        if (ours <= 0 || mb <= 0)
            return;
        std::printf("\nCopyFile: %.0f MB/s\n", mb / ours);
        for (const char* peer : {"BM_FfmpegFaststart", "BM_Cp"}) {
            const double t = Seconds(peer);
            if (t > 0)
                std::printf("%s: %.0f MB/s; ours / peer speed %.2f (time %.2f times the peer's)\n", peer, mb / t,
                    t / ours, ours / t);
        }
    }

private:
    double Seconds(const std::string& name) const
    {
        const auto it = m_seconds.find(name);
        return it == m_seconds.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    Shell("rm -rf '" + Dir() + "'");
    return 0;
}

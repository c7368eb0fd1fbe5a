// Decoding and conversion of H.264 clips (to bottom-up BGR24 and to YUY2, into a consumer
// that only counts) by each decoder kind through its whole road (queue, intermediate file,
// worker), at 1280x720 and 1920x1080, with one decoder thread and with libavcodec's choice;
// ffmpeg decoding the same clips to bgr24 and yuyv422 into its null muxer (with as many
// decoding and filtering threads), run as a child process in the same run, is the reference.
// Both sides are the CPU time of whole processes (getrusage). With --rows one round on one
// thread is printed as table rows for bench/run-all.
//
// Like is compared with like: every case runs on a 2 s and a 10 s clip and its speed is the
// extra 8 s of video divided by the extra CPU time it took, so ffmpeg's start-up and our set-up
// (opening the decoder, the intermediate file) cancel out. Both sides decode every frame and
// convert every picture, the ones the codec holds back included (ours are drained out), and
// in the table both read the long clip as many times in a row into one decoder, so that the
// same seconds of video make the difference; our side waits for its pictures on a condition,
// not by polling.
#include "AvVideoDecoder.h"
#include "CpuTime.h"
#include "DiffReporter.h"
#include "MessError.h"
#include "VidDecSel.h"
#include "VideoConverterMF.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr int kShortSec = 2;
constexpr int kLongSec = 10;
constexpr int kRepetitions = 3;
constexpr int kFps = 25;
const std::pair<int, int> kSizes[] = {{1280, 720}, {1920, 1080}};

struct Clip {
    CVidFormat format;
    std::vector<std::vector<uint8_t>> packets;
    std::vector<bool> keys;
    // The time each frame shows, as recordings keep it: with B-frames not the stored order.
    std::vector<double> times;
};

const std::string& TempDir()
{
    static const std::string dir = [] {
        std::string t = "/tmp/hvk_videobench_XXXXXX";
        return std::string(mkdtemp(t.data()) ? t : "/tmp");
    }();
    return dir;
}

std::string ClipPath(int w, int h, int sec)
{
    return TempDir() + "/clip" + std::to_string(w) + "x" + std::to_string(h) + "_" + std::to_string(sec) + ".mkv";
}

bool MakeClip(int w, int h, int sec)
{
    const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + std::to_string(w) + "x"
        + std::to_string(h) + ":rate=" + std::to_string(kFps) + " -t " + std::to_string(sec)
        + " -c:v libx264 -preset fast -pix_fmt yuv420p -g 50 '" + ClipPath(w, h, sec) + "'";
    return std::system(cmd.c_str()) == 0;
}

const Clip& LoadClip(int w, int h, int sec)
{
    static std::map<std::string, Clip> cache;
    const std::string path = ClipPath(w, h, sec);
    Clip& c = cache[path];
    if (!c.packets.empty())
        return c;
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0)
        return c;
    avformat_find_stream_info(ctx, nullptr);
    const AVStream* st = ctx->streams[0];
    const AVCodecParameters* par = st->codecpar;
    c.format.hdr = {40, par->width, par->height, 1, 24, kFourCC_H264, 0, 0, 0, 0, 0};
    c.format.tail.assign(par->extradata, par->extradata + par->extradata_size);
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(ctx, pkt) >= 0) {
        c.packets.emplace_back(pkt->data, pkt->data + pkt->size);
        c.keys.push_back(pkt->flags & AV_PKT_FLAG_KEY);
        const int64_t at = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        c.times.push_back(at == AV_NOPTS_VALUE ? 0.0 : double(at) * av_q2d(st->time_base));
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&ctx);
    return c;
}

// A decoder kind and picture format as the selector makes them.
struct Kind {
    const char* name;
    int choice; // -1: the codec-manager kind, made directly (the selector never picks it for H.264)
    bool rgb;
};
const Kind kKinds[] = {
    {"MftYuy2", 4, false}, {"MftBgr24", 4, true}, {"DsYuy2", 2, false}, {"DsBgr24", 2, true}, {"VcmBgr24", -1, true}};

// The pictures the consumer was given and whether the decoder's end record came.
struct Counter {
    std::mutex lock;
    std::condition_variable changed;
    int pictures = 0;
    bool ended = false;

    // Waits until the test holds; false after a minute without it.
    template<class Test> bool WaitFor(Test test)
    {
        std::unique_lock l(lock);
        return changed.wait_for(l, std::chrono::minutes(1), [&] { return test(*this); });
    }
};

int CountPicture(const structVidFrame* f, void* user, CMessError*)
{
    auto* c = static_cast<Counter*>(user);
    {
        std::lock_guard l(c->lock);
        if (f->bAbort)
            c->ended = true;
        else if (f->pData)
            ++c->pictures;
    }
    c->changed.notify_all();
    return 1;
}

// The decoder's queue stays short: each pass over the clip waits for the previous pass's
// pictures (all but the few the codec holds back).
constexpr int kHeldBack = 16;

// Feeds the whole clip `loops` times in a row, drains the decoder and waits for its end
// record; false when pictures are missing.
template<class Dec> bool Drive(Dec& dec, const Clip& clip, int loops, std::string* err)
{
    Counter count;
    if (!dec.StartDecode(&CountPicture, &count, TempDir(), 20)) {
        *err = "StartDecode failed";
        return false;
    }
    const int n = int(clip.packets.size());
    const double length = double(n) / kFps;
    bool ok = true;
    for (int loop = 0; loop < loops && ok; ++loop) {
        ok = count.WaitFor([&](const Counter& c) { return c.ended || c.pictures >= loop * n - kHeldBack; });
        for (int i = 0; i < n && ok; ++i) {
            structVidFrame f;
            f.pData = clip.packets[size_t(i)].data();
            f.nSize = uint32_t(clip.packets[size_t(i)].size());
            f.dTime = clip.times[size_t(i)] + loop * length;
            f.bKey = clip.keys[size_t(i)];
            f.bDeliver = 1;
            dec.PutFrame(&f);
        }
    }
    dec.RequestDrain();
    ok = ok && count.WaitFor([](const Counter& c) { return c.ended; });
    dec.StopDecode();
    if (!ok || count.pictures + 4 < loops * n) {
        *err = "pictures missing";
        return false;
    }
    return true;
}

// CPU seconds of this process (every thread) for decoding and converting the clip (`loops`
// times in a row) by the kind; negative with *err when it fails.
double OursCpu(const Kind& kind, int w, int h, int sec, int threads, std::string* err, int loops = 1)
{
    const Clip& clip = LoadClip(w, h, sec);
    CAvVideoDecoder::SetThreadCount(threads);
    VideoConverterMF::SetHardwareAllowed(false);
    const double before = CpuSec(RUSAGE_SELF);
    CMessError e;
    CVidDecSel sel(&e, 0);
    CVidFormat decoded;
    std::unique_ptr<CVidVCMDec> vcm;
    bool ok;
    if (kind.choice < 0) {
        vcm = std::make_unique<CVidVCMDec>(&e, 0, &clip.format, "");
        ok = vcm->InitDecoder(&decoded);
    } else {
        ok = sel.Open(kind.choice, &clip.format, "", kind.rgb, &decoded);
    }
    if (!ok)
        *err = e.GetText();
    else if (vcm)
        ok = Drive(*vcm, clip, loops, err);
    else if (sel.Mft())
        ok = Drive(*sel.Mft(), clip, loops, err);
    else
        ok = Drive(*sel.Ds(), clip, loops, err);
    return ok ? CpuSec(RUSAGE_SELF) - before : -1.0;
}

void RunOurs(benchmark::State& state, const Kind& kind, int w, int h, int sec, int threads)
{
    for (auto _ : state) {
        std::string err;
        const double cpu = OursCpu(kind, w, h, sec, threads, &err);
        if (cpu < 0) {
            state.SkipWithError(err.c_str());
            return;
        }
        state.SetIterationTime(cpu);
    }
}

// ffmpeg's start-up costs it about half a CPU second, give or take a fifth: in the table both
// sides read the long clip this many times in a row (ffmpeg in one process, ours into one
// decoder) so that the work decides the difference.
constexpr int kLongLoops = 3;

// CPU seconds of ffmpeg decoding the clip (`loops` times in a row) to the picture format into
// its null muxer, with as many decoding and filtering threads as asked (0: its own choice).
double FfmpegCpu(const char* pixFmt, int w, int h, int sec, int threads, int loops = 1)
{
    const std::string t = std::to_string(threads);
    return ChildCpuSec("ffmpeg -nostdin -v error " + (threads ? "-threads " + t + " -filter_threads " + t : "")
        + " -stream_loop " + std::to_string(loops - 1) + " -i '" + ClipPath(w, h, sec) + "' -pix_fmt " + pixFmt
        + " -f null -");
}

void RunFfmpeg(benchmark::State& state, const char* pixFmt, int w, int h, int sec, int threads)
{
    for (auto _ : state) {
        const double cpu = FfmpegCpu(pixFmt, w, h, sec, threads);
        if (cpu < 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.SetIterationTime(cpu);
    }
}

// One round of table rows on one thread: every kind at every size, CPU ms per second of
// video, ours and ffmpeg's on the same clip and picture format.
void PrintRows()
{
    for (auto [w, h] : kSizes) {
        std::map<std::string, double> peer; // by picture format
        for (const char* fmt : {"bgr24", "yuyv422"})
            peer[fmt] = (FfmpegCpu(fmt, w, h, kLongSec, 1, kLongLoops) - FfmpegCpu(fmt, w, h, kShortSec, 1)) * 1000
                / (kLongLoops * kLongSec - kShortSec);
        for (const Kind& k : kKinds) {
            std::string err;
            const double a = OursCpu(k, w, h, kShortSec, 1, &err);
            const double b = OursCpu(k, w, h, kLongSec, 1, &err, kLongLoops);
            if (!err.empty())
                std::fprintf(stderr, "VideoBench: %s\n", err.c_str());
            PrintRow(std::string("video-") + k.name + "-" + std::to_string(h) + "p",
                (b - a) * 1000 / (kLongLoops * kLongSec - kShortSec), peer[k.rgb ? "bgr24" : "yuyv422"]);
        }
    }
}

// Case names: "<what>@<w>x<h>/t<threads>/<seconds>".
std::string Key(const std::string& what, int w, int h, int threads)
{
    return what + "@" + std::to_string(w) + "x" + std::to_string(h) + "/t" + std::to_string(threads);
}

// Seconds of work per second of video, from the difference of the two clips; 0 if missing.
double Cost(const DiffReporter& rep, const std::string& key)
{
    return rep.ExtraSeconds(key, kShortSec, kLongSec) / (kLongSec - kShortSec);
}

void Register()
{
    for (auto [w, h] : kSizes)
        for (int threads : {1, 0})
            for (int sec : {kShortSec, kLongSec}) {
                const std::string suffix = "/" + std::to_string(sec);
                for (const Kind& k : kKinds)
                    benchmark::RegisterBenchmark((Key(k.name, w, h, threads) + suffix).c_str(),
                        [&k, w = w, h = h, sec, threads](benchmark::State& s) { RunOurs(s, k, w, h, sec, threads); })
                        ->Unit(benchmark::kMillisecond)
                        ->UseManualTime()
                        ->Iterations(1)
                        ->Repetitions(kRepetitions);
                for (const char* fmt : {"bgr24", "yuyv422"})
                    benchmark::RegisterBenchmark((Key(std::string("ffmpeg-") + fmt, w, h, threads) + suffix).c_str(),
                        [fmt, w = w, h = h, sec, threads](
                            benchmark::State& s) { RunFfmpeg(s, fmt, w, h, sec, threads); })
                        ->Unit(benchmark::kMillisecond)
                        ->UseManualTime()
                        ->Iterations(1)
                        ->Repetitions(kRepetitions);
            }
}

void PrintSummary(const DiffReporter& rep)
{
    std::printf(
        "\nTime per second of video relative to ffmpeg on the same clip and picture format (from the "
        "difference of a %d s and a %d s clip, median of %d runs, CPU time of whole processes; goal 1.10 or less):\n",
        kShortSec, kLongSec, kRepetitions);
    std::printf("%-10s %-10s %8s %10s\n", "size", "kind", "1 thread", "threads");
    for (auto [w, h] : kSizes)
        for (const Kind& k : kKinds) {
            const char* ref = k.rgb ? "ffmpeg-bgr24" : "ffmpeg-yuyv422";
            std::printf("%4dx%-5d %-10s", w, h, k.name);
            for (int threads : {1, 0}) {
                const double ours = Cost(rep, Key(k.name, w, h, threads));
                const double ff = Cost(rep, Key(ref, w, h, threads));
                std::printf(" %9.2f", ff > 0 ? ours / ff : 0.0);
            }
            std::printf("\n");
        }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (auto [w, h] : kSizes)
        for (int sec : {kShortSec, kLongSec})
            if (!MakeClip(w, h, sec)) {
                std::fprintf(stderr, "ffmpeg could not make the %dx%d clip\n", w, h);
                return 1;
            }
    if (RowsMode(argc, argv))
        PrintRows();
    else {
        Register();
        DiffReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        PrintSummary(reporter);
    }
    std::system(("rm -rf '" + TempDir() + "'").c_str());
    benchmark::Shutdown();
    return 0;
}

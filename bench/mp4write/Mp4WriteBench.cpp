// Passing a 640x480, 25 fps H.264 stream through MFWriter into an MP4 file against
// "ffmpeg -i clip.h264 -c copy out.mp4" on the same stream in the same run. The streams (2 and
// 10 minutes, one key frame a second) are made at bench time by ffmpeg. ffmpeg runs as a
// process, so both sides are timed on both lengths and the difference is compared: start-up
// and set-up cancel out. Ours cuts the stream into access units inside the timing, as
// ffmpeg's parser does, from bytes read before; both write the file without syncing it until
// the end, where ours syncs before the rename. Target: ours at most 1.1 times ffmpeg's time.
#include "DiffReporter.h"
#include "ErrDescr.h"
#include "H264Frame.h"
#include "MFWriter.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kShort = 120; // seconds
constexpr int kLong = 600;

const std::string& Dir()
{
    static const std::string dir = [] {
        std::string t = "/tmp/hvk_mp4writebench_XXXXXX";
        return std::string(mkdtemp(t.data()) ? t : "/tmp");
    }();
    return dir;
}

std::string Clip(int seconds)
{
    return Dir() + "/clip" + std::to_string(seconds) + ".h264";
}

bool Shell(const std::string& cmd)
{
    return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
}

bool MakeClip(int seconds)
{
    struct stat st { };
    if (::stat(Clip(seconds).c_str(), &st) == 0 && st.st_size > 0)
        return true;
    return Shell("ffmpeg -nostdin -y -f lavfi -i testsrc2=size=640x480:rate=25 -t " + std::to_string(seconds)
        + " -pix_fmt yuv420p -c:v libx264 -preset ultrafast -profile:v baseline -g 25 -sc_threshold 0 -b:v 2M "
          "-f h264 '"
        + Clip(seconds) + "'");
}

// The stream's bytes, read once per length: fresh memory costs a page fault per page, which
// ffmpeg's small buffered reads from the page cache do not pay.
const std::vector<uint8_t>& StreamBytes(const std::string& in)
{
    static std::map<std::string, std::vector<uint8_t>> cache;
    auto& data = cache[in];
    if (data.empty()) {
        std::ifstream f(in, std::ios::binary | std::ios::ate);
        data.resize(size_t(f.tellg()));
        f.seekg(0);
        f.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
    }
    return data;
}

// Cuts the stream at its slices (one per picture) and writes every access unit.
const char* WriteOurs(const std::string& in, const std::string& out)
{
    const std::vector<uint8_t>& data = StreamBytes(in);
    if (data.empty())
        return "cannot read the stream";
    CMFWriterOut desc;
    desc.fileName = out;
    desc.hasVideo = true;
    desc.passThrough = true;
    desc.videoFormat = {40, 640, 480, 1, 24, MakeFourCC('H', '2', '6', '4'), 0, 0, 0, 0, 0};
    desc.frameRate = 25;
    uint32_t at = 0, len = 0;
    if (FindH264SeqHeader(data.data(), uint32_t(data.size()), &at, &len))
        desc.seqHeader.assign(data.begin() + at, data.begin() + at + len);
    MFWriter writer;
    ErPr_ERR_DESCR d;
    if (!writer.InitMFWriter(desc, &d))
        return "InitMFWriter failed";
    CH264Frame::NAL nal;
    uint32_t begin = 0;
    int64_t frame = 0;
    bool key = false;
    while (CH264Frame::GetNextNal(data.data(), uint32_t(data.size()), CH264Frame::kAnnexB, nal, nal, false)) {
        key = key || nal.type == 5;
        if (nal.type != 1 && nal.type != 5)
            continue;
        const uint32_t end = nal.offset + nal.size;
        if (!writer.WriteVideoData(data.data() + begin, end - begin, frame * 400000, 400000, key, 0, &d))
            return "WriteVideoData failed";
        begin = end;
        ++frame;
        key = false;
    }
    return writer.Finalize(&d) ? nullptr : "Finalize failed";
}

template<class Write> void Measure(benchmark::State& state, const std::string& out, Write&& write)
{
    const int seconds = int(state.range(0));
    if (!MakeClip(seconds)) {
        state.SkipWithError("ffmpeg could not make the stream");
        return;
    }
    for (auto _ : state) {
        if (const char* error = write(Clip(seconds), out)) {
            state.SkipWithError(error);
            return;
        }
        state.PauseTiming();
        ::unlink(out.c_str());
        state.ResumeTiming();
    }
}

void BM_MFWriter(benchmark::State& state)
{
    Measure(state, Dir() + "/ours.mp4", WriteOurs);
}

void BM_FfmpegCopy(benchmark::State& state)
{
    Measure(state, Dir() + "/ffmpeg.mp4", [](const std::string& in, const std::string& out) -> const char* {
        return Shell("ffmpeg -nostdin -y -i '" + in + "' -c copy '" + out + "'") ? nullptr : "ffmpeg failed";
    });
}

// Named "<case>/<seconds>", as the reporter pairs the two lengths by name.
void RegisterAll()
{
    for (int n : {kShort, kLong}) {
        const std::string len = "/" + std::to_string(n);
        for (auto [name, fn] : {std::pair {"BM_MFWriter", &BM_MFWriter}, std::pair {"BM_FfmpegCopy", &BM_FfmpegCopy}})
            benchmark::RegisterBenchmark((name + len).c_str(), fn)
                ->Arg(n)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3)
                ->UseRealTime();
    }
}

class Mp4WriteReporter : public DiffReporter {
public:
    void Finalize() override
    {
        DiffReporter::Finalize();
        const double ours = ExtraSeconds("BM_MFWriter", kShort, kLong);
        const double peer = ExtraSeconds("BM_FfmpegCopy", kShort, kLong);
        if (ours > 0 && peer > 0)
            std::printf("\n%d extra minutes: MFWriter %.3f s, ffmpeg -c copy %.3f s, ratio %.3f (target <= 1.1)\n",
                (kLong - kShort) / 60, ours, peer, ours / peer);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RegisterAll();
    Mp4WriteReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    Shell("rm -rf '" + Dir() + "'");
    return 0;
}

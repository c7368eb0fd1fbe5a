// The MP4 export of a recording with one 640 x 480 H.264 stream at 25 frames a second and two
// 16 kHz channels (written by the project's writer at bench time; the frames by ffmpeg's
// libx264), against ffmpeg on the same frames and the same mix: encoded again at quality 70
// against `-c:v libx264 -preset veryfast -profile:v baseline -b:v 2688k`, and passed through
// against `-c:v copy`, both with AAC at 96 kbit/s and one thread, at two lengths. ffmpeg's
// libx264 gets the settings our encoder session uses: the bit rate of quality 70, the
// library's key-frame interval, "zerolatency" on one thread, forced IDR frames, no scene-cut
// keys and the parameter sets before every key frame. The ratios printed are ours / ffmpeg
// (goals: at most 1.1 encoded, 1.2 passed through). The web preparation of our export is
// off, as ffmpeg's command has none.
//
// HVK_BENCH_SECONDS sets the longer length (default 600 s); the shorter is a fifth of it.
// With --rows one round is printed as table rows for bench/run-all: the CPU time of our
// process and of ffmpeg's, ours and ffmpeg's taken in turn, per second of video of the long
// recording (60 s) beyond the short one (10 s).
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "CpuTime.h"
#include "HvkBytes.h"
#include "MainOpt.h"
#include "MedianReporter.h"
#include "MessError.h"
#include "VStrmSelPrm.h"
#include "WFmtUtil.h"
#include "WorkFile.h"
#include "player/workfile/WorkTestRecording.h"

namespace {

constexpr int kRate = 16000, kFps = 25, kW = 640, kH = 480;
constexpr uint32_t kFourCCH264 = 'H' | '2' << 8 | '6' << 16 | '4' << 24;
constexpr int kRepetitions = 2;

std::string TempDir()
{
    static const std::string dir = [] {
        std::string t = "/tmp/hvk_mp4bench_XXXXXX";
        return mkdtemp(t.data()) ? t : std::string("/tmp");
    }();
    return dir;
}

std::string Path(const std::string& name)
{
    return TempDir() + "/" + name;
}

bool Run(const std::string& cmd)
{
    return std::system(cmd.c_str()) == 0;
}

struct Frame {
    size_t begin = 0, end = 0;
    bool key = false;
};

// The access units of an Annex B stream that has an access unit delimiter before each.
std::vector<Frame> SplitAccessUnits(const std::string& s)
{
    std::vector<Frame> out;
    for (size_t i = 0; i + 4 < s.size(); ++i) {
        if (s[i] != 0 || s[i + 1] != 0 || s[i + 2] != 1)
            continue;
        const int type = s[i + 3] & 0x1F;
        const size_t start = i > 0 && s[i - 1] == 0 ? i - 1 : i;
        if (type == 9) {
            if (!out.empty())
                out.back().end = start;
            out.push_back({start, s.size(), false});
        } else if (type == 5 && !out.empty()) {
            out.back().key = true;
        }
        i += 3;
    }
    return out;
}

HvkVideoStrm VideoStream()
{
    HvkVideoStrm v;
    v.nResX = kW, v.nResY = kH, v.dwFourCC = kFourCCH264, v.nBits = 24, v.nRate = kFps;
    v.strCodec = "H.264";
    v.bmi.assign(40, 0);
    const uint32_t fields[] = {40, uint32_t(kW), uint32_t(kH)};
    for (size_t i = 0; i < 3; ++i)
        HvkLe::PutU32(v.bmi.data() + 4 * i, fields[i]);
    HvkLe::PutU16(v.bmi.data() + 12, 1);
    HvkLe::PutU16(v.bmi.data() + 14, 24);
    HvkLe::PutU32(v.bmi.data() + 16, kFourCCH264);
    HvkLe::PutU32(v.bmi.data() + 20, uint32_t(kW * kH * 3));
    return v;
}

void PutFrame(std::vector<uint8_t>& b, const std::string& s, const Frame& f)
{
    auto put32 = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b.push_back(uint8_t(v >> (8 * k)));
    };
    const uint8_t desc[5] = {uint8_t(f.key ? 1 : 0), 0, 0, 0, 0};
    const size_t n = f.end - f.begin;
    b.insert(b.end(), "cadr#bgn", "cadr#bgn" + 8);
    put32(uint32_t(20 + sizeof desc + 4 + n + 8)), put32(0), put32(sizeof desc);
    b.insert(b.end(), desc, desc + sizeof desc);
    put32(uint32_t(n));
    b.insert(b.end(), s.begin() + long(f.begin), s.begin() + long(f.end));
    b.insert(b.end(), "cadr#end", "cadr#end" + 8);
}

int16_t Sample(int chnl, uint64_t i)
{
    const double t = double(i) / kRate;
    return int16_t(6000 * std::sin(2 * M_PI * (chnl ? 330 : 220) * t) + ((i * 7919 + uint64_t(chnl) * 13) % 401) - 200);
}

// The recording "rec<seconds>.hvk", the frames "frames<seconds>.h264" and the mix
// "mix<seconds>.wav" (the mean of both channels, as the export mixes them).
bool Write(int seconds)
{
    const std::string tag = std::to_string(seconds);
    const std::string h264 = Path("frames" + tag + ".h264");
    if (!Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=640x480:rate=25 -t " + tag
            + " -c:v libx264 -preset veryfast -profile:v baseline -g 25 -b:v 1500k -x264-params aud=1:repeat-headers=1 "
              "-f h264 '"
            + h264 + "'"))
        return false;
    std::ifstream in(h264, std::ios::binary);
    const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<Frame> frames = SplitAccessUnits(s);
    CHvkMeta meta = hvktest::PcmMeta(3);
    meta.m_audio.wfmt = WFmtToBytes(WFmtPcm(1, kRate, 16));
    HvkVideoStrmList streams;
    streams.items.push_back(VideoStream());
    meta.SetVideoStrms(streams);
    const uint64_t total = uint64_t(seconds) * kRate;
    structHvkTabl t;
    t.nAudioLen = total * 2, t.nPosStep = 1, t.items = {{0, 0}};
    CHvkBase b;
    CHvkDock dock;
    COneErrInfo err;
    if (!b.WriteFile(Path("rec" + tag + ".hvk"), 2100, meta, dock, nullptr, &err))
        return false;
    hvktest::SetTabl(b, t);
    std::vector<int16_t> mix;
    mix.reserve(size_t(total));
    std::vector<uint8_t> piece;
    size_t next = 0;
    for (uint64_t second = 0; second < uint64_t(seconds); ++second) {
        piece.clear();
        for (uint64_t i = second * kRate; i < (second + 1) * kRate; ++i) {
            for (; next < frames.size() && next * kRate / kFps <= i; ++next)
                PutFrame(piece, s, frames[next]);
            for (int c = 0; c < 2; ++c) {
                const int16_t v = Sample(c, i);
                piece.push_back(uint8_t(v)), piece.push_back(uint8_t(uint16_t(v) >> 8));
            }
            mix.push_back(int16_t((Sample(0, i) + Sample(1, i)) / 2));
        }
        if (!b.AppendAudio(piece.data(), piece.size(), &err))
            return false;
    }
    const std::string raw = Path("mix" + tag + ".raw");
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(mix.data()), long(mix.size() * 2));
    return Run("ffmpeg -v error -y -f s16le -ar 16000 -ac 1 -i '" + raw + "' '" + Path("mix" + tag + ".wav") + "'")
        && std::remove(raw.c_str()) == 0;
}

// One export of ours; false with the error's text in why.
bool OursOnce(int seconds, bool reencode, std::string* why)
{
    CMainOpt opts;
    opts.SetOptBool("ExpVideoReEnc", reencode);
    opts.SetOptBool("ExpMp4PrepforInet", false);
    CWorkFile wf(nullptr);
    wf.SetOptions(&opts);
    if (!wf.OpenWFile(Path("rec" + std::to_string(seconds) + ".hvk"), false, 0, false)) {
        *why = g_MessErr.GetText();
        return false;
    }
    CVStrmSelPrm sel;
    sel.count = 1, sel.mask = 1;
    sel.ResetInsets();
    if (wf.ExportMp4(Path("ours.mp4"), WFmtToBytes(WFmtPcm(1, kRate, 16)), sel, -1, 0, -1, 2000, 4, 1, false, nullptr)
        != 1) {
        *why = g_MessErr.GetText();
        return false;
    }
    return true;
}

void Ours(benchmark::State& state, int seconds, bool reencode)
{
    std::string why;
    for (auto _ : state)
        if (!OursOnce(seconds, reencode, &why)) {
            state.SkipWithError(why.c_str());
            return;
        }
    std::remove(Path("ours.mp4").c_str());
}

// The encoder settings of our export's session (X264Session through the MP4 converter):
// quality 70 at 640 x 480 and 25 frames a second, the library's key-frame interval.
const std::string kSameEncoder = "-c:v libx264 -preset veryfast -tune zerolatency -profile:v baseline -b:v 2688k "
                                 "-forced-idr 1 -x264-params repeat-headers=1:scenecut=0";

std::string FfmpegCmd(int seconds, bool reencode)
{
    const std::string tag = std::to_string(seconds);
    return "ffmpeg -v error -nostdin -y -threads 1 -r 25 -i '" + Path("frames" + tag + ".h264") + "' -i '"
        + Path("mix" + tag + ".wav") + "' -threads 1 -filter_threads 1 " + (reencode ? kSameEncoder : "-c:v copy")
        + " -c:a aac -b:a 96k '" + Path("ffmpeg.mp4") + "'";
}

void Ffmpeg(benchmark::State& state, int seconds, bool reencode)
{
    const std::string cmd = FfmpegCmd(seconds, reencode);
    for (auto _ : state)
        if (!Run(cmd)) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    std::remove(Path("ffmpeg.mp4").c_str());
}

void RemoveMaterial(std::initializer_list<int> lengths)
{
    for (int seconds : lengths)
        for (const char* f : {"rec", "frames", "mix"})
            std::remove(Path(f + std::to_string(seconds)
                + (f[0] == 'r'        ? ".hvk"
                        : f[0] == 'f' ? ".h264"
                                      : ".wav"))
                            .c_str());
    for (const char* f : {"ours.mp4", "ffmpeg.mp4"})
        std::remove(Path(f).c_str());
    rmdir(TempDir().c_str());
}

constexpr int kRowShort = 10, kRowLong = 60;

// One round: ours and ffmpeg's CPU milliseconds per second of video of the long recording
// beyond the short one, encoded again and passed through.
int PrintRows()
{
    if (!Write(kRowShort) || !Write(kRowLong))
        return 1;
    std::string why;
    for (bool reencode : {true, false}) {
        double ours[2] = {}, ff[2] = {};
        for (int i = 0; i < 2; ++i) {
            const int sec = i ? kRowLong : kRowShort;
            const double before = CpuSec(RUSAGE_SELF);
            if (!OursOnce(sec, reencode, &why)) {
                std::fprintf(stderr, "Mp4ExportBench: %s\n", why.c_str());
                return 1;
            }
            ours[i] = CpuSec(RUSAGE_SELF) - before;
            if ((ff[i] = ChildCpuSec(FfmpegCmd(sec, reencode))) < 0)
                return 1;
        }
        const double perSec = 1000.0 / (kRowLong - kRowShort);
        PrintRow(reencode ? "mp4-encoded" : "mp4-passed", (ours[1] - ours[0]) * perSec, (ff[1] - ff[0]) * perSec);
    }
    RemoveMaterial({kRowShort, kRowLong});
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (RowsMode(argc, argv))
        return PrintRows();
    benchmark::Initialize(&argc, argv);
    const char* env = std::getenv("HVK_BENCH_SECONDS");
    const int longer = env && std::atoi(env) >= 10 ? std::atoi(env) : 600;
    const int lengths[2] = {longer / 5, longer};
    for (int seconds : lengths)
        if (!Write(seconds)) {
            std::fprintf(stderr, "Mp4ExportBench: the recording of %d s could not be made\n", seconds);
            return 1;
        }
    auto reg = [](const std::string& name, auto fn) {
        benchmark::RegisterBenchmark(name.c_str(), fn)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(kRepetitions);
    };
    for (int seconds : lengths) {
        const std::string tag = std::to_string(seconds);
        reg("OursEncoded" + tag, [seconds](benchmark::State& s) { Ours(s, seconds, true); });
        reg("FfmpegEncoded" + tag, [seconds](benchmark::State& s) { Ffmpeg(s, seconds, true); });
        reg("OursPassed" + tag, [seconds](benchmark::State& s) { Ours(s, seconds, false); });
        reg("FfmpegCopied" + tag, [seconds](benchmark::State& s) { Ffmpeg(s, seconds, false); });
    }
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nMP4 export of one 640x480 25 fps H.264 stream and two channels (median of %d), ours / ffmpeg:\n",
        kRepetitions);
    for (int seconds : lengths) {
        const std::string tag = std::to_string(seconds);
        auto line = [&](const char* what, const std::string& ours, const std::string& theirs, const char* goal) {
            const double a = reporter.medians[ours], b = reporter.medians[theirs];
            std::printf(
                "  %4d s %-9s %.2f s, ffmpeg %.2f s, ratio %.2f%s\n", seconds, what, a, b, b > 0 ? a / b : 0.0, goal);
        };
        line("encoded", "OursEncoded" + tag, "FfmpegEncoded" + tag, " (goal <= 1.2)");
        line("passed", "OursPassed" + tag, "FfmpegCopied" + tag, "");
    }
    RemoveMaterial({lengths[0], lengths[1]});
    return 0;
}

// CPU cost of playing an 8-channel 16 kHz recording written by the project's own writer (PCM,
// and IMA ADPCM encoded by ffmpeg), unpaced to the null device: the play thread and the
// decode-ahead workers read, decode, mix (the average, as amix does; no low-cut filter) and
// write every block. In the same run ffmpeg, on one thread, decodes the same eight channels
// and mixes them (amix, pan) to a null output; the ratio of its CPU time to ours is printed at
// the end (at least 2 is the aim).
//
// Like is compared with like: each case plays a short and a long recording, and its cost is
// the extra CPU time of the long one per extra second of audio, so the start-up of either
// side (ffmpeg's process, our open and start) cancels out.
#include <benchmark/benchmark.h>

#include "HvkBase.h"
#include "MainOpt.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "ProgramGlobals.h"
#include "RegNode.h"
#include "RegValue.h"
#include "WaveOutFmtQuery.h"
#include "WorkFile.h"
#include "WorkMsg.h"
#include "WorkPlay.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kChannels = 8;
constexpr int kRate = 16000;
constexpr double kShortSec = 10.0;
constexpr double kLongSec = 60.0;

fs::path Folder()
{
    static const fs::path dir = [] {
        char tmpl[] = "/tmp/hvk-playbench-XXXXXX";
        const char* d = mkdtemp(tmpl);
        return fs::path(d ? d : "/tmp");
    }();
    return dir;
}

std::vector<uint8_t> FileBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void PutFile(const fs::path& p, const std::vector<uint8_t>& b)
{
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

uint32_t Le32(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// Speech-like mono PCM of one channel: a gliding tone in bursts, its own pitch per channel.
std::vector<uint8_t> ChannelPcm(int c, double sec)
{
    const size_t n = size_t(kRate * sec);
    std::vector<uint8_t> b(2 * n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        phase += (150.0 + 25 * c + 30 * std::sin(2 * M_PI * 0.5 * t)) / kRate;
        const bool on = std::fmod(t + 0.3 * c, 2.4) < 1.4;
        const auto s = int16_t(on ? std::lround(6000 * std::sin(2 * M_PI * phase)) : 0);
        b[2 * i] = uint8_t(s & 0xFF), b[2 * i + 1] = uint8_t(uint16_t(s) >> 8);
    }
    return b;
}

int Run(const std::string& cmd)
{
    return std::system(cmd.c_str());
}

// A WAV file's format record and data.
struct Wav {
    std::vector<uint8_t> fmt, data;
};

Wav ReadWav(const fs::path& p)
{
    const std::vector<uint8_t> f = FileBytes(p);
    Wav w;
    for (size_t at = 12; at + 8 <= f.size();) {
        const uint32_t len = Le32(&f[at + 4]);
        const auto body = f.begin() + long(at + 8);
        if (std::memcmp(&f[at], "fmt ", 4) == 0)
            w.fmt.assign(body, body + len);
        if (std::memcmp(&f[at], "data", 4) == 0)
            w.data.assign(body, body + std::min<size_t>(len, f.size() - at - 8));
        at += 8 + len + (len & 1);
    }
    return w;
}

void PutWavHeader(std::vector<uint8_t>& out, const std::vector<uint8_t>& fmt, uint32_t dataLen)
{
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    const char* riff = "RIFF";
    out.insert(out.end(), riff, riff + 4);
    put32(uint32_t(4 + 8 + fmt.size() + 8 + dataLen));
    const char* wave = "WAVEfmt ";
    out.insert(out.end(), wave, wave + 8);
    put32(uint32_t(fmt.size()));
    out.insert(out.end(), fmt.begin(), fmt.end());
    const char* data = "data";
    out.insert(out.end(), data, data + 4);
    put32(dataLen);
}

struct Material {
    std::string hvk;
    std::vector<std::string> wavs; // one per channel, for ffmpeg
};

// The eight channels as WAV files (PCM, or IMA ADPCM by ffmpeg) and as one recording of the
// project's writer, its frames one block of each channel.
Material Make(bool adpcm, double sec)
{
    static std::map<std::string, Material> made;
    const std::string key = std::string(adpcm ? "adpcm" : "pcm") + std::to_string(int(sec));
    if (made.count(key))
        return made[key];
    Material m;
    std::vector<Wav> chnls;
    for (int c = 0; c < kChannels; ++c) {
        const fs::path raw = Folder() / (key + "-" + std::to_string(c) + ".raw");
        const fs::path wav = Folder() / (key + "-" + std::to_string(c) + ".wav");
        const std::vector<uint8_t> pcm = ChannelPcm(c, sec);
        if (adpcm) {
            PutFile(raw, pcm);
            if (Run("ffmpeg -v error -y -f s16le -ar 16000 -ac 1 -i " + raw.string() + " -c:a adpcm_ima_wav "
                    + wav.string())
                != 0)
                std::fprintf(stderr, "PlayBench: ffmpeg could not encode IMA ADPCM\n");
        } else {
            const std::vector<uint8_t> fmt = {1, 0, 1, 0, 0x80, 0x3E, 0, 0, 0, 0x7D, 0, 0, 2, 0, 16, 0};
            std::vector<uint8_t> file;
            PutWavHeader(file, fmt, uint32_t(pcm.size()));
            file.insert(file.end(), pcm.begin(), pcm.end());
            PutFile(wav, file);
        }
        m.wavs.push_back(wav.string());
        chnls.push_back(ReadWav(wav));
    }
    std::vector<uint8_t> fmt = chnls[0].fmt;
    if (fmt.size() == 16)
        fmt.resize(18, 0);
    const uint32_t align = fmt[12] | fmt[13] << 8;
    size_t units = SIZE_MAX;
    for (const Wav& w : chnls)
        units = std::min(units, w.data.size() / align);
    std::vector<uint8_t> data;
    data.reserve(units * align * kChannels);
    for (size_t u = 0; u < units; ++u)
        for (const Wav& w : chnls)
            data.insert(data.end(), w.data.begin() + long(u * align), w.data.begin() + long((u + 1) * align));

    CHvkMeta meta;
    meta.Reset();
    meta.m_audio.wfmt = fmt;
    meta.m_audio.strFmtName = adpcm ? "IMA ADPCM" : "PCM";
    meta.m_audio.dwChnlMask = (1u << kChannels) - 1;
    meta.m_audio.FixChannels();
    m.hvk = (Folder() / (key + ".hvk")).string();
    CHvkBase b;
    CHvkDock dock;
    COneErrInfo err;
    structHvkTabl t;
    t.nAudioLen = units * align, t.nPosStep = 1, t.items = {{0, 0}};
    CHvkTabl tabl;
    tabl.Set(t);
    bool ok = b.WriteFile(m.hvk, 2100, meta, dock, nullptr, &err);
    if (ok) {
        b.SetTabl(tabl);
        ok = b.AppendAudio(data.data(), data.size(), &err);
    }
    if (!ok)
        std::fprintf(stderr, "PlayBench: the recording was not written: %s\n", err.GetText().c_str());
    b.Close();
    made[key] = m;
    return m;
}

// What ffmpeg is asked to do and no more: the average of the channels, no low-cut filter.
class PlainMixOpts : public CMainOpt {
public:
    PlainMixOpts()
    {
        std::lock_guard<std::recursive_mutex> g(Lock());
        GetProfKey("Options")->Add(std::make_unique<CRegValue>("PlayMethMix", 0));
        GetProfKey("Options")->Add(std::make_unique<CRegValue>("LowCutUse", 0));
    }
};

PlainMixOpts& Opts()
{
    static PlainMixOpts opts;
    return opts;
}

double CpuSec(int who)
{
    rusage u {};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Stands where the player's view stands: the stop request ends the play and the wait.
class StopView : public QObject {
public:
    CWorkPlay* engine = nullptr;
    QEventLoop* loop = nullptr;
    bool event(QEvent* e) override
    {
        AcceptCrossThread();
        if (e->type() != WorkMsgEvent::EventType())
            return QObject::event(e);
        if (static_cast<WorkMsgEvent*>(e)->nMsg == WMUSER_PlayStop && engine) {
            engine->StopPlay(0);
            if (loop)
                loop->quit();
        }
        return true;
    }
};

// CPU seconds of our process for one play of the recording from open to stop.
double OursOnce(const std::string& path)
{
    StopView view;
    CWorkFile wf(&view);
    wf.SetOptions(&Opts());
    const double before = CpuSec(RUSAGE_SELF);
    if (!wf.OpenWFile(path, false, 0, false)) {
        std::fprintf(stderr, "PlayBench: %s\n", g_MessErr.GetText().c_str());
        return 0;
    }
    CWorkPlay* eng = CWorkPlay::Of(wf);
    QEventLoop loop;
    view.engine = eng, view.loop = &loop;
    DescPlayDev dev;
    dev.nDevId = 0, dev.strName = "null";
    if (!eng->StartWPlay(&dev, 1.0, 0, 0, nullptr)) {
        std::fprintf(stderr, "PlayBench: %s\n", g_MessErr.GetText().c_str());
        return 0;
    }
    loop.exec();
    eng->StopPlay(0);
    return CpuSec(RUSAGE_SELF) - before;
}

double FfmpegOnce(const Material& m)
{
    std::string cmd = "ffmpeg -v error -nostdin -threads 1 -filter_complex_threads 1";
    for (const std::string& w : m.wavs)
        cmd += " -threads 1 -i " + w;
    cmd += " -filter_complex \"amix=inputs=8:normalize=0,pan=mono|c0=c0\" -f null -";
    const double before = CpuSec(RUSAGE_CHILDREN);
    if (Run(cmd) != 0)
        std::fprintf(stderr, "PlayBench: ffmpeg failed\n");
    return CpuSec(RUSAGE_CHILDREN) - before;
}

std::map<std::string, double> g_costs; // CPU seconds per second of audio, by case

// One case: the extra CPU of the long input over the short one, per extra audio second.
void Case(benchmark::State& state, bool adpcm, bool ours)
{
    const Material shortIn = Make(adpcm, kShortSec), longIn = Make(adpcm, kLongSec);
    double best = 1e9;
    for (auto _ : state) {
        const double a = ours ? OursOnce(shortIn.hvk) : FfmpegOnce(shortIn);
        const double b = ours ? OursOnce(longIn.hvk) : FfmpegOnce(longIn);
        const double perSec = std::max(b - a, 1e-6) / (kLongSec - kShortSec);
        best = std::min(best, perSec);
        state.SetIterationTime(perSec);
    }
    state.counters["cpu_ms_per_audio_s"] = best * 1000;
    g_costs[std::string(adpcm ? "adpcm" : "pcm") + (ours ? "/ours" : "/ffmpeg")] = best;
}

} // namespace

int main(int argc, char** argv)
{
    InitProgramGlobals();
    ::setenv("HVK_WAVE_OUT", "null", 1);
    ::setenv("HVK_WAVE_PACE", "0", 1);
    int qargc = 1;
    QCoreApplication app(qargc, argv);
    InstallWorkPlayback();
    InstallWaveOutFmtQuery();
    for (bool adpcm : {false, true})
        for (bool ours : {true, false}) {
            const std::string name = std::string(adpcm ? "ImaAdpcm" : "Pcm") + (ours ? "/Ours" : "/Ffmpeg");
            benchmark::RegisterBenchmark(name.c_str(), [adpcm, ours](benchmark::State& s) { Case(s, adpcm, ours); })
                ->UseManualTime()
                ->Iterations(3)
                ->Unit(benchmark::kMillisecond);
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char* kind : {"pcm", "adpcm"}) {
        const double ours = g_costs[std::string(kind) + "/ours"], ff = g_costs[std::string(kind) + "/ffmpeg"];
        if (ff <= 1e-5)
            std::printf("%-6s ffmpeg's extra CPU time was too small to measure (ours %.2f ms per second of audio)\n",
                kind, ours * 1000);
        else if (ours > 0)
            std::printf("%-6s ffmpeg CPU / ours: %.2f (ours %.2f ms, ffmpeg %.2f ms per second of audio)\n", kind,
                ff / ours, ours * 1000, ff * 1000);
    }
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    return 0;
}

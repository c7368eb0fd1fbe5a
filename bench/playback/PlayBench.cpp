// CPU cost of playing an 8-channel 16 kHz recording written by the project's own writer (PCM,
// and IMA ADPCM encoded by ffmpeg), unpaced to the null device: the play thread and the
// decode-ahead workers read, decode, mix and write every block. Two mixes are measured: the
// plain average with no low-cut filter (what the peer does), and the player's own defaults
// as the view starts every play (speech enhancement with its AGC and voice detection, the
// limiter mix and the low-cut filter); the defaults are measured against ffmpeg's plain mix. The peer is ffmpeg on one thread reading one
// 8-channel file of the same codec and mixing it to mono with pan (the average) to a null
// output. Both sides are the CPU time of whole processes (getrusage); the ratio of ffmpeg's
// CPU time to ours is printed (at least 1 is the goal, 2 the aim).
//
// ffmpeg's IMA ADPCM (WAV) codec takes at most two channels a stream: it cannot read an
// 8-channel file, and its encoder turns eight channels into two. Its cost for the ADPCM case
// is therefore put together from what it can do: the 8-channel PCM file mixed with pan, plus
// what decoding IMA ADPCM adds over PCM, measured as the same eight channels in four stereo
// files of each codec joined with amerge (the joining costs both the same and cancels). ffmpeg
// spends much of its time per packet, and its WAV reader makes packets of 4096 bytes: an
// ADPCM packet holds four times the samples of a PCM one. In this case every input is
// therefore read in packets of as many sample frames as a stereo ADPCM packet holds, so that
// the difference is the decoding and not the packet count.
//
// Like is compared with like: each case plays a short and a long recording, and its cost is
// the extra CPU time of the long one per extra second of audio, so the start-up of either
// side (ffmpeg's process, our open and start) cancels out. With --rows one round of every
// case is printed as table rows for bench/run-all; otherwise the median of the repetitions.
#include <benchmark/benchmark.h>

#include "CpuTime.h"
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

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
constexpr double kLongSec = 600.0;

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

// The channels' PCM interleaved in one 8-channel WAV file.
std::string EightChannelWav(const std::vector<std::vector<uint8_t>>& src, const std::string& key)
{
    const fs::path wav = Folder() / (key + "-8.wav");
    std::vector<uint8_t> pcm;
    const size_t n = src[0].size() / 2;
    pcm.reserve(n * 2 * kChannels);
    for (size_t i = 0; i < n; ++i)
        for (const auto& ch : src)
            pcm.insert(pcm.end(), ch.begin() + long(2 * i), ch.begin() + long(2 * i + 2));
    const std::vector<uint8_t> fmt = {1, 0, kChannels, 0, 0x80, 0x3E, 0, 0, 0, 0xE8, 3, 0, 2 * kChannels, 0, 16, 0};
    std::vector<uint8_t> file;
    PutWavHeader(file, fmt, uint32_t(pcm.size()));
    file.insert(file.end(), pcm.begin(), pcm.end());
    PutFile(wav, file);
    return wav.string();
}

// Channels 2k and 2k + 1 in stereo files of the codec (ffmpeg-encoded from the raw channels).
std::vector<std::string> StereoPairs(const std::string& key, const char* codec)
{
    std::vector<std::string> out;
    for (int k = 0; k < kChannels / 2; ++k) {
        const fs::path wav = Folder() / (key + "-pair" + std::to_string(k) + "-" + codec + ".wav");
        const auto raw = [&](int c) { return (Folder() / (key + "-" + std::to_string(c) + ".raw")).string(); };
        if (Run("ffmpeg -v error -y -f s16le -ar 16000 -ac 1 -i " + raw(2 * k) + " -f s16le -ar 16000 -ac 1 -i "
                + raw(2 * k + 1) + " -filter_complex \"[0:a][1:a]amerge=inputs=2\" -c:a " + codec + " " + wav.string())
            != 0)
            std::fprintf(stderr, "PlayBench: ffmpeg could not write %s\n", wav.c_str());
        out.push_back(wav.string());
    }
    return out;
}

struct Material {
    std::string hvk;
    std::string wav8; // the same eight channels in one WAV file (PCM), for ffmpeg
    // IMA ADPCM: the eight channels as four stereo files of IMA ADPCM and of PCM (ffmpeg).
    std::vector<std::string> adpcmPairs, pcmPairs;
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
    std::vector<std::vector<uint8_t>> pcms;
    for (int c = 0; c < kChannels; ++c) {
        const fs::path raw = Folder() / (key + "-" + std::to_string(c) + ".raw");
        const fs::path wav = Folder() / (key + "-" + std::to_string(c) + ".wav");
        std::vector<uint8_t> pcm = ChannelPcm(c, sec);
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
        chnls.push_back(ReadWav(wav));
        pcms.push_back(std::move(pcm));
    }
    m.wav8 = EightChannelWav(pcms, key);
    pcms.clear();
    if (adpcm)
        m.adpcmPairs = StereoPairs(key, "adpcm_ima_wav"), m.pcmPairs = StereoPairs(key, "pcm_s16le");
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

// The mix asked for: the plain average with no low-cut filter (what ffmpeg is asked to do and
// no more), or the player's own defaults.
class MixOpts : public CMainOpt {
public:
    explicit MixOpts(bool plain)
    {
        if (!plain)
            return;
        std::lock_guard<std::recursive_mutex> g(Lock());
        GetProfKey("Options")->Add(std::make_unique<CRegValue>("PlayMethMix", 0));
        GetProfKey("Options")->Add(std::make_unique<CRegValue>("LowCutUse", 0));
    }
};

MixOpts& Opts(bool plain)
{
    static MixOpts plainOpts(true), defaults(false);
    return plain ? plainOpts : defaults;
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
double OursOnce(const std::string& path, bool plain)
{
    StopView view;
    CWorkFile wf(&view);
    wf.SetOptions(&Opts(plain));
    const double before = CpuSec(RUSAGE_SELF);
    if (!wf.OpenWFile(path, false, 0, false)) {
        std::fprintf(stderr, "PlayBench: %s\n", g_MessErr.GetText().c_str());
        return 0;
    }
    CWorkPlay* eng = CWorkPlay::Of(wf);
    if (!plain) {
        // What the view applies before every play.
        CMainOpt& o = Opts(plain);
        eng->SetSpeechOpt(o.GetOptBool("SpeechUse"), o.GetOptInt("SpeechReduc"), o.GetOptBool("SpeechAgcUse"),
            o.GetOptBool("SpeechVadUse"));
        eng->SetPlayGain(false, 0);
    }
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

// ffmpeg's own start-up costs it about half a CPU second, give or take a fifth, against a
// quarter of a second for its whole work on the long recording: it reads the long one this
// many times in one process so that its work, not its start-up, decides the difference.
constexpr int kFfmpegLoops = 5;

// The sample frames of an ffmpeg packet of the stereo IMA ADPCM files: 4096 bytes, two
// blocks of 2041 frames.
constexpr int kAdpcmPacketFrames = 2 * 2041;

// CPU seconds of ffmpeg decoding the inputs (each read `loops` times in a row, in packets of
// at most packetBytes, 0 for ffmpeg's own size), joined into eight channels with amerge when
// there are several, and mixing them to mono (the average).
double FfmpegMix(const std::vector<std::string>& inputs, int loops, int packetBytes = 0)
{
    std::string pan = "pan=mono|c0=";
    for (int c = 0; c < kChannels; ++c)
        pan += (c ? "+0.125*c" : "0.125*c") + std::to_string(c);
    std::string cmd = "ffmpeg -v error -nostdin -threads 1 -filter_threads 1";
    std::string join;
    for (size_t i = 0; i < inputs.size(); ++i) {
        cmd += " -stream_loop " + std::to_string(loops - 1);
        if (packetBytes > 0)
            cmd += " -max_size " + std::to_string(packetBytes);
        cmd += " -i " + inputs[i];
        join += "[" + std::to_string(i) + ":a]";
    }
    if (inputs.size() == 1)
        cmd += " -af \"" + pan + "\"";
    else
        cmd += " -filter_complex \"" + join + "amerge=inputs=" + std::to_string(inputs.size()) + "," + pan + "\"";
    return ChildCpuSec(cmd + " -f null -");
}

// CPU seconds of ffmpeg for the material (read `loops` times in a row): the 8-channel file
// mixed to mono; for IMA ADPCM plus what decoding it adds over PCM (see the top).
double FfmpegOnce(const Material& m, int loops)
{
    if (m.adpcmPairs.empty())
        return FfmpegMix({m.wav8}, loops);
    const int frames = kAdpcmPacketFrames;
    return FfmpegMix({m.wav8}, loops, frames * 2 * kChannels) + FfmpegMix(m.adpcmPairs, loops, 4096)
        - FfmpegMix(m.pcmPairs, loops, frames * 2 * 2);
}

// The cases: codec, our mix (plain or the defaults) or ffmpeg.
struct PlayCase {
    const char* key;
    bool adpcm, ours, plain;
};
constexpr PlayCase kCases[] = {{"play-pcm", false, true, true}, {"play-pcm", false, false, true},
    {"play-pcm-defaults", false, true, false}, {"play-adpcm", true, true, true}, {"play-adpcm", true, false, true}};

// CPU seconds per second of audio of one case: the extra CPU of the long input over the short
// one, per extra audio second.
double CostOnce(const PlayCase& c)
{
    const Material shortIn = Make(c.adpcm, kShortSec), longIn = Make(c.adpcm, kLongSec);
    const int loops = c.ours ? 1 : kFfmpegLoops;
    const double a = c.ours ? OursOnce(shortIn.hvk, c.plain) : FfmpegOnce(shortIn, 1);
    const double b = c.ours ? OursOnce(longIn.hvk, c.plain) : FfmpegOnce(longIn, loops);
    return (b - a) / (loops * kLongSec - kShortSec);
}

std::map<std::string, std::vector<double>> g_costs; // CPU seconds per audio second, by case

std::string CaseName(const PlayCase& c)
{
    return std::string(c.key) + (c.ours ? "/ours" : "/ffmpeg");
}

void Case(benchmark::State& state, const PlayCase& c)
{
    for (auto _ : state) {
        const double perSec = CostOnce(c);
        g_costs[CaseName(c)].push_back(perSec);
        state.SetIterationTime(std::max(perSec, 1e-9));
    }
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One round of every case as table rows: ms of CPU per second of audio, ours and ffmpeg's.
void PrintRows()
{
    std::map<std::string, double> cost;
    for (const PlayCase& c : kCases)
        cost[CaseName(c)] = CostOnce(c) * 1000;
    for (const char* key : {"play-pcm", "play-pcm-defaults", "play-adpcm"}) {
        const std::string peer = std::string(key) == "play-pcm-defaults" ? "play-pcm" : key;
        PrintRow(key, cost[std::string(key) + "/ours"], cost[peer + "/ffmpeg"]);
    }
}

void PrintSummary()
{
    for (const char* key : {"play-pcm", "play-pcm-defaults", "play-adpcm"}) {
        const std::string peer = std::string(key) == "play-pcm-defaults" ? "play-pcm" : key;
        const double ours = Median(g_costs[std::string(key) + "/ours"]), ff = Median(g_costs[peer + "/ffmpeg"]);
        if (ours > 0 && ff > 0)
            std::printf("%-18s ffmpeg CPU / ours: %.2f (medians: ours %.2f ms, ffmpeg %.2f ms per second of audio)\n",
                key, ff / ours, ours * 1000, ff * 1000);
    }
}

// Whether the recordings stay for a profile of one play (with tools/hvkplay).
bool KeepMaterial(int argc, char** argv)
{
    return std::find_if(argv + 1, argv + argc, [](const char* a) { return std::string(a) == "--keep"; }) != argv + argc;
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
    if (RowsMode(argc, argv))
        PrintRows();
    else {
        for (const PlayCase& c : kCases)
            benchmark::RegisterBenchmark(CaseName(c).c_str(), [&c](benchmark::State& s) { Case(s, c); })
                ->UseManualTime()
                ->Iterations(5)
                ->Unit(benchmark::kMillisecond);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        PrintSummary();
    }
    std::error_code ec;
    if (KeepMaterial(argc, argv))
        std::printf("the recordings are kept in %s\n", Folder().c_str());
    else
        fs::remove_all(Folder(), ec);
    return 0;
}

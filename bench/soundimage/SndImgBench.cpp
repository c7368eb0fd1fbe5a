// The sound-image worker's whole pass (speech stage off, the plain average mix) over
// recordings written by the project's writer: 1 channel of PCM at 8 kHz, 8 channels of PCM at
// 16 kHz, 4 channels of IMA ADPCM at 16 kHz and 1 channel of MP3 (both encoded by ffmpeg),
// against ffmpeg on one thread decoding the same channels and mixing them to mono with the
// same average to a null output, in the same run. Each side runs on a short and a long
// recording and its cost is the extra time of the long one, so opening and ffmpeg's start-up
// cancel out.
//
// Detailed (the default, pinned to one core by the run script): wall times of 6 and 60 minutes,
// the ratio ours / ffmpeg (the aim: at most 1.05), the pass with the speech stage on and the
// display's snapshot of a 10-hour image.
//
// --rows (for bench/run-all): CPU time of whole processes on both sides for 1 and 10 minutes,
// and the window's case: the sound image window (offscreen) drawing one hour of 8 channels at
// 16 kHz with the player's own options while the recording plays beside it in real time to
// the file device; the wall time until the image is complete against the worker thread's CPU
// time, and the underruns the playback reported meanwhile; once with the window opened before
// the play, once 1.5 s into it.
#include <benchmark/benchmark.h>

#include "CodecFixtures.h"
#include "CpuTime.h"
#include "DiffReporter.h"
#include "HvkBytes.h"
#include "MainOpt.h"
#include "MessError.h"
#include "Mp3WaveFmt.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"
#include "SndImgData.h"
#include "SndImgFrame.h"
#include "SndImgHost.h"
#include "SndImgView.h"
#include "TempConfigRoot.h"
#include "WaveOutFmtQuery.h"
#include "WorkFile.h"
#include "WorkMsg.h"
#include "WorkPlay.h"
#include "WorkSndImg.h"
#include "player/workfile/WorkTestRecording.h"

#include "OffscreenApp.h"

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double kShortSec = 360.0;
constexpr double kLongSec = 3600.0;
constexpr int kRepetitions = 3;

codecfx::FixtureDir& Dir()
{
    static codecfx::FixtureDir d;
    return d;
}

// Speech-like bursts of a gliding tone over room noise.
std::vector<int16_t> Speechlike(double sec, int rate)
{
    std::vector<int16_t> s(size_t(sec * rate));
    double phase = 0;
    uint32_t noise = 3;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / rate;
        phase += (140.0 + 40 * std::sin(2 * M_PI * 0.4 * t)) / rate;
        noise = noise * 1664525u + 1013904223u;
        const bool on = std::fmod(t, 2.6) < 1.6;
        s[i] = int16_t((on ? 7000 * std::sin(2 * M_PI * phase) : 0.0) + int(noise >> 24) % 41 - 20);
    }
    return s;
}

struct Case {
    const char* key;
    const char* encoder; // null: PCM as it is
    int rate, channels;
};
const Case kCases[] = {
    {"Pcm1ch8k", nullptr, 8000, 1},
    {"Pcm8ch16k", nullptr, 16000, 8},
    {"Ima4ch16k", "adpcm_ima_wav", 16000, 4},
    {"Mp31ch16k", "libmp3lame", 16000, 1},
};
// The table rows of the cases, in the order above.
const char* const kRowKeys[] = {"sndimg-pcm1", "sndimg-pcm8", "sndimg-ima4", "sndimg-mp3"};
constexpr double kRowShortSec = 60.0;
constexpr double kRowLongSec = 600.0;

struct Made {
    std::string hvk;
    std::string ffmpegInputs; // "-i ..." with the mix to mono
    std::string joined;       // PCM of several channels: the recording's frames as a raw file
};

std::string Name(const Case& c, double sec, const char* ext)
{
    return Dir().File(std::string(c.key) + std::to_string(int(sec)) + ext);
}

// One channel's format and bytes, encoded by ffmpeg (PCM: as generated); the input ffmpeg reads.
bool Encode(const Case& c, double sec, std::vector<uint8_t>& fmt, std::vector<uint8_t>& data, std::string& input)
{
    const auto pcm = Speechlike(sec, c.rate);
    const std::string raw = Name(c, sec, ".raw");
    data.assign(
        reinterpret_cast<const uint8_t*>(pcm.data()), reinterpret_cast<const uint8_t*>(pcm.data() + pcm.size()));
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), long(data.size()));
    const std::string in = "-f s16le -ar " + std::to_string(c.rate) + " -ac 1 -i '" + raw + "'";
    if (!c.encoder) {
        fmt = WFmtToBytes(WFmtPcm(1, c.rate, 16));
        input = in;
        return true;
    }
    const bool mp3 = std::string(c.encoder) == "libmp3lame";
    const std::string enc = Name(c, sec, mp3 ? ".mp3" : ".wav");
    const std::string args = mp3 ? " -b:a 32k -write_xing 0 -id3v2_version 0 -f mp3" : " -f wav";
    if (!codecfx::Run("ffmpeg -v error -y " + in + " -c:a " + c.encoder + args + " '" + enc + "'"))
        return false;
    input = (mp3 ? "-f mp3 -i '" : "-i '") + enc + "'";
    if (mp3) {
        WAVEFORMATEX f;
        if (!Mp3WaveFmtInit(f, uint32_t(c.rate), 32, 1))
            return false;
        fmt = WFmtToBytes(f);
        data = codecfx::ReadAll(enc);
        return true;
    }
    codecfx::WavParts w;
    if (!codecfx::ReadWav(enc, w) || w.fmt.size() < 20)
        return false;
    // The byte rate of the blocks, as a recorder writes it.
    const uint32_t block = HvkLe::U16(&w.fmt[12]), perBlock = HvkLe::U16(&w.fmt[18]);
    HvkLe::PutU32(&w.fmt[8], uint32_t((uint64_t(c.rate) * block + perBlock / 2) / perBlock));
    fmt = w.fmt, data = w.data;
    return true;
}

// ffmpeg's side: the same channels decoded and mixed to mono with the average, as the plain
// mix of ours. PCM is read from one file laid out as the recording's frames (the same bytes);
// a codec's channels from one file each, joined with amerge (ffmpeg's IMA ADPCM reader takes
// at most two channels a stream).
std::string FfmpegInputs(const Case& c, const std::string& input, const std::string& joined)
{
    if (c.channels == 1)
        return " " + input;
    std::string pan = "pan=mono|c0=";
    for (int k = 0; k < c.channels; ++k)
        pan += FormatStr("%s%g*c%d", k ? "+" : "", 1.0 / c.channels, k);
    if (!c.encoder)
        return FormatStr(" -f s16le -ar %d -ac %d -i '%s' -af '%s'", c.rate, c.channels, joined.c_str(), pan.c_str());
    std::string inputs, join;
    for (int k = 0; k < c.channels; ++k) {
        inputs += " " + input;
        join += FormatStr("[%d:a]", k);
    }
    return inputs + FormatStr(" -filter_complex '%samerge=inputs=%d,%s'", join.c_str(), c.channels, pan.c_str());
}

// The recording of the case; peer: with ffmpeg's input beside it.
bool Make(const Case& c, double sec, Made& out, bool peer = true)
{
    std::vector<uint8_t> fmt, data;
    std::string input;
    if (!Encode(c, sec, fmt, data, input))
        return false;
    const auto f = WFmtFromBytes(fmt.data(), fmt.size());
    const size_t block = WFmtBlockAlign(f.get());
    const size_t len = data.size() / block * block;
    CHvkMeta meta = hvktest::PcmMeta((1u << c.channels) - 1);
    meta.m_audio.wfmt = fmt;
    structHvkTabl t;
    t.nAudioLen = len, t.nPosStep = 1, t.items = {{0, 0}};
    out.hvk = Name(c, sec, ".hvk");
    std::ofstream joined;
    if (peer && !c.encoder && c.channels > 1) {
        out.joined = Name(c, sec, ".frames.raw");
        joined.open(out.joined, std::ios::binary);
        if (!joined)
            return false;
    }
    COneErrInfo err;
    CHvkBase b;
    CHvkDock dock;
    bool ok = b.WriteFile(out.hvk, 2100, meta, dock, nullptr, &err);
    if (ok)
        hvktest::SetTabl(b, t);
    // The frame groups a piece at a time: an hour of 8 channels is most of a gigabyte.
    std::vector<uint8_t> bytes;
    for (size_t from = 0; ok && from < len;) {
        const size_t to = std::min(len, from + (size_t(1) << 20) / block * block);
        bytes.clear();
        for (size_t at = from; at < to; at += block)
            for (int k = 0; k < c.channels; ++k)
                bytes.insert(bytes.end(), data.begin() + long(at), data.begin() + long(at + block));
        ok = b.AppendAudio(bytes.data(), bytes.size(), &err);
        if (joined.is_open())
            joined.write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        from = to;
    }
    b.Close();
    if (!ok) {
        std::fprintf(stderr, "SndImgBench: %s\n", err.GetText().c_str());
        return false;
    }
    out.ffmpegInputs = FfmpegInputs(c, input, out.joined);
    return !joined.fail();
}

std::map<std::string, Made>& Recordings()
{
    static std::map<std::string, Made> m;
    return m;
}

// The mix ffmpeg is asked to do: the plain average (the player's default is the limiter
// mix); the speech stage on or off.
void PlainMix(CMainOpt& opts, bool speech = false)
{
    opts.SetOptInt("PlayMethMix", 0);
    opts.SetOptBool("SpeechUse", speech);
    opts.SetOptBool("SpeechAgcUse", speech);
}

void Pass(benchmark::State& state, const std::string& hvk, bool speech)
{
    CMainOpt opts;
    PlainMix(opts, speech);
    for (auto _ : state) {
        CWorkFile wf(nullptr);
        wf.SetOptions(&opts);
        if (!wf.OpenWFile(hvk, false, 0, false)) {
            state.SkipWithError(g_MessErr.GetText().c_str());
            return;
        }
        SndImgData data;
        data.SetOptions(&opts);
        CWorkSndImg worker;
        if (!worker.Open(&wf, &data)) {
            state.SkipWithError(g_MessErr.GetText().c_str());
            return;
        }
        worker.WaitFinished();
        if (worker.Failed() || !data.IsComplete()) {
            state.SkipWithError("the pass did not complete");
            return;
        }
    }
}

void Ffmpeg(benchmark::State& state, const std::string& inputs)
{
    const std::string cmd = "ffmpeg -nostdin -v error -threads 1 -filter_threads 1" + inputs + " -f null - 2>/dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
}

void Register(const std::string& name, std::function<void(benchmark::State&)> f)
{
    benchmark::RegisterBenchmark(name.c_str(), std::move(f))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(kRepetitions);
}

// The display's copy of a 10-hour image: the first (whole) and one after a slot changed.
void Snapshot()
{
    SndImgData data;
    data.Init(WFmtPcm(1, 8000, 16), 36000.0);
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    data.TakeSnapshot();
    const auto t1 = clock::now();
    data.UpdateBook(18000.0, 1, "a mark");
    const auto t2 = clock::now();
    data.TakeSnapshot();
    const auto t3 = clock::now();
    auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf("TakeSnapshot of 10 h (%d slots): whole %.2f ms, after one change %.3f ms\n", data.SlotCount(),
        ms(t1 - t0), ms(t3 - t2));
}

// ---- the table rows

// The worker's pass over a recording to its end; false when it did not complete.
bool PassOnce(const std::string& hvk, CMainOpt& opts, double* threadCpu = nullptr)
{
    CWorkFile wf(nullptr);
    wf.SetOptions(&opts);
    if (!wf.OpenWFile(hvk, false, 0, false))
        return false;
    SndImgData data;
    data.SetOptions(&opts);
    CWorkSndImg worker;
    if (!worker.Open(&wf, &data))
        return false;
    worker.WaitFinished();
    if (threadCpu)
        *threadCpu = worker.LastRunCpuSec();
    return !worker.Failed() && data.IsComplete();
}

double PassCpu(const std::string& hvk, CMainOpt& opts)
{
    const double before = CpuSec(RUSAGE_SELF);
    if (!PassOnce(hvk, opts)) {
        std::fprintf(stderr, "SndImgBench: the pass over %s did not complete\n", hvk.c_str());
        return -1;
    }
    return CpuSec(RUSAGE_SELF) - before;
}

double FfmpegCpu(const Made& m)
{
    return ChildCpuSec(
        "ffmpeg -nostdin -v error -threads 1 -filter_threads 1" + m.ffmpegInputs + " -f null - 2>/dev/null");
}

// Counts the playback's reports of a device that ran dry ("Play968", logged when the play
// loop fills it again).
class UnderrunCounter : public CReleaseModeDebug {
public:
    void Output(int32_t, const char* text) override
    {
        if (std::strstr(text, "Play968("))
            ++count;
    }
    std::atomic<int> count {0};
};

// Stands where the player's view stands for the playback's messages.
class PlayView : public QObject {
public:
    bool event(QEvent* e) override
    {
        AcceptCrossThread();
        return e->type() == WorkMsgEvent::EventType() || QObject::event(e);
    }
};

// The player as far as the sound image window asks: the playing recording, its level data and
// the window's worker, which starts when the window first shows.
struct WindowHost : ISndImgHost {
    CMainOpt& opts;
    CWorkFile& wf;
    SndImgData data;
    CWorkSndImg worker;
    bool opened = false;

    WindowHost(CMainOpt& o, CWorkFile& w) : opts(o), wf(w) { data.SetOptions(&opts); }
    CMainOpt& Options() override { return opts; }
    SndImgData& Data() override { return data; }
    bool HasRecording() const override { return true; }
    double LengthSec() const override { return wf.GetEndSec(true); }
    double PlaySec() const override { return wf.play->dCurSec.load(); }
    bool IsPlayingNotPaused() const override { return true; }
    void GoToPoint(double) override { }
    void SetSel(double, double) override { }
    void ClearSel() override { }
    bool GetPosFileTime(double, uint64_t*) override { return false; }
    void StartWorker() override
    {
        if (!worker.IsOpen())
            opened = worker.Open(&wf, &data);
    }
    void StopWorker() override { worker.Close(); }
    void RestartWorkerAtPos() override { worker.Start(false); }
    void MainCommand(int) override { }
    void BookCommand(int) override { }
};

// One hour of 8 channels drawn by the sound image window (offscreen, redrawn on the worker's
// notices and on the player's refresh timer) while the same recording plays in real time to
// the file device, with the player's own options on both: the wall time from the window's
// first showing to the complete image, the worker thread's CPU time over its runs, and the
// playback's underruns meanwhile. Opened late, the window first shows 1.5 s into the play:
// its worker starts at the play position, and the view's one-second timer restarts it from
// the beginning for what lies before.
void WindowRow(bool late)
{
    const Case c {"Pcm8ch16k", nullptr, 16000, 8};
    Made m;
    if (!Make(c, kLongSec, m, false))
        return;
    // The window keeps its size and zoom in the settings: those of a fresh folder.
    TempConfigRoot settings;
    const std::string wav = Dir().File("played.wav");
    ::setenv("HVK_WAVE_OUT", ("file:" + wav).c_str(), 1);
    UnderrunCounter underruns;
    g_MessErr.SetProt(nullptr, &underruns);
    CMainOpt opts;
    PlayView view;
    CWorkFile wf(&view);
    wf.SetOptions(&opts);
    if (!wf.OpenWFile(m.hvk, false, 0, false)) {
        std::fprintf(stderr, "SndImgBench: %s\n", g_MessErr.GetText().c_str());
        return;
    }
    WindowHost host(opts, wf);
    CSndImgFrame frame(host, nullptr, nullptr, QString());
    frame.resize(1280, 400);
    CWorkPlay* eng = CWorkPlay::Of(wf);
    DescPlayDev dev;
    dev.nDevId = 0, dev.strName = "file";
    using clock = std::chrono::steady_clock;
    clock::time_point t0;
    const auto open = [&] {
        frame.show();
        t0 = clock::now();
        frame.InitialUpdate();
    };
    if (!late)
        open();
    if ((!late && !host.opened) || !eng->StartWPlay(&dev, 1.0, 0, 0, nullptr)) {
        std::fprintf(stderr, "SndImgBench: %s\n", g_MessErr.GetText().c_str());
        return;
    }
    // The messages of the playback are taken as the view takes them, and the window is
    // refreshed as the playing view refreshes it, until the image is done.
    QEventLoop loop;
    QTimer poll, refresh, restart;
    double wall = 0, cpu = 0;
    int64_t lastRun = -1;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const int64_t done = host.worker.FinishTick();
        if (done < 0 || done == lastRun)
            return;
        lastRun = done;
        cpu += host.worker.LastRunCpuSec();
        if (!host.data.IsComplete() && !host.worker.Failed())
            return;
        wall = std::chrono::duration<double>(clock::now() - t0).count();
        loop.quit();
    });
    QObject::connect(&refresh, &QTimer::timeout, [&] { frame.UpdateView(); });
    QObject::connect(&restart, &QTimer::timeout, [&] { host.worker.RestartDue(CWorkSndImg::TickMs()); });
    refresh.start(150);
    restart.start(int(CWorkSndImg::kRestartPollMs));
    if (late) {
        QTimer::singleShot(1500, [&] {
            open();
            poll.start(5);
        });
    } else {
        poll.start(5);
    }
    loop.exec();
    eng->StopPlay(0);
    host.worker.WaitFinished();
    const int redraws = frame.View()->RedrawCount();
    g_MessErr.SetProt(nullptr, nullptr);
    std::remove(m.hvk.c_str());
    std::remove(wav.c_str());
    if (host.worker.Failed() || !host.data.IsComplete()) {
        std::fprintf(stderr, "SndImgBench: the image did not complete\n");
        return;
    }
    std::fprintf(stderr, "SndImgBench: the window%s redrew %d times\n", late ? " opened late" : "", redraws);
    PrintRow(late ? "sndimg-window-late" : "sndimg-window", wall, cpu);
    PrintRow(late ? "sndimg-underruns-late" : "sndimg-underruns", underruns.count, 0);
}

void PrintRows()
{
    CMainOpt plain;
    PlainMix(plain);
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        if (c.encoder && !codecfx::HaveEncoder(c.encoder))
            continue;
        Made s, l;
        if (!Make(c, kRowShortSec, s) || !Make(c, kRowLongSec, l))
            return;
        // Per minute of audio, both sides in turn.
        const double minutes = (kRowLongSec - kRowShortSec) / 60;
        const double ours = PassCpu(l.hvk, plain) - PassCpu(s.hvk, plain);
        const double peer = FfmpegCpu(l) - FfmpegCpu(s);
        PrintRow(kRowKeys[i], 1000 * ours / minutes, 1000 * peer / minutes);
        for (const Made* x : {&s, &l}) {
            std::remove(x->hvk.c_str());
            std::remove(x->joined.c_str());
        }
    }
    WindowRow(false);
    WindowRow(true);
}

} // namespace

int main(int argc, char** argv)
{
    hvktest::OffscreenApp("SndImgBench");
    if (RowsMode(argc, argv)) {
        InstallWorkPlayback();
        InstallWaveOutFmtQuery();
        PrintRows();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    for (const Case& c : kCases)
        for (double sec : {kShortSec, kLongSec}) {
            if (c.encoder && !codecfx::HaveEncoder(c.encoder))
                continue;
            Made m;
            if (!Make(c, sec, m))
                return 1;
            const std::string len = "/" + std::to_string(int(sec));
            Recordings()[c.key + len] = m;
            Register(std::string(c.key) + len, [m](benchmark::State& s) { Pass(s, m.hvk, false); });
            Register(std::string("Ffmpeg") + c.key + len, [m](benchmark::State& s) { Ffmpeg(s, m.ffmpegInputs); });
            if (!c.encoder)
                Register(std::string("Speech") + c.key + len, [m](benchmark::State& s) { Pass(s, m.hvk, true); });
        }
    DiffReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nExtra time of a %.0f s recording over a %.0f s one (quickest of %d repetitions each), one core:\n",
        kLongSec, kShortSec, kRepetitions);
    for (const Case& c : kCases) {
        const double ours = reporter.ExtraSeconds(c.key, kShortSec, kLongSec);
        const double ff = reporter.ExtraSeconds(std::string("Ffmpeg") + c.key, kShortSec, kLongSec);
        std::printf("%-10s sound image %.3f s, ffmpeg %.3f s, ratio %.2f (aim: at most 1.05)\n", c.key, ours, ff,
            ff > 0 ? ours / ff : 0.0);
    }
    const double speech = reporter.ExtraSeconds("SpeechPcm1ch8k", kShortSec, kLongSec);
    std::printf("Pcm1ch8k   with the speech stage on %.3f s\n", speech);
    Snapshot();
    benchmark::Shutdown();
    return 0;
}

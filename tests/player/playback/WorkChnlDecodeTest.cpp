// The decode-ahead workers on real decoders: recordings written by the project's writer with
// MPEG Layer-3 and IMA ADPCM audio (encoded by ffmpeg at test time) decode to PCM of the
// length of the speech they came from; PCM in the output format passes unchanged; a pause
// drops what was not converted; a failure stops once; a fault names the worker's thread.
#include "CodecFixtures.h"
#include "CrashReport.h"
#include "Mp3WaveFmt.h"
#include "PlayTestUtil.h"
#include "WorkChnl.h"

#include <sys/wait.h>

#include <csignal>
#include <fstream>
#include <mutex>

using namespace playtest;

namespace {

// Gathers the sink's output. The mutex is needed because Put runs on the worker's side while the
// test may call Size; pcm and times are read directly once the worker is closed. Put returns 1 to
// let decoding go on, whereas a sink returning 0 makes the worker fail.
struct Collected {
    std::mutex m;
    std::vector<uint8_t> pcm;
    std::vector<double> times;
    int Put(uint32_t, const uint8_t* d, uint32_t n, double t)
    {
        std::lock_guard g(m);
        pcm.insert(pcm.end(), d, d + n);
        times.push_back(t);
        return 1;
    }
    size_t Size()
    {
        std::lock_guard g(m);
        return pcm.size();
    }
};

// A one-channel recording of the project's writer holding the given format and audio.
struct CodecRecording {
    std::string path = TempPath("codec");
    CodecRecording(const std::vector<uint8_t>& fmt, const std::vector<uint8_t>& audio, uint64_t pcmLen)
    {
        CHvkMeta meta = hvktest::PcmMeta(1);
        meta.m_audio.wfmt = fmt;
        CHvkBase b;
        CHvkDock dock;
        COneErrInfo err;
        EXPECT_TRUE(b.WriteFile(path, 2100, meta, dock, nullptr, &err)) << err.GetText();
        structHvkTabl t;
        t.nAudioLen = audio.size(), t.nPosStep = 1, t.items = {{0, 0}};
        (void)pcmLen;
        hvktest::SetTabl(b, t);
        EXPECT_TRUE(b.AppendAudio(audio.data(), audio.size(), &err)) << err.GetText();
    }
    ~CodecRecording() { std::remove(path.c_str()); }
};

class Decode : public ::testing::Test {
protected:
    // The speech is prepared once for the whole suite. If that fails, have stays false and SetUp
    // skips each test before its body runs.
    static void SetUpTestSuite()
    {
        dir = new codecfx::FixtureDir;
        have = codecfx::SharedSpeech(16000, 1, speech) && codecfx::ReadWav(speech, speechWav);
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override
    {
        if (!have)
            GTEST_SKIP() << "espeak-ng or ffmpeg missing";
        hvktest::App();
        InstallWorkPlayback();
    }

    // Opens the recording, feeds its data to the channel's worker in blocks of `block` bytes
    // at the end of the data, and returns what came out.
    void DecodeRecording(const CodecRecording& rec, const WAVEFORMATEX& out, uint32_t block, Collected& got)
    {
        CWorkFile wf(nullptr);
        ASSERT_TRUE(wf.OpenWFile(rec.path, false, 0, false)) << g_MessErr.GetText();
        ASSERT_EQ(wf.play->chnls.size(), 1u) << "one worker per recorded channel";
        auto* w = dynamic_cast<CWorkChnl*>(wf.play->chnls[0].get());
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->GetChnlBit(), 1u);
        w->SetSink([&](uint32_t c, const uint8_t* d, uint32_t n, double t) { return got.Put(c, d, n, t); });
        auto src = WFmtFromBytes(wf.pWaveFmt.data(), wf.pWaveFmt.size());
        ASSERT_TRUE(src);
        // The first stage decodes to 16 bits at the source's own rate and channel count; the
        // second goes from there to out. Init takes the three formats in that order.
        const WAVEFORMATEX dec = WFmtPcm(src->nChannels, int(src->nSamplesPerSec), 16);
        ASSERT_EQ(w->Init(src.get(), &dec, &out), 1) << g_MessErr.GetText();
        const uint64_t len = wf.GetDataEnd(true);
        std::vector<uint8_t> buf(block);
        double t = 0;
        for (uint64_t at = 0; at < len; at += block) {
            // The last block may be short: 2500 bytes in blocks of 1000 are fed as 1000, 1000 and
            // 500.
            const uint32_t n = uint32_t(std::min<uint64_t>(block, len - at));
            ASSERT_EQ(wf.ReadFileAt(wf.nDataOffset + at, n, buf.data()), n);
            ASSERT_EQ(w->PutBlock(buf.data(), n, &t), 1);
            // Advanced after PutBlock, so each block is handed over with the time at which it
            // starts.
            t += WFmtBytesToSec(src.get(), n, -1);
        }
        // Set after the last PutBlock: a rest shorter than one chunk is otherwise kept waiting for
        // more input, and the worker would not drain.
        wf.play->bEndOfData = true;
        EXPECT_TRUE(hvktest::WaitFor([&] { return w->IsDrained(); }));
        EXPECT_FALSE(w->IsFailed()) << g_MessErr.GetText();
        // The sink refers to got, which belongs to the caller, so the worker is closed before
        // returning.
        w->Close();
    }

    static inline codecfx::FixtureDir* dir = nullptr;
    static inline bool have = false;
    static inline std::string speech;
    static inline codecfx::WavParts speechWav;
};

struct CodecCase {
    const char* name;
    const char* encoder;
    const char* extra;
    size_t tolerance; // bytes of 16-bit output the codec's framing may add or lose
};

TEST_F(Decode, CompressedChannelsDecodeToTheSpeechLength)
{
    // Tolerances are samples times 2 bytes: 2041 samples make 4082 bytes for IMA ADPCM, and twice
    // 1152 samples make 4608 bytes for Layer-3.
    const CodecCase cases[] = {
        {"IMA ADPCM", "adpcm_ima_wav", "", 2 * 2041}, // the encoder pads its last block
        {"MPEG Layer-3", "libmp3lame", "-b:a 32k", 2 * 2 * 1152},
    };
    const WAVEFORMATEX out = WFmtPcm(1, 16000, 16);
    std::vector<size_t> lengths;
    for (const CodecCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!codecfx::HaveEncoder(c.encoder))
            continue;
        std::string enc;
        ASSERT_TRUE(codecfx::Encode(*dir, speech, c.encoder, c.extra, enc));
        std::vector<uint8_t> fmt, data;
        // The MP3 file is taken whole as audio and its format is built here, with 32 matching the
        // "-b:a 32k" given to the encoder. The ADPCM file is a WAV that brings its own format.
        if (std::string(c.encoder) == "libmp3lame") {
            WAVEFORMATEX mp3;
            ASSERT_TRUE(Mp3WaveFmtInit(mp3, 16000, 32, 1));
            fmt = WFmtToBytes(mp3);
            data = codecfx::ReadAll(enc);
        } else {
            codecfx::WavParts w;
            ASSERT_TRUE(codecfx::ReadWav(enc, w));
            fmt = w.fmt, data = w.data;
        }
        CodecRecording rec(fmt, data, speechWav.data.size());
        Collected got;
        // Blocks of 1000 bytes are cut without regard to codec frames, so the worker has to join
        // pieces across PutBlock calls.
        DecodeRecording(rec, out, 1000, got);
        const size_t want = speechWav.data.size();
        EXPECT_EQ(got.pcm.size() % 2, 0u) << "whole samples";
        EXPECT_NEAR(double(got.pcm.size()), double(want), double(c.tolerance)) << got.times.size() << " chunks";
        ASSERT_FALSE(got.times.empty());
        // A chunk carries the time of its last piece: the first is within the first chunk.
        EXPECT_LT(got.times.front(), 0.2);
        EXPECT_TRUE(std::is_sorted(got.times.begin(), got.times.end()));
        lengths.push_back(got.pcm.size());
    }
    // An encoder that is not installed is passed over above, so there may be fewer than two
    // lengths to compare.
    if (lengths.size() == 2) {
        EXPECT_NEAR(double(lengths[0]), double(lengths[1]), 2 * 2 * 1152.0) << "channels stay aligned";
    }
}

TEST_F(Decode, SecondStageConvertsToTheOutputFormat)
{
    if (!codecfx::HaveEncoder("adpcm_ima_wav"))
        GTEST_SKIP();
    std::string enc;
    ASSERT_TRUE(codecfx::Encode(*dir, speech, "adpcm_ima_wav", "", enc));
    codecfx::WavParts w;
    ASSERT_TRUE(codecfx::ReadWav(enc, w));
    CodecRecording rec(w.fmt, w.data, 0);
    Collected got;
    DecodeRecording(rec, WFmtPcm(1, 8000, 8), 700, got);
    // Half the rate and half the sample size leave a quarter of the bytes: 32000 bytes of speech,
    // one second, become 8000. The margin of 1024 bytes is 128 ms of this output.
    EXPECT_NEAR(double(got.pcm.size()), speechWav.data.size() / 4.0, 1024.0) << "8 kHz, 8 bit";
}

TEST_F(Decode, PcmInTheOutputFormatPassesThrough)
{
    CodecRecording rec(speechWav.fmt, speechWav.data, 0);
    Collected got;
    // The odd block size of 777 splits 16-bit samples between blocks, yet the output must match
    // byte for byte.
    DecodeRecording(rec, WFmtPcm(1, 16000, 16), 777, got);
    EXPECT_EQ(got.pcm, speechWav.data);
}

TEST_F(Decode, DamagedMp3GivesSilenceNotAnErrorAndLeavesTheRecording)
{
    std::string enc;
    if (!codecfx::HaveEncoder("libmp3lame"))
        GTEST_SKIP();
    ASSERT_TRUE(codecfx::Encode(*dir, speech, "libmp3lame", "-b:a 32k", enc));
    std::vector<uint8_t> data = codecfx::ReadAll(enc);
    data.resize(data.size() / 2 + 37);   // cut mid-frame
    data.insert(data.end(), 3000, 0x5A); // and garbage
    WAVEFORMATEX mp3;
    ASSERT_TRUE(Mp3WaveFmtInit(mp3, 16000, 32, 1));
    CodecRecording rec(WFmtToBytes(mp3), data, 0);
    // Taken after the writer has finished, so a difference afterwards could come only from the
    // decoding.
    const auto before = codecfx::ReadAll(rec.path);
    Collected got;
    g_MessErr.Clear();
    DecodeRecording(rec, WFmtPcm(1, 16000, 16), 1000, got);
    EXPECT_FALSE(g_MessErr.IsError()) << g_MessErr.GetText();
    // About half of the speech survives the cut, so a third leaves room for frames lost at the
    // damage.
    EXPECT_GT(got.pcm.size(), speechWav.data.size() / 3);
    EXPECT_EQ(codecfx::ReadAll(rec.path), before) << "the recording is only read";
}

TEST_F(Decode, PauseDropsPendingBlocks)
{
    CodecRecording rec(speechWav.fmt, speechWav.data, 0);
    CWorkFile wf(nullptr);
    ASSERT_TRUE(wf.OpenWFile(rec.path, false, 0, false)) << g_MessErr.GetText();
    auto* w = dynamic_cast<CWorkChnl*>(wf.play->chnls[0].get());
    Collected got;
    w->SetSink([&](uint32_t c, const uint8_t* d, uint32_t n, double t) { return got.Put(c, d, n, t); });
    const WAVEFORMATEX pcm = WFmtPcm(1, 16000, 16);
    ASSERT_EQ(w->Init(&pcm, &pcm, &pcm), 1);
    const double t = 0;
    // A 100 ms chunk is 3200 bytes here: 16000 samples a second, 2 bytes each, for a tenth of a
    // second.
    std::vector<uint8_t> part(1000, 7); // below one 100 ms chunk: the worker waits for more
    ASSERT_EQ(w->PutBlock(part.data(), uint32_t(part.size()), &t), 1);
    w->SetPause(true);
    // The worker drops its input on its own thread, so the queue is checked only after it has
    // acknowledged the pause.
    EXPECT_TRUE(hvktest::WaitFor([&] { return w->IsPauseAcked(); }));
    EXPECT_EQ(w->GetQueuedBlocks(), 0u);
    // PutBlock still reports 1 while paused, so the feeder does not take the dropped block for a
    // failure.
    ASSERT_EQ(w->PutBlock(part.data(), uint32_t(part.size()), &t), 1) << "ignored while paused";
    EXPECT_EQ(w->GetQueuedBlocks(), 0u);
    w->SetPause(false);
    // The end of data would push out any remainder, so if part of either block had survived the
    // pause it would reach the sink now.
    wf.play->bEndOfData = true;
    EXPECT_TRUE(hvktest::WaitFor([&] { return w->IsDrained(); }));
    EXPECT_EQ(got.Size(), 0u) << "the dropped input never plays";
    w->Close();
}

class StopCountingView : public QObject {
public:
    std::atomic<int> stops {0};
    bool event(QEvent* e) override
    {
        AcceptCrossThread();
        if (e->type() == WorkMsgEvent::EventType() && static_cast<WorkMsgEvent*>(e)->nMsg == WMUSER_PlayStop)
            ++stops;
        return true;
    }
};

// Two rounds run against a sink that fails. The first Init succeeds and the worker ends at the
// sink's 0; the second Init returns 0 because the failure is remembered until ResetFailed.
TEST_F(Decode, FailureStopsOnceAndStaysFailedForThePlay)
{
    CodecRecording rec(speechWav.fmt, speechWav.data, 0);
    StopCountingView view;
    // The view is declared before wf, which holds its address, and so outlives it.
    CWorkFile wf(&view);
    ASSERT_TRUE(wf.OpenWFile(rec.path, false, 0, false)) << g_MessErr.GetText();
    auto* w = dynamic_cast<CWorkChnl*>(wf.play->chnls[0].get());
    w->SetSink([&](uint32_t, const uint8_t*, uint32_t, double) {
        g_MessErr.SetError("TESTSINKFAIL001", 14);
        return 0;
    });
    wf.play->bPlaying = true;
    const WAVEFORMATEX pcm = WFmtPcm(1, 16000, 16);
    g_MessErr.Clear();
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(w->Init(&pcm, &pcm, &pcm), round == 0 ? 1 : 0) << "a failed worker is not restarted";
        const double t = 0;
        // Two full chunks of 3200 bytes, enough to reach the sink without an end of data.
        std::vector<uint8_t> chunk(3200 * 2, 1);
        w->PutBlock(chunk.data(), uint32_t(chunk.size()), &t);
        EXPECT_TRUE(hvktest::WaitFor([&] { return w->IsEnded(); }));
    }
    EXPECT_TRUE(w->IsFailed());
    EXPECT_EQ(g_MessErr.GetCode(), 14u);
    EXPECT_NE(g_MessErr.GetPoint().find("UDVL43BPNP8JIYZ"), std::string::npos);
    // The stop notice is a posted event, so it has to be delivered before it can be counted.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view.stops, 1) << "one failure, one stop";
    w->Close();
    // Clears the remembered failure that made Init return 0 in the second round; without it the
    // Init below would be refused as well.
    w->ResetFailed(); // a new start
    wf.play->bStopRequested = false;
    w->SetSink([](uint32_t, const uint8_t*, uint32_t, double) { return 1; });
    EXPECT_EQ(w->Init(&pcm, &pcm, &pcm), 1);
    w->Close();
    wf.play->bPlaying = false;
    g_MessErr.Clear();
}

// The address is volatile so the compiler cannot reason about the bad write and drop it, and
// noinline keeps the write in a function of its own.
__attribute__((noinline)) void WriteThroughBadPointer()
{
    static volatile uintptr_t bad = 0x10;
    *reinterpret_cast<volatile int*>(bad) = 1;
}

TEST_F(Decode, FaultInAWorkerNamesThread23)
{
    const std::string report = dir->File("crash.txt");
    // The fault happens in a child process, so its fatal signal does not end the test run. The
    // crash report is installed only there, and the parent reads the file once waitpid has
    // returned.
    const pid_t pid = fork();
    if (pid == 0) {
        InstallCrashReport(report);
        CWorkChnl w;
        w.Bind(nullptr, 4);
        w.SetSink([](uint32_t, const uint8_t*, uint32_t, double) {
            WriteThroughBadPointer();
            return 1;
        });
        const WAVEFORMATEX pcm = WFmtPcm(1, 16000, 16);
        w.Init(&pcm, &pcm, &pcm);
        // No recording is bound, so there is no end-of-data flag to set; the input must fill a
        // whole chunk by itself for the sink to be called.
        std::vector<uint8_t> chunk(3200 * 2, 1);
        const double t = 0;
        w.PutBlock(chunk.data(), uint32_t(chunk.size()), &t);
        // Gives the worker up to 5 s (500 times 10 ms) to fault, which ends the whole child.
        for (int i = 0; i < 500; ++i)
            usleep(10000);
        // Reached only if no fault came; the normal exit then fails the WIFSIGNALED check. _exit
        // also skips the exit handlers inherited from the test program.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    const auto text = codecfx::ReadAll(report);
    EXPECT_NE(std::string(text.begin(), text.end()).find("Thr.23"), std::string::npos);
}

} // namespace

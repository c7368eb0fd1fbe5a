// What the engine's tests stand on: a device with a manual clock behind the real writer
// core, a recording written by the project's writer, an option set that is never loaded, and
// a play set up the way a start sets it up.
#pragma once
#include "HvkBase.h"
#include "MainOpt.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "RegNode.h"
#include "ReleaseModeDebug.h"
#include "RegValue.h"
#include "WaveOut.h"
#include "WaveOutFmtQuery.h"
#include "WorkFile.h"
#include "WorkWnd.h"
#include "WorkPlay.h"
#include "player/workfile/WorkTestLoop.h"
#include "player/workfile/WorkTestRecording.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace playtest {

using namespace hvk::platform;

// Stands where the player's view and the main frame stand: answers a stop request with the
// stop, counts those requests and keeps the online-wait requests (wParam, lParam).
class StopView : public QObject {
public:
    CWorkPlay* engine = nullptr;
    std::atomic<int> stops {0};
    std::vector<std::pair<intptr_t, intptr_t>> waits;
    bool event(QEvent* e) override
    {
        AcceptCrossThread();
        if (e->type() != WorkMsgEvent::EventType())
            return QObject::event(e);
        const auto* m = static_cast<WorkMsgEvent*>(e);
        if (m->nMsg == WMUSER_OnlineWait)
            waits.emplace_back(m->wParam, m->lParam);
        if (m->nMsg == WMUSER_PlayStop && engine) {
            ++stops;
            engine->StopPlay(0);
        }
        return true;
    }
};

// A whole play's wait: the event loop runs until the condition holds, at most a minute.
inline bool WaitLong(const std::function<bool()>& cond)
{
    return hvktest::WaitFor(cond, std::chrono::seconds(60));
}

// The clock of a fake device: frames written and frames played, played moved by the test.
struct ManualClock {
    std::mutex m;
    std::condition_variable cv;
    uint64_t written = 0, played = 0;
    uint64_t ticksUs = 1000; // the device's clock: the time played plus Advance, never reset
    uint32_t rate = 0;
    int opens = 0;
    std::atomic<bool> hangOnDrop {false}; // a driver that never gives its records back
    std::atomic<bool> failWrites {false}; // a device that stops taking data for good
    bool released = false;

    void Play(uint64_t frames)
    {
        std::lock_guard g(m);
        played += frames; // may run ahead of what the writer has fed so far
        ticksUs += rate ? frames * 1000000 / rate : 0;
        cv.notify_all();
    }
    // Moves the device's milliseconds without playing (a device that plays nothing).
    void Advance(uint64_t ms)
    {
        std::lock_guard g(m);
        ticksUs += ms * 1000;
    }
    uint64_t Ticks()
    {
        std::lock_guard g(m);
        return ticksUs / 1000;
    }
    uint64_t Written()
    {
        std::lock_guard g(m);
        return written;
    }
    void Release()
    {
        std::lock_guard g(m);
        released = true;
        cv.notify_all();
    }
};

class ManualSink : public IWaveSink {
public:
    explicit ManualSink(std::shared_ptr<ManualClock> c) : m_c(std::move(c)) { }
    bool Open(const WaveOutFormat& fmt, uint32_t& bufferFrames, WaveOutError&) override
    {
        std::lock_guard g(m_c->m);
        ++m_c->opens;
        m_c->rate = fmt.rate;
        m_c->written = m_c->played = 0;
        bufferFrames = 1u << 24;
        return true;
    }
    long WriteFrames(const uint8_t*, uint32_t frames) override
    {
        if (m_c->failWrites)
            return -5; // EIO
        std::lock_guard g(m_c->m);
        m_c->written += frames;
        return long(frames);
    }
    int64_t DelayFrames() override
    {
        std::lock_guard g(m_c->m);
        return m_c->written > m_c->played ? int64_t(m_c->written - m_c->played) : 0;
    }
    void Wait(std::chrono::milliseconds most, bool) override
    {
        std::unique_lock g(m_c->m);
        m_c->cv.wait_for(g, std::min(most, std::chrono::milliseconds(5)));
    }
    void Wake() override { m_c->cv.notify_all(); }
    void Drop() override
    {
        std::unique_lock g(m_c->m);
        if (m_c->hangOnDrop)
            m_c->cv.wait(g, [&] { return m_c->released; });
        m_c->played = m_c->written;
    }
    bool Pause(bool) override { return true; }
    bool Recover(int) override { return !m_c->failWrites; }
    void Close() override { }
    uint64_t Ticks() override { return m_c->Ticks(); }

private:
    std::shared_ptr<ManualClock> m_c;
};

// An option set that is never loaded: values go straight into its active profile.
class TestOpts : public CMainOpt {
public:
    void PutInt(const char* n, int32_t v)
    {
        std::lock_guard<std::recursive_mutex> g(Lock());
        GetProfKey("Options")->Add(std::make_unique<CRegValue>(n, v));
    }
};

inline std::string TempPath(const char* tag)
{
    static int n = 0;
    return (std::filesystem::temp_directory_path()
        / (std::string("play-") + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(++n) + ".hvk"))
        .string();
}

// Writes a complete recording: the description, a one-point table of the given audio length
// (bytes of one channel), the part-time channels if any, then the audio frames.
inline void WritePcmRecording(const std::string& path, const CHvkMeta& meta, uint64_t tablAudioLen,
    const std::vector<uint8_t>& audio, const HvkPtcList* ptc = nullptr)
{
    structHvkTabl t;
    t.nAudioLen = tablAudioLen, t.nPosStep = 1, t.items = {{0, 0}};
    COneErrInfo err;
    EXPECT_TRUE(hvktest::WriteRecording(path, meta, t, audio.data(), audio.size(), ptc, &err)) << err.GetText();
}

// A complete recording of 8 kHz 16-bit PCM, one channel, of the given seconds.
struct PcmRecording {
    std::string path;
    explicit PcmRecording(int seconds) : path(TempPath("pcm"))
    {
        const uint64_t bytes = uint64_t(seconds) * 16000;
        WritePcmRecording(path, hvktest::PcmMeta(1), bytes, std::vector<uint8_t>(size_t(bytes), 0));
    }
    ~PcmRecording() { std::remove(path.c_str()); }
};

// A play of a writer-made recording on the manual device, set up as a start sets it up;
// blocks are written in the play loop's place.
class PlayFixture : public ::testing::Test {
protected:
    static constexpr uint32_t kBlock = 480; // 30 ms of 8 kHz 16-bit mono
    void SetUp() override
    {
        hvktest::App();
        InstallWorkPlayback();
        clock = std::make_shared<ManualClock>();
        CWorkPlay::SetWaveOutOpener([c = clock](unsigned, const WaveOutFormat& f, WaveOutDone done, WaveOutError& e) {
            return CWaveOut::OpenSink(std::make_unique<ManualSink>(c), f, std::move(done), e);
        });
        rec = std::make_unique<PcmRecording>(10);
        wf = std::make_unique<CWorkFile>(nullptr);
        wf->SetOptions(&opts);
        ASSERT_TRUE(wf->OpenWFile(rec->path, false, 0, false)) << g_MessErr.GetText();
        eng = CWorkPlay::Of(*wf);
        ASSERT_NE(eng, nullptr);
    }
    void TearDown() override
    {
        if (eng) {
            wf->play->bPlaying = false;
            eng->CloseWaveOut();
        }
        clock->Release();
        wf.reset();
        CWorkPlay::SetWaveOutOpener({});
    }
    // What the start does before the play loop runs.
    void StartPlay(double at = 0, bool backwards = false)
    {
        const WAVEFORMATEX pcm = WFmtPcm(1, 8000, 16);
        wf->play->bBackwards = backwards;
        wf->play->dCurSec = at;
        wf->play->bStopRequested = false;
        wf->play->bPlaying = true;
        wf->play->bLoopActive = false;
        wf->play->nLastBookCheck = int64_t(wf->SecToPos(at));
        wf->PlayAPauseOff();
        eng->NewPlayNo();
        eng->SetPlayFormat(pcm, pcm);
        ASSERT_EQ(eng->OpenWaveOut(), 1) << g_MessErr.GetText();
    }
    // Blocks of the recording's own audio, each covering src bytes of it.
    bool Write(int blocks = 1, uint32_t src = kBlock)
    {
        std::vector<uint8_t> b(kBlock, 0);
        for (int i = 0; i < blocks; ++i) {
            wf->ReadFileAt(wf->nDataOffset + m_readAt % (16000 * 9), kBlock, b.data());
            m_readAt += kBlock;
            if (eng->WritePlayBlock(b.data(), kBlock, src, nullptr, "TESTWRITE000001") != 1)
                return false;
        }
        return true;
    }
    uint64_t m_readAt = 0;
    // Plays n blocks on the device and lets the work window handle what they post.
    bool PlayBlocks(int n)
    {
        const int before = wf->play->nQueuedBlocksPoll;
        clock->Play(uint64_t(n) * kBlock / 2);
        const bool ok = hvktest::WaitFor([&] { return wf->play->nQueuedBlocksPoll + n <= before; });
        Settle();
        return ok;
    }
    // The callback posts under the stop-state lock: once it is free, every post of the
    // blocks returned so far is queued, and the window handles them here.
    void Settle()
    {
        {
            std::lock_guard g(wf->play->csStopState);
        }
        QCoreApplication::sendPostedEvents();
    }

    TestOpts opts;
    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<PcmRecording> rec;
    std::unique_ptr<CWorkFile> wf;
    CWorkPlay* eng = nullptr;
};

// The playback's debug log while the object lives: installed as the error object's default
// channel, as the application installs its debug log. Written from any thread.
class LogCapture : public CReleaseModeDebug {
public:
    LogCapture() { g_MessErr.SetProt(nullptr, this); }
    ~LogCapture() override { g_MessErr.SetProt(nullptr, nullptr); }
    void Output(int32_t, const char* text) override
    {
        std::lock_guard g(m_lock);
        m_text += text ? text : "";
    }
    bool Has(const std::string& part)
    {
        std::lock_guard g(m_lock);
        return m_text.find(part) != std::string::npos;
    }

private:
    std::mutex m_lock;
    std::string m_text;
};

// A play captured by the WAV-file device, unpaced, with the stages as the options set them; the
// view answers stop requests. Tests add their own options after SetUp.
class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hvktest::App();
        InstallWorkPlayback();
        InstallWaveOutFmtQuery();
        CWorkPlay::SetWaveOutOpener({});
        ::setenv("HVK_WAVE_OUT", ("file:" + wav).c_str(), 1);
        ::setenv("HVK_WAVE_PACE", "0", 1);
        g_MessErr.Clear();
    }
    void TearDown() override
    {
        if (eng)
            eng->StopPlay(0);
        wf.reset();
        ::setenv("HVK_WAVE_OUT", "null", 1);
        ::unsetenv("HVK_WAVE_PACE");
        std::remove(wav.c_str());
    }

    std::string wav = TempPath("capture") + ".wav";
    TestOpts opts;
    StopView view;
    std::unique_ptr<CWorkFile> wf;
    CWorkPlay* eng = nullptr;
};

} // namespace playtest

// The player view's video windows over the sample recording with video (made by mksample):
// outputs made at opening, windows opened and closed with their outputs, the remembered set.
#include "player/video/NullSurface.h"
#include "AppTestApp.h"
#include "GraphPlay.h"
#include "MainOpt.h"
#include "MainView.h"
#include "VPlayProc.h"
#include "VideoFrame.h"
#include "ViewPlayerEngine.h"
#include "WaveOutFmtQuery.h"
#include "WorkPlay.h"
#include "VideoSurfaceFactory.h"
#include "ViewFakes.h"
#include "WorkVPlay.h"
#include "player/playback/PlayTestUtil.h"
#include "player/settings/OptStoreEnv.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// The pictures' timing is checked on a device whose blocks play only when the test says: each
// block is played once every picture due by then is on the surface, so a busy machine makes
// the test slower, never the pictures late. A picture shows within one picture's duration and
// one audio block of the audio.
constexpr double kPictureBound = 0.1 + 0.03;

// Picture time modulo 1 s (its bar) against the audio position modulo 1 s.
double BarOffset(int bar, double audio)
{
    double d = bar / 10.0 - (audio - std::floor(audio));
    return std::fabs(d - std::round(d));
}

// The check against the real clock measures the pictures' timing as a viewer sees it; on a
// machine busy with other work (a parallel suite, the sanitizers' builds) late pictures are
// skipped by design and the numbers say nothing, so it runs only on a quiet machine.
bool QuietEnoughForRealTime()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return false;
#endif
#endif
    double load = 0;
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    return getloadavg(&load, 1) == 1 && cores > 0 && load < 0.5 * double(cores);
}

// Takes each shown picture's bar (it moves a tenth of the width every picture) and the audio
// position at that moment.
class ClockSurface : public videotest::NullSurface {
public:
    using NullSurface::NullSurface;
    bool SetFrame(const QImage& img) override
    {
        const double a = CVPlayProc::GetSyncPos().dAudio;
        const int bar = BarOf(img);
        std::lock_guard lock(m);
        if (bar >= 0)
            seen.push_back({bar, a});
        return true;
    }
    static int BarOf(const QImage& img)
    {
        for (int y : {img.height() - 8, 7})
            for (int x = 0; x < img.width(); x += 4)
                if (qGray(img.pixel(x, y)) > 150)
                    return x * 10 / img.width();
        return -1;
    }
    struct Seen {
        int bar;
        double audio;
    };
    std::mutex m;
    std::vector<Seen> seen;
};

class ClockSurfaces : public IVideoSurfaceFactory {
public:
    std::unique_ptr<CVideoWndCtrl> CreateSurface(int, bool, int index, CMessError*) override
    {
        auto s = std::make_unique<ClockSurface>(index);
        made = s.get();
        return s;
    }
    ClockSurface* made = nullptr;
};

// The wave device of a driven play: it takes every block at once and plays them as the test
// steps it.
class DrivenDevice {
public:
    DrivenDevice()
    {
        CWorkPlay::SetWaveOutOpener([this](unsigned, const hvk::platform::WaveOutFormat& f,
                                        hvk::platform::WaveOutDone done, hvk::platform::WaveOutError& e) {
            m_rate = f.rate;
            return hvk::platform::CWaveOut::OpenSink(
                std::make_unique<playtest::ManualSink>(m_clock), f, std::move(done), e);
        });
    }
    ~DrivenDevice()
    {
        m_clock->Release();
        CWorkPlay::SetWaveOutOpener({});
    }
    // Plays one block of 30 ms and waits, the view's events handled, until the audio clock has
    // moved and the newest picture due by its horizon is on the surface.
    bool Step(ClockSurface& surface)
    {
        const double before = CVPlayProc::GetSyncPos().dVideo;
        m_clock->Play(m_rate * 3 / 100);
        return WaitUntil(
            [&] {
                const double horizon = CVPlayProc::GetSyncPos().dVideo;
                if (horizon <= before)
                    return false;
                std::lock_guard lock(surface.m);
                if (surface.seen.empty())
                    return false;
                // A horizon on a picture's time may count it due or not yet.
                const int bar = surface.seen.back().bar;
                return bar == int(std::floor(horizon * 10 - 1e-3)) % 10
                    || bar == int(std::floor(horizon * 10 + 1e-3)) % 10;
            },
            30000);
    }
    bool Steps(ClockSurface& surface, int blocks)
    {
        for (int i = 0; i < blocks; ++i)
            if (!Step(surface))
                return false;
        return true;
    }

private:
    std::shared_ptr<playtest::ManualClock> m_clock = std::make_shared<playtest::ManualClock>();
    std::atomic<uint32_t> m_rate {0};
};

class ViewPanesTest : public OptStoreEnv {
public:
    void SetUp() override
    {
        OptStoreEnv::SetUp();
        AppTestApp();
        SetVideoSurfaceFactory(&surfaces);
        g_MessErr.Clear();
        dir = fs::temp_directory_path() / ("panes-" + std::to_string(getpid()));
        fs::create_directories(dir);
        view = std::make_unique<CMainView>(opts, host, player, longOp);
        view->SetModifiersForTest(false, false);
        view->OnInitialUpdate();
    }
    void TearDown() override
    {
        view.reset();
        SetVideoSurfaceFactory(nullptr);
        fs::remove_all(dir);
        OptStoreEnv::TearDown();
    }
    // The view over the real playback engine with the video sample open, its pictures drawn on
    // surfaces that note the audio clock.
    void OpenForRealPlay(ClockSurfaces& clock, CViewPlayerEngine& engine)
    {
        InstallWorkPlayback();
        InstallWaveOutFmtQuery();
        SetVideoSurfaceFactory(&clock);
        opts.SetOptBool("SpeechUse", 0);
        opts.SetOptBool("PlayAPauseUse", 0);
        view = std::make_unique<CMainView>(opts, host, engine, longOp);
        view->OnInitialUpdate();
        ASSERT_EQ(view->OpenLocalFile(VideoSample(), false), 1);
    }
    std::string VideoSample()
    {
        const std::string p = (dir / "video.hvk").string();
        const std::string cmd = std::string(HVK_MKSAMPLE) + " --video '" + p + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return p;
    }

    VideoSurfaceFactory surfaces;
    fs::path dir;
    CMainOpt opts;
    FakeViewHost host;
    FakeViewPlayer player;
    CWorkFile::LongOp longOp;
    std::unique_ptr<CMainView> view;
};

} // namespace

TEST_F(ViewPanesTest, OpeningMakesTheOutputAndShowsTheWindow)
{
    opts.SetOptInt("ViewShowVideo", 1 << 7); // a stream the recording lacks
    ASSERT_EQ(view->OpenLocalFile(VideoSample(), false), 1) << g_MessErr.GetText();
    auto* out = dynamic_cast<CWorkVPlay*>(view->VideoOuts()[0].get());
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->HasGraph()) << out->OwnErr().GetText();
    EXPECT_NE(out->DecoderSet(), nullptr) << "H.264 goes through a decoder";
    EXPECT_EQ(out->GetPictureSize(), (VideoSize {320, 240}));
    EXPECT_TRUE(view->IsVideoWndOpen(0)) << "the remembered set names no stream of the recording: all open";
    EXPECT_EQ(view->WorkFile()->videoOut[0], out);
    EXPECT_TRUE(view->WorkFile()->IsVideoShown(0));
    EXPECT_EQ(opts.GetOptInt("ViewShowVideo"), 1);
}

TEST_F(ViewPanesTest, ToggleRefusesIndexesPastTheTableAndStreamsTheRecordingLacks)
{
    ASSERT_EQ(view->OpenLocalFile(VideoSample(), false), 1);
    EXPECT_FALSE(view->ToggleVideoWnd(32));
    EXPECT_FALSE(view->ToggleVideoWnd(-1));
    EXPECT_FALSE(view->ToggleVideoWnd(31));
    EXPECT_FALSE(view->IsVideoWndOpen(31));
}

TEST_F(ViewPanesTest, ClosingTheLastWindowKeepsItsBit)
{
    opts.SetOptBool("ViewAutoVideo", false);
    ASSERT_EQ(view->OpenLocalFile(VideoSample(), false), 1);
    EXPECT_FALSE(view->IsVideoWndOpen(0));
    ASSERT_TRUE(view->ToggleVideoWnd(0));
    ASSERT_TRUE(view->IsVideoWndOpen(0));
    EXPECT_NE(view->VideoFrame(0)->GetVideoWnd(), nullptr);
    ASSERT_TRUE(view->ToggleVideoWnd(0));
    EXPECT_FALSE(view->IsVideoWndOpen(0));
    EXPECT_FALSE(view->WorkFile()->IsVideoShown(0));
    EXPECT_EQ(opts.GetOptInt("ViewShowVideo"), 1);
    view->ToggleAllVideo();
    EXPECT_TRUE(view->IsVideoWndOpen(0));
    view->ToggleAllVideo();
    EXPECT_FALSE(view->IsVideoWndOpen(0));
    EXPECT_EQ(opts.GetOptInt("ViewShowVideo"), 1);
}

TEST_F(ViewPanesTest, AWindowClosedByTheUserEndsTheStreamsVideo)
{
    ASSERT_EQ(view->OpenLocalFile(VideoSample(), false), 1);
    ASSERT_TRUE(view->IsVideoWndOpen(0));
    view->VideoFrame(0)->close();
    ASSERT_TRUE(WaitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !view->IsVideoWndOpen(0);
    }));
    EXPECT_FALSE(view->WorkFile()->IsVideoShown(0));
}

TEST_F(ViewPanesTest, ClosingTheRecordingClosesItsWindows)
{
    ASSERT_EQ(view->OpenLocalFile(VideoSample(), false), 1);
    ASSERT_TRUE(view->IsVideoWndOpen(0));
    view->CloseFile(0, 1, 0);
    EXPECT_FALSE(view->IsVideoWndOpen(0));
    EXPECT_EQ(view->VideoOuts()[0], nullptr);
}

// Surfaces that cannot be made: every stream's output fails its init.
class FailingSurfaces : public IVideoSurfaceFactory {
public:
    std::unique_ptr<CVideoWndCtrl> CreateSurface(int, bool, int, CMessError* err) override
    {
        if (err)
            err->SetError("TESTSURFACEFAIL", 0x80004005u, "no surface here");
        return nullptr;
    }
};

// A stream whose output cannot be made keeps its own failure; what the application's error
// object held before (another operation's failure, still to be shown) is left there.
TEST_F(ViewPanesTest, AFailedOutputKeepsItsFailureAndLeavesTheErrorObjectAsItWas)
{
    ASSERT_EQ(view->OpenLocalFile(VideoSample(), false), 1);
    FailingSurfaces failing;
    SetVideoSurfaceFactory(&failing);
    view->CloseFile(0, 1, 0);
    for (const bool earlier : {true, false}) {
        SCOPED_TRACE(earlier);
        ASSERT_EQ(view->OpenLocalFile((dir / "video.hvk").string(), false), 1);
        auto* out = dynamic_cast<CWorkVPlay*>(view->VideoOuts()[0].get());
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(out->HasInitError());
        EXPECT_TRUE(out->OwnErr().IsError());
        // The same output made again, with the error object holding another failure or none.
        view->WorkFile()->videoOut[0] = nullptr;
        view->VideoOuts()[0].reset();
        g_MessErr.Clear();
        if (earlier)
            g_MessErr.SetError("TESTEARLIERFAIL", 5, "an earlier failure");
        view->CreateVideoOuts();
        out = dynamic_cast<CWorkVPlay*>(view->VideoOuts()[0].get());
        ASSERT_NE(out, nullptr);
        EXPECT_NE(out->OwnErr().GetText().find("no surface here"), std::string::npos) << out->OwnErr().GetText();
        EXPECT_EQ(g_MessErr.IsError(), earlier);
        EXPECT_EQ(g_MessErr.GetText(), earlier ? "an earlier failure" : "");
        view->CloseFile(0, 1, 0);
        g_MessErr.Clear();
    }
    SetVideoSurfaceFactory(&surfaces);
}

// The real decoders and play process follow the audio played: every picture from the start
// position on shows within one picture and one audio block of its time, in order.
TEST_F(ViewPanesTest, PicturesFollowTheAudioClock)
{
    DrivenDevice device;
    ClockSurfaces clock;
    CViewPlayerEngine engine;
    ASSERT_NO_FATAL_FAILURE(OpenForRealPlay(clock, engine));
    ASSERT_TRUE(view->IsVideoWndOpen(0));
    ASSERT_NE(clock.made, nullptr);
    constexpr double kStart = 3.0;
    view->GoToPoint(0, kStart);
    ASSERT_EQ(view->StartPlay(1.0, 0, 0), 1) << g_MessErr.GetText();
    EXPECT_TRUE(device.Steps(*clock.made, 133)) << "4 s of audio, across two key frames";
    view->StopPlay();
    std::vector<ClockSurface::Seen> seen;
    {
        std::lock_guard lock(clock.made->m);
        seen = clock.made->seen;
    }
    ASSERT_GE(seen.size(), 40u) << "a picture every 0.1 s";
    for (size_t i = 1; i < seen.size(); ++i) {
        const int step = (seen[i].bar - seen[i - 1].bar + 10) % 10;
        EXPECT_EQ(step, 1) << "picture " << i << " out of order or left out";
    }
    // The bound holds from the picture of the start position on (the start is a whole
    // second: bar 0).
    const auto first = std::find_if(seen.begin(), seen.end(), [](const auto& s) { return s.bar == 0; });
    ASSERT_NE(first, seen.end());
    for (auto it = first; it != seen.end(); ++it)
        EXPECT_LE(BarOffset(it->bar, it->audio), kPictureBound)
            << "picture " << (it - seen.begin()) << " at audio " << it->audio;
}

// After a pause and a jump the pictures come back and follow the audio again.
TEST_F(ViewPanesTest, PicturesFollowTheAudioAfterPauseAndJump)
{
    if (!QuietEnoughForRealTime())
        GTEST_SKIP() << "the machine is too busy for a real-time check of the pictures";
    ClockSurfaces clock;
    CViewPlayerEngine engine;
    ASSERT_NO_FATAL_FAILURE(OpenForRealPlay(clock, engine));
    ASSERT_NE(clock.made, nullptr);
    const auto runFor = [](int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    const auto count = [&] {
        std::lock_guard lock(clock.made->m);
        return clock.made->seen.size();
    };
    ASSERT_EQ(view->StartPlay(1.0, 0, 0), 1) << g_MessErr.GetText();
    runFor(1000);
    engine.PlayPause(*view->WorkFile(), 0);
    runFor(300);
    const size_t paused = count();
    runFor(300);
    EXPECT_EQ(count(), paused) << "no pictures while paused";
    engine.PlayPause(*view->WorkFile(), 0);
    // A loaded machine may take its time: each phase waits for its pictures, up to a bound.
    const auto runUntil = [&](size_t wanted, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (count() < wanted && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    runUntil(paused + 8, 10000);
    const size_t resumed = count();
    EXPECT_GE(resumed, paused + 4);
    view->GoToPoint(0, 12.0);
    runFor(1500);
    runUntil(resumed + 10, 10000);
    view->StopPlay();
    std::vector<ClockSurface::Seen> seen;
    {
        std::lock_guard lock(clock.made->m);
        seen = clock.made->seen;
    }
    ASSERT_GE(seen.size(), resumed + 5) << "pictures after the jump";
    // Most of the last pictures are back within a picture and an audio block of the audio; one
    // shown late while the machine is loaded (the sanitizers' runs) does not fail the test.
    std::vector<double> offsets;
    for (size_t i = seen.size() - 8; i < seen.size(); ++i) {
        double d = seen[i].bar / 10.0 - (seen[i].audio - std::floor(seen[i].audio));
        d -= std::round(d);
        offsets.push_back(std::fabs(d));
        EXPECT_GE(seen[i].audio, 12.0) << "picture " << i;
    }
    std::sort(offsets.begin(), offsets.end());
    EXPECT_LE(offsets[offsets.size() / 2], 0.15);
}

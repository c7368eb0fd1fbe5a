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
#include "player/playback/DrivenWaveOut.h"
#include "player/settings/OptStoreEnv.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// The pictures' timing is checked on a device whose blocks play only when the test says: each
// block is played once every picture due by then is on the surface, so a busy machine makes
// the test slower, never the pictures late. A picture shows within one picture's duration and
// one audio block of the audio.
constexpr double kPictureBound = 0.1 + playtest::DrivenWaveOut::kBlockSec;

// Picture time modulo 1 s (its bar) against the audio position modulo 1 s.
double BarOffset(int bar, double audio)
{
    double d = bar / 10.0 - (audio - std::floor(audio));
    return std::fabs(d - std::round(d));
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
        // The picture on the screen drawn again (a repaint, a pause) is no new picture.
        if (bar >= 0 && (seen.empty() || seen.back().bar != bar))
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

// The driven device of a play whose pictures are drawn on a clock surface.
class DrivenDevice {
public:
    // Plays one block and waits until the audio clock has moved and the newest picture due by
    // its horizon is on the surface.
    bool Step(ClockSurface& surface)
    {
        return m_out.Step([&](const CVPlayProc::SyncPos& before) {
            const double horizon = CVPlayProc::GetSyncPos().dVideo;
            if (horizon <= before.dVideo)
                return false;
            std::lock_guard lock(surface.m);
            if (surface.seen.empty())
                return false;
            // A horizon on a picture's time may count it due or not yet.
            const int bar = surface.seen.back().bar;
            return bar == int(std::floor(horizon * 10 - 1e-3)) % 10 || bar == int(std::floor(horizon * 10 + 1e-3)) % 10;
        });
    }
    bool Steps(ClockSurface& surface, int blocks)
    {
        for (int i = 0; i < blocks; ++i)
            if (!Step(surface))
                return false;
        return true;
    }

private:
    playtest::DrivenWaveOut m_out;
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
    // The first picture is that of the start position (a whole second: bar 0); the pictures
    // of the speech stage's look-back before it are not shown.
    EXPECT_EQ(seen.front().bar, 0);
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_LE(BarOffset(seen[i].bar, seen[i].audio), kPictureBound)
            << "picture " << i << " at audio " << seen[i].audio;
}

// After a pause and a jump the pictures come back and follow the audio again: a play from the
// start, paused after a second, continued, then moved to 12.5 s, between two key frames.
TEST_F(ViewPanesTest, PicturesFollowTheAudioAfterPauseAndJump)
{
    DrivenDevice device;
    ClockSurfaces clock;
    CViewPlayerEngine engine;
    ASSERT_NO_FATAL_FAILURE(OpenForRealPlay(clock, engine));
    ASSERT_NE(clock.made, nullptr);
    ClockSurface& surface = *clock.made;
    const auto seenNow = [&] {
        std::lock_guard lock(surface.m);
        return surface.seen;
    };
    // Every picture from index from on is within the bound of the audio and one picture after
    // the one before it (from index after on).
    const auto expectFollowing = [&](size_t from, size_t after, const char* phase) {
        const auto seen = seenNow();
        ASSERT_GT(seen.size(), from + 5) << phase;
        for (size_t i = from; i < seen.size(); ++i) {
            EXPECT_LE(BarOffset(seen[i].bar, seen[i].audio), kPictureBound)
                << phase << ": picture " << i << " (bar " << seen[i].bar << ") at audio " << seen[i].audio;
            if (i > after) {
                EXPECT_EQ((seen[i].bar - seen[i - 1].bar + 10) % 10, 1)
                    << phase << ": picture " << i << " (bar " << seen[i].bar << ") at audio " << seen[i].audio;
            }
        }
    };
    ASSERT_EQ(view->StartPlay(1.0, 0, 0), 1) << g_MessErr.GetText();
    ASSERT_TRUE(device.Steps(surface, 33)) << "the first second";
    ASSERT_EQ(seenNow().front().bar, 0);
    expectFollowing(0, 0, "from the start");

    engine.PlayPause(*view->WorkFile(), 0);
    ASSERT_TRUE(view->WorkFile()->play->bPaused);
    const size_t paused = seenNow().size();
    QCoreApplication::processEvents();
    EXPECT_EQ(seenNow().size(), paused) << "no pictures while paused";
    engine.PlayPause(*view->WorkFile(), 0);
    ASSERT_TRUE(device.Steps(surface, 33)) << "a second after the continue";
    // No picture before the one on the screen when it paused.
    expectFollowing(paused, paused - 1, "after the continue");

    const size_t jumped = seenNow().size();
    view->GoToPoint(0, 12.5);
    ASSERT_TRUE(device.Steps(surface, 33)) << "a second after the jump";
    const auto seen = seenNow();
    // The pictures shown while the jump was under way are of before it; the first at the new
    // position is its own (not one decoded on the way from the key frame), and from it on they
    // follow the audio.
    const auto first
        = std::find_if(seen.begin() + long(jumped), seen.end(), [](const auto& s) { return s.audio >= 12.5 - 1e-6; });
    ASSERT_NE(first, seen.end()) << "pictures after the jump";
    EXPECT_EQ(first->bar, 5) << "the jump's first picture is that of 12.5 s";
    expectFollowing(size_t(first - seen.begin()), size_t(first - seen.begin()), "after the jump");
    view->StopPlay();
}

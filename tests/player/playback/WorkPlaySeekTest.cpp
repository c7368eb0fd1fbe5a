#include "PlayTestUtil.h"

#include "SealArea.h"
#include "VPlayClock.h"
#include "WorkServices.h"

#include <cmath>
#include <limits>

namespace {

using namespace playtest;

// The view's output of one stream: what the engine asks of its pictures.
struct FakeVideoOut : IWorkVideoOut {
    bool graph = true;
    int blanks = 0;
    std::vector<std::string> refresh; // "begin" and "end" with the clock's time
    IVPlayClock* clock = nullptr;
    bool IsWriterActive() const override { return true; }
    void Stop() override { }
    bool HasGraph() const override { return graph; }
    void ShowBlank() override { ++blanks; }
    bool BeginBlackRefresh() override
    {
        refresh.push_back("begin@" + std::to_string(int(clock->NowSec() * 1000)));
        return true;
    }
    void EndBlackRefresh() override { refresh.push_back("end@" + std::to_string(int(clock->NowSec() * 1000))); }
};

// The wait clock of the engine's video waits: time moves only by its sleeps.
struct SteppedClock : IVPlayClock {
    double now = 0;
    double NowSec() override { return now; }
    void SleepMs(int ms) override { now += ms / 1000.0; }
};

class WorkPlaySeekTest : public PlayFixture {
protected:
    void TearDown() override
    {
        if (wf)
            wf->videoOut.fill(nullptr);
        if (eng)
            eng->SetVideoWaitClock(nullptr);
        PlayFixture::TearDown();
    }
    // Two streams with an output, one of them without a presenter.
    void AddOutputs()
    {
        outs[0].clock = outs[1].clock = &clock;
        outs[1].graph = false;
        wf->videoOut[0] = &outs[0];
        wf->videoOut[3] = &outs[1];
        eng->SetVideoWaitClock(&clock);
    }
    FakeVideoOut outs[2];
    SteppedClock clock;
};

struct SeekCase {
    const char* name;
    int kind;
    double value, expected; // from 1 s of the 10 s recording
};

class WorkPlaySeekTo : public WorkPlaySeekTest, public testing::WithParamInterface<SeekCase> { };

TEST_P(WorkPlaySeekTo, PositionIsHeldInsideTheRecording)
{
    wf->play->dCurSec = 1.0;
    EXPECT_TRUE(eng->SetWCurrPos(GetParam().kind, GetParam().value, -1));
    EXPECT_NEAR(wf->play->dCurSec, GetParam().expected, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkPlaySeekTo,
    testing::Values(SeekCase {"Absolute", 0, 5.0, 5.0}, SeekCase {"FromTheEnd", 1, 2.0, 8.0},
        SeekCase {"RelativePastTheEnd", 2, 100.0, 10.0}, SeekCase {"RelativeBeforeTheStart", 2, -100.0, 0.0},
        SeekCase {"UnknownKind", 9, 3.0, 1.0},
        SeekCase {"NotANumber", 0, std::numeric_limits<double>::quiet_NaN(), 1.0}),
    [](const testing::TestParamInfo<SeekCase>& i) { return std::string(i.param.name); });

TEST_F(WorkPlaySeekTest, WhilePlayingTheOutputIsEmptiedAndPlayGoesOnFromThere)
{
    StartPlay(1.0);
    ASSERT_TRUE(Write(5));
    EXPECT_TRUE(eng->SetWCurrPos(0, 4.0, -1));
    EXPECT_EQ(wf->play->nQueuedBlocksPoll.load(), 0);
    EXPECT_FALSE(wf->play->bHold);
    EXPECT_NEAR(wf->play->dCurSec, 4.0, 1e-9);
    EXPECT_EQ(wf->play->nPlayAPos, int64_t(wf->SecToPos(4.0)));
}

struct JumpCase {
    const char* name;
    int result;
    double found;
    bool ok, stopPosted;
    double expected;
};

class WorkPlayJump : public WorkPlaySeekTest, public testing::WithParamInterface<JumpCase> { };

TEST_P(WorkPlayJump, ActivitySearchDecidesThePosition)
{
    StartPlay(1.0);
    const JumpCase& c = GetParam();
    eng->activityJump = [&](int chnl, double from, double* found) {
        EXPECT_EQ(chnl, 0);
        EXPECT_NEAR(from, 2.0, 1e-9);
        *found = c.found;
        return c.result;
    };
    g_MessErr.Clear();
    LogCapture log;
    EXPECT_EQ(eng->SetWCurrPos(2, 1.0, 0), c.ok);
    if (c.result == 0) {
        EXPECT_TRUE(log.Has("CadProc: Cancel"));
    }
    EXPECT_EQ(wf->play->bStopRequested.load(), c.stopPosted);
    EXPECT_NEAR(wf->play->dCurSec, c.expected, 1e-9);
    if (!c.ok) {
        EXPECT_NE(g_MessErr.GetPoint().find("X7VE274O7ST4RM7"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkPlayJump,
    testing::Values(JumpCase {"Found", 1, 3.5, true, false, 3.5}, JumpCase {"NotFound", 1, -1, true, true, 1.0},
        JumpCase {"Cancelled", 0, 3.5, true, true, 1.0}, JumpCase {"Failed", -1, 3.5, false, true, 1.0}),
    [](const testing::TestParamInfo<JumpCase>& i) { return std::string(i.param.name); });

// A sealed area from 2 s to 4 s of the 16000-byte-a-second recording, met at 2.5 s.
struct SkipCase {
    const char* name;
    int dir;
    bool inMap;
    double sec;
    int64_t readXPos, trackedEnd;
    bool fromEdge;
    bool blanks; // the outputs show black and wait for a key frame
};

class WorkPlaySkip : public WorkPlaySeekTest, public testing::WithParamInterface<SkipCase> { };

TEST_P(WorkPlaySkip, PlayGoesOnPastTheAreaInItsDirection)
{
    const SkipCase& c = GetParam();
    if (c.inMap) {
        BookArea a;
        a.SetBegin(32000, 32000, 2000);
        a.SetEnd(64000, 64000, 4000);
        a.State = SAS_MARKS;
        wf->book.SetSealMap({a});
    }
    StartPlay(2.5, c.dir == 0);
    AddOutputs();
    wf->play->videoKeySeen[0] = true;
    {
        std::lock_guard lock(wf->play->csSkip);
        wf->play->nSkipXPos = 40000;
        wf->play->bSkipPosted = true;
    }
    eng->SkipPlayArea(c.dir);
    EXPECT_EQ(outs[0].blanks, c.blanks ? 1 : 0);
    EXPECT_EQ(outs[1].blanks, c.blanks ? 1 : 0);
    EXPECT_EQ(wf->play->videoBlanked[0].load(), c.blanks);
    EXPECT_EQ(wf->play->videoBlanked[3].load(), c.blanks);
    EXPECT_EQ(wf->play->videoKeySeen[0].load(), !c.blanks);
    EXPECT_NEAR(wf->play->dCurSec, c.sec, 1e-9);
    // Where the audio of the continue is read from: the area's edge itself, or what the
    // look-up of the time gives (a frame or two before it).
    const int64_t read = c.dir == 0 ? wf->play->nPlayXPos : wf->play->nAToCodec;
    if (c.fromEdge)
        EXPECT_EQ(read, c.readXPos);
    else
        EXPECT_NEAR(double(read), double(c.readXPos), 32);
    std::lock_guard lock(wf->play->csSkip);
    EXPECT_EQ(wf->play->nSkipXPos, -1);
    EXPECT_FALSE(wf->play->bSkipPosted); // the next area can be asked for
    EXPECT_EQ(wf->play->nTrackedSkipEnd, c.trackedEnd);
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkPlaySkip,
    testing::Values(SkipCase {"Forward", -1, true, 4.0, 64000, -1, true, true},
        SkipCase {"Backward", 0, true, 2.0, 32000, -1, true, false},
        SkipCase {"Tracked", 1, true, 4.0, 64000, 64000, false, false},
        // An area gone from the map meanwhile: play goes on where it stood.
        SkipCase {"AreaGone", -1, false, 2.5, 40000, -1, false, true}),
    [](const testing::TestParamInfo<SkipCase>& i) { return std::string(i.param.name); });

// A move of a paused play without video in pause shows no still frame of the new position:
// every output with a presenter shows black instead of the old picture, and holds it again
// after the presenters had 50 ms to show it. With video in pause the still frame comes
// instead, and a running play shows the new pictures anyway.
struct RefreshCase {
    const char* name;
    bool paused, videoInPause;
    bool refreshed;
};

class WorkPlayPausedMove : public WorkPlaySeekTest, public testing::WithParamInterface<RefreshCase> { };

TEST_P(WorkPlayPausedMove, BlacksTheWindowsOnlyWithoutVideoInPause)
{
    const RefreshCase& c = GetParam();
    opts.SetOptBool("PlayVideoInPause", c.videoInPause);
    StartPlay(1.0);
    AddOutputs();
    wf->play->bPaused = c.paused;
    EXPECT_TRUE(eng->SetWCurrPos(0, 4.0, -1));
    EXPECT_NEAR(wf->play->dCurSec, 4.0, 1e-9);
    const std::vector<std::string> refreshed {"begin@0", "end@50"};
    EXPECT_EQ(outs[0].refresh, c.refreshed ? refreshed : std::vector<std::string>());
    EXPECT_TRUE(outs[1].refresh.empty()) << "an output without a presenter has nothing to show";
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkPlayPausedMove,
    testing::Values(RefreshCase {"PausedWithoutVideoInPause", true, false, true},
        RefreshCase {"PausedWithVideoInPause", true, true, false},
        RefreshCase {"PlayingWithoutVideoInPause", false, false, false}),
    [](const testing::TestParamInfo<RefreshCase>& i) { return std::string(i.param.name); });

TEST_F(WorkPlaySeekTest, SkipWithoutARequestChangesNothing)
{
    StartPlay(2.5);
    eng->SkipPlayArea(-1);
    EXPECT_NEAR(wf->play->dCurSec, 2.5, 1e-9);
}

} // namespace

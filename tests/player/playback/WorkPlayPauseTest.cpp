// Pause, continue and reset of a play: the step back of a pause, the start positions of a
// continue, and the still-frame step's single deadline.
#include "PlayTestUtil.h"
#include "SpeechPlay.h"
#include "VPlayClock.h"
#include "VPlayProc.h"

using namespace playtest;

namespace {

class PausePlay : public PlayFixture { };

class PauseCountingView : public QObject {
public:
    int pauses = 0;
    bool event(QEvent* e) override
    {
        AcceptCrossThread();
        if (e->type() == WorkMsgEvent::EventType() && static_cast<WorkMsgEvent*>(e)->nMsg == WMUSER_PlayPause)
            ++pauses;
        return true;
    }
};

struct StepCase {
    const char* name;
    int kind;         // 0 user, 1 automatic, 3 foot pedal
    bool stepBackUse; // "PlayStepBackUse"
    bool aPauseUse;   // "PlayAPauseUse"
    double aPauseStep;
    double expect; // position after the pause, from 5 s
};

TEST_F(PausePlay, PauseStepsBackByKind)
{
    const StepCase cases[] = {
        {"user with step back", 0, true, false, 3.0, 3.0},
        {"user without step back", 0, false, false, 3.0, 5.0},
        {"automatic, enabled", 1, false, true, 1.5, 3.5},
        {"automatic, step 0", 1, false, true, 0.0, 5.0},
        {"automatic, not enabled", 1, true, false, 1.5, 5.0},
        {"foot pedal", 3, true, true, 1.5, 5.0},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        opts.SetOptBool("PlayStepBackUse", c.stepBackUse);
        opts.SetOptDouble("PlayStepBackSize", 2.0);
        opts.SetOptBool("PlayAPauseUse", c.aPauseUse);
        opts.SetOptDouble("PlayAPauseStep", c.aPauseStep);
        StartPlay(5.0);
        ASSERT_TRUE(Write(5));
        eng->PlayPause(c.kind);
        EXPECT_TRUE(wf->play->bPaused);
        EXPECT_TRUE(wf->play->bHold);
        EXPECT_EQ(eng->GetBufsInUse(), 0) << "the output is emptied";
        EXPECT_NEAR(wf->play->dCurSec, c.expect, 1e-9);
        // Resuming is the same toggle and continues at the current time.
        eng->PlayPause(1);
        EXPECT_FALSE(wf->play->bPaused);
        EXPECT_FALSE(wf->play->bHold);
        EXPECT_NEAR(wf->play->dCurSec, c.expect, 1e-9);
        EXPECT_FALSE(wf->play->bStopRequested);
        eng->CloseWaveOut();
    }
}

TEST_F(PausePlay, PausePostsToTheView)
{
    PauseCountingView view;
    wf->pView = &view;
    StartPlay(1.0);
    eng->PlayPause(0);
    eng->PlayPause(0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view.pauses, 2);
    wf->pView = nullptr;
}

TEST_F(PausePlay, ContinueWithStreamPositionSkipsPreRoll)
{
    CSpeechPlay speech;
    const WAVEFORMATEX pcm = WFmtPcm(1, 8000, 16);
    speech.Speech_Init(&pcm, int(kBlock), 30000, 4000, 5000);
    speech.Speech_SetParam(1, 800, 1, 1);
    eng->pSpeech = &speech;
    StartPlay(6.0);
    eng->PlayReset();
    ASSERT_EQ(eng->PlayContinue(-1), 1);
    EXPECT_NEAR(wf->play->dPreRoll, 4.0, 1e-9) << "from the current time: the speech pre-roll";
    EXPECT_EQ(wf->play->nPlayAPos, int64_t(wf->SecToPos(2.0)));
    EXPECT_LE(wf->play->nPlayXPos, wf->play->nAToCodec);

    eng->PlayReset();
    ASSERT_EQ(eng->PlayContinue(12000), 1);
    EXPECT_EQ(wf->play->dPreRoll, 0.0);
    for (int64_t p : {wf->play->nPlayXPos, wf->play->nAToCodec, wf->play->nVToCodec, wf->play->nVToDevice})
        EXPECT_EQ(p, 12000);
    EXPECT_EQ(wf->play->nPlayAPos, int64_t(wf->SecToPos(6.0)));
    eng->pSpeech = nullptr;
}

TEST_F(PausePlay, ContinueWhileStoppedOrStoppingIsANoOp)
{
    EXPECT_EQ(eng->PlayContinue(-1), 1);
    StartPlay(1.0);
    wf->play->bStopping = true;
    wf->play->bHold = true;
    EXPECT_EQ(eng->PlayContinue(-1), 1);
    EXPECT_TRUE(wf->play->bHold);
    wf->play->bStopping = false;
}

// A video play process that answers pause requests but never shows a still frame.
class SilentVideo : public IVPlayVideo {
public:
    int InitPlay(const VPlayBufPrm& p) override
    {
        prm = p;
        return 1;
    }
    void StopPlay() override { }
    void PauseDecoders(bool) override { }
    void PauseGraph(bool) override { }
    void Stop() override { }
    VPlayBufPrm prm;
};

// The user-interface thread's clock for its waits on the video outputs: a sleep moves the
// time on at once, and the outputs answer their pause requests meanwhile, as their threads
// would.
class AnsweringClock : public IVPlayClock {
public:
    explicit AnsweringClock(CWorkFile& wf) : m_wf(wf) { }
    double NowSec() override { return m_now; }
    void SleepMs(int ms) override
    {
        m_now += ms / 1000.0;
        for (auto& p : m_wf.videoPlay)
            if (p)
                p->bPaused = p->bPauseReq.load();
    }

private:
    CWorkFile& m_wf;
    double m_now = 100.0;
};

TEST_F(PausePlay, StillFrameStepHasOneDeadlineForAllStreams)
{
    SilentVideo video;
    for (int i = 0; i < 2; ++i) {
        wf->videoPlay[size_t(i)] = std::make_unique<CVPlayProc>();
        wf->videoPlay[size_t(i)]->bActive = true;
        wf->videoPlay[size_t(i)]->pVideo = &video;
    }
    AnsweringClock clock(*wf);
    eng->SetVideoWaitClock(&clock);
    StartPlay(4.0);
    wf->play->bVideoPlay = true;
    eng->PlayPause(3);
    wf->play->bHoldAck = true; // the play loop has stopped taking input
    wf->play->dCurSec = 6.0;   // a seek while paused
    const double t0 = clock.NowSec();
    EXPECT_EQ(eng->PlayVideoStoped(), 0);
    const double took = clock.NowSec() - t0;
    EXPECT_GE(took, 8.0);
    EXPECT_LT(took, 8.1) << "one deadline, not one per stream";
    EXPECT_NEAR(wf->play->dCurSec, 6.0, 1e-9) << "the time is put back";
    EXPECT_TRUE(wf->play->bHold);
    EXPECT_FALSE(wf->play->bStillFrame);
    eng->SetVideoWaitClock(nullptr);
    wf->play->bVideoPlay = false;
    for (auto& p : wf->videoPlay)
        p.reset();
}

} // namespace

// Start and stop of a play on the manual device: what a start refuses and what it sets up,
// and that a failed start or a stop leaves nothing running.
#include "PlayTestUtil.h"
#include "WorkChnl.h"

namespace {

using namespace playtest;

class WorkPlayStartTest : public PlayFixture {
protected:
    void SetUp() override
    {
        PlayFixture::SetUp();
        // The recording's own PCM is played as it is, whatever the machine's devices are.
        CWorkPlay::SetPlayConvOverride([this](const WAVEFORMATEX& src) {
            // Each format is its own copy, so the tag set below changes pSrcFmt alone and the
            // device still gets a format it can open. srcTag is read when a start asks for the
            // conversion, so a test may set it after SetUp.
            auto c = std::make_unique<DescPlayFmt>();
            c->pSrcFmt = WFmtDup(&src);
            c->pDecFmt = WFmtDup(&src);
            c->pDevFmt = WFmtDup(&src);
            c->pOutFmt = WFmtDup(&src);
            if (srcTag)
                c->pSrcFmt->wFormatTag = srcTag;
            return c;
        });
        dev.nDevId = 0;
        dev.strName = "manual";
        opts.PutInt("LowCutUse", 0);
        // The error object is global; clearing it keeps an earlier test's error out of this one's
        // checks.
        g_MessErr.Clear();
    }
    void TearDown() override
    {
        // The play ends before its surroundings are taken down. The override captured this
        // fixture's pointer, so it must be gone before the fixture is.
        eng->StopPlay(0);
        CWorkPlay::SetPlayConvOverride({});
        if (two)
            std::remove(two->c_str());
        PlayFixture::TearDown();
    }
    int Start(double speed = 1.0, int backwards = 0, int pedal = 0)
    {
        return eng->StartWPlay(&dev, speed, backwards, pedal, nullptr);
    }
    // Nothing of a play is left: no thread, no device, no running worker, playing clear.
    void ExpectIdle()
    {
        EXPECT_FALSE(wf->play->bPlaying.load());
        EXPECT_FALSE(eng->IsPlayThreadRunning());
        EXPECT_FALSE(eng->IsWaveOutOpen());
        for (auto& w : wf->play->chnls)
            EXPECT_FALSE(static_cast<CWorkChnl*>(w.get())->IsRunning());
    }
    // Reopens on a recording of two channels.
    void OpenTwoChannels()
    {
        two = std::make_unique<std::string>(TempPath("two"));
        // Mask 3 stands for the channel bits 0x1 and 0x2. The 96000 zero bytes are twice the 48000
        // passed as length, one share for each channel.
        WritePcmRecording(*two, hvktest::PcmMeta(3), 16000 * 3, std::vector<uint8_t>(16000 * 6, 0));
        // Cleared before the work file is replaced and fetched again from the new one, so the old
        // engine pointer is not used in between.
        eng = nullptr;
        wf = std::make_unique<CWorkFile>(nullptr);
        wf->SetOptions(&opts);
        ASSERT_TRUE(wf->OpenWFile(*two, false, 0, false)) << g_MessErr.GetText();
        eng = CWorkPlay::Of(*wf);
    }

    DescPlayDev dev;
    // 0 keeps the recording's own format tag.
    uint16_t srcTag = 0;
    // Null until OpenTwoChannels has run, so TearDown removes a second file only when one was
    // named.
    std::unique_ptr<std::string> two;
};

// A second start reports 1, as if it had started, but ignores its speed of 2.5 and its direction.
// The unchanged nPlayNo shows that no new play began, even with bStopping set.
TEST_F(WorkPlayStartTest, StartWhilePlayingChangesNothing)
{
    ASSERT_EQ(Start(1.5), 1) << g_MessErr.GetText();
    const uint32_t playNo = wf->play->nPlayNo;
    for (bool stopping : {false, true}) {
        wf->play->bStopping = stopping;
        EXPECT_EQ(Start(2.5, 1), 1);
        EXPECT_EQ(wf->play->dSpeed.load(), 1.5);
        EXPECT_FALSE(wf->play->bBackwards.load());
        EXPECT_EQ(wf->play->nPlayNo.load(), playNo);
    }
    // The flag was set by hand with no stop behind it, so it is put back before the real stop.
    wf->play->bStopping = false;
    eng->StopPlay(0);
    ExpectIdle();
}

TEST_F(WorkPlayStartTest, RefusedStartsLeavePlayingClear)
{
    // Both refusals carry code 87; the site text tells which check made them. Mask 0x3 asks for
    // bit 0x2 as well, which a recording of channel 1 alone does not have.
    struct Case {
        const char* name;
        int32_t id1, id2;
        uint32_t mask;
        uint32_t code;
        const char* site;
    } cases[] = {
        {"no device", -1, -1, ~0u, 87, "574KZDSKP8GVPPL"},
        {"channel the recording lacks", 0, -1, 0x3, 87, "4J6WD5XTSN2GCJR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_MessErr.Clear();
        dev.nDevId = c.id1, dev.nDevId2 = c.id2;
        wf->play->nChnlPlayMask = c.mask;
        EXPECT_EQ(Start(), 0);
        EXPECT_EQ(g_MessErr.GetCode(), c.code);
        EXPECT_NE(g_MessErr.GetPoint().find(c.site), std::string::npos) << g_MessErr.GetPoint();
        ExpectIdle();
    }
    EXPECT_EQ(eng->StartWPlay(nullptr, 1.0, 0, 0, nullptr), 0);
    EXPECT_EQ(g_MessErr.GetCode(), 87u);
    // Every channel.
    dev.nDevId = 0;
    // All bits set is accepted although the recording lacks most of them: this value means every
    // channel there is, while 0x3 above names particular ones.
    wf->play->nChnlPlayMask = ~0u;
    EXPECT_EQ(Start(), 1) << g_MessErr.GetText();
}

TEST_F(WorkPlayStartTest, StartNearTheEdgeOfTheRecording)
{
    const double end = wf->GetEndSec(true);
    // Too little left in the play direction refuses the start and moves the position to that edge:
    // 0.4 s before the end goes to the end, 0.3 s going backwards goes to 0. With 0.6 s left the
    // play starts either way.
    struct Case {
        double at;
        int backwards;
        int result;
        double timeAfter; // < 0: unchanged
    } cases[] = {
        {end - 0.4, 0, 0, end},
        {end - 0.6, 0, 1, -1},
        {0.3, 1, 0, 0.0},
        {0.6, 1, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        g_MessErr.Clear();
        wf->play->dCurSec = c.at;
        EXPECT_EQ(Start(1.0, c.backwards), c.result) << g_MessErr.GetText();
        if (c.result == 0) {
            EXPECT_EQ(g_MessErr.GetCode(), 38u);
            EXPECT_EQ(g_MessErr.GetMsgType(), 0x40u);
            EXPECT_DOUBLE_EQ(wf->play->dCurSec.load(), c.timeAfter);
            ExpectIdle();
        }
        // Runs after refused starts too, where there is nothing to stop.
        eng->StopPlay(0);
    }
}

TEST_F(WorkPlayStartTest, SpeedsOfTheStart)
{
    // A given speed is cut to two decimals and held within 0.5 to 3.0, so 1.237 gives 1.23 and
    // 0.456 gives 0.5. An argument of 0 asks for no speed: the current 1.5 is kept when
    // PlayKeepSpeed is on, otherwise the play runs at 1.0.
    struct Case {
        double arg;
        bool keep;
        double current;
        double speed;
    } cases[] = {
        {3.456, false, 1.0, 3.0},
        {0.456, false, 1.0, 0.5},
        {1.237, false, 1.0, 1.23},
        {0, true, 1.5, 1.5},
        {0, false, 1.5, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        opts.PutInt("PlayKeepSpeed", c.keep ? 1 : 0);
        wf->play->dSpeed = c.current;
        ASSERT_EQ(Start(c.arg), 1) << g_MessErr.GetText();
        EXPECT_DOUBLE_EQ(wf->play->dSpeed.load(), c.speed);
        eng->StopPlay(0);
    }
    // A foot pedal's speed lasts for its play only.
    ASSERT_EQ(Start(1.25), 1);
    // An ordinary play leaves its 1.25 in dSpeed after the stop. The pedal play's 2.0 gives way to
    // that value when it stops.
    eng->StopPlay(0);
    ASSERT_EQ(Start(2.0, 0, 1), 1);
    EXPECT_DOUBLE_EQ(wf->play->dSpeed.load(), 2.0);
    eng->StopPlay(0);
    EXPECT_DOUBLE_EQ(wf->play->dSpeed.load(), 1.25);
}

TEST_F(WorkPlayStartTest, StereoPlacementNeedsTwoChannels)
{
    opts.PutInt("PlayStereo", 1);
    ASSERT_EQ(Start(), 1) << g_MessErr.GetText();
    EXPECT_FALSE(wf->play->bStereo);
    EXPECT_EQ(eng->GetPlayFormat()->nChannels, 1);
    eng->StopPlay(0);
    OpenTwoChannels();
    ASSERT_EQ(Start(), 1) << g_MessErr.GetText();
    EXPECT_TRUE(wf->play->bStereo);
    EXPECT_EQ(eng->GetPlayFormat()->nChannels, 2);
    // Two channels of 2 bytes each.
    EXPECT_EQ(eng->GetPlayFormat()->nBlockAlign, 4);
    // The two sides together must cover both channel bits; which channel goes to which side is
    // left open.
    EXPECT_EQ(wf->play->nStereoLeft | wf->play->nStereoRight, 3);
}

TEST_F(WorkPlayStartTest, FailureAfterTheDeviceOpenedLeavesNothingRunning)
{
    // The workers cannot decode this format: the start fails when it starts them.
    srcTag = 0x7A7A;
    EXPECT_EQ(Start(), 0);
    EXPECT_TRUE(g_MessErr.IsError());
    // One open shows that the start got past the device before it failed, so ExpectIdle checks the
    // closing of a device that was really open.
    EXPECT_EQ(clock->opens, 1);
    ExpectIdle();
    EXPECT_EQ(eng->GetPlayConv(), nullptr);
}

TEST_F(WorkPlayStartTest, StopWhenIdleDoesNothing)
{
    // A value no start has set: a stop that put back some kept speed without a play behind it
    // would overwrite it.
    wf->play->dSpeed = 1.75;
    eng->StopPlay(0);
    EXPECT_DOUBLE_EQ(wf->play->dSpeed.load(), 1.75);
    ExpectIdle();
    EXPECT_EQ(clock->opens, 0);
}

} // namespace

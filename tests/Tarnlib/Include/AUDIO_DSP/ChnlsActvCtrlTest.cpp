/*
 * Checks the voice detector of a single channel and the controller that turns several detectors
 * into speaker events. The detector tests feed PCM blocks, precomputed hops or plain activity
 * flags and compare level, ratio, silence and duration. The controller tests go through a small
 * script runner that skips the audio: it hands over one hop of ratio and level per channel and
 * step, and records the steps that gave a result or an event. Times are therefore counted in steps
 * of 48 ms, and expected times allow for that grain.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ChnlsActvCtrl.h"

namespace {

constexpr int kRate = 8000;
constexpr uint32_t kHopBytes = 384 * 2; // one hop of 16-bit mono at 8 kHz: 48 ms

WAVEFORMATEX Mono16()
{
    return WFmtPcm(1, kRate, 16);
}

// Each refused set-up differs from the accepted one in a single respect: channel count of the
// format, sample rate, null format, or number of channels to control.
TEST(ChnlActv, InitRefusesWhatIsNotMonoWithARate)
{
    CChnlsActvCtrl c;
    WAVEFORMATEX stereo = WFmtPcm(2, kRate, 16), zero = Mono16();
    zero.nSamplesPerSec = 0;
    EXPECT_FALSE(c.Init(&stereo, 2, -1));
    EXPECT_FALSE(c.Init(&zero, 2, -1));
    EXPECT_FALSE(c.Init(nullptr, 2, -1));
    const WAVEFORMATEX ok = Mono16();
    EXPECT_FALSE(c.Init(&ok, 0, -1));
    EXPECT_TRUE(c.Init(&ok, 2, -1));
    // A failed set-up leaves a controller that does nothing in a step.
    EXPECT_FALSE(c.Init(&stereo, 2, -1));
    std::vector<uint8_t> b(kHopBytes, 0);
    const uint8_t* bufs[2] = {b.data(), b.data()};
    const uint32_t lens[2] = {kHopBytes, kHopBytes};
    double dur[2];
    ChnlActvEvent ev;
    EXPECT_EQ(c.Process(bufs, lens, 0, dur, &ev), 0);
}

// The first line holds the arguments of SetParams, the second what the getters must return. Hold
// goes in as milliseconds and comes out as seconds.
struct ParamCase {
    int sens, holdMs, repeat;
    double threshold, hold, window;
};

TEST(ChnlActv, ParametersAreClamped)
{
    // Sensitivity below 0 acts as -1, and 7 acts as 1. A hold of 20000 ms is cut to 10 s and -3 ms
    // is raised to 0. A repeat window under 10 s becomes 10, while 11 and 600 pass unchanged.
    const ParamCase cases[] = {
        {-5, 20000, 3, 16.0, 10.0, 10.0},
        {-1, -3, 10, 16.0, 0.0, 10.0},
        {0, 1000, 600, 8.0, 1.0, 600.0},
        {1, 10000, 11, 4.0, 10.0, 11.0},
        {7, 0, -4, 4.0, 0.0, 10.0},
    };
    const WAVEFORMATEX f = Mono16();
    for (const auto& k : cases) {
        CChnlsActvCtrl c;
        ASSERT_TRUE(c.Init(&f, 1, -1));
        c.SetParams(k.sens, k.holdMs, k.repeat);
        EXPECT_EQ(c.Detector(0)->GetThreshold(), k.threshold) << k.sens;
        EXPECT_EQ(c.Detector(0)->GetHold(), k.hold) << k.holdMs;
        EXPECT_EQ(c.GetRepeatWindow(), k.window) << k.repeat;
    }
}

TEST(ChnlActv, ShortBlockKeepsTheStateAndItsSamplesCountIntoTheNextHop)
{
    CChnlActv d;
    ASSERT_TRUE(d.Init(0, Mono16()));
    std::vector<uint8_t> loud(kHopBytes);
    // The index moves by two bytes per sample, so the sine advances 0.6 radians from one sample to
    // the next.
    for (size_t i = 0; i < loud.size(); i += 2) {
        const int16_t v = int16_t(8000 * std::sin(double(i) * 0.3));
        loud[i] = uint8_t(v), loud[i + 1] = uint8_t(uint16_t(v) >> 8);
    }
    // One sample short of a hop: nothing is measured yet, so the call returns false and the level
    // stays 0. The 2 bytes that follow complete the hop, which shows that the earlier samples were
    // kept.
    EXPECT_FALSE(d.Process(loud.data(), kHopBytes - 2));
    EXPECT_EQ(d.GetRms(), 0.0);
    EXPECT_TRUE(d.Process(loud.data() + kHopBytes - 2, 2));
    EXPECT_GT(d.GetRms(), 0.0);
    // Silence after it only lowers the level; an empty block resets it.
    const double rms = d.GetRms();
    std::vector<uint8_t> quiet(kHopBytes, 0);
    EXPECT_TRUE(d.Process(quiet.data(), kHopBytes));
    EXPECT_LT(d.GetRms(), rms);
    // A null pointer is accepted with length 0, where it means an empty block, and refused with a
    // length of 4.
    EXPECT_TRUE(d.Process(nullptr, 0));
    EXPECT_EQ(d.GetRms(), 0.0);
    EXPECT_FALSE(d.Process(nullptr, 4));
}

// The level of a hop is the square root of the mean of its squares, each sample's square added
// one by one in doubles: blocks of 16-bit and 8-bit samples, from silence to full scale, in
// lengths that never line up with the hops, give exactly the smoothed level and ratio of that.
TEST(ChnlActv, LevelIsTheSquaresAddedOneByOne)
{
    for (const int bits : {16, 8}) {
        for (const double amp : {0.0, 0.001, 0.3, 1.0}) {
            SCOPED_TRACE(testing::Message() << bits << " bit, amplitude " << amp);
            const WAVEFORMATEX fmt = WFmtPcm(1, kRate, bits);
            // One detector gets the PCM bytes, the other gets hops worked out here by hand; after
            // every block the two must agree exactly.
            CChnlActv d, ref;
            ASSERT_TRUE(d.Init(0, fmt));
            ASSERT_TRUE(ref.Init(0, fmt));
            // This separate voice detector sees the same hops in the same order as the one under
            // test, because its result may depend on the frames before.
            VoiceActv vad;
            VoiceActvSetup setup;
            setup.rate = kRate;
            vad.Init(setup);
            const size_t hop = size_t(d.GetHopLen()), step = bits / 8;
            std::mt19937 gen(bits);
            std::uniform_real_distribution<double> u(-1.0, 1.0);
            std::vector<uint8_t> pcm(step * hop * 40);
            std::vector<float> samples(pcm.size() / step);
            for (size_t i = 0; i < samples.size(); ++i) {
                // Each 97th sample is set to the full amplitude, negative at even and positive at
                // odd positions, so that amplitude 1.0 really reaches both ends of the range. The
                // others are random.
                const double x = std::clamp(amp * (i % 97 == 0 ? (i % 2 ? 1.0 : -1.0) : u(gen)), -1.0, 1.0);
                if (bits == 16) {
                    // Full scale is not symmetric: 1.0 gives 32768, which is cut to 32767, while
                    // -1.0 gives -32768 and fits.
                    const int16_t v = int16_t(std::clamp(std::lround(x * 32768), -32768l, 32767l));
                    pcm[2 * i] = uint8_t(v), pcm[2 * i + 1] = uint8_t(uint16_t(v) >> 8);
                    samples[i] = float(v) / 32768.0f;
                } else {
                    const int v = int(std::clamp(std::lround(x * 128), -128l, 127l));
                    // 8-bit PCM is unsigned with silence at 128, so -128 to 127 is stored as 0 to
                    // 255.
                    pcm[i] = uint8_t(v + 128);
                    samples[i] = float(v) / 128.0f;
                }
            }
            std::vector<ChnlActvHop> hops;
            // Lengths in samples, not bytes. None is a multiple of the 384-sample hop, so hop ends
            // fall at changing places inside the blocks.
            const size_t lens[] = {1, 333, 1000, 7, 4096};
            size_t pos = 0, done = 0;
            // Stops at the first block that would not fit. Of the 15360 samples, 12215 are used,
            // since the next 4096 would pass the end; that makes 31 whole hops, enough for the
            // check after the loop.
            for (size_t k = 0; pos + lens[k % 5] * step <= pcm.size(); ++k) {
                pos += lens[k % 5] * step;
                // Collects just the hops completed by this block. There may be none, as after the
                // first block of one sample, and then the reference is given an empty list.
                for (; (done + 1) * hop <= pos / step; ++done) {
                    double sum = 0;
                    for (size_t i = done * hop; i < (done + 1) * hop; ++i)
                        sum += double(samples[i]) * samples[i];
                    hops.push_back({vad.ProcessFrame(samples.data() + done * hop), std::sqrt(sum / double(hop))});
                }
                // The position has already been moved past the block, so its start is found by
                // going back one length.
                d.Process(pcm.data() + pos - lens[k % 5] * step, uint32_t(lens[k % 5] * step));
                ref.ApplyHops(hops.data(), hops.size());
                hops.clear();
                ASSERT_EQ(d.GetRms(), ref.GetRms()) << "up to byte " << pos;
                ASSERT_EQ(d.GetRatio(), ref.GetRatio()) << "up to byte " << pos;
            }
            EXPECT_GE(done, 30u);
        }
    }
}

TEST(ChnlActv, SilenceUpToTheHoldKeepsTheActivityOneBlockMoreEndsIt)
{
    CChnlActv d;
    ASSERT_TRUE(d.Init(0, Mono16()));
    d.SetParams(0, 1000);
    // All sums here are multiples of 0.125, which doubles hold exactly, so the comparisons can ask
    // for equality.
    const uint32_t block = 2000; // 0.125 s
    d.UpdateActivity(true, block);
    EXPECT_EQ(d.GetDuration(), 0.125);
    // Eight silent blocks make exactly 1.0 s, equal to the hold and not beyond it, so the activity
    // lives on. The ninth brings the silence to 1.125 s and ends it.
    for (int i = 0; i < 8; ++i)
        d.UpdateActivity(false, block);
    EXPECT_EQ(d.GetSilence(), 1.0);
    EXPECT_EQ(d.GetDuration(), 1.125); // the pause counts into the activity
    d.UpdateActivity(false, block);
    EXPECT_EQ(d.GetDuration(), 0.0);
    d.UpdateActivity(false, block);
    EXPECT_EQ(d.GetDuration(), 0.0); // a silent channel does not start one
}

// A script of steps over hop envelopes: per channel the voice ratio and level of its hop, one
// hop per step; a level below 0 gives that channel an empty block.
struct Env {
    double ratio, rms;
};
// The scripts use sensitivity 0, whose threshold is 8: a ratio of 40 counts as voice and a ratio
// of 1 does not.
constexpr Env kSpeech {40.0, 0.1};
constexpr Env kLoud {40.0, 0.2};
constexpr Env kQuiet {1.0, 0.001};
constexpr Env kEmpty {1.0, -1.0};

// Steps are numbered from 1, and the event's time is an offset from the end of the step, negative
// for the past.
struct Seen {
    int step;
    int result;
    ChnlActvEvent event;
};

class Script {
public:
    // The check is an EXPECT because the ASSERT macros return from the function, which a
    // constructor does not allow.
    explicit Script(int chnls, int watched = -1, int holdMs = 1000, int repeat = 600) : m_n(chnls)
    {
        const WAVEFORMATEX f = Mono16();
        EXPECT_TRUE(ctrl.Init(&f, chnls, watched));
        ctrl.SetParams(0, holdMs, repeat);
    }
    // Runs steps for the given seconds with one envelope per channel.
    void Run(double seconds, std::vector<Env> envs)
    {
        // Durations are rounded to whole steps: 1.0 s becomes 21 steps, or 1.008 s, and 0.05 s
        // becomes a single one.
        const int steps = int(std::lround(seconds / StepSec()));
        for (int s = 0; s < steps; ++s) {
            std::vector<ChnlActvHop> hops(static_cast<size_t>(m_n));
            std::vector<const ChnlActvHop*> ph(static_cast<size_t>(m_n));
            std::vector<size_t> nh(static_cast<size_t>(m_n), 1);
            std::vector<uint32_t> lens(static_cast<size_t>(m_n), kHopBytes);
            std::vector<double> dur(static_cast<size_t>(m_n));
            for (int i = 0; i < m_n; ++i) {
                hops[size_t(i)] = {envs[size_t(i)].ratio, envs[size_t(i)].rms};
                // The controller takes one pointer to hops per channel; the vector behind them is
                // sized beforehand and does not move during the call.
                ph[size_t(i)] = &hops[size_t(i)];
                if (envs[size_t(i)].rms < 0)
                    lens[size_t(i)] = 0;
            }
            ChnlActvEvent ev;
            // The time passed is that of the step's end. The counter runs on over several Run
            // calls, so a script is one continuous timeline.
            const double t = StepSec() * ++m_step;
            const int r = ctrl.ProcessHops(ph.data(), nh.data(), lens.data(), t, dur.data(), &ev);
            if (r != 0 || ev.kind != 0)
                seen.push_back({m_step, r, ev});
        }
    }
    // 768 bytes at 2 bytes per sample and 8000 samples per second give 0.048 s.
    static double StepSec() { return double(kHopBytes) / (2.0 * kRate); }
    double TimeOf(int step) const { return step * StepSec(); }
    int Step() const { return m_step; }

    CChnlsActvCtrl ctrl;
    std::vector<Seen> seen;

private:
    int m_n;
    int m_step = 0;
};

TEST(ChnlsActvCtrl, OneSpeakerStartingIsOneResult)
{
    Script s(2);
    s.Run(1.0, {kQuiet, kQuiet});
    s.Run(3.0, {kQuiet, kSpeech});
    ASSERT_EQ(s.seen.size(), 1u);
    EXPECT_EQ(s.seen[0].result, 1);
    EXPECT_EQ(s.seen[0].event.kind, 0);
    EXPECT_NEAR(s.TimeOf(s.seen[0].step), 1.0, 0.1);
    EXPECT_EQ(s.ctrl.GetStates()[1].dominant, 1);
}

TEST(ChnlsActvCtrl, EqualRatiosGiveTheLowerChannelTheFloor)
{
    Script s(3);
    s.Run(1.0, {kQuiet, kSpeech, kSpeech});
    EXPECT_EQ(s.ctrl.GetStates()[1].dominant, 1);
    EXPECT_EQ(s.ctrl.GetStates()[2].dominant, 0);
    // Both started in the same step: several speakers at once.
    ASSERT_FALSE(s.seen.empty());
    EXPECT_EQ(s.seen[0].result, 2);
}

// A speaks, B joins and A stops: the overlap was a change of speaker, reported once as B's,
// dated where the overlap began.
TEST(ChnlsActvCtrl, OverlapEndingWithTheNewcomerAloneIsAChangeOfSpeaker)
{
    Script s(2);
    s.Run(4.0, {kSpeech, kQuiet});
    s.Run(1.0, {kSpeech, kLoud});
    const int joinedBy = s.Step();
    s.Run(4.0, {kQuiet, kLoud});
    ASSERT_EQ(s.seen.size(), 2u) << s.seen.back().result;
    EXPECT_EQ(s.seen[0].result, 1); // A's start
    const Seen& b = s.seen[1];
    EXPECT_EQ(b.result, 0);
    EXPECT_EQ(b.event.kind, 1);
    EXPECT_EQ(b.event.channel, 1);
    // The offset is negative, so adding it leads back to the start of the overlap. The first part
    // takes 83 steps, B's first step ends at 4.032 s and the joint part ends at step 104, or 4.992
    // s; the result must lie between.
    const double began = s.TimeOf(b.step) + b.event.time;
    EXPECT_GT(began, 4.0);
    EXPECT_LT(began, s.TimeOf(joinedBy));
}

TEST(ChnlsActvCtrl, OverlapLastingTwiceTheHoldIsSeveralSpeakers)
{
    Script s(2);
    s.Run(4.0, {kSpeech, kQuiet});
    s.Run(8.0, {kSpeech, kSpeech});
    ASSERT_EQ(s.seen.size(), 2u);
    const Seen& o = s.seen[1];
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.event.kind, 2);
    const double began = s.TimeOf(o.step) + o.event.time;
    EXPECT_GT(began, 4.0);
    // With a hold of 1 s the limit is 2 s. 41 steps are 1.968 s and 42 are 2.016 s, so the report
    // comes up to about one step late.
    EXPECT_NEAR(-o.event.time, 2.0, Script::StepSec() * 1.5); // just past twice the hold
}

TEST(ChnlsActvCtrl, SameSpeakerAgainWithinTheRepeatWindowIsNotReported)
{
    Script s(2, -1, 1000, 10);
    s.Run(2.0, {kSpeech, kQuiet});
    s.Run(5.0, {kQuiet, kQuiet});
    s.Run(2.0, {kSpeech, kQuiet}); // 7 s after the first start: within 10 s
    EXPECT_EQ(s.seen.size(), 1u);
    s.Run(5.0, {kQuiet, kQuiet});
    // Only about 7 s have passed since the second start, which was not reported. That this one is
    // reported shows that a suppressed start does not open a new window.
    s.Run(2.0, {kSpeech, kQuiet}); // 14 s after it: reported again
    ASSERT_EQ(s.seen.size(), 2u);
    EXPECT_EQ(s.seen[1].result, 1);
}

TEST(ChnlsActvCtrl, EmptyBlockResetsTheChannelAndEndsItsRepeatSuppression)
{
    Script s(2);
    s.Run(2.0, {kSpeech, kQuiet});
    // One step with an empty block. The repeat window is 600 s here, so without the reset the
    // second start would go unreported.
    s.Run(0.05, {kEmpty, kQuiet});
    EXPECT_EQ(s.ctrl.Detector(0)->GetDuration(), 0.0);
    EXPECT_EQ(s.ctrl.Detector(0)->GetRatio(), 0.0);
    s.Run(2.0, {kSpeech, kQuiet});
    ASSERT_EQ(s.seen.size(), 2u);
    EXPECT_EQ(s.seen[1].result, 1);
}

TEST(ChnlsActvCtrl, WatchedChannelStartingIsReported)
{
    Script s(3, 2);
    s.Run(3.0, {kSpeech, kQuiet, kQuiet});
    s.Run(5.0, {kQuiet, kQuiet, kQuiet});
    s.Run(2.0, {kQuiet, kSpeech, kQuiet}); // not the watched one
    for (const auto& x : s.seen)
        EXPECT_NE(x.result, 3);
    s.Run(5.0, {kQuiet, kQuiet, kQuiet});
    s.Run(2.0, {kQuiet, kQuiet, kSpeech});
    ASSERT_FALSE(s.seen.empty());
    EXPECT_EQ(s.seen.back().result, 3);
    // The four parts before add up to 15 s; the tolerance takes in their rounding to whole steps
    // and the step in which the start is noticed.
    EXPECT_NEAR(s.TimeOf(s.seen.back().step), 15.0, 0.1);
}

TEST(ChnlsActvCtrl, JumpPositionIsHalfASecondEarlierButNotBelowZero)
{
    CChnlsActvCtrl c;
    EXPECT_EQ(c.dJumpPos, -1.0);
    c.SetJumpPos(41.2);
    EXPECT_DOUBLE_EQ(c.dJumpPos, 40.7);
    // 0.2 less half a second would be -0.3, which is raised to 0.
    c.SetJumpPos(0.2);
    EXPECT_EQ(c.dJumpPos, 0.0);
}

} // namespace

/*
 * Checks the voice activity detector on signals computed in the tests themselves. MakeBursts
 * builds a pulsed, resonant voice and a noise floor apart, Mix joins them at chosen levels, and
 * the tests feed the result to VoiceActv one hop at a time and in order, since the detector
 * carries state from frame to frame. The tests read a result of exactly 1.0 as no voice, and they
 * count, sum or compare the results. Detectors are set up afresh for each signal, so no test
 * depends on what another left behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "DspTestUtil.h"
#include "VoiceActv.h"

using namespace dsptest;

namespace {

VoiceActvSetup VadSetup(int rate)
{
    VoiceActvSetup s;
    s.rate = rate;
    return s;
}

// Speech-like bursts: 0.6 s of a glottal pulse train (pitch gliding 110..170 Hz) through two
// resonances, then 0.6 s of pause, and a steady noise floor of unit spread, apart; `on` marks
// the bursts.
struct BurstParts {
    // Kept apart so that one generated signal serves several levels: from row to row of the table
    // test only the two factors given to Mix differ.
    std::vector<double> voice, noise;
    std::vector<bool> on;

    // The voice at the level of 1 in voiceAmp over noise of noiseAmp's spread.
    std::vector<float> Mix(double voiceAmp, double noiseAmp) const
    {
        std::vector<float> x(voice.size());
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = float(voiceAmp * voice[i] + (noise[i] * noiseAmp + 0.0));
        return x;
    }
};

BurstParts MakeBursts(int rate, double seconds, unsigned seed)
{
    const size_t n = size_t(rate * seconds);
    BurstParts parts;
    parts.voice.resize(n);
    parts.noise.resize(n);
    parts.on.assign(n, false);
    // A seed gives the same signal on each run, with one noise draw per sample. The C++ standard
    // fixes the sequence of mt19937 but not the method of normal_distribution, so another standard
    // library may yield other noise, and with it other exact sums in the table test.
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    // Pole radius of both resonators, which must stay below 1 or the output grows without end. The
    // decay is per sample: 0.96^100 is about 0.017, so the ringing of a burst runs a little way
    // into the samples marked as pause.
    const double r = 0.96;
    const double c1 = 2 * r * std::cos(2 * kPi * 600 / rate), c2 = 2 * r * std::cos(2 * kPi * 1400 / rate);
    double phase = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        // At 8000 Hz samples 0 to 4799 are a burst and 4800 to 9599 a pause, then the cycle starts
        // again.
        const bool on = std::fmod(t, 1.2) < 0.6;
        parts.on[i] = on;
        // The phase counts pitch periods, not radians, and a pulse falls due when it reaches 1. It
        // keeps running through the pauses, where the pulse is only muted, so the pitch glide has
        // no break.
        phase += (140 + 30 * std::sin(2 * kPi * 0.5 * t)) / rate;
        double e = 0;
        if (phase >= 1) {
            phase -= 1;
            e = on ? 1.0 : 0.0;
        }
        // Two two-pole resonators in series: the first, at 600 Hz, filters the pulses, and the
        // second, at 1400 Hz, filters the output of the first. The older delayed value has to be
        // overwritten before the newer one.
        const double y = e + c1 * y1 - r * r * y2;
        y2 = y1;
        y1 = y;
        const double z = y + c2 * z1 - r * r * z2;
        z2 = z1;
        z1 = z;
        parts.voice[i] = z;
        parts.noise[i] = noise(gen);
    }
    return parts;
}

std::vector<float> Bursts(int rate, double seconds, double noiseAmp, std::vector<bool>& voiced)
{
    const BurstParts parts = MakeBursts(rate, seconds, 3);
    voiced = parts.on;
    return parts.Mix(0.02, noiseAmp);
}

TEST(VoiceActv, SizesAt8k)
{
    VoiceActv v;
    v.Init(VadSetup(8000));
    ASSERT_TRUE(v.IsReady());
    EXPECT_EQ(v.GetN(), 512);
    // A frame spans 512 samples but advances by 384, so it shares 128 samples with the one before.
    EXPECT_EQ(v.GetHopLen(), 384);
    EXPECT_EQ(v.GetSubWindowLen(), 4);
    EXPECT_EQ(v.GetWarmUpLen(), 84);
    EXPECT_EQ(v.GetBandLo(), 6);
    EXPECT_EQ(v.GetBandHi(), 128);
    EXPECT_EQ(v.GetLagMin(), 22);
    EXPECT_EQ(v.GetLagMax(), 114);
}

TEST(VoiceActv, SilenceIsNeverVoice)
{
    VoiceActv v;
    v.Init(VadSetup(8000));
    std::vector<float> zero(v.GetHopLen(), 0.0f);
    // 300 hops of 384 samples are 14.4 s, well past the 84 warm-up frames, so silence is tested
    // both during the warm-up and after it.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(v.ProcessFrame(zero.data()), 1.0);
}

TEST(VoiceActv, TellsSpeechLikeBurstsFromNoise)
{
    for (int rate : {8000, 16000}) {
        VoiceActv v;
        v.Init(VadSetup(rate));
        std::vector<bool> voiced;
        const auto x = Bursts(rate, 40.0, 0.002, voiced);
        const auto noise = Noise(x.size(), 0.004, 8);
        const int hop = v.GetHopLen();
        int burstFrames = 0, burstHits = 0, pauseFrames = 0, pauseHits = 0;
        const int warm = v.GetWarmUpLen();
        int frame = 0;
        for (size_t pos = 0; pos + hop <= x.size(); pos += hop, ++frame) {
            const double r = v.ProcessFrame(x.data() + pos);
            // At 8000 Hz this leaves out 88 frames, about 4.2 s, while the detector is still
            // settling.
            if (frame < warm + 4)
                continue;
            // Only frames wholly inside a burst or a pause count.
            const bool allOn
                = voiced[pos] && voiced[pos + hop - 1] && (pos < size_t(v.GetN()) || voiced[pos - (v.GetN() - hop)]);
            // A frame looks back N - hop samples before pos. The labels at the window's start, at
            // pos and at the hop's last sample are enough as long as the window is shorter than
            // 0.6 s, since no burst or pause then fits unseen between them. Comparing pos with N
            // first keeps the index from going below zero. Frames across an edge meet neither
            // condition and are not counted.
            const bool allOff
                = !voiced[pos] && !voiced[pos + hop - 1] && pos >= size_t(v.GetN()) && !voiced[pos - (v.GetN() - hop)];
            if (allOn) {
                ++burstFrames;
                burstHits += r > 1.0;
            } else if (allOff) {
                ++pauseFrames;
                pauseHits += r > 1.0;
            }
        }
        // Without enough counted frames the hit rate below would prove little.
        ASSERT_GT(burstFrames, 50);
        EXPECT_GT(burstHits, burstFrames * 7 / 10) << rate;
        // The limit is an integer: 100 pause frames give 100 / 20 + 1 = 6, so up to 5 hits pass.
        // The + 1 lets a run with few frames pass when it has no hits.
        EXPECT_LT(pauseHits, pauseFrames / 20 + 1) << rate;
        // Steady noise alone is not voice.
        VoiceActv n;
        // A second detector, so that nothing taken in from the bursts carries over. Here frames
        // count from the first one, with no warm-up left out.
        n.Init(VadSetup(rate));
        int noiseHits = 0, frames = 0;
        for (size_t pos = 0; pos + hop <= noise.size(); pos += hop) {
            noiseHits += n.ProcessFrame(noise.data() + pos) > 1.0;
            ++frames;
        }
        EXPECT_LT(noiseHits, frames / 50 + 1) << rate;
    }
}

// The values every frame gives, summed, and the frames found voiced, for recordings at every
// frame length and at levels from faint to loud over quiet to loud noise. The figures are
// those of the detector that took every logarithm with std::log10: a faster way to the same
// decisions must give them exactly.
TEST(VoiceActv, DecisionsOverATableOfRecordingsStayTheSame)
{
    struct Case {
        int rate;
        double noise, voice;
        int voicedFrames;
        double sum;
    };
    // A frame without voice adds exactly 1 to the sum: 10 s at 8000 Hz hold 208 whole hops of 384
    // samples, and the row with no voiced frame sums to 208. Up to 17 significant digits are
    // written, enough to name one double exactly.
    const Case cases[] = {{8000, 0.0005, 0.005, 64, 1539.4426921225295}, {8000, 0.0005, 0.02, 64, 5194.2931252470207},
        {8000, 0.0005, 0.2, 64, 49458.921851480991}, {8000, 0.002, 0.005, 59, 577.04625178731499},
        {8000, 0.002, 0.2, 64, 12622.327105080907}, {8000, 0.008, 0.005, 0, 208},
        {8000, 0.008, 0.2, 64, 3359.123925933206}, {16000, 0.0005, 0.005, 64, 8831.6498290273721},
        {16000, 0.0005, 0.02, 64, 34804.113678606918}, {16000, 0.0005, 0.2, 64, 347491.48004453134},
        {16000, 0.002, 0.005, 64, 2400.0615732751703}, {16000, 0.002, 0.2, 64, 86834.882878908014},
        {16000, 0.008, 0.005, 58, 787.09158337116867}, {16000, 0.008, 0.2, 64, 21813.50156178173},
        {22050, 0.0005, 0.005, 94, 43663.519276029918}, {22050, 0.0005, 0.02, 94, 173985.39464368252},
        {22050, 0.0005, 0.2, 94, 1751541.8037971742}, {22050, 0.002, 0.005, 93, 11082.671918515731},
        {22050, 0.002, 0.2, 94, 435738.85398882622}, {22050, 0.008, 0.005, 90, 3050.3194018467861},
        {22050, 0.008, 0.2, 94, 108848.52640522394}, {44100, 0.0005, 0.005, 93, 284210.45675073948},
        {44100, 0.0005, 0.02, 94, 1147139.0250685979}, {44100, 0.0005, 0.2, 95, 11524683.675588602},
        {44100, 0.002, 0.005, 91, 69534.245932101563}, {44100, 0.002, 0.2, 94, 2867514.4506091815},
        {44100, 0.008, 0.005, 86, 16604.666064653971}, {44100, 0.008, 0.2, 94, 717036.99116393668},
        {48000, 0.0005, 0.005, 44, 101808.23918173194}, {48000, 0.0005, 0.02, 46, 426628.15240962326},
        {48000, 0.0005, 0.2, 47, 4272174.6395523623}, {48000, 0.002, 0.005, 42, 24247.147678792771},
        {48000, 0.002, 0.2, 46, 1066242.6310003616}, {48000, 0.008, 0.005, 31, 4651.9660894849048},
        {48000, 0.008, 0.2, 45, 260380.55256148943}};
    std::map<int, BurstParts> parts;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, noise " << c.noise << ", voice " << c.voice);
        // The parts are made once per rate and reused by its other rows; the rate doubles as the
        // seed.
        if (!parts.count(c.rate))
            parts[c.rate] = MakeBursts(c.rate, 10.0, unsigned(c.rate));
        const auto x = parts[c.rate].Mix(c.voice, c.noise);
        VoiceActv v;
        v.Init(VadSetup(c.rate));
        const int hop = v.GetHopLen();
        int voicedFrames = 0;
        double sum = 0;
        for (size_t pos = 0; pos + hop <= x.size(); pos += hop) {
            const double r = v.ProcessFrame(x.data() + pos);
            voicedFrames += r != 1.0;
            sum += r;
        }
        EXPECT_EQ(voicedFrames, c.voicedFrames);
        EXPECT_EQ(sum, c.sum);
    }
}

TEST(VoiceActv, TwoResetsWithoutAFrameActLikeOne)
{
    VoiceActv a, b;
    a.Init(VadSetup(8000));
    b.Init(VadSetup(8000));
    std::vector<bool> voiced;
    const auto x = Bursts(8000, 6.0, 0.002, voiced);
    const int hop = a.GetHopLen();
    size_t pos = 0;
    // Both detectors take the same 62 frames first, so the resets have state to clear. pos is
    // kept, and the 63 frames that follow go on from there.
    for (; pos + hop <= x.size() / 2; pos += hop) {
        a.ProcessFrame(x.data() + pos);
        b.ProcessFrame(x.data() + pos);
    }
    a.Reset();
    b.Reset();
    b.Reset();
    for (; pos + hop <= x.size(); pos += hop)
        ASSERT_EQ(a.ProcessFrame(x.data() + pos), b.ProcessFrame(x.data() + pos));
}

} // namespace

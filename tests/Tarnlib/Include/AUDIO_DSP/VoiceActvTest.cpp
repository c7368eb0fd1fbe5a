#include <gtest/gtest.h>

#include <cmath>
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
// resonances, then 0.6 s of pause, over a steady noise floor; `voiced` marks the bursts.
std::vector<float> Bursts(int rate, double seconds, double noiseAmp, std::vector<bool>& voiced)
{
    const size_t n = size_t(rate * seconds);
    std::vector<float> x(n);
    voiced.assign(n, false);
    std::mt19937 gen(3);
    std::normal_distribution<double> noise(0.0, noiseAmp);
    double phase = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        const bool on = std::fmod(t, 1.2) < 0.6;
        voiced[i] = on;
        phase += (140 + 30 * std::sin(2 * kPi * 0.5 * t)) / rate;
        double e = 0;
        if (phase >= 1) {
            phase -= 1;
            e = on ? 1.0 : 0.0;
        }
        const double r = 0.96;
        const double y = e + 2 * r * std::cos(2 * kPi * 600 / rate) * y1 - r * r * y2;
        y2 = y1;
        y1 = y;
        const double z = y + 2 * r * std::cos(2 * kPi * 1400 / rate) * z1 - r * r * z2;
        z2 = z1;
        z1 = z;
        x[i] = float(0.02 * z + noise(gen));
    }
    return x;
}

TEST(VoiceActv, SizesAt8k)
{
    VoiceActv v;
    v.Init(VadSetup(8000));
    ASSERT_TRUE(v.IsReady());
    EXPECT_EQ(v.GetN(), 512);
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
            if (frame < warm + 4)
                continue;
            // Only frames wholly inside a burst or a pause count.
            const bool allOn
                = voiced[pos] && voiced[pos + hop - 1] && (pos < size_t(v.GetN()) || voiced[pos - (v.GetN() - hop)]);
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
        ASSERT_GT(burstFrames, 50);
        EXPECT_GT(burstHits, burstFrames * 7 / 10) << rate;
        EXPECT_LT(pauseHits, pauseFrames / 20 + 1) << rate;
        // Steady noise alone is not voice.
        VoiceActv n;
        n.Init(VadSetup(rate));
        int noiseHits = 0, frames = 0;
        for (size_t pos = 0; pos + hop <= noise.size(); pos += hop) {
            noiseHits += n.ProcessFrame(noise.data() + pos) > 1.0;
            ++frames;
        }
        EXPECT_LT(noiseHits, frames / 50 + 1) << rate;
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

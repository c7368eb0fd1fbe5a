#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "AGC_SpeechEnh.h"
#include "DspTestUtil.h"

using namespace dsptest;

namespace {

SpeechEnhSetup EnhSetup(int rate, int channels)
{
    SpeechEnhSetup s;
    s.rate = rate;
    s.channels = channels;
    return s;
}

std::vector<float> Process(CAGC_SpeechEnh& e, std::vector<float> x)
{
    const int hop = e.GetHopLen();
    x.resize((x.size() + hop - 1) / hop * hop, 0.0f);
    for (size_t i = 0; i < x.size(); i += hop)
        e.ProcessBlock(x.data() + i);
    return x;
}

TEST(SpeechEnh, SizesAt8k)
{
    CAGC_SpeechEnh e;
    e.Init(EnhSetup(8000, 1));
    ASSERT_TRUE(e.IsReady());
    EXPECT_EQ(e.GetHopLen(), 128);
    EXPECT_EQ(e.GetDelay(), 23936);
    CAGC_SpeechEnh s;
    s.Init(EnhSetup(16000, 2));
    EXPECT_EQ(s.GetHopLen(), 512); // 256 frames of two channels
}

TEST(SpeechEnh, WithoutReductionAndFlatCurveTheOutputIsTheDelayedInput)
{
    for (int channels : {1, 2}) {
        for (bool use : {true, false}) {
            CAGC_SpeechEnh e;
            e.Init(EnhSetup(8000, channels));
            e.SetCurve({{0, 0}});
            e.SetUse(use);
            e.SetVadGate(false);
            e.SetReduc(0.0);
            const auto x = Noise(size_t(8000) * 4 * channels, 0.3, 7);
            const auto y = Process(e, x);
            const size_t d = size_t(e.GetDelay());
            double maxErr = 0;
            for (size_t i = d; i < x.size(); ++i)
                maxErr = std::max(maxErr, double(std::fabs(y[i] - x[i - d])));
            EXPECT_LT(maxErr, 1e-4) << "channels " << channels << " use " << use;
        }
    }
}

TEST(SpeechEnh, CurveGains)
{
    CAGC_SpeechEnh e;
    e.SetCurve({{0, 2}, {50, 2}});
    EXPECT_NEAR(e.CurveGain(0.1), 18.0, 1e-9); // -20 dBFS -> -2 dBFS
    EXPECT_NEAR(e.CurveGain(1.0), -2.0, 1e-9);
    EXPECT_NEAR(e.CurveGain(std::pow(10, -3.0)), 48.0, 1e-9); // quieter than -50 dBFS
    e.SetCurve({{0, 0}});
    EXPECT_EQ(e.CurveGain(0.01), 0.0);
    // Points keep ascending order; a repeated x averages the y values.
    e.SetCurve({{50, 10}, {0, 0}, {50, 20}});
    EXPECT_NEAR(e.CurveGain(std::pow(10, -50 / 20.0)), 35.0, 1e-9);
}

TEST(SpeechEnh, AgcBringsASteadyToneToTheTarget)
{
    CAGC_SpeechEnh e;
    e.Init(EnhSetup(8000, 1));
    e.SetCurve({{0, 2}, {50, 2}});
    e.SetVadGate(false);
    e.SetUse(false);
    e.SetRelease(2.0);
    e.SetAttack(0.5);
    const auto y = Process(e, Tone(440, 8000, 8000 * 20, 0.1));
    const double endPeak = AmplitudeAt(y, 440, 8000, y.size() - 8000, y.size());
    EXPECT_NEAR(Db(endPeak), -2.0, 0.5);
    // It rises at the release rate: a second after the tone reaches the output it is far off.
    const size_t d = size_t(e.GetDelay());
    const double early = AmplitudeAt(y, 440, 8000, d + 4000, d + 8000);
    EXPECT_LT(Db(early), -8.0);
}

// Each channel of a stereo stream is brought to the target by its own peaks: a loud left and a
// quiet right channel both end near it.
TEST(SpeechEnh, AgcOfStereoFollowsEachChannelsOwnPeaks)
{
    CAGC_SpeechEnh e;
    e.Init(EnhSetup(8000, 2));
    e.SetCurve({{0, 2}, {50, 2}});
    e.SetVadGate(false);
    e.SetUse(false);
    e.SetRelease(2.0);
    e.SetAttack(0.5);
    const size_t frames = 8000 * 20;
    const auto left = Tone(440, 8000, frames, 0.3), right = Tone(660, 8000, frames, 0.02);
    std::vector<float> x(2 * frames);
    for (size_t i = 0; i < frames; ++i)
        x[2 * i] = left[i], x[2 * i + 1] = right[i];
    const auto y = Process(e, x);
    EXPECT_NEAR(Db(AmplitudeAt(y, 440, 8000, frames - 8000, frames, 2, 0)), -2.0, 0.5);
    EXPECT_NEAR(Db(AmplitudeAt(y, 660, 8000, frames - 8000, frames, 2, 1)), -2.0, 0.5);
}

TEST(SpeechEnh, LoudHopIsAttenuatedBeforeItArrives)
{
    CAGC_SpeechEnh e;
    e.Init(EnhSetup(8000, 1));
    e.SetCurve({{0, 2}, {50, 2}});
    e.SetVadGate(false);
    e.SetUse(false);
    std::vector<float> x = Tone(300, 8000, 8000 * 16, 0.05);
    for (size_t i = 8000 * 12; i < x.size(); ++i)
        x[i] *= 16.0f; // +24 dB at 12 s
    const auto y = Process(e, x);
    double peak = 0;
    for (float v : y)
        peak = std::max(peak, double(std::fabs(v)));
    // The gain for the quiet part had risen near +24 dB; the look-ahead brings it down in
    // time, so the loud part never comes out much above the target.
    EXPECT_LT(Db(peak), 0.0);
}

TEST(SpeechEnh, GateWithoutSpeechNeverRaisesTheGain)
{
    CAGC_SpeechEnh e;
    e.Init(EnhSetup(8000, 1));
    e.SetCurve({{0, 2}, {50, 2}});
    e.SetUse(false);
    e.SetVadGate(true);
    const auto noise = Noise(size_t(8000) * 10, 0.01, 3);
    std::vector<float> x = noise;
    const int hop = e.GetHopLen();
    double maxGain = -1e9;
    for (size_t i = 0; i + hop <= x.size(); i += hop) {
        e.ProcessBlock(x.data() + i);
        maxGain = std::max(maxGain, e.GetGainDb(0));
    }
    EXPECT_LE(maxGain, 1e-9);
}

TEST(SpeechEnh, NoiseSuppressionLowersSteadyNoise)
{
    CAGC_SpeechEnh e;
    e.Init(EnhSetup(16000, 1));
    e.SetCurve({{0, 0}});
    e.SetVadGate(false);
    e.SetUse(true);
    e.SetReduc(1.0);
    const auto x = Noise(size_t(16000) * 12, 0.1, 5);
    const auto y = Process(e, x);
    const double in = Rms(x, 0, x.size());
    const double out = Rms(y, y.size() - 16000 * 3, y.size());
    EXPECT_LT(Db(out / in), -10.0);
    for (float v : y)
        ASSERT_TRUE(std::isfinite(v));
}

// The spectrum bins go four or eight at a time through vector registers: the enhanced speech,
// the gains and the speech flags must be those of the bins' scalar steps to the bit, mono at
// two frame sizes (an odd bin count leaves a last bin to the scalar steps) and stereo.
TEST(SpeechEnh, VectorBinsEqualTheScalarStepsOnSpeech)
{
    const std::vector<int16_t> judge = SampleSpeech("judge.wav"), plaintiff = SampleSpeech("plaintiff.wav");
    ASSERT_GT(judge.size(), 20000u);
    ASSERT_GT(plaintiff.size(), 20000u);
    for (const auto& [rate, channels] : {std::pair {22050, 1}, std::pair {16000, 1}, std::pair {16000, 2}}) {
        std::vector<float> x;
        for (size_t i = 0; i < std::min(judge.size(), plaintiff.size()); ++i) {
            x.push_back(judge[i] / 32768.0f);
            if (channels == 2)
                x.push_back(plaintiff[i] / 32768.0f);
        }
        // Four bins at a time, eight where the processor has the instructions, and one.
        CAGC_SpeechEnh vec4, vec8, scalar;
        vec4.UseVectorBins(true, false);
        scalar.UseVectorBins(false);
        std::vector<float> out[3];
        CAGC_SpeechEnh* const all[] = {&vec4, &vec8, &scalar};
        for (int v = 0; v < 3; ++v) {
            CAGC_SpeechEnh* e = all[v];
            e->Init(EnhSetup(rate, channels));
            e->SetCurve({{0, 2}, {50, 2}});
            e->SetUse(true);
            e->SetVadGate(true);
            e->SetReduc(0.8);
            out[v] = Process(*e, x);
        }
        for (int v = 0; v < 2; ++v) {
            const char* width = v ? "eight" : "four";
            ASSERT_EQ(out[v].size(), out[2].size());
            EXPECT_EQ(std::memcmp(out[v].data(), out[2].data(), out[v].size() * sizeof(float)), 0)
                << rate << " Hz, " << channels << " channels, " << width;
            for (int c = 0; c < channels; ++c) {
                EXPECT_EQ(all[v]->GetGainDb(c), scalar.GetGainDb(c)) << width;
                EXPECT_EQ(all[v]->LastSpeechFlag(c), scalar.LastSpeechFlag(c)) << width;
            }
        }
    }
}

} // namespace

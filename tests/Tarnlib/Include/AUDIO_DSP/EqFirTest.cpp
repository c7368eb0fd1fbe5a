/*
 * Checks the FIR low-cut filter and the tone control: sizes and delay for each rate, gains,
 * channel separation and a longer run transform. Signals go through whole blocks in place, and
 * gains are read by comparing a test tone's amplitude before and after, once the filter has
 * settled. Block lengths and delays count interleaved samples, so with two channels they cover
 * both. A filter is initialised first, then given its curve, then fed in order, because its output
 * depends on earlier blocks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "DspTestUtil.h"
#include "GraphicEqFIR.h"
#include "LowCutFilter.h"

using namespace dsptest;

namespace {

// Runs a signal (interleaved) through the filter block by block; returns the output.
template<class F> std::vector<float> Filter(F& f, std::vector<float> x)
{
    const int b = f.GetBlockLen();
    // Pads with zeros up to whole blocks: 1000 samples with a block of 256 become 1024. The output
    // can therefore be longer than the input, and it still contains the filter's delay.
    x.resize((x.size() + b - 1) / b * b, 0.0f);
    for (size_t i = 0; i < x.size(); i += b)
        f.ProcessBlock(x.data() + i);
    return x;
}

EqFirSetup EqSetup(int rate, int channels, int mode = 0)
{
    EqFirSetup s;
    s.rate = rate;
    s.channels = channels;
    s.overlapMode = mode;
    return s;
}

TEST(EqFir, SizesFollowTheRate)
{
    struct Case {
        int rate, n;
    } cases[] = {{8000, 1024}, {16000, 2048}, {44100, 8192}, {48000, 8192}};
    for (const auto& c : cases) {
        LowCutFilter f;
        f.Init(EqSetup(c.rate, 1));
        ASSERT_TRUE(f.IsReady());
        EXPECT_EQ(f.GetN(), c.n) << c.rate;
        EXPECT_EQ(f.GetBlockLen(), c.n / 4);
        // For 8000 Hz the size of 1024 gives blocks of 256 and a delay of 383 samples.
        EXPECT_EQ(f.GetDelay(), 3 * c.n / 8 - 1);
    }
    const double bands[] = {750, 1500, 3000};
    // The tone control's own rule asks for little; the minimum for the rate decides.
    for (const auto& c : {Case {8000, 1024}, Case {11025, 1024}, Case {11026, 2048}, Case {44100, 4096}}) {
        EqFirSetup s = EqSetup(c.rate, 1, 0);
        s.bandCount = 3;
        s.bands = bands;
        CGraphicEqFIR g;
        g.Init(s);
        EXPECT_EQ(g.GetN(), c.n) << c.rate;
    }
    EqFirSetup s = EqSetup(44100, 2, 1);
    s.bandCount = 3;
    s.bands = bands;
    CGraphicEqFIR g;
    g.Init(s);
    EXPECT_EQ(g.GetN(), 4096);
    EXPECT_EQ(g.GetBlockLen(), 4096);            // frame of 2 x 4096, half of it per block
    EXPECT_EQ(g.GetDelay(), 2 * (4096 / 4 - 1)); // channels x (D - 1)
}

TEST(EqFir, ImpulseComesOutDelayedWhetherOnOrOff)
{
    for (int channels : {1, 2}) {
        for (bool use : {true, false}) {
            LowCutFilter f;
            f.Init(EqSetup(8000, channels));
            // Switched off, the filter must still delay by the same amount, so that toggling it
            // does not shift the sound in time.
            f.SetUse(use);
            std::vector<float> x(8 * f.GetBlockLen(), 0.0f);
            // Frame 10 of the first channel. In mono at 8000 Hz the impulse is expected at 10 +
            // 383 = 393, well inside the 8 blocks; every other output sample, including the second
            // channel's, must stay near zero.
            x[10 * channels] = 1.0f; // first channel
            const auto y = Filter(f, x);
            for (size_t i = 0; i < y.size(); ++i) {
                const float want = i == size_t(10 * channels + f.GetDelay()) ? 1.0f : 0.0f;
                ASSERT_NEAR(y[i], want, 1e-6) << "ch " << channels << " use " << use << " at " << i;
            }
        }
    }
}

TEST(EqFir, LowCutGainsOfTestTonesFollowTheDesign)
{
    // fc 125 Hz, slope 48 dB at 8 kHz: -48 dB at fc/2, 0 dB from fc up; steeper below.
    LowCutFilter f;
    f.Init(EqSetup(8000, 1));
    f.SetCutOff(125.0f, 48);
    struct Case {
        // Halving the frequency once more below 62.5 Hz doubles the loss to -96 dB; so little is
        // left there that the tolerance is wide.
        double freq, wantDb, tol;
    } cases[] = {{62.5, -48, 6}, {93.75, -16, 2}, {31.25, -96, 40}, {250, 0, 0.5}, {1000, 0, 0.2}, {3000, 0, 0.2}};
    for (const auto& c : cases) {
        // A fresh filter per tone keeps the tail of the previous one out of the measurement.
        LowCutFilter g;
        g.Init(EqSetup(8000, 1));
        g.SetCutOff(125.0f, 48);
        const size_t n = 8000 * 2;
        const auto y = Filter(g, Tone(c.freq, 8000, n, 0.5));
        // Leaves out the delay and the start-up, where the tone has not yet reached its steady
        // level.
        const size_t from = 4000 + g.GetDelay();
        const double gain
            = AmplitudeAt(y, c.freq, 8000, from, n - 2000, 1, 0) / 0.5; // phase-free amplitude of the delayed tone
        EXPECT_NEAR(Db(gain), c.wantDb, c.tol) << c.freq << " Hz";
    }
}

TEST(EqFir, ToneControlBandGains)
{
    const double bands[] = {750, 1500, 3000};
    const float gains[] = {-6, 0, 6};
    struct Case {
        double freq, wantDb, tol;
    } cases[] = {{300, -6, 0.5}, {1500, 0, 0.5}, {4500, 6, 0.5}, {1125, -3, 1.0}};
    for (const auto& c : cases) {
        EqFirSetup s = EqSetup(16000, 1, 1);
        s.bandCount = 3;
        s.bands = bands;
        CGraphicEqFIR g;
        g.Init(s);
        g.SetBandGains(gains);
        const size_t n = 16000 * 2;
        const auto y = Filter(g, Tone(c.freq, 16000, n, 0.25));
        const double gain = AmplitudeAt(y, c.freq, 16000, 8000, n - 4000) / 0.25;
        EXPECT_NEAR(Db(gain), c.wantDb, c.tol) << c.freq << " Hz";
    }
}

TEST(EqFir, BandGainOfMinus48MeansMinus96)
{
    const double bands[] = {750, 1500, 3000};
    const float gains[] = {-48, 0, 0};
    EqFirSetup s = EqSetup(8000, 1);
    s.bandCount = 3;
    s.bands = bands;
    CGraphicEqFIR g;
    g.Init(s);
    g.SetBandGains(gains);
    const size_t n = 16000;
    const auto y = Filter(g, Tone(300, 8000, n, 0.5));
    // A plain -48 dB would fail this limit, so the test tells the two meanings apart without
    // needing the exact depth.
    EXPECT_LT(Db(AmplitudeAt(y, 300, 8000, 6000, n - 2000) / 0.5), -70.0);
}

TEST(EqFir, StereoSilentChannelStaysSilent)
{
    LowCutFilter f;
    f.Init(EqSetup(16000, 2));
    f.SetCutOff(200.0f, 24);
    const size_t frames = 16000;
    const auto t = Tone(440, 16000, frames, 0.8);
    std::vector<float> x(2 * frames, 0.0f);
    for (size_t i = 0; i < frames; ++i)
        x[2 * i] = t[i];
    const auto y = Filter(f, x);
    double leftPeak = 0, rightPeak = 0;
    for (size_t i = 0; i < frames; ++i) {
        leftPeak = std::max(leftPeak, double(std::fabs(y[2 * i])));
        rightPeak = std::max(rightPeak, double(std::fabs(y[2 * i + 1])));
    }
    // The tone lies above the cut-off and must come through; without this check a filter that
    // returned only zeros would pass.
    EXPECT_GT(leftPeak, 0.7);
    EXPECT_LT(rightPeak, 1e-6);
}

// A run transform longer than the design gives the design's own filter: the same delay, and
// on recorded speech the output of the design-length blocks within -100 dB of its peak, also
// across a change of the curve between blocks and with the filter switched off.
TEST(EqFir, LongerRunTransformFiltersAsTheDesignLength)
{
    const std::vector<int16_t> judge = SampleSpeech("judge.wav"), plaintiff = SampleSpeech("plaintiff.wav");
    // The loop below reads 40000 samples from both recordings without a bound check, so shorter
    // ones must stop the test here.
    ASSERT_GT(judge.size(), 40000u);
    ASSERT_GT(plaintiff.size(), 40000u);
    struct Case {
        int rate, channels, mode, factor;
        bool use;
    } cases[] = {{16000, 1, 0, 2, true}, {16000, 1, 0, 4, true}, {8000, 1, 1, 2, true}, {44100, 1, 2, 2, true},
        {16000, 2, 0, 2, true}, {22050, 2, 1, 4, true}, {16000, 1, 0, 2, false}};
    const size_t frames = 40000;
    for (const auto& c : cases) {
        std::vector<float> x(frames * c.channels);
        for (size_t i = 0; i < frames; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
                x[i * c.channels + ch] = float((ch ? plaintiff : judge)[i]) / 32768.0f;
        LowCutFilter design, run;
        EqFirSetup s = EqSetup(c.rate, c.channels, c.mode);
        design.Init(s);
        // Set after the first filter is initialised, so just the second one runs with the longer
        // transform.
        s.runFactor = c.factor;
        run.Init(s);
        ASSERT_GT(run.GetBlockLen(), design.GetBlockLen());
        ASSERT_EQ(run.GetDelay(), design.GetDelay());
        // Both filters take the same stretches of input between two changes of the curve.
        const size_t unit = std::lcm(size_t(design.GetBlockLen()), size_t(run.GetBlockLen()));
        std::vector<float> a = x, b = x;
        a.resize((a.size() + unit - 1) / unit * unit, 0.0f);
        b.resize(a.size(), 0.0f);
        for (size_t part = 0; part < a.size(); part += unit) {
            // The first stretch runs at 90 Hz with slope 18, the later ones at 150 Hz with slope
            // 24, so the change falls between the first two.
            const float cut = part ? 150.0f : 90.0f;
            for (LowCutFilter* f : {&design, &run}) {
                f->SetCutOff(cut, part ? 24 : 18);
                f->SetUse(c.use);
                float* y = (f == &design ? a : b).data() + part;
                for (size_t i = 0; i < unit; i += size_t(f->GetBlockLen()))
                    f->ProcessBlock(y + i);
            }
        }
        double peak = 0, diff = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            peak = std::max(peak, double(std::fabs(a[i])));
            diff = std::max(diff, double(std::fabs(a[i] - b[i])));
        }
        ASSERT_GT(peak, 0.05) << c.rate;
        // A factor of 1e-5 is -100 dB; with a peak of 0.5 the two outputs may differ by less than
        // 0.000005.
        EXPECT_LT(diff, peak * 1e-5) << c.rate << " Hz, " << c.channels << " ch, factor " << c.factor;
    }
}

TEST(EqFir, NotReadyFilterLeavesTheBlockAlone)
{
    CGraphicEqFIR g;
    EqFirSetup s = EqSetup(8000, 1); // no bands: resolution 0
    g.Init(s);
    EXPECT_FALSE(g.IsReady());
    // Three samples are far less than a block, so the call must return without treating the
    // pointer as a full one.
    std::vector<float> x = {0.5f, -0.25f, 0.125f};
    g.ProcessBlock(x.data());
    EXPECT_EQ(x[0], 0.5f);
    EXPECT_EQ(x[1], -0.25f);
}

} // namespace

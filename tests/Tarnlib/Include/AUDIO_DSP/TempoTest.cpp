#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "DspTestUtil.h"
#include "LagCorrelation.h"
#include "TempoConv.h"
#include "TimeStretch.h"

using namespace dsptest;

namespace {

// Runs a whole PCM stream through a converter, handing out everything (flush at the end).
std::vector<uint8_t> Convert(CTempoConv& tc, const std::vector<uint8_t>& in, size_t chunk, uint64_t* srcTotal = nullptr)
{
    std::vector<uint8_t> out, buf(1 << 18);
    uint64_t src = 0;
    for (size_t pos = 0;; pos += chunk) {
        const bool last = pos + chunk >= in.size();
        const size_t n = last ? in.size() - pos : chunk;
        uint32_t got = 0, used = 0;
        tc.Convert(in.data() + pos, uint32_t(n), buf.data(), &got, &used, last);
        for (;;) {
            out.insert(out.end(), buf.begin(), buf.begin() + got);
            src += used;
            if (!got)
                break;
            tc.Convert(nullptr, 0, buf.data(), &got, &used, last);
        }
        if (last)
            break;
    }
    if (srcTotal)
        *srcTotal = src;
    return out;
}

TimeStretchSetup StretchSetup(int rate, int channels, double speed)
{
    TimeStretchSetup s;
    s.rate = rate;
    s.channels = channels;
    s.speed = speed;
    return s;
}

TEST(TimeStretch, SizesAndDelayAt44k)
{
    CTimeStretch ts;
    ts.Init(StretchSetup(44100, 2, 1.25));
    ASSERT_TRUE(ts.IsReady());
    EXPECT_EQ(ts.GetOutHopLen(), 400 * 2);
    EXPECT_EQ(ts.GetInHopLen(), 500 * 2);
    EXPECT_EQ(ts.GetDelay(), 948 * 2);
    EXPECT_EQ(ts.GetFlushLen(), 0);
}

TEST(TimeStretch, SimilaritySearchIsTheLinearCorrelationOverInRangeSamples)
{
    // Against a direct time-domain correlation of the reference with the buffer. With the
    // reference matching the buffer at a large lag, a comparison that wrapped around the
    // buffer would pick a different lag.
    for (int rate : {8000, 16000, 44100}) {
        CTimeStretch ts;
        ts.Init(StretchSetup(rate, 1, 1.5));
        const int L = ts.GetOverlap(), S2 = ts.GetSearchLen();
        const auto noise = Noise(size_t(ts.GetInHopLen()) * 400, 0.5, unsigned(rate));
        std::vector<float> out(ts.GetOutHopLen());
        int checked = 0;
        for (size_t pos = 0; pos + ts.GetInHopLen() <= noise.size(); pos += ts.GetInHopLen()) {
            ts.ProcessHop(noise.data() + pos, out.data());
            if (pos < size_t(ts.GetInHopLen()) * 20)
                continue;
            const auto& buf = ts.Buffer();
            const auto& ref = ts.Reference();
            int best = -1;
            double bestV = 0;
            for (int l = 0; l < S2; ++l) {
                double v = 0;
                for (int n = 0; n < 2 * L; ++n)
                    v += ref[n] * buf[n + l];
                if (best < 0 || v > bestV + 1e-9 * std::fabs(bestV)) {
                    bestV = v;
                    best = l;
                }
            }
            ASSERT_EQ(ts.FindBestLag(), best) << rate;
            if (++checked == 5)
                break;
        }
        EXPECT_EQ(checked, 5);
    }
}

// The two-pass search (single precision, then double) against the direct correlation on
// every hop of signals that stress it differently: periodic ones with many near-equal peaks,
// sharp pulses, silence (all scores zero: the first lag wins), and material in 16-bit sample
// units as the play loop feeds it. Hops whose two best direct scores are too close to
// separate are skipped.
struct SearchSignal {
    const char* name;
    std::vector<float> (*make)(size_t n, double rate);
};

const SearchSignal kSearchSignals[] = {
    {"noise", [](size_t n, double) { return Noise(n, 0.5, 7); }},
    {"tone", [](size_t n, double rate) { return Tone(440.0, rate, n, 0.5); }},
    {"loud tone", [](size_t n, double rate) { return Tone(1234.5, rate, n, 30000.0); }},
    {"pulses",
        [](size_t n, double rate) {
            std::vector<float> v(n, 0.0f);
            for (size_t i = 0; i < n; i += size_t(rate / 137.0))
                v[i] = 20000.0f;
            return v;
        }},
    {"silence then tone",
        [](size_t n, double rate) {
            std::vector<float> v = Tone(300.0, rate, n, 0.3);
            std::fill(v.begin(), v.begin() + std::ptrdiff_t(n / 2), 0.0f);
            return v;
        }},
    {"chirp bursts",
        [](size_t n, double rate) {
            std::vector<float> v(n);
            double ph = 0;
            for (size_t i = 0; i < n; ++i) {
                const double t = double(i) / rate;
                ph += 2 * 3.14159265358979 * (100.0 + 400.0 * std::fmod(t, 0.37)) / rate;
                v[i] = std::fmod(t, 0.5) < 0.3 ? float(8000.0 * std::sin(ph)) : 0.0f;
            }
            return v;
        }},
};

TEST(TimeStretch, FastSearchEqualsDirectSearchOnEveryHop)
{
    for (const auto& sig : kSearchSignals) {
        for (int rate : {8000, 16000, 44100}) {
            for (double speed : {0.5, 1.5, 3.0}) {
                CTimeStretch ts;
                ts.Init(StretchSetup(rate, 1, speed));
                const int L = ts.GetOverlap(), S2 = ts.GetSearchLen();
                const auto in = sig.make(size_t(ts.GetInHopLen()) * 120, rate);
                std::vector<float> out(ts.GetOutHopLen());
                int compared = 0;
                for (size_t pos = 0; pos + ts.GetInHopLen() <= in.size(); pos += ts.GetInHopLen()) {
                    ts.ProcessHop(in.data() + pos, out.data());
                    // Plain pointers: this sum is most of the test's time where the test's own
                    // code is built without optimisation (the sanitizer trees).
                    const double* buf = ts.Buffer().data();
                    const double* ref = ts.Reference().data();
                    std::vector<double> v(S2, 0.0);
                    double scale = 0;
                    for (int l = 0; l < S2; ++l) {
                        double sum = 0;
                        for (int n = 0; n < 2 * L; ++n)
                            sum += ref[n] * buf[n + l];
                        v[l] = sum;
                        scale = std::max(scale, std::fabs(sum));
                    }
                    const int best = int(std::max_element(v.begin(), v.end()) - v.begin());
                    double second = -std::numeric_limits<double>::infinity();
                    for (int l = 0; l < S2; ++l)
                        if (l != best)
                            second = std::max(second, v[l]);
                    if (scale > 0 && v[best] - second < 1e-9 * scale)
                        continue;
                    ASSERT_EQ(ts.FindBestLag(), best) << sig.name << " rate " << rate << " speed " << speed;
                    ++compared;
                }
                EXPECT_GT(compared, 3) << sig.name << " rate " << rate << " speed " << speed;
            }
        }
    }
}

// The single-precision first pass of the search, vector and plain, on sizes that leave
// remainders (lags not a multiple of four, lengths not of eight or sixteen): each score is
// the double-precision sum within the rounding bound the search relies on.
TEST(TimeStretch, LagCorrelationStaysWithinItsRoundingBound)
{
    using Kernel = void (*)(const float*, int, const float*, int, float*);
    const std::pair<const char*, Kernel> kernels[] = {{"vector", CorrelateLags}, {"plain", CorrelateLagsPlain}};
    for (const auto& [name, kernel] : kernels) {
        for (const auto& [n, lags] : {std::pair {200, 112}, {800, 448}, {37, 13}, {8, 1}, {5, 7}, {24, 6}}) {
            const auto r = Noise(size_t(n), 20000.0, unsigned(n));
            const auto b = Noise(size_t(n + lags - 1), 20000.0, unsigned(lags));
            std::vector<float> out(size_t(lags), -1.0f);
            kernel(r.data(), n, b.data(), lags, out.data());
            double er = 0, eb = 0;
            for (float x : r)
                er += double(x) * x;
            for (float x : b)
                eb += double(x) * x;
            const double bound = (n + 3) * 0x1p-24 * std::sqrt(er * eb);
            for (int l = 0; l < lags; ++l) {
                double v = 0;
                for (int i = 0; i < n; ++i)
                    v += double(r[size_t(i)]) * b[size_t(l + i)];
                ASSERT_NEAR(out[size_t(l)], v, bound) << name << " n " << n << " lag " << l;
            }
        }
    }
}

struct StretchCase {
    int rate;
    double speed;
};

class TempoPitch : public ::testing::TestWithParam<StretchCase> { };

TEST_P(TempoPitch, KeepsPitchAndScalesDuration)
{
    const auto c = GetParam();
    const WAVEFORMATEX fmt = WFmtPcm(1, c.rate, 16);
    CTempoConv tc(&fmt, true);
    tc.SetChunkLimits(uint32_t(fmt.nAvgBytesPerSec / 33), uint32_t(fmt.nAvgBytesPerSec));
    ASSERT_EQ(tc.SetSpeed(c.speed, false), 1);
    const double f0 = 220.0;
    const size_t n = size_t(c.rate) * 6;
    const auto in = ToPcm16(Tone(f0, c.rate, n, 0.5));
    uint64_t src = 0;
    const auto out = FromPcm16(Convert(tc, in, fmt.nAvgBytesPerSec / 33, &src));
    const double wantLen = n / c.speed;
    EXPECT_NEAR(double(out.size()), wantLen, 0.02 * wantLen + 2.0 * c.rate * 0.06);
    EXPECT_EQ(src, in.size()); // every source byte is accounted for once
    const size_t from = out.size() / 4, to = out.size() * 3 / 4;
    const double f = DominantFrequency(out, c.rate, from, to, 100, 500, 1.0);
    EXPECT_NEAR(f, f0, 3.0) << "speed " << c.speed;
    // The level holds everywhere (no cancellation where segments are joined).
    const size_t win = size_t(c.rate) / 10;
    for (size_t w = from; w + win < to; w += win)
        ASSERT_NEAR(Rms(out, w, w + win), 0.5 / std::sqrt(2.0), 0.03) << "at " << w;
}

INSTANTIATE_TEST_SUITE_P(Speeds, TempoPitch,
    ::testing::Values(StretchCase {8000, 0.5}, StretchCase {8000, 1.5}, StretchCase {16000, 0.75},
        StretchCase {16000, 1.25}, StretchCase {16000, 2.0}, StretchCase {16000, 3.0}, StretchCase {44100, 1.5},
        StretchCase {48000, 0.5}));

TEST(TempoConv, FirstOutputIsTheFirstInput)
{
    // The stretch's leading delay is skipped: a click at input time t comes out at t / speed.
    const WAVEFORMATEX fmt = WFmtPcm(1, 16000, 16);
    for (double speed : {0.5, 1.5}) {
        CTempoConv tc(&fmt, true);
        tc.SetChunkLimits(960, 1 << 16);
        tc.SetSpeed(speed, false);
        std::vector<float> x(16000, 0.0f);
        for (int i = 4000; i < 4040; ++i)
            x[i] = 0.8f;
        const auto out = FromPcm16(Convert(tc, ToPcm16(x), 960));
        size_t first = 0;
        while (first < out.size() && std::fabs(out[first]) < 0.2f)
            ++first;
        // Segments are taken up to the search length late, so content comes out up to that much
        // (in output time) early, never late by more than a hop.
        const double search = speed < 1 ? 224.0 / speed : 224.0;
        EXPECT_GE(double(first), 4000 / speed - search - 200) << speed;
        EXPECT_LE(double(first), 4000 / speed + 200) << speed;
    }
}

double LargestStep(const std::vector<float>& v)
{
    double m = 0;
    for (size_t i = 1; i < v.size(); ++i)
        m = std::max(m, double(std::fabs(v[i] - v[i - 1])));
    return m;
}

std::vector<float> TwoTones(int rate, size_t n)
{
    auto v = Tone(220.0, rate, n, 0.45);
    const auto b = Tone(347.0, rate, n, 0.45, 1.0);
    for (size_t i = 0; i < n; ++i)
        v[i] += b[i];
    return v;
}

// Segments are joined by cross-fades, so no output step may be much larger than the input's
// own: a jump where the end flush or a speed change continues the stream is an audible click.
// Speeds listed after the first are set every `every` input samples, without a reset.
struct StepCase {
    int rate;
    std::vector<double> speeds;
    size_t every;
};

TEST(TempoConv, OutputStaysContinuousAtTheEndAndAtSpeedChanges)
{
    const StepCase cases[] = {{8000, {0.5}, 0}, {8000, {1.5}, 0}, {8000, {3.0}, 0}, {16000, {1.25}, 0},
        {44100, {1.5}, 0}, {44100, {0.75}, 0}, {8000, {1.5, 0.75, 2.0, 1.0, 3.0, 0.5, 1.5}, 2400},
        {16000, {1.5, 0.75, 2.0, 1.0, 3.0, 0.5, 1.5}, 4800}, {44100, {0.5, 2.0, 1.25, 1.0, 1.5}, 13230}};
    for (const auto& c : cases) {
        const WAVEFORMATEX fmt = WFmtPcm(1, c.rate, 16);
        CTempoConv tc(&fmt, true);
        const uint32_t block = uint32_t(fmt.nAvgBytesPerSec / 33) & ~1u;
        tc.SetChunkLimits(block, 1 << 18);
        tc.SetSpeed(c.speeds[0], false);
        const size_t n = size_t(c.rate) * 2 + 123;
        const auto x = TwoTones(c.rate, n);
        const auto in = ToPcm16(x);
        std::vector<uint8_t> out, buf(1 << 18);
        size_t next = 1;
        for (size_t pos = 0; pos < in.size(); pos += block) {
            if (c.every && next < c.speeds.size() && pos / 2 >= next * c.every) {
                ASSERT_EQ(tc.SetSpeed(c.speeds[next++], false), 1);
            }
            const bool last = pos + block >= in.size();
            const uint32_t len = uint32_t(std::min<size_t>(block, in.size() - pos));
            uint32_t got = 0, used = 0;
            tc.Convert(in.data() + pos, len, buf.data(), &got, &used, last);
            while (got) {
                out.insert(out.end(), buf.begin(), buf.begin() + got);
                tc.Convert(nullptr, 0, buf.data(), &got, &used, last);
            }
        }
        const auto y = FromPcm16(out);
        ASSERT_GT(y.size(), n / 4);
        EXPECT_LE(LargestStep(y), 1.1 * LargestStep(x)) << c.rate << " Hz, first speed " << c.speeds[0];
    }
}

TEST(TempoConv, UnitSpeedPassesThroughWithEitherMethod)
{
    const WAVEFORMATEX fmt = WFmtPcm(2, 8000, 16);
    for (bool pitch : {true, false}) {
        CTempoConv tc(&fmt, pitch);
        tc.SetChunkLimits(480, 4800);
        const auto in = ToPcm16(Noise(4800, 0.5));
        std::vector<uint8_t> out(8192);
        uint32_t got = 0, used = 0;
        tc.Convert(in.data(), 960, out.data(), &got, &used, false);
        EXPECT_EQ(got, 480u);
        EXPECT_EQ(used, 480u);
        EXPECT_TRUE(std::equal(in.begin(), in.begin() + 480, out.begin()));
    }
}

TEST(TempoConv, PlainMethodDoublesOrDropsFrames)
{
    const WAVEFORMATEX fmt = WFmtPcm(1, 8000, 16);
    std::vector<uint8_t> in(200);
    for (size_t i = 0; i < 100; ++i) {
        in[2 * i] = uint8_t(i);
        in[2 * i + 1] = 0;
    }
    {
        CTempoConv tc(&fmt, false);
        tc.SetChunkLimits(200, 1000);
        tc.SetSpeed(0.5, false);
        std::vector<uint8_t> out(1000);
        uint32_t got = 0, used = 0;
        tc.Convert(in.data(), 200, out.data(), &got, &used, true);
        ASSERT_EQ(got, 400u);
        EXPECT_EQ(used, 200u);
        for (size_t i = 0; i < 200; ++i)
            ASSERT_EQ(out[2 * i], uint8_t(i / 2)) << i;
    }
    {
        CTempoConv tc(&fmt, false);
        tc.SetChunkLimits(200, 1000);
        tc.SetSpeed(2.0, false);
        std::vector<uint8_t> out(1000);
        uint32_t got = 0, used = 0;
        tc.Convert(in.data(), 200, out.data(), &got, &used, true);
        ASSERT_EQ(got, 100u);
        for (size_t i = 0; i < 50; ++i)
            ASSERT_EQ(out[2 * i], uint8_t(2 * i)) << i;
    }
}

TEST(TempoConv, SpeedsOutsideTheRangeAreClampedAndNeverDivideByZero)
{
    const WAVEFORMATEX fmt = WFmtPcm(1, 8000, 16);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double in, want;
    } cases[] = {
        {0.0, 0.5}, {-2.0, 0.5}, {1e-9, 0.5}, {100.0, 3.0}, {nan, 1.0}, {std::numeric_limits<double>::infinity(), 1.0}};
    for (bool pitch : {true, false}) {
        for (const auto& c : cases) {
            CTempoConv tc(&fmt, pitch);
            tc.SetChunkLimits(480, 1 << 16);
            tc.SetSpeed(1.5, false);
            EXPECT_EQ(tc.SetSpeed(c.in, false), 1);
            EXPECT_EQ(tc.GetSpeed(), c.want);
            const auto in = ToPcm16(Tone(300, 8000, 8000));
            const auto out = Convert(tc, in, 480);
            EXPECT_NEAR(double(out.size()), in.size() / c.want, in.size() * 0.05 + 2000) << c.in;
        }
    }
    // Tiny calls at a speed close to 1 find nothing to drop: the frames pass unchanged.
    CTempoConv tc(&fmt, false);
    tc.SetChunkLimits(2, 100);
    tc.SetSpeed(1.01, false);
    const uint8_t two[4] = {1, 2, 3, 4};
    uint8_t out[16];
    uint32_t got = 0, used = 0;
    tc.Convert(two, 4, out, &got, &used, true);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(used, 2u);
}

TEST(TempoConv, StereoComesOutAsIdenticalChannels)
{
    const WAVEFORMATEX fmt = WFmtPcm(2, 16000, 16);
    CTempoConv tc(&fmt, true);
    tc.SetChunkLimits(1920, 1 << 16);
    tc.SetSpeed(1.5, false);
    const auto l = Tone(300, 16000, 16000, 0.4), r = Tone(700, 16000, 16000, 0.2);
    std::vector<float> x(32000);
    for (size_t i = 0; i < 16000; ++i) {
        x[2 * i] = l[i];
        x[2 * i + 1] = r[i];
    }
    const auto out = Convert(tc, ToPcm16(x), 1920);
    ASSERT_GT(out.size(), 4000u);
    // All but the raw remainder of less than one hop that the end of the stream passes on.
    for (size_t i = 0; i + 3 < out.size() - 4 * 400; i += 4) {
        ASSERT_EQ(out[i], out[i + 2]);
        ASSERT_EQ(out[i + 1], out[i + 3]);
    }
}

TEST(TempoConv, SetSpeedWithTheCurrentSpeedKeepsTheBufferedAudio)
{
    const WAVEFORMATEX fmt = WFmtPcm(1, 8000, 16);
    CTempoConv tc(&fmt, true);
    tc.SetChunkLimits(4000, 1 << 16);
    tc.SetSpeed(1.5, false);
    const auto in = ToPcm16(Tone(300, 8000, 1000));
    tc.Convert(in.data(), 400, nullptr, nullptr, nullptr, false); // one hop and a bit
    const uint32_t held = tc.GetInHeld() + tc.GetOutHeld();
    EXPECT_GT(held, 0u);
    EXPECT_EQ(tc.SetSpeed(1.5, true), 1);
    EXPECT_EQ(tc.GetInHeld() + tc.GetOutHeld(), held);
    // Still skipping the start delay: a change that must not interrupt is refused.
    EXPECT_EQ(tc.SetSpeed(2.0, true), 0);
    EXPECT_EQ(tc.SetSpeed(2.0, false), 1);
    EXPECT_EQ(tc.GetSpeed(), 2.0);
}

TEST(TempoConv, ReportedLatencyMatchesTheMeasuredLag)
{
    // Fed frame by frame: how far the output (in input time) lags what went in, at most.
    const WAVEFORMATEX fmt = WFmtPcm(1, 16000, 16);
    for (double speed : {0.5, 1.5, 3.0}) {
        CTempoConv tc(&fmt, true);
        tc.SetChunkLimits(64, 1 << 16);
        tc.SetSpeed(speed, false);
        const auto in = ToPcm16(Noise(32000, 0.3));
        std::vector<uint8_t> buf(1 << 16);
        double fed = 0, outSamples = 0, maxLag = 0;
        for (size_t pos = 0; pos < in.size(); pos += 2) {
            uint32_t got = 0, used = 0;
            tc.Convert(in.data() + pos, 2, buf.data(), &got, &used, false);
            fed += 1;
            while (got) {
                outSamples += got / 2;
                tc.Convert(nullptr, 0, buf.data(), &got, &used, false);
            }
            maxLag = std::max(maxLag, fed - outSamples * speed);
        }
        const double lagSec = maxLag / 16000.0;
        // The reported latency is in output time: stretch delay plus one hop.
        // Input goes in frame by frame and comes out a hand-out chunk (32 samples) at a time.
        const double chunkSec = 32.0 / 16000.0;
        EXPECT_LE(lagSec, tc.GetDelaySec() + chunkSec + 1.0 / 16000) << speed;
        if (speed > 1)
            EXPECT_NEAR(lagSec, tc.GetDelaySec(), chunkSec + 1.0 / 16000) << speed;
        else
            EXPECT_GT(lagSec, 0.4 * tc.GetDelaySec()) << speed;
    }
}

} // namespace

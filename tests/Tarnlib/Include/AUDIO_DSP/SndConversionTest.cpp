// The stream conversion: the filter chosen by ratio, silence of the placeholder rate, block-wise
// output equal to one piece, a sweep against sox's resampler and the energy that folds back
// below the new Nyquist frequency.
#include "DspTestUtil.h"
#include "SndConversion.h"
#include "WFmtUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Format tag 3 marks IEEE float samples; the block size and byte rate of 32-bit PCM hold for it
// unchanged.
WAVEFORMATEX Float(int channels, int rate)
{
    WAVEFORMATEX f = WFmtPcm(channels, rate, 32);
    f.wFormatTag = 3;
    return f;
}

// Converts the whole source in output blocks of block frames, the window gathered from the
// source with silence outside it.
template<typename T>
std::vector<uint8_t> ConvertAll(SndConversion& c, const WAVEFORMATEX& src, const WAVEFORMATEX& dst,
    const std::vector<T>& in, int64_t outFrames, int64_t block)
{
    const uint8_t* s = reinterpret_cast<const uint8_t*>(in.data());
    const int64_t srcBytes = int64_t(in.size() * sizeof(T));
    std::vector<uint8_t> out(size_t(outFrames) * dst.nBlockAlign);
    // 8-bit PCM is unsigned with its zero line at 128; the wider formats are signed or float,
    // where zero bytes are silence.
    const uint8_t silence = src.wBitsPerSample == 8 ? 128 : 0;
    for (int64_t f = 0; f < outFrames; f += block) {
        const int64_t n = std::min(block, outFrames - f);
        // Both bounds are byte offsets and may lie outside the source: a stream from 48000 to
        // 44100 Hz in 16-bit mono starts at -14.
        const int64_t a = c.SrcStartForDst(f * dst.nBlockAlign);
        const int64_t b = c.SrcEndForDst((f + n) * dst.nBlockAlign);
        std::vector<uint8_t> win(size_t(b - a), silence);
        // Only the part that overlaps the source is copied; the rest of the window keeps the
        // silence it was filled with.
        for (int64_t i = std::max<int64_t>(a, 0); i < std::min(b, srcBytes); ++i)
            win[size_t(i - a)] = s[i];
        // Convert is given no lengths, so the two calls above are the only place where it can
        // learn the extent of the block. They must come before it, for the same block.
        c.Convert(win.data(), out.data() + f * dst.nBlockAlign);
    }
    return out;
}

// Copying the bytes avoids reading floats through a byte pointer; up to three bytes left over at
// the end are dropped.
std::vector<float> AsFloats(const std::vector<uint8_t>& b)
{
    std::vector<float> v(b.size() / 4);
    std::memcpy(v.data(), b.data(), v.size() * 4);
    return v;
}

TEST(SndConversion, FilterRowByRatio)
{
    // A whole ratio down, such as 44100 to 22050, steps over source frames and needs no
    // interpolation. A broken ratio down, such as 22050 to 8000, filters first and interpolates
    // cubically with step 1. Going up interpolates linearly, with any filter placed after it.
    struct {
        int from, to, taps;
        bool pre, post, cubic, linear;
        int step;
    } cases[] = {
        {44100, 22050, 10, true, false, false, false, 2}, {48000, 44100, 10, true, false, true, false, 1},
        {8000, 44100, 18, false, true, false, true, 1}, {44100, 11025, 20, true, false, false, false, 4},
        {22050, 8000, 14, true, false, true, false, 1},
        {8000, 48000, 0, false, false, false, true, 1}, // up by 6: no row, no filter
    };
    for (const auto& k : cases) {
        SndConversion c;
        const WAVEFORMATEX s = WFmtPcm(1, k.from, 16), d = WFmtPcm(1, k.to, 16);
        c.Init(&s, &d, 0, 0, 0);
        EXPECT_EQ(c.Taps(), k.taps) << k.from << "->" << k.to;
        EXPECT_EQ(c.PreFilter(), k.pre) << k.from << "->" << k.to;
        EXPECT_EQ(c.PostFilter(), k.post) << k.from << "->" << k.to;
        EXPECT_EQ(c.Cubic(), k.cubic) << k.from << "->" << k.to;
        EXPECT_EQ(c.Linear(), k.linear) << k.from << "->" << k.to;
        EXPECT_EQ(c.Step(), k.step) << k.from << "->" << k.to;
    }
    // History: 1 (cubic) + 5 (pre-filter) + 1.
    SndConversion c;
    const WAVEFORMATEX s = WFmtPcm(1, 48000, 16), d = WFmtPcm(1, 44100, 16);
    c.Init(&s, &d, 0, 0, 0);
    EXPECT_EQ(c.History(), 7);
    // Seven frames of history at 2 bytes each.
    EXPECT_EQ(c.SrcStartForDst(0), -14);
    // 441 output frames span 480 source frames; the window ends 9 frames beyond them, at byte 978.
    EXPECT_EQ(c.SrcEndForDst(2 * 441), 2 * (480 + 7 + 2));
    // One second in each format: 48000 and 44100 frames of 2 bytes.
    EXPECT_EQ(c.DstBytesForSrc(96000), 88200);
}

TEST(SndConversion, DownByMoreThanTheTableIsFiltered)
{
    SndConversion c;
    const WAVEFORMATEX s = Float(1, 48000), d = Float(1, 8000);
    c.Init(&s, &d, 0, 0, 0);
    EXPECT_TRUE(c.PreFilter());
    EXPECT_GT(c.Taps(), 100);
    // 48000 / 8000 is exactly 6, so each output frame falls on a source frame and no cubic step is
    // needed.
    EXPECT_EQ(c.Step(), 6);
    EXPECT_FALSE(c.Cubic());
}

TEST(SndConversion, PlaceholderRateGivesSilence)
{
    for (int bits : {8, 16}) {
        SndConversion c;
        const WAVEFORMATEX s = WFmtPcm(1, 1000, 16), d = WFmtPcm(2, 22050, bits);
        c.Init(&s, &d, 0, 0, 0);
        // The input is far from zero, so any of it that leaked into the output would show.
        const std::vector<int16_t> in(1000, 12345);
        const auto out = ConvertAll(c, s, d, in, 2205, 512);
        ASSERT_EQ(out.size(), size_t(2205 * d.nBlockAlign));
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [&](uint8_t b) { return b == (bits == 8 ? 128 : 0); }));
    }
}

TEST(SndConversion, SameRateConvertsTypeAndChannels)
{
    SndConversion c;
    const WAVEFORMATEX s = WFmtPcm(2, 22050, 16), d = WFmtPcm(1, 22050, 8);
    c.Init(&s, &d, 0, 0, 0);
    // Three stereo frames with equal channels, so mixing keeps the values: full positive becomes
    // 255, zero 128 and full negative 0.
    const std::vector<int16_t> in = {32767, 32767, 0, 0, -32768, -32768};
    const auto out = ConvertAll(c, s, d, in, 3, 2);
    EXPECT_EQ(out, (std::vector<uint8_t> {255, 128, 0}));
    // Weighted: only the left channel.
    c.Init(&s, &d, 1, 1.0, 0.0);
    // The channels are opposite, so an even mix would land near 128 in both frames; 255 and 0 can
    // come only from the left one. The second Init on the same object must also replace the
    // earlier mix.
    const std::vector<int16_t> in2 = {32767, -32768, -32768, 32767};
    EXPECT_EQ(ConvertAll(c, s, d, in2, 2, 2), (std::vector<uint8_t> {255, 0}));
}

TEST(SndConversion, BlockwiseEqualsOnePiece)
{
    struct {
        int from, to, chIn, chOut, bitsOut;
    } cases[] = {
        {48000, 44100, 2, 2, 16},
        {44100, 22050, 2, 1, 16},
        {8000, 44100, 1, 2, 16},
        {48000, 8000, 1, 1, 32},
    };
    for (const auto& k : cases) {
        const WAVEFORMATEX s = WFmtPcm(k.chIn, k.from, 16), d = WFmtPcm(k.chOut, k.to, k.bitsOut);
        // The tone is one run of values read as interleaved frames, so in stereo the two channels
        // get alternate values and differ from each other. For the first case that is 19200
        // values, or 9600 frames, which become 8820 output frames.
        const auto tone = dsptest::Tone(440, k.from, size_t(k.from / 5) * size_t(k.chIn), 0.8);
        std::vector<int16_t> in(tone.size());
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = int16_t(tone[i] * 32767);
        const int64_t outFrames = int64_t(in.size() / size_t(k.chIn)) * k.to / k.from;
        SndConversion a, b;
        a.Init(&s, &d, 0, 0, 0);
        b.Init(&s, &d, 0, 0, 0);
        const auto whole = ConvertAll(a, s, d, in, outFrames, outFrames);
        // b is initialised once and goes back to the start of the stream for each block size, so
        // its output may depend only on the position asked for, not on what it converted before.
        for (int64_t block : {1, 7, 441, 1000}) {
            const auto parts = ConvertAll(b, s, d, in, outFrames, block);
            EXPECT_EQ(parts, whole) << k.from << "->" << k.to << " in blocks of " << block;
        }
    }
}

std::string TempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string("sndconv_") + name)).string();
}

// sox's very-high-quality resampler as the reference.
std::vector<float> SoxRate(const std::vector<float>& in, int from, int to)
{
    const std::string a = TempPath("in.f32"), b = TempPath("out.f32");
    {
        // The inner scope closes the file, so all samples are on disk before sox opens it.
        std::ofstream f(a, std::ios::binary);
        f.write(reinterpret_cast<const char*>(in.data()), std::streamsize(in.size() * 4));
    }
    const std::string cmd = "sox -q -t raw -e floating-point -b 32 -c 1 -r " + std::to_string(from) + " '" + a
        + "' -t raw -e floating-point -b 32 '" + b + "' rate -v " + std::to_string(to);
    // ASSERT_EQ cannot be used in a function that returns a value. If sox fails and leaves no
    // file, the result is empty and the caller's size check ends the test.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream f(b, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(f)), {});
    std::filesystem::remove(a);
    std::filesystem::remove(b);
    std::vector<float> out(raw.size() / 4);
    std::memcpy(out.data(), raw.data(), out.size() * 4);
    return out;
}

// Best signal-to-difference ratio (dB) over the middle part when the reference is shifted by
// a fraction of a sample (the filters' delays differ).
double BestSnr(const std::vector<float>& ours, const std::vector<float>& ref)
{
    const size_t n = std::min(ours.size(), ref.size());
    double best = -100;
    // The shift runs from -1 to +1 sample in steps of 0.025.
    for (int t = -40; t <= 40; ++t) {
        const double d = t / 40.0;
        double sig = 0, err = 0;
        // Leaving out a tenth at each end skips the filters' edges and also keeps the reads of ref
        // in range: for n = 44100 and d = 1 the last i is 39689 and the highest index read is
        // 39691.
        for (size_t i = n / 10; i < n - n / 10; ++i) {
            const double x = i + d;
            const size_t j = size_t(std::floor(x));
            const double f = x - double(j);
            // Linear interpolation between neighbours: i = 100 with d = -0.25 gives x = 99.75, so
            // r is a quarter of ref[99] plus three quarters of ref[100].
            const double r = (1 - f) * ref[j] + f * ref[j + 1];
            sig += r * r;
            err += (ours[i] - r) * (ours[i] - r);
        }
        // A result of 30 dB means that the difference carries a thousandth of the reference's
        // power.
        best = std::max(best, 10 * std::log10(sig / err));
    }
    return best;
}

TEST(SndConversion, SweepCloseToSox)
{
    struct {
        int from, to;
        double topHz, minSnr;
    } cases[] = {
        {48000, 44100, 2000, 30}, {44100, 22050, 2000, 40},
        {8000, 44100, 1500, 25}, // linear interpolation of the widest step
    };
    for (const auto& k : cases) {
        const size_t n = size_t(k.from);
        std::vector<float> in(n);
        for (size_t i = 0; i < n; ++i) {
            const double t = double(i) / k.from;
            // The phase is the integral of the frequency 50 + (topHz - 50) * t, hence the half
            // before t * t; the sweep reaches topHz at the end of its one second.
            in[i] = float(0.5 * std::sin(2 * dsptest::kPi * (50 * t + (k.topHz - 50) / 2 * t * t)));
        }
        const WAVEFORMATEX s = Float(1, k.from), d = Float(1, k.to);
        SndConversion c;
        c.Init(&s, &d, 0, 0, 0);
        const auto ours = AsFloats(ConvertAll(c, s, d, in, int64_t(n) * k.to / k.from, 4096));
        const auto ref = SoxRate(in, k.from, k.to);
        ASSERT_GT(ref.size(), ours.size() / 2);
        EXPECT_GT(BestSnr(ours, ref), k.minSnr) << k.from << "->" << k.to;
    }
}

TEST(SndConversion, LittleAliasAt48kTo8k)
{
    // A 6 kHz tone lies above the new Nyquist frequency (4 kHz); unfiltered it would fold back
    // to 2 kHz at full level.
    const auto in = dsptest::Tone(6000, 48000, 48000, 0.5);
    const WAVEFORMATEX s = Float(1, 48000), d = Float(1, 8000);
    SndConversion c;
    c.Init(&s, &d, 0, 0, 0);
    const auto out = AsFloats(ConvertAll(c, s, d, in, 8000, 1000));
    // The first and last 1000 output samples are left out, where the filter window reaches into
    // the silence around the tone.
    EXPECT_LT(dsptest::AmplitudeAt(out, 2000, 8000, 1000, 7000), 0.5 * 0.01); // below -40 dB
    // A tone in the band passes.
    const auto pass = dsptest::Tone(1000, 48000, 48000, 0.5);
    // Guards against passing the alias check merely by muting everything; c starts again at
    // position 0 without another Init.
    const auto out2 = AsFloats(ConvertAll(c, s, d, pass, 8000, 1000));
    EXPECT_NEAR(dsptest::AmplitudeAt(out2, 1000, 8000, 1000, 7000), 0.5, 0.02);
}

} // namespace

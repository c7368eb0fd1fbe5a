// Signal helpers of the signal-processing tests: tones, noise, level and frequency measures.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <random>
#include <vector>

namespace dsptest {

constexpr double kPi = 3.14159265358979323846;

// The phase is in radians, and the first sample is amp * sin(phase).
inline std::vector<float> Tone(double freq, double rate, size_t n, double amp = 0.5, double phase = 0.0)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = float(amp * std::sin(2 * kPi * freq * i / rate + phase));
    return v;
}

// A fixed seed gives the same sequence on each run, so a failing test can be repeated.
inline std::vector<float> Noise(size_t n, double amp, unsigned seed = 1)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v)
        x = float(amp) * d(gen);
    return v;
}

// Amplitude of the component at freq over v[from, to) (least squares against sin and cos).
inline double AmplitudeAt(
    const std::vector<float>& v, double freq, double rate, size_t from, size_t to, size_t stride = 1, size_t offset = 0)
{
    // Correlates the signal with a sine and a cosine, which makes the result independent of phase.
    // The range counts frames: stride 2 with offset 1 measures the right channel of a stereo
    // signal.
    double s = 0, c = 0;
    size_t n = 0;
    for (size_t i = from; i < to; ++i) {
        const double x = v[i * stride + offset];
        s += x * std::sin(2 * kPi * freq * i / rate);
        c += x * std::cos(2 * kPi * freq * i / rate);
        ++n;
    }
    // A sine of amplitude 0.5 sums to about 0.5 * n / 2, so the factor 2 / n gives 0.5 back. This
    // is exact over whole cycles and close over many; an empty range gives NaN.
    return 2.0 * std::sqrt(s * s + c * c) / double(n);
}

inline double Rms(const std::vector<float>& v, size_t from, size_t to)
{
    double e = 0;
    for (size_t i = from; i < to; ++i)
        e += double(v[i]) * v[i];
    return to > from ? std::sqrt(e / double(to - from)) : 0.0;
}

// Takes a ratio of amplitudes, not of powers: 0.5 is about -6 dB, and 0 gives minus infinity.
inline double Db(double ratio)
{
    return 20.0 * std::log10(ratio);
}

// Frequency with the largest spectral magnitude in [lo, hi], searched in steps of `step` Hz.
inline double DominantFrequency(
    const std::vector<float>& v, double rate, size_t from, size_t to, double lo, double hi, double step = 1.0)
{
    // Starting below zero lets the first frequency win at once; on a tie the lower frequency
    // stays.
    double best = lo, bestA = -1;
    for (double f = lo; f <= hi; f += step) {
        const double a = AmplitudeAt(v, f, rate, from, to);
        if (a > bestA) {
            bestA = a;
            best = f;
        }
    }
    return best;
}

inline std::vector<uint8_t> ToPcm16(const std::vector<float>& v)
{
    std::vector<uint8_t> out(v.size() * 2);
    for (size_t i = 0; i < v.size(); ++i) {
        // Scales by 32767 while FromPcm16 divides by 32768, so a round trip turns 1.0 into about
        // 0.99997.
        int s = int(std::lround(v[i] * 32767.0));
        s = s > 32767 ? 32767 : s < -32768 ? -32768 : s;
        out[2 * i] = uint8_t(s);
        out[2 * i + 1] = uint8_t(unsigned(s) >> 8);
    }
    return out;
}

inline std::vector<float> FromPcm16(const std::vector<uint8_t>& b)
{
    std::vector<float> v(b.size() / 2);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = float(int16_t(uint16_t(b[2 * i] | (b[2 * i + 1] << 8)))) / 32768.0f;
    return v;
}

inline int16_t Sample16(const std::vector<uint8_t>& b, size_t i)
{
    return int16_t(uint16_t(b[2 * i] | (b[2 * i + 1] << 8)));
}

// The 16-bit samples of one of the build's sample recordings (mono speech, 22.05 kHz).
inline std::vector<int16_t> SampleSpeech(const char* name)
{
    std::ifstream in(std::string(HVK_TEST_BINARY_DIR) + "/sample/" + name, std::ios::binary);
    const std::vector<uint8_t> f {std::istreambuf_iterator<char>(in), {}};
    std::vector<int16_t> out;
    // Skips the 12-byte RIFF header and walks the chunks until the data chunk. A file that cannot
    // be read yields an empty result, so callers should check the size.
    for (size_t at = 12; at + 8 <= f.size();) {
        uint32_t len = 0;
        std::memcpy(&len, &f[at + 4], 4);
        if (std::memcmp(&f[at], "data", 4) == 0) {
            // A length larger than the rest of the file is cut to what is there.
            out.resize(std::min<size_t>(len, f.size() - at - 8) / 2);
            std::memcpy(out.data(), &f[at + 8], out.size() * 2);
            break;
        }
        // RIFF chunks are padded to an even length: one of 5 bytes takes 8 + 5 + 1 = 14.
        at += 8 + len + (len & 1);
    }
    return out;
}

} // namespace dsptest

#include "SndConversion.h"

#include "SmplMinMax.h"
#include "StdSmplClasses.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Low-pass rows by the ratio of the larger to the smaller rate: the first half of each
// symmetric filter.
struct FilterRow {
    float limit;
    std::vector<float> half;
};

const std::vector<FilterRow>& Rows()
{
    static const std::vector<FilterRow> rows = {
        {1.38f, {-0.04623953f, 0.07913068f, -0.06383766f, -0.05365064f, 0.5724399f}},
        {2.0f, {0.04807271f, -0.05990667f, -0.08881722f, 0.1476051f, 0.4499752f}},
        {2.76f, {0.04153475f, 0.0003655126f, -0.06183759f, -0.06714896f, 0.03547562f, 0.2090191f, 0.3436447f}},
        {4.0f,
            {0.02892416f, 0.01443532f, -0.01435811f, -0.04290402f, -0.05203109f, -0.02709412f, 0.0337526f, 0.116509f,
                0.1955648f, 0.2437517f}},
        {5.52f,
            {-0.03524338f, -0.03693116f, -0.02530921f, 0.0004986605f, 0.03811195f, 0.08213472f, 0.1251745f, 0.1594176f,
                0.1783746f}},
    };
    return rows;
}

constexpr uint32_t kSilentRate = 1000; // a source of this rate stands for silence
constexpr int kMaxSincTaps = 1024;

WAVEFORMATEX Head(const WAVEFORMATEX* f)
{
    WAVEFORMATEX h;
    if (f) {
        h = *f;
        h.extra.clear();
    }
    return h;
}

bool SameHead(const WAVEFORMATEX& a, const WAVEFORMATEX& b)
{
    return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec
        && a.nAvgBytesPerSec == b.nAvgBytesPerSec && a.nBlockAlign == b.nBlockAlign
        && a.wBitsPerSample == b.wBitsPerSample && a.cbSize == b.cbSize;
}

} // namespace

void SndConversion::Init(const WAVEFORMATEX* src, const WAVEFORMATEX* dst, int weighting, double wl, double wr)
{
    m_src = Head(src), m_dst = Head(dst);
    m_weighting = m_src.nChannels == 2 && m_dst.nChannels == 1 ? weighting : 0;
    m_wl = wl, m_wr = wr;
    m_differ = !SameHead(m_src, m_dst);
    m_rates = m_src.nSamplesPerSec != m_dst.nSamplesPerSec && m_src.nSamplesPerSec && m_dst.nSamplesPerSec;
    m_pre = m_post = m_cubic = m_linear = false;
    m_coef.clear();
    m_step = 1;
    m_limit = 0;
    m_history = 0;
    if (!m_rates)
        return;
    const uint32_t sr = m_src.nSamplesPerSec, dr = m_dst.nSamplesPerSec;
    const bool down = dr < sr;
    const bool whole = down && sr % dr == 0;
    m_cubic = down && !whole;
    m_linear = !down;
    const float ratio = down ? float(sr) / float(dr) : float(dr) / float(sr);
    for (const FilterRow& r : Rows())
        if (r.limit >= ratio) {
            m_limit = r.limit;
            m_coef = r.half;
            m_coef.insert(m_coef.end(), r.half.rbegin(), r.half.rend());
            break;
        }
    // Beyond the table, down-sampling still needs a low-pass or everything above the new
    // Nyquist folds back into the band.
    if (m_coef.empty() && down)
        DesignSinc(ratio);
    if (!m_coef.empty()) {
        m_pre = down;
        m_post = !down;
    }
    if (whole && m_pre)
        m_step = int(sr / dr);
    const int t2 = Taps() / 2;
    m_history = (m_cubic ? 1 : 0) + (m_pre ? t2 : 0) + int(int64_t(sr) * (m_post ? t2 : 0) / dr) + 1;
}

// Blackman-windowed sinc with its cut-off at 0.45 of the output rate; its transition band
// ends at the output rate less that, so what folds back lands above the cut-off.
void SndConversion::DesignSinc(float ratio)
{
    int taps = int(std::ceil(55.0f * ratio));
    taps += taps & 1;
    taps = std::min(taps, kMaxSincTaps);
    const double fc = 0.45 / ratio; // cycles per source frame
    const double mid = (taps - 1) / 2.0;
    m_coef.resize(size_t(taps));
    double sum = 0;
    for (int j = 0; j < taps; ++j) {
        const double x = j - mid;
        const double sinc
            = 2 * fc * (x == 0 ? 1.0 : std::sin(2 * std::numbers::pi * fc * x) / (2 * std::numbers::pi * fc * x));
        const double w = 0.42 - 0.5 * std::cos(2 * std::numbers::pi * j / (taps - 1))
            + 0.08 * std::cos(4 * std::numbers::pi * j / (taps - 1));
        m_coef[size_t(j)] = float(sinc * w);
        sum += sinc * w;
    }
    for (float& c : m_coef)
        c = float(c / sum);
}

// The window edge for an output byte position: the output frame goes to out, the source frame
// to src; start: the first frame (history before), else the end (history and 2 after).
int64_t SndConversion::WindowEdge(int64_t p, bool start, int64_t& out, int64_t& src) const
{
    out = p / (m_dst.nBlockAlign ? m_dst.nBlockAlign : 1);
    if (!m_differ)
        return p;
    const int64_t sr = m_src.nSamplesPerSec, dr = m_dst.nSamplesPerSec;
    src = !m_rates ? out : start ? out * sr / dr - m_history : out * sr / dr + m_history + 2;
    return src * m_src.nBlockAlign;
}

int64_t SndConversion::SrcStartForDst(int64_t p)
{
    return WindowEdge(p, true, m_outFirst, m_srcFirst);
}

int64_t SndConversion::SrcEndForDst(int64_t q)
{
    return WindowEdge(q, false, m_outLast, m_srcLast);
}

int64_t SndConversion::DstBytesForSrc(int64_t n) const
{
    if (!m_differ || !m_src.nAvgBytesPerSec)
        return n;
    return n * m_dst.nSamplesPerSec / m_src.nAvgBytesPerSec * m_dst.nBlockAlign;
}

void SndConversion::Convert(const void* src, void* dst)
{
    const int64_t frames = m_outLast - m_outFirst;
    if (frames <= 0)
        return;
    const size_t bytes = size_t(frames) * m_dst.nBlockAlign;
    auto* out = static_cast<uint8_t*>(dst);
    const int dt = SmplTypeOf(&m_dst), st = SmplTypeOf(&m_src);
    if (!m_differ) {
        std::memmove(out, src, bytes);
    } else if (m_src.nSamplesPerSec == kSilentRate) {
        std::memset(out, dt == SMPL_U8 ? 128 : 0, bytes);
    } else if (!m_rates) {
        if (m_weighting)
            ConvSmplStereoToMono(dt, st, out, src, m_wl, m_wr, bytes);
        else
            ConvSmpl(dt, st, out, m_dst.nChannels, src, m_src.nChannels, bytes);
    } else {
        Resample(static_cast<const uint8_t*>(src), out);
    }
}

// The window in floats with wc channels; a float source that has them already is used as it is.
const float* SndConversion::Decode(const uint8_t* src, int64_t frames, int wc, std::vector<float>& buf) const
{
    const int st = SmplTypeOf(&m_src);
    if (st == SMPL_F32 && m_src.nChannels == wc)
        return reinterpret_cast<const float*>(src);
    buf.resize(size_t(frames) * size_t(wc));
    const size_t bytes = buf.size() * sizeof(float);
    if (m_weighting)
        ConvSmplStereoToMono(SMPL_F32, st, buf.data(), src, m_wl, m_wr, bytes);
    else
        ConvSmpl(SMPL_F32, st, buf.data(), wc, src, m_src.nChannels, bytes);
    return buf.data();
}

void SndConversion::Resample(const uint8_t* src, uint8_t* dst)
{
    const int wc = m_src.nChannels == m_dst.nChannels ? m_src.nChannels : 1;
    const int dt = SmplTypeOf(&m_dst);
    const int64_t windowFrames = m_srcLast - m_srcFirst;
    const int64_t outFrames = m_outLast - m_outFirst;
    const int t2 = Taps() / 2;
    std::vector<float> decoded, filtered, interp, outBuf;
    const float* s = Decode(src, windowFrames, wc, decoded);
    int64_t base = m_srcFirst;
    if (m_pre) {
        const int64_t n = windowFrames - Taps();
        filtered.assign(size_t(std::max<int64_t>(n, 0)) * size_t(wc), 0.0f);
        Filter(s, windowFrames, wc, filtered.data(), m_step, m_srcFirst + t2);
        s = filtered.data();
        base += t2;
    }
    const bool direct = dt == SMPL_F32 && m_dst.nChannels == wc;
    float* out = direct ? reinterpret_cast<float*>(dst) : nullptr;
    if (!direct) {
        outBuf.resize(size_t(outFrames) * size_t(wc));
        out = outBuf.data();
    }
    if (m_post) {
        interp.resize(size_t(outFrames + Taps()) * size_t(wc));
        Interpolate(s, base, m_outFirst - t2, outFrames + Taps(), wc, interp.data());
        Filter(interp.data(), outFrames + Taps(), wc, out, 1, 0);
    } else {
        Interpolate(s, base, m_outFirst, outFrames, wc, out);
    }
    if (dt == SMPL_F32)
        ClipFloatSmpl(out, size_t(outFrames) * size_t(wc));
    if (!direct)
        ConvSmpl(dt, SMPL_F32, dst, m_dst.nChannels, out, wc, size_t(outFrames) * m_dst.nBlockAlign);
}

// Output frames k0 .. k0 + count from the signal s whose frame 0 is source frame base.
void SndConversion::Interpolate(const float* s, int64_t base, int64_t k0, int64_t count, int wc, float* out) const
{
    const int64_t sr = m_src.nSamplesPerSec, dr = m_dst.nSamplesPerSec;
    const size_t c = size_t(wc);
    for (int64_t k = k0; k < k0 + count; ++k, out += c) {
        const int64_t pos = k * sr;
        int64_t i = pos / dr;
        if (pos < 0 && i * dr != pos)
            --i; // floor, for the frames before the stream's start
        const float f = float(pos - i * dr) / float(dr);
        const float* p = s + size_t(i - base) * c;
        if (f == 0.0f || (!m_cubic && !m_linear)) {
            std::memcpy(out, p, c * sizeof(float));
        } else if (m_linear) {
            for (size_t ch = 0; ch < c; ++ch)
                out[ch] = f * p[c + ch] + (1 - f) * p[ch];
        } else {
            const float a = 3 * (1 + f) * (1 - f) * (2 - f), b = f * (1 - f) * (2 - f);
            const float d = 3 * (1 + f) * f * (2 - f), e = (1 + f) * f * (1 - f);
            for (size_t ch = 0; ch < c; ++ch)
                out[ch] = (a * p[ch] - b * (p - c)[ch] + d * p[c + ch] - e * p[2 * c + ch]) * 0.16666667f;
        }
    }
}

// out[k] = sum of coef[j] * in[k + j] per channel; with a step above 1 only the frames whose
// source position (phase + k) is a multiple of it, the others are not read by the decimation.
void SndConversion::Filter(const float* in, int64_t frames, int ch, float* out, int step, int64_t phase) const
{
    const int64_t n = frames - Taps();
    const size_t c = size_t(ch), taps = m_coef.size();
    for (int64_t k = 0; k < n; ++k) {
        if (step > 1 && ((phase + k) % step + step) % step)
            continue;
        const float* p = in + size_t(k) * c;
        float* o = out + size_t(k) * c;
        for (size_t x = 0; x < c; ++x) {
            float sum = 0;
            for (size_t j = 0; j < taps; ++j)
                sum += m_coef[j] * p[j * c + x];
            o[x] = sum;
        }
    }
}

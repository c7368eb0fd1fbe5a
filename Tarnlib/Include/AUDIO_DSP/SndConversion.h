// Converts one audio stream from a source wave format to a destination one: sample type,
// channel count and rate, with low-pass FIR filters against aliasing (down) and imaging (up)
// and linear (up) or cubic (down, fractional ratio) interpolation. It keeps no samples: for
// each output block the caller asks where the source window starts and ends, gathers those
// bytes (silence before the stream's start) and converts; equal blocks of a stream in any
// cut give the same output as one piece.
//
// One object per stream, used from one thread.
#pragma once
#include "WFmtUtil.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class SndConversion {
public:
    SndConversion() = default;
    virtual ~SndConversion() = default;

    // weighting: mix a stereo source into a mono destination with the weights (otherwise off).
    void Init(const WAVEFORMATEX* src, const WAVEFORMATEX* dst, int weighting, double wl, double wr);

    // Byte position where the source window for output from byte p on starts; negative at
    // the start of a stream.
    int64_t SrcStartForDst(int64_t p);
    // Byte position the source window must reach for output up to byte q.
    int64_t SrcEndForDst(int64_t q);
    // Destination bytes that n source bytes turn into.
    int64_t DstBytesForSrc(int64_t n) const;
    // Writes the output frames of the last SrcStartForDst/SrcEndForDst pair from the window.
    void Convert(const void* src, void* dst);

    int Taps() const { return int(m_coef.size()); }
    bool PreFilter() const { return m_pre; }
    bool PostFilter() const { return m_post; }
    bool Cubic() const { return m_cubic; }
    bool Linear() const { return m_linear; }
    int History() const { return m_history; }
    // The decimation step of the pre-filter (1 unless a whole ratio).
    int Step() const { return m_step; }

private:
    int64_t WindowEdge(int64_t p, bool start, int64_t& out, int64_t& src) const;
    void Resample(const uint8_t* src, uint8_t* dst);
    const float* Decode(const uint8_t* src, int64_t frames, int wc, std::vector<float>& buf) const;
    void Interpolate(const float* s, int64_t base, int64_t k0, int64_t count, int wc, float* out) const;
    void Filter(const float* in, int64_t frames, int ch, float* out, int step, int64_t phase) const;
    void DesignSinc(float ratio);

    WAVEFORMATEX m_src, m_dst;
    float m_limit = 0;
    std::vector<float> m_coef;
    bool m_differ = false, m_rates = false, m_pre = false, m_post = false, m_cubic = false, m_linear = false;
    int m_step = 1;
    int m_history = 0;
    int64_t m_srcFirst = 0, m_srcLast = 0, m_outFirst = 0, m_outLast = 0;
    int m_weighting = 0;
    double m_wl = 0, m_wr = 0;
};

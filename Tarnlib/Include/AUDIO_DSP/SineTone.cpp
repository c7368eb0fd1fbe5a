/*
 * Builds a sine tone as a WAV image in one buffer. Set decides whether the present image still
 * fits; if not, it frees it, stores the new parameters and calls Build, which lays down header and
 * silence, writes the tone over the silence and then patches the size fields. The data pointer
 * points into the image, so it lasts only until the next rebuild or Free.
 */
#include "SineTone.h"

#include <numbers>
#include <cmath>
#include <cstring>

namespace {

// Stores v low byte first, as WAV files need, whatever the processor's own order.
void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
} // namespace

void SineFill(uint8_t* data, uint32_t len, const WAVEFORMATEX& fmt, int frequency, int level)
{
    if (!data || fmt.nSamplesPerSec == 0 || fmt.nBlockAlign == 0)
        return;
    const double amp = level / 100.0 * 32767.0;
    const double d = 2.0 * std::numbers::pi * frequency / fmt.nSamplesPerSec;
    const uint32_t frames = len / fmt.nBlockAlign;
    const int ch = fmt.nChannels;
    uint8_t* p = data;
    for (uint32_t n = 0; n < frames; ++n) {
        // The angle comes from the frame number and not from a running sum, so rounding errors do
        // not build up over a long tone.
        const int v = int(std::sin(n * d) * amp);
        for (int c = 0; c < ch; ++c) {
            // Unsigned 8-bit samples centre on 128: v = 0 gives 128, 32767 gives 255 and -32767
            // gives 0.
            if (fmt.wBitsPerSample == 8) {
                *p++ = uint8_t((v >> 8) - 128);
            } else {
                *p++ = uint8_t(v);
                *p++ = uint8_t(unsigned(v) >> 8);
            }
        }
    }
}

void CSineTone::Set(int use, int frequency, int level, int durationMs, int rate, int bits, int longer, int channels)
{
    if (!use) {
        Free();
        return;
    }
    if (!m_image.empty() && m_fmt && frequency == m_frequency && level == m_level && durationMs == m_duration
        && channels == m_fmt->nChannels && uint32_t(rate) == m_fmt->nSamplesPerSec && bits == m_fmt->wBitsPerSample)
        return;
    // Freed before the checks, so an unsupported format leaves no old tone behind.
    Free();
    if ((bits != 8 && bits != 16) || channels < 1 || channels > 16 || rate <= 0)
        return;
    m_fmt = std::make_unique<WAVEFORMATEX>(WFmtPcm(channels, rate, bits));
    m_frequency = frequency;
    m_level = level;
    m_duration = durationMs < 0 ? 0 : durationMs;
    m_longer = longer;
    Build();
}

void CSineTone::Build()
{
    if (!m_fmt)
        return;
    WavHeaderOffsets ofs;
    const std::vector<uint8_t> header = WFmtWavHeader(*m_fmt, ofs);
    const uint32_t bps = m_fmt->nAvgBytesPerSec, align = m_fmt->nBlockAlign;
    // Rounds down to whole frames: 30 ms of 16-bit mono at 22050 Hz is 661 bytes, cut to 660.
    const uint32_t t = uint32_t(uint64_t(bps) * uint32_t(m_duration) / 1000) / align * align;
    uint32_t size = t;
    if (m_longer)
        size += uint32_t(uint64_t(bps) * 50 / 1000) / align * align;
    // The fill value is silence for the sample width, so the extra 50 ms need no further writing.
    m_image.assign(size_t(ofs.headerLen) + size, m_fmt->wBitsPerSample == 8 ? 128 : 0);
    std::memcpy(m_image.data(), header.data(), ofs.headerLen);
    uint8_t* data = m_image.data() + ofs.headerLen;
    SineFill(data, t, *m_fmt, m_frequency, m_level);
    m_imageSize = uint32_t(m_image.size());
    m_dataSize = size;
    m_data = data;
    // The RIFF size leaves out the first 8 bytes, the tag and the size field itself.
    Put32(m_image.data() + ofs.riffSizeOfs, m_imageSize - 8);
    Put32(m_image.data() + ofs.factValueOfs, uint32_t(double(size) / double(bps) * m_fmt->nSamplesPerSec));
    Put32(m_image.data() + ofs.dataSizeOfs, size);
}

void CSineTone::Free()
{
    m_image = {};
    m_data = nullptr;
    m_imageSize = m_dataSize = 0;
    m_fmt.reset();
    m_duration = 0;
}

/*
 * Changes the speed of PCM on its way between two buffers. Convert appends new bytes to m_in,
 * moves what it can to m_out by passing it through, stretching it, or dropping and repeating
 * frames, and counts the input used in m_srcBytes; it then hands out one chunk with its share of
 * that count. SetSpeed flushes the stretch at the old speed first, so audio of both speeds stays
 * in order in m_out. Reset drops the held audio but keeps the speed and the chunk limits.
 */
#include "TempoConv.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

void ToSampleUnits(const uint8_t* src, float* dst, int n, bool eightBit)
{
    if (eightBit) {
        for (int i = 0; i < n; ++i)
            dst[i] = float(int(src[i]) - 128);
    } else {
        for (int i = 0; i < n; ++i)
            dst[i] = float(int16_t(uint16_t(src[2 * i] | (src[2 * i + 1] << 8))));
    }
}

} // namespace

CTempoConv::CTempoConv(const WAVEFORMATEX* fmt, bool pitchPreserving)
{
    if (fmt)
        m_fmt = *fmt;
    // The stretch works on 8- and 16-bit PCM only; anything else takes the plain method.
    const bool usable = fmt && fmt->wFormatTag == WAVE_FORMAT_PCM && fmt->nChannels >= 1
        && (fmt->wBitsPerSample == 8 || fmt->wBitsPerSample == 16);
    m_pitch = pitchPreserving && usable ? 1 : 0;
    if (m_pitch) {
        TimeStretchSetup setup;
        setup.rate = int(fmt->nSamplesPerSec);
        setup.channels = fmt->nChannels;
        setup.speed = 1.0;
        m_stretch.Init(setup);
        if (!m_stretch.IsReady())
            m_pitch = 0;
    }
    if (m_pitch) {
        TakeStretchLens();
        // The longest tail the stretch returns is 448 + 2 * 400 = 1248 samples per channel, so
        // this block holds any flush.
        m_flushBlock.assign(size_t(m_stretch.GetOutHopLen()) + size_t(m_stretch.GetChannels()) * 4096, 0.0f);
    }
}

// Must follow each speed change of the stretch, because the input hop and the start delay depend
// on the speed. Blocks only grow, so the valid length is m_inHop, not the vector size.
void CTempoConv::TakeStretchLens()
{
    m_inHop = m_stretch.GetInHopLen();
    m_outHop = m_stretch.GetOutHopLen();
    if (m_inBlock.size() < size_t(m_inHop))
        m_inBlock.resize(m_inHop);
    if (m_outBlock.size() < size_t(m_outHop))
        m_outBlock.resize(m_outHop);
    m_skipLeft = m_stretch.GetDelay();
}

void CTempoConv::SetChunkLimits(uint32_t minSourceBytes, uint32_t maxOutputBytes)
{
    m_minChunk = minSourceBytes;
    m_maxChunk = maxOutputBytes;
    m_in.reserve(size_t(minSourceBytes) * 2 + size_t(m_inHop) * 2 * BytesPerSample());
    m_out.reserve(size_t(maxOutputBytes) * 2 + size_t(m_outHop) * 2 * BytesPerSample());
}

int CTempoConv::SetSpeed(double x, bool noInterrupt)
{
    x = CTimeStretch::ClampSpeed(x);
    if (x == m_speed)
        return 1;
    if (m_pitch) {
        // Flushing now would restart a stretch that has not finished skipping its start delay. On
        // 0 the old speed stays, and the caller has to ask again.
        if (m_started && m_skipLeft > 0 && noInterrupt)
            return 0;
        // Order matters: the flush must run while m_speed and the hops are still the old ones, and
        // the stretch refuses SetSpeed while it is priming, so Reset comes before it. With dst
        // null, the flushed audio stays in m_out for the next call.
        Convert(nullptr, 0, nullptr, nullptr, nullptr, true);
        m_stretch.Reset();
        m_stretch.SetSpeed(x);
        TakeStretchLens();
        m_started = 0;
    }
    m_speed = x;
    return 1;
}

void CTempoConv::Reset()
{
    m_inHeld = m_outHeld = 0;
    m_srcBytes = 0;
    if (m_pitch) {
        m_stretch.Reset();
        m_skipLeft = m_stretch.GetDelay();
        m_started = 0;
    }
}

void CTempoConv::AppendOut(const uint8_t* p, size_t n)
{
    if (n == 0)
        return;
    if (m_out.size() < m_outHeld + n)
        m_out.resize(m_outHeld + n);
    std::memcpy(m_out.data() + m_outHeld, p, n);
    m_outHeld += uint32_t(n);
}

void CTempoConv::AppendSamples(const float* v, int count)
{
    if (count <= 0)
        return;
    const uint32_t s = BytesPerSample();
    if (m_out.size() < m_outHeld + size_t(count) * s)
        m_out.resize(m_outHeld + size_t(count) * s);
    uint8_t* d = m_out.data() + m_outHeld;
    if (EightBit()) {
        for (int i = 0; i < count; ++i) {
            const float x = v[i];
            const int q = x >= 127.0f ? 127 : x <= -128.0f ? -128 : int(x);
            d[i] = uint8_t(q + 128);
        }
    } else {
        for (int i = 0; i < count; ++i) {
            const float x = v[i];
            const int q = x >= 32767.0f ? 32767 : x <= -32768.0f ? -32768 : int(x);
            d[2 * i] = uint8_t(q);
            d[2 * i + 1] = uint8_t(unsigned(q) >> 8);
        }
    }
    m_outHeld += uint32_t(count) * s;
}

void CTempoConv::Convert(const uint8_t* data, uint32_t n, uint8_t* dst, uint32_t* outLen, uint32_t* srcLen, bool flush)
{
    const uint32_t a = Align();
    const uint32_t s = BytesPerSample();
    if (data && n) {
        if (m_in.size() < size_t(m_inHeld) + n)
            m_in.resize(size_t(m_inHeld) + n);
        std::memcpy(m_in.data() + m_inHeld, data, n);
        m_inHeld += n;
    } else {
        n = 0;
    }
    uint32_t consumed = 0;
    if (m_speed == 1.0) {
        AppendOut(m_in.data(), m_inHeld);
        m_srcBytes += m_inHeld;
        consumed = m_inHeld;
    } else if (m_pitch) {
        const uint32_t hopBytes = uint32_t(m_inHop) * s;
        while (m_inHeld - consumed >= hopBytes) {
            ToSampleUnits(m_in.data() + consumed, m_inBlock.data(), m_inHop, EightBit());
            consumed += hopBytes;
            m_stretch.ProcessHop(m_inBlock.data(), m_outBlock.data());
            m_started = 1;
            // The start delay is cut from the first hops. For 44100 Hz mono at speed 2 the delay
            // is 448 and the output hop 400: the first hop is dropped whole, the second loses 48
            // and yields 352.
            const int drop = std::min(m_skipLeft, m_outHop);
            m_skipLeft -= drop;
            AppendSamples(m_outBlock.data() + drop, m_outHop - drop);
            // Every consumed byte counts once, also while the start delay is skipped, so the
            // source lengths handed out add up to the input.
            m_srcBytes += hopBytes;
        }
        if (flush) {
            // The stretch's tail goes out first, then the input short of a full hop, copied at
            // normal speed since the stretch takes whole hops only.
            const int fl = m_stretch.GetFlushLen();
            if (m_flushBlock.size() < size_t(fl))
                m_flushBlock.resize(fl);
            m_stretch.Flush(m_flushBlock.data());
            const int drop = std::min(m_skipLeft, fl);
            m_skipLeft -= drop;
            AppendSamples(m_flushBlock.data() + drop, fl - drop);
            AppendOut(m_in.data() + consumed, m_inHeld - consumed);
            m_srcBytes += m_inHeld - consumed;
            consumed = m_inHeld;
            // Flushed once: the stretch starts afresh, so a repeated end call adds nothing and
            // audio that follows is aligned again.
            m_stretch.Reset();
            m_skipLeft = m_stretch.GetDelay();
            m_started = 0;
        }
    } else {
        // Plain method: drop or repeat whole frames evenly over the new data.
        const int64_t f = n / a;
        // The f new frames should become kept frames, so o frames must be dropped or repeated.
        // With 4-byte frames and nothing left over, 90 frames at speed 1.5 give kept = 60, o = 30
        // and room = 240 bytes.
        const int64_t kept = int64_t(double(f) / m_speed);
        const int64_t o = std::llabs(f - kept);
        const int64_t room = int64_t(m_inHeld) + int64_t(a) * (kept - f);
        int64_t written = 0;
        const uint8_t* in = m_in.data();
        // Since o divides step below, 0 must be handled here: 5 frames at speed 0.9 keep int(5.56)
        // = 5.
        if (o == 0) {
            // Nothing to drop or add in this call (short block or empty call): frames pass as they are.
            const uint32_t whole = m_inHeld / a * a;
            AppendOut(in, whole);
            consumed = whole;
        } else {
            // Frames copied per frame dropped or repeated: in the case above (90 - 30) / 30 = 2,
            // so two are copied and one is skipped. The loop ends with 60 written and 89 read; the
            // last frame stays in m_in for the next call.
            const double step = m_speed >= 1.0 ? double(f - o) / double(o) : double(f) / double(o);
            double counter = step;
            if (m_out.size() < m_outHeld + size_t(std::max<int64_t>(room, 0)))
                m_out.resize(m_outHeld + size_t(std::max<int64_t>(room, 0)));
            while (written + a <= room) {
                if (counter >= 0.5) {
                    if (m_inHeld - consumed < a)
                        break;
                    std::memcpy(m_out.data() + m_outHeld, in + consumed, a);
                    m_outHeld += a;
                    written += a;
                    consumed += a;
                    counter -= 1.0;
                } else if (m_speed < 1.0) {
                    // Repeats the frame just copied without consuming input, so m_srcBytes counts
                    // it once.
                    const uint32_t from = consumed >= a ? consumed - a : consumed;
                    if (m_inHeld - from < a)
                        break;
                    std::memcpy(m_out.data() + m_outHeld, in + from, a);
                    m_outHeld += a;
                    written += a;
                    counter += step;
                } else {
                    if (m_inHeld - consumed < a)
                        break;
                    consumed += a;
                    counter += step;
                }
            }
        }
        m_srcBytes += consumed;
    }
    if (consumed) {
        std::memmove(m_in.data(), m_in.data() + consumed, m_inHeld - consumed);
        m_inHeld -= consumed;
    }

    if (!dst || !outLen)
        return;
    *outLen = 0;
    if (srcLen)
        *srcLen = 0;
    if (m_outHeld == 0)
        return;
    if (m_minChunk && m_srcBytes < m_minChunk && !flush)
        return;
    // The chunk takes the same share of the output as of the source: with 8000 source bytes, 4000
    // held output bytes and a minimum of 4000, m = 4000 and o = 2000. Flush lifts the minimum but
    // still returns one chunk, so emptying the stage can take repeated calls.
    uint64_t m = m_minChunk ? std::min<uint64_t>(m_srcBytes, m_minChunk) : m_srcBytes;
    m = DspRoundDown(m, a);
    if (m == 0 || m_srcBytes == 0)
        return;
    uint64_t o = DspRoundDown(uint64_t(double(m) / double(m_srcBytes) * m_outHeld), a);
    // The cap shortens the output, so m shrinks with it: a cap of 1000 in that case gives m = 1000
    // / 4000 * 8000 = 2000.
    if (m_maxChunk && o > m_maxChunk) {
        o = DspRoundDown(m_maxChunk, a);
        m = DspRoundDown(uint64_t(double(o) / double(m_outHeld) * double(m_srcBytes)), a);
    }
    if (m == 0 || o == 0)
        return;
    std::memcpy(dst, m_out.data(), o);
    std::memmove(m_out.data(), m_out.data() + o, m_outHeld - o);
    m_outHeld -= uint32_t(o);
    m_srcBytes -= m;
    *outLen = uint32_t(o);
    if (srcLen)
        *srcLen = uint32_t(m);
}

double CTempoConv::GetDelaySec() const
{
    const int delay = m_pitch ? m_stretch.GetDelay() : 0;
    const int64_t samples = int64_t(delay) + std::max(m_inHop, m_outHop);
    // The stretch's delay is counted in output samples; above speed 1 it stands for more
    // input than that, and the input is what callers read ahead for.
    const int64_t inputSamples = m_speed == 1.0 ? 0 : int64_t(std::ceil(m_speed * delay)) + m_inHop;
    // For 44100 Hz mono at speed 2 this compares 448 + 800 = 1248 with 896 + 800 = 1696 samples,
    // and 1696 counts. The plain method has neither delay nor hops, so it passes 0.
    return WFmtBytesToSec(&m_fmt, std::max(samples, inputSamples) * BytesPerSample(), -1);
}

void CTempoConv::CalcBufLens(uint32_t& blockBytes, uint32_t& outputBytes, double x1, double x2) const
{
    x1 = CTimeStretch::ClampSpeed(x1);
    x2 = CTimeStretch::ClampSpeed(x2);
    const uint32_t s = BytesPerSample();
    if (m_pitch) {
        CTimeStretch t;
        TimeStretchSetup setup;
        setup.rate = int(m_fmt.nSamplesPerSec);
        setup.channels = m_fmt.nChannels;
        setup.speed = x1;
        t.Init(setup);
        const uint32_t h1 = uint32_t(t.GetInHopLen()) * s, o1 = uint32_t(t.GetOutHopLen()) * s;
        t.SetSpeed(x2);
        const uint32_t h2 = uint32_t(t.GetInHopLen()) * s, o2 = uint32_t(t.GetOutHopLen()) * s;
        const uint32_t d = std::max({blockBytes, h1, h2});
        blockBytes = d;
        // Whole hops per block times the output hop: 44100 Hz 16-bit mono at 0.5 turns 400 bytes
        // into 800, so a 4000-byte block needs 8000.
        outputBytes = h1 && h2 ? std::max({d, d / h2 * o2, d / h1 * o1}) : d;
        return;
    }
    const uint32_t a = Align();
    const uint32_t d = std::max<uint32_t>(blockBytes, a);
    blockBytes = d;
    outputBytes = d;
    // Only x1 enlarges the output here, so the slower speed belongs in x1: 4000 bytes in 4-byte
    // frames at 0.5 need 4000 + 4 * 1000 = 8000.
    if (x1 < 1.0) {
        const int64_t f = d / a;
        const int64_t est = int64_t(d) - int64_t(a) * (f - int64_t(double(f) / x1));
        outputBytes = uint32_t(std::max<int64_t>(est, d));
    }
}

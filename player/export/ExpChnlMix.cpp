/*
 * Turns blocks of channel samples into one mixed block, through a table of block offsets or
 * directly from values the caller supplies. SetLayout builds that table and has to run before
 * AddFrame, which then copies a single channel, averages 16-bit samples in integers, or takes the
 * general path from ReadSmpl through MixSample to WriteSmpl. The limiter and m_values carry over
 * from frame to frame, so frames must be added in stream order.
 */
#include "ExpChnlMix.h"

#include "ChnlsLmtr.h"
#include "SmplMinMax.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The sample size is at least 1 even for an unknown type, because MixAny advances by it and would
// otherwise never end.
CExpChnlMix::CExpChnlMix(const WAVEFORMATEX& fmt, int outputs, const CExpDataProc::MixLmtr& mix)
    : m_type(SmplTypeOf(&fmt)),
      m_smplBytes(std::max<size_t>(SmplBytes(m_type), 1)),
      m_outputs(std::max(outputs, 1)),
      m_mix(mix),
      m_fmt(fmt),
      m_values(size_t(m_outputs), 0.0)
{
    Restart();
}

CExpChnlMix::~CExpChnlMix() = default;

void CExpChnlMix::Restart()
{
    m_lmtr.reset();
    if (m_mix.method == 1)
        m_lmtr = std::make_unique<CChnlsLmtr>(
            &m_fmt, m_outputs, m_mix.lmtrThresh, m_mix.gateThresh, m_mix.attack, m_mix.release, m_mix.gate);
}

double CExpChnlMix::ReadSmpl(int type, const uint8_t* p)
{
    switch (type) {
    case SMPL_U8: return double(int(p[0]) - 128);
    case SMPL_S16: return double(int16_t(uint16_t(p[0] | p[1] << 8)));
    // The three bytes fill the top of the word so that the shift down by 8 extends the sign: FF FF
    // FF becomes FFFFFF00 and then -1.
    case SMPL_S24: return double(int32_t(uint32_t(p[0] << 8 | p[1] << 16 | p[2] << 24)) >> 8);
    case SMPL_S32:
        return double(int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24));
    case SMPL_F32: {
        float f;
        std::memcpy(&f, p, 4);
        return double(f);
    }
    default: return 0;
    }
}

void CExpChnlMix::WriteSmpl(int type, uint8_t* p, double v)
{
    auto clamp = [v](double lo, double hi) { return int64_t(std::clamp(v, lo, hi)); };
    switch (type) {
    case SMPL_U8: p[0] = uint8_t(clamp(-128, 127) + 128); break;
    case SMPL_S16: {
        const auto s = uint16_t(int16_t(clamp(-32768, 32767)));
        p[0] = uint8_t(s), p[1] = uint8_t(s >> 8);
        break;
    }
    case SMPL_S24: {
        const auto s = uint32_t(int32_t(clamp(-8388608, 8388607)));
        p[0] = uint8_t(s), p[1] = uint8_t(s >> 8), p[2] = uint8_t(s >> 16);
        break;
    }
    case SMPL_S32: {
        const auto s = uint32_t(int32_t(clamp(-2147483648.0, 2147483647.0)));
        for (int i = 0; i < 4; ++i)
            p[i] = uint8_t(s >> (8 * i));
        break;
    }
    case SMPL_F32: {
        // Float values bypass the clamp and keep any peak beyond full scale.
        const float f = float(v);
        std::memcpy(p, &f, 4);
        break;
    }
    default: break;
    }
}

double CExpChnlMix::MixSample(const double* values, double sum, int present)
{
    if (m_lmtr) {
        const double v = m_lmtr->MixSample(values);
        return m_type == SMPL_F32 ? v : std::trunc(v + 0.49);
    }
    // Checking present here also keeps the divisions below from dividing by zero.
    if (m_mix.method != 0 || present <= 0)
        return 0;
    // The integer mean rounds toward zero, as integer division does.
    return m_type == SMPL_F32 ? sum / present : double(int64_t(sum) / present);
}

void CExpChnlMix::SetLayout(uint32_t frameMask, uint32_t exported, uint32_t block)
{
    m_slots.clear();
    m_block = block;
    std::fill(m_values.begin(), m_values.end(), 0.0); // an output not in the layout is silent
    uint32_t offset = 0;
    int output = 0;
    // The offset advances with every channel in the frame, the output index with every exported
    // one. With frame bits 0, 1 and 3 and exported bits 1, 2 and 3, the slots are (block, 0) and
    // (2 * block, 2); output 1 has no block. The loop ends when the bit is shifted out of the
    // word.
    for (uint32_t bit = 1; bit; bit <<= 1) {
        if (frameMask & bit) {
            if (exported & bit)
                m_slots.push_back({offset, output});
            offset += block;
        }
        if (exported & bit)
            ++output;
    }
}

uint32_t CExpChnlMix::AddFrame(const uint8_t* frame, bool black, uint8_t* out)
{
    if (m_slots.empty())
        return 0; // no exported channel in this layout: nothing to mix
    if (m_outputs == 1) {
        // One channel is not mixed: its block as it is, silence as the recording has it.
        if (black)
            std::memset(out, m_type == SMPL_U8 ? 128 : 0, m_block);
        else
            std::memcpy(out, frame + m_slots[0].offset, m_block);
        return m_block;
    }
    if (m_type == SMPL_S16 && !m_lmtr && m_mix.method == 0)
        MixS16(frame, black, out);
    else
        MixAny(frame, black, out);
    return m_block;
}

// The mean of 16-bit samples, the common case, in integers.
void CExpChnlMix::MixS16(const uint8_t* frame, bool black, uint8_t* out) const
{
    // At most 32 slots of 16-bit samples are summed, so an int cannot overflow. Samples 100 and
    // -103 give -3 / 2 = -1.
    const int n = int(m_slots.size());
    for (uint32_t at = 0; at + 2 <= m_block; at += 2) {
        int sum = 0;
        if (!black)
            for (const Slot& s : m_slots) {
                const uint8_t* p = frame + s.offset + at;
                sum += int16_t(uint16_t(p[0] | p[1] << 8));
            }
        const auto v = uint16_t(int16_t(sum / n));
        out[at] = uint8_t(v), out[at + 1] = uint8_t(v >> 8);
    }
}

void CExpChnlMix::MixAny(const uint8_t* frame, bool black, uint8_t* out)
{
    const int n = int(m_slots.size());
    for (uint32_t at = 0; at + m_smplBytes <= m_block; at += uint32_t(m_smplBytes)) {
        double sum = 0;
        for (const Slot& s : m_slots) {
            // A black frame still passes through MixSample, so the limiter's state advances over
            // the silence as well.
            const double v = black ? 0.0 : ReadSmpl(m_type, frame + s.offset + at);
            m_values[size_t(s.output)] = v;
            sum += v;
        }
        WriteSmpl(m_type, out + at, MixSample(m_values.data(), sum, n));
    }
}

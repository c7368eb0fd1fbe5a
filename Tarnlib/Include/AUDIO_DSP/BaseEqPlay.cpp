#include "BaseEqPlay.h"

#include <algorithm>
#include <cstring>

#include "PcmFloat.h"
#include "StageOutput.h"

int CBaseEqPlay::InitStage(const WAVEFORMATEX* fmt)
{
    if (!m_filter || !m_filter->IsReady() || !fmt)
        return 0;
    if (fmt->wFormatTag != WAVE_FORMAT_PCM || (fmt->wBitsPerSample != 8 && fmt->wBitsPerSample != 16))
        return 0;
    m_fmt = WFmtDup(fmt);
    m_blockLen = uint32_t(m_filter->GetBlockLen());
    m_delay = uint32_t(m_filter->GetDelay());
    m_pending = 0;
    m_skip = m_delay;
    m_block.assign(m_blockLen, 0.0f);
    m_inHeld = m_outHeld = 0;
    // Room for a few blocks up front so that steady play does not grow the buffers.
    const size_t blockBytes = size_t(m_blockLen) * (fmt->wBitsPerSample / 8);
    m_in.reserve(2 * blockBytes + size_t(std::max(m_playLen, 0)));
    m_out.reserve(3 * blockBytes + size_t(std::max(m_playLen, 0)));
    return 1;
}

void CBaseEqPlay::SetPlayLen(int bytes)
{
    m_playLen = bytes;
}

void CBaseEqPlay::Emit(const float* samples, uint32_t count)
{
    const uint32_t s = m_fmt->wBitsPerSample / 8;
    const size_t need = size_t(m_outHeld) + size_t(count) * s;
    if (m_out.size() < need)
        m_out.resize(need);
    FloatToPcm(samples, m_out.data() + m_outHeld, count, EightBit());
    m_outHeld += count * s;
}

void CBaseEqPlay::Append(const uint8_t* data, uint32_t n, uint8_t fill)
{
    if (m_in.size() < size_t(m_inHeld) + n)
        m_in.resize(size_t(m_inHeld) + n);
    if (data)
        std::memcpy(m_in.data() + m_inHeld, data, n);
    else
        std::memset(m_in.data() + m_inHeld, fill, n);
    m_inHeld += n;
}

void CBaseEqPlay::Drain()
{
    // Zeros push out what is still inside the filter; while the start delay is not yet
    // skipped, the filter's own leading output goes first.
    while (m_pending > 0) {
        std::fill(m_block.begin(), m_block.end(), 0.0f);
        m_filter->ProcessBlock(m_block.data());
        const uint32_t from = std::min(m_skip, m_blockLen);
        m_skip -= from;
        const uint32_t m = std::min(m_pending, m_blockLen - from);
        m_pending -= m;
        Emit(m_block.data() + from, m);
    }
}

void CBaseEqPlay::Convert(const uint8_t* data, uint32_t n, bool end)
{
    if (!m_filter || !m_filter->IsReady() || !m_fmt)
        return;
    const uint32_t s = m_fmt->wBitsPerSample / 8;
    const uint32_t blockBytes = m_blockLen * s;
    if (n > 0 && data)
        Append(data, n, 0);
    uint32_t padBytes = 0;
    if (end && m_use && m_inHeld % blockBytes) {
        // Pad the last block, also when the end comes in a call of its own, so its samples
        // come out; the padding is cut off again below.
        padBytes = blockBytes - m_inHeld % blockBytes;
        Append(nullptr, padBytes, EightBit() ? 128 : 0);
    }
    if (m_use) {
        uint32_t pos = 0;
        while (m_inHeld - pos >= blockBytes) {
            PcmToFloat(m_in.data() + pos, m_block.data(), m_blockLen, EightBit());
            pos += blockBytes;
            m_filter->ProcessBlock(m_block.data());
            m_pending = std::min(m_pending + m_blockLen, m_delay);
            if (m_skip >= m_blockLen) {
                m_skip -= m_blockLen;
            } else {
                Emit(m_block.data() + m_skip, m_blockLen - m_skip);
                m_skip = 0;
            }
        }
        if (pos) {
            std::memmove(m_in.data(), m_in.data() + pos, m_inHeld - pos);
            m_inHeld -= pos;
        }
        if (end) {
            // The stream ends exactly where its input ended: drain, then drop the padding.
            Drain();
            m_outHeld -= std::min(m_outHeld, padBytes);
            // A stream that continues after the end starts time-aligned again.
            m_skip = m_delay;
        }
    } else {
        Drain();
        if (m_inHeld) {
            const size_t need = size_t(m_outHeld) + m_inHeld;
            if (m_out.size() < need)
                m_out.resize(need);
            std::memcpy(m_out.data() + m_outHeld, m_in.data(), m_inHeld);
            m_outHeld += m_inHeld;
            m_inHeld = 0;
        }
    }
}

void CBaseEqPlay::GetData(uint8_t* dst, uint32_t* outLen, bool flush)
{
    TakeStageOutput(m_out, m_outHeld, m_playLen, dst, outLen, flush);
}

double CBaseEqPlay::GetDelaySec() const
{
    if (!m_fmt)
        return 0.0;
    const int64_t bytes = int64_t(m_delay + m_blockLen) * (m_fmt->wBitsPerSample / 8);
    return WFmtBytesToSec(m_fmt.get(), bytes, -1);
}

/*
 * Converts a PCM stream block by block, keeping in m_srcBuf the tail of the source that later
 * output still needs. m_inTotal and m_outTotal count bytes since Open, and ConvertAudio derives
 * its output range from these totals, not from the block alone. Open must come first, and a call
 * with srcLen 0 ends the stream by filling the missing look-ahead with silence.
 */
#include "PCMConverter.h"

#include "MuError.h"
#include "WfxFuncs.h"

#include <algorithm>

bool PCMConverter::Close(ErPr_ERR_DESCR*)
{
    return true;
}

bool PCMConverter::Open(const WAVEFORMATEX* src, const WAVEFORMATEX* dst, void*, ErPr_ERR_DESCR* d)
{
    if (!WfxIsValidPcm(src) || !WfxIsValidPcm(dst))
        return MU_FAIL(d, 87, "PCMConverter::Open", nullptr);
    StoreFormats(src, dst);
    m_conv.Init(&m_srcFmt, &m_dstFmt, 0, 1.0, 1.0);
    const int64_t lookAhead = std::max<int64_t>(m_conv.SrcEndForDst(0), 0);
    const int64_t start = m_conv.SrcStartForDst(0);
    const int64_t span = int64_t(m_srcFmt.nBlockAlign) + lookAhead;
    m_lookAhead = uint32_t(lookAhead);
    m_margin = uint32_t(2 * span - start);
    const uint32_t reserve = uint32_t(2 * span - start) + WfxBytesForMs(&m_srcFmt, 100, d);
    try {
        m_srcBuf.clear();
        m_srcBuf.reserve(reserve);
    } catch (const std::bad_alloc&) {
        return MU_FAIL(d, MU_NO_MEMORY, "PCMConverter::Open", nullptr);
    }
    m_inTotal = m_outTotal = 0;
    m_historyDone = false;
    m_first = true;
    return true;
}

uint32_t PCMConverter::GetDstSize(uint32_t srcBytes, bool, ErPr_ERR_DESCR*)
{
    const int64_t size = m_conv.DstBytesForSrc(m_inTotal + srcBytes) + m_margin - m_outTotal;
    return uint32_t(std::clamp<int64_t>(size, 0, UINT32_MAX));
}

bool PCMConverter::ConvertAudio(
    const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t dstCapacity, uint32_t& dstLen, ErPr_ERR_DESCR* d)
{
    dstLen = 0;
    m_first = false;
    // Input shorter than the look-ahead is only stored; otherwise the position passed to
    // DstBytesForSrc would be negative.
    if (srcLen != 0 && m_inTotal + srcLen < m_lookAhead) {
        m_srcBuf.insert(m_srcBuf.end(), src, src + srcLen);
        m_inTotal += srcLen;
        return true;
    }
    const int64_t held = srcLen ? m_lookAhead : 0; // at the end every byte is converted
    const int64_t end = m_conv.DstBytesForSrc(m_inTotal + srcLen - held);
    const int64_t start = m_conv.SrcStartForDst(m_outTotal);
    const int64_t srcEnd = m_conv.SrcEndForDst(end);
    if (start < 0 && !m_historyDone)
        m_srcBuf.insert(m_srcBuf.begin(), size_t(-start), SilenceByte());
    m_historyDone = true;
    // Bytes the output needs beyond the input: with srcEnd 1000 and 960 bytes received, 40 bytes
    // of silence.
    const int64_t fill = std::max<int64_t>(srcEnd - (m_inTotal + srcLen), 0);
    m_srcBuf.insert(m_srcBuf.end(), src, src + srcLen);
    m_srcBuf.insert(m_srcBuf.end(), size_t(fill), SilenceByte());
    const int64_t outLen = end - m_outTotal;
    // The buffer already holds this input while the totals do not count it, so a retry would
    // insert it twice.
    if (outLen > int64_t(dstCapacity))
        return MU_FAIL(d, 87, "PCMConverter::ConvertAudio", nullptr);
    if (outLen > 0)
        m_conv.Convert(m_srcBuf.data(), dst);
    dstLen = uint32_t(std::max<int64_t>(outLen, 0));
    m_srcBuf.resize(m_srcBuf.size() - size_t(fill)); // the fill stands for no input
    m_inTotal += srcLen;
    m_outTotal = end;
    // The next output starts at SrcStartForDst(end), so the source from there on stays: with 9600
    // bytes in and a start of 9560, the last 40.
    const int64_t keep = std::min<int64_t>(int64_t(m_srcBuf.size()), m_inTotal - m_conv.SrcStartForDst(end));
    if (keep < int64_t(m_srcBuf.size()))
        m_srcBuf.erase(m_srcBuf.begin(), m_srcBuf.end() - std::max<int64_t>(keep, 0));
    return true;
}

/*
 * Runs a platform codec behind a buffered interface. Open picks the direction and leaves exactly
 * one of m_decoder and m_encoder set; Close or a failed codec set-up leaves neither. ConvertAudio
 * gathers input in m_srcBuf and hands it to ConvertPass, which appends the codec's output to the
 * caller's buffer, while bytes the codec did not consume wait at the front of m_srcBuf for the
 * next pass. A call with srcLen 0 flushes the rest.
 */
#include "AudioCodecBase.h"

#include "ErrDescr.h"
#include "MuError.h"
#include "WfxFuncs.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kInsufficientBuffer = 122;

// Returns false so that callers can return the result directly. The function names passed in are
// those of the Windows ACM API, though the calls behind them go to hvk::platform.
bool MmFail(ErPr_ERR_DESCR* d, uint32_t code, const char* function, const char* arg)
{
    if (!d)
        ErPr_ThrowErrDescr(ERPR_KIND_MM, int(code), function, arg, __FILE__, __LINE__);
    ErPr_SetErrDescr(d, ERPR_KIND_MM, int(code), function, arg, __FILE__, __LINE__);
    return false;
}

std::vector<uint8_t> Packed(const WAVEFORMATEX& f)
{
    return WFmtToBytes(f);
}

} // namespace

CAudioCodec::CAudioCodec() = default;

CAudioCodec::~CAudioCodec()
{
    ErPr_ERR_DESCR dropped;
    // The derived part is already gone here, so only this class's Close can run. A derived class
    // that overrides Close has to do its own closing in its own destructor.
    CAudioCodec::Close(&dropped);
}

void CAudioCodec::StoreFormats(const WAVEFORMATEX* src, const WAVEFORMATEX* dst)
{
    m_srcFmt = *src;
    m_dstFmt = *dst;
    for (WAVEFORMATEX* f : {&m_srcFmt, &m_dstFmt})
        if (f->wFormatTag == WAVE_FORMAT_PCM)
            f->extra.clear();
}

bool CAudioCodec::Open(const WAVEFORMATEX* src, const WAVEFORMATEX* dst, void* driver, ErPr_ERR_DESCR* d)
{
    if (!src)
        return MU_FAIL(d, 87, "CAudioCodec::Open", nullptr);
    if (!dst) {
        WAVEFORMATEX pcm;
        WfxPcmOf(&pcm, src);
        // This call is virtual, so an override in a derived class sees the PCM format filled in.
        return Open(src, &pcm, driver, d);
    }
    if (!Close(d))
        return false;
    StoreFormats(src, dst);
    const auto s = Packed(m_srcFmt), t = Packed(m_dstFmt);
    const std::string arg = std::to_string(src->wFormatTag) + "->" + std::to_string(dst->wFormatTag);
    uint32_t r;
    // The target tag alone decides the direction: a PCM target gets the decoder, any other target
    // the encoder.
    if (dst->wFormatTag == WAVE_FORMAT_PCM) {
        m_decoder = std::make_unique<hvk::platform::AudioCodecStream>();
        r = m_decoder->Open(s.data(), s.size(), t.data(), t.size());
    } else {
        m_encoder = std::make_unique<hvk::platform::AudioCodecEncoder>();
        r = m_encoder->Open(s.data(), s.size(), t.data(), t.size());
    }
    if (r != hvk::platform::kCodecOk) {
        m_decoder.reset();
        m_encoder.reset();
        return MmFail(d, r, "acmStreamOpen", arg.c_str());
    }
    // The longer of the two formats' blocks plus 100 ms, so the source buffer spans more than one
    // block of either format. Blocks of 24 ms and 1 ms give 124 ms.
    const uint32_t ms = std::max(WfxMsForBytes(&m_srcFmt, WfxBlockSize(&m_srcFmt), d),
                            WfxMsForBytes(&m_dstFmt, WfxBlockSize(&m_dstFmt), d))
        + 100;
    m_srcBufSize = WfxBytesForMs(&m_srcFmt, ms, d);
    m_dstBufSize = m_srcBufSize ? UncachedDstSize(m_srcBufSize, d) : 0;
    if (!m_srcBufSize || !m_dstBufSize) {
        m_decoder.reset();
        m_encoder.reset();
        return false;
    }
    m_srcBuf.clear();
    m_srcBuf.reserve(m_srcBufSize);
    m_first = true;
    // The cached sizes belong to the previous pair of formats and would be wrong for the new one.
    m_cachedSrc = m_cachedDst = 0;
    return true;
}

bool CAudioCodec::Close(ErPr_ERR_DESCR*)
{
    m_decoder.reset();
    m_encoder.reset();
    m_srcBuf.clear();
    return true;
}

uint32_t CAudioCodec::UncachedDstSize(uint32_t srcBytes, ErPr_ERR_DESCR* d)
{
    if (m_decoder)
        return uint32_t(std::min<size_t>(m_decoder->TargetSizeFor(srcBytes), UINT32_MAX));
    if (m_encoder) // compressed output never exceeds its PCM input here; add a frame of slack
        return srcBytes + 8192;
    MmFail(d, hvk::platform::kCodecInvalParam, "acmStreamSize", (std::to_string(srcBytes) + "->").c_str());
    return 0;
}

uint32_t CAudioCodec::GetDstSize(uint32_t srcBytes, bool cached, ErPr_ERR_DESCR* d)
{
    if (!cached)
        return UncachedDstSize(srcBytes, d);
    // The cache only grows: after a request for 1000 bytes, one for 500 returns the size for 1000.
    // A request for 0 returns the largest size so far, or 0 if there was none. A failed query
    // leaves the cache as it was.
    if (m_cachedSrc < srcBytes) {
        const uint32_t size = UncachedDstSize(srcBytes, d);
        if (!size)
            return 0;
        m_cachedSrc = srcBytes;
        m_cachedDst = size;
    }
    return m_cachedDst;
}

bool CAudioCodec::ConvertPass(const uint8_t* in, size_t len, unsigned flags, uint8_t* dst, uint32_t dstCapacity,
    uint32_t& dstLen, size_t& consumed, ErPr_ERR_DESCR* d)
{
    m_out.clear();
    consumed = 0;
    uint32_t r;
    if (m_decoder)
        r = m_decoder->Convert(in, len, flags, m_out, consumed);
    else {
        // The encoder is told only about the end of the stream and takes the whole input, while
        // the decoder reports how much it used.
        r = m_encoder->Encode(in, len, flags & hvk::platform::kConvEnd, m_out);
        consumed = len;
    }
    if (r != hvk::platform::kCodecOk)
        return MmFail(d, r, "acmStreamConvert", nullptr);
    // dstLen starts at 0 and grows only after this test, so the subtraction cannot wrap. With a
    // capacity of 4096 and 3000 bytes written, a pass may add 1096.
    if (m_out.size() > dstCapacity - dstLen)
        return MU_FAIL(d, kInsufficientBuffer, "CAudioCodec::ConvertAudio", nullptr);
    if (!m_out.empty())
        std::memcpy(dst + dstLen, m_out.data(), m_out.size());
    dstLen += uint32_t(m_out.size());
    return true;
}

bool CAudioCodec::ConvertAudio(
    const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t dstCapacity, uint32_t& dstLen, ErPr_ERR_DESCR* d)
{
    dstLen = 0;
    if (!IsOpen())
        return MmFail(d, hvk::platform::kCodecInvalParam, "acmStreamConvert", nullptr);
    const bool wasFirst = m_first;
    m_first = false;
    if (wasFirst)
        m_srcBuf.clear();
    if (srcLen == 0) {
        // The next call counts as a first one again, so a second flush in a row returns at once
        // with no output.
        m_first = true;
        if (wasFirst)
            return true; // nothing converted since the start
        size_t used = 0;
        const bool ok
            = ConvertPass(m_srcBuf.data(), m_srcBuf.size(), hvk::platform::kConvEnd, dst, dstCapacity, dstLen, used, d);
        m_srcBuf.clear();
        return ok;
    }
    uint32_t taken = 0;
    // Each round tops the buffer up to m_srcBufSize, converts, and drops what was used. With a
    // size of 1000 and all input consumed, 2500 bytes go in as 1000, 1000 and 500. A round that
    // adds nothing may still make room by consuming; one that does neither would repeat forever,
    // hence the failure at the end of the loop.
    while (taken < srcLen) {
        const uint32_t room = m_srcBufSize > m_srcBuf.size() ? uint32_t(m_srcBufSize - m_srcBuf.size()) : 0;
        const uint32_t add = std::min(room, srcLen - taken);
        m_srcBuf.insert(m_srcBuf.end(), src + taken, src + taken + add);
        taken += add;
        size_t used = 0;
        if (!ConvertPass(
                m_srcBuf.data(), m_srcBuf.size(), hvk::platform::kConvBlockAlign, dst, dstCapacity, dstLen, used, d))
            return false;
        m_srcBuf.erase(m_srcBuf.begin(), m_srcBuf.begin() + std::ptrdiff_t(used));
        if (add == 0 && used == 0) // the codec takes nothing of a full buffer: input would be lost
            return MU_FAIL(d, MU_E_FAIL, "CAudioCodec::ConvertAudio", nullptr);
    }
    return true;
}

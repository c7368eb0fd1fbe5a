/*
 * Resolves a source format into the decoded, device and output formats for one device and
 * direction. Init checks and copies the source, then Resolve finds the decoded format first,
 * because the device format is derived from it. Failures are recorded in the shared error object
 * and end the chain with false.
 */
#include "PlayFmtEntry.h"

#include "ErrTexts.h"
#include "MessError.h"
#include "WFmtCodec.h"
#include "WaveFmts.h"

namespace {

// Lowest byte first, so 1 is passed on as the bytes 01 00 00 00.
std::string FmtEntryHexOf(uint32_t v)
{
    const uint8_t le[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return BinToHexText(le, 4);
}

void BadFormat(CMessError& err, const char* site, const std::string& ext = {})
{
    err.SetError(site, 0, MmErrText(WAVE_QUERY_BADFORMAT), ext);
}

bool IsPlayWidth(const WAVEFORMATEX& f)
{
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16);
}

} // namespace

bool PlayFmtEntry::Init(WaveDevId device, int direction, const WAVEFORMATEX* src)
{
    if (!WFmtIsValid(src)) {
        BadFormat(m_err, "ZW8MV8P3W4ZHPC7", WFmtErrText(src));
        return false;
    }
    // The key is stored before resolving, so Matches goes by it even after a failed Init; only the
    // return value tells whether the formats are usable.
    m_device = device;
    m_direction = direction;
    m_desc = DescPlayFmt {};
    m_desc.pSrcFmt = WFmtDup(src);
    if (!Resolve()) {
        m_err.AddPoint("XR7TGG6KBJ7KTDN");
        return false;
    }
    return true;
}

bool PlayFmtEntry::Matches(WaveDevId device, int direction, const WAVEFORMATEX* src) const
{
    // Directions compare as zero or non-zero, so 1 and 2 count as the same.
    return m_device == device && (m_direction != 0) == (direction != 0) && WFmtIsEqual(m_desc.pSrcFmt.get(), src);
}

bool PlayFmtEntry::ResolveDecoded()
{
    const WAVEFORMATEX* src = m_desc.pSrcFmt.get();
    if (src->wFormatTag == WAVE_FORMAT_PCM) {
        m_desc.pDecFmt = WFmtDup(src);
        return true;
    }
    const auto bytes = WFmtToBytes(*src);
    std::vector<uint8_t> pcm;
    const uint32_t r = hvk::platform::AudioCodecSuggestPcm(bytes.data(), bytes.size(), pcm);
    if (r != 0) {
        m_err.SetError(
            "8JAETRVCRJI2T79", r, MmErrText(r), WFmtErrText(src) + FmtEntryHexOf(uint32_t(m_owner.MaxFmtSize())));
        return false;
    }
    m_desc.pDecFmt = WFmtFromBytes(pcm.data(), pcm.size());
    if (!WFmtIsValid(m_desc.pDecFmt.get())) {
        BadFormat(m_err, "J5K55YB5KWFWP6T");
        return false;
    }
    return true;
}

bool PlayFmtEntry::ResolveDevice()
{
    auto dev = WFmtDup(m_desc.pDecFmt.get());
    // The play engine writes 8 or 16-bit samples only; other widths are converted on the way.
    if (!IsPlayWidth(*dev))
        dev = std::make_unique<WAVEFORMATEX>(WFmtPcm(dev->nChannels, int(dev->nSamplesPerSec), 16));
    const uint32_t r = WaveFmtQuery(m_owner.Query(), m_device, m_direction != 0, *dev);
    // A refused format is no error here, since the device's table can still supply another; other
    // codes end the resolving.
    if (r != WAVE_QUERY_OK && r != WAVE_QUERY_BADFORMAT) {
        m_err.SetError("SRMU4HGEFDYFT2V", r, MmErrText(r),
            WFmtErrText(dev.get()) + FmtEntryHexOf(m_device) + FmtEntryHexOf(uint32_t(m_direction)));
        return false;
    }
    const uint32_t need = m_owner.Tables().GetRequiredRate();
    // A required rate overrules the device: with 48000 required, a 44100 format is sent to the
    // table even if the query accepted it.
    const bool accepted = r == WAVE_QUERY_OK && (need == 0 || dev->nSamplesPerSec == need);
    if (!accepted) {
        const DevFmtTable* table = m_owner.Tables().Get(m_device, m_direction, &m_err);
        if (!table) {
            m_err.AddPoint("7ATCR4Y42RHVAYT");
            return false;
        }
        table->Choose(dev);
    }
    if (!WFmtIsValid(dev.get())) {
        BadFormat(m_err, "ZEPK32MNAUIXVVX");
        return false;
    }
    m_desc.pDevFmt = std::move(dev);
    return true;
}

bool PlayFmtEntry::Resolve()
{
    // Cleared first so that a repeated Resolve that fails leaves no output format from the earlier
    // run.
    m_desc.pDecFmt.reset();
    m_desc.pDevFmt.reset();
    m_desc.pOutFmt.reset();
    if (!ResolveDecoded() || !ResolveDevice())
        return false;
    // A PCM source takes the device format as its decoded format too: 24-bit PCM played at 16 bits
    // ends with both at 16, and only the source stays at 24.
    if (m_desc.pSrcFmt->wFormatTag == WAVE_FORMAT_PCM
        && !DescPlayFmt::IsSamePcm(m_desc.pDevFmt.get(), m_desc.pDecFmt.get()))
        m_desc.pDecFmt = WFmtDup(m_desc.pDevFmt.get());
    m_desc.pOutFmt = WFmtDup(m_desc.pDevFmt.get());
    return true;
}

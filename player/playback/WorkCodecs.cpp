/*
 * Decides whether a recording can be decoded by really opening a decoder from its format to PCM,
 * and words the refusal when it cannot; the check and the text rest on the same attempt.
 */
#include "WorkCodecs.h"

#include "AudioCodec.h"
#include "CodecStrings.h"
#include "WFmtCodec.h"

size_t CWorkCodecs::GetMaxFormatSize() const
{
    return WFmtMaxSize(nullptr);
}

namespace {

// The result of opening the decoder of the format to its own PCM: what playback will do.
uint32_t DecoderOpenCode(const uint8_t* wfmt, size_t len)
{
    std::vector<uint8_t> pcm;
    if (const uint32_t r = hvk::platform::AudioCodecSuggestPcm(wfmt, len, pcm))
        return r;
    hvk::platform::AudioCodecStream probe;
    return probe.Open(wfmt, len, pcm.data(), pcm.size());
}

} // namespace

bool CWorkCodecs::HasCodec(const uint8_t* wfmt, size_t len) const
{
    const auto fmt = WFmtFromBytes(wfmt, len);
    return fmt && WFmtIsAcmKnown(fmt.get()) && DecoderOpenCode(wfmt, len) == 0;
}

std::string CWorkCodecs::GetMissingText(const uint8_t* wfmt, size_t len) const
{
    const auto fmt = WFmtFromBytes(wfmt, len);
    std::string name = fmt ? WFmtText(fmt.get()) : std::string();
    // A format without a name is shown by the tag in its first two bytes, low byte first: 0x55
    // 0x00 gives "85".
    if (name.empty() && len >= 2)
        name = std::to_string(unsigned(wfmt[0] | wfmt[1] << 8));
    // One result code picks the no-conversion text; any other gives the not-enabled text.
    const bool refused = DecoderOpenCode(wfmt, len) == hvk::platform::kCodecNotPossible;
    return CodecStrF(refused ? IDS_PB_DRIVER_NO_CONVERSION : IDS_PB_DRIVER_NOT_ENABLED, name.c_str());
}

void InstallWorkCodecs()
{
    static CWorkCodecs codecs;
    SetWorkCodecs(&codecs);
}

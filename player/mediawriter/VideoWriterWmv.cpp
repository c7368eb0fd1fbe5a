/*
 * Maps the audio and video entries of a profile onto an ASF muxer and the encoders behind it.
 * Building first releases any earlier graph, then checks the formats, then opens the muxer and
 * adds the streams. A failure after the muxer step releases again, so a failed build is not marked
 * built.
 */
#include "VideoWriterWmv.h"

#include "GuidText.h"
#include "MessError.h"
#include "STLHelper.h"

#include <algorithm>

namespace {
constexpr uint32_t kWmvErrPointer = 0x80004003;
} // namespace

CVideoWriterWmv::~CVideoWriterWmv()
{
    StopGraph();
}

// The key spacing counts units of which 10000000 make a second: 30000000 at 25 fps gives 75
// frames, and a spacing below one frame gives 1.
bool CVideoWriterWmv::BuildGraph(
    const std::string& file, const WAVEFORMATEX* audio, const BmiBytes* video, uint32_t fps)
{
    ReleaseFilters();
    if (!audio) {
        Err()->SetError("83IJL9EEK24B3ZA", kWmvErrPointer, "The export has no audio format.");
        return false;
    }
    const WmStreamCfg* a = m_profile ? m_profile->Find(WmMajor::Audio) : nullptr;
    const WmStreamCfg* v = m_profile ? m_profile->Find(WmMajor::Video) : nullptr;
    if (!a) {
        Err()->SetError("CTC8MN7D77ACKXC", kWmvErrPointer, "The Windows Media profile has no audio stream.");
        return false;
    }
    if (bool(v) != bool(video)) {
        Err()->SetError("U9L5B9IY5J69SAU", kWmvErrPointer,
            video ? "The Windows Media profile has no video stream." : "The Windows Media profile asks for video.");
        return false;
    }
    const uint32_t tag = uint32_t(uint16_t(GuidFormatTag(a->format.subtype)));
    // The key-frame spacing in frames of the output rate.
    const int gop = v && fps ? int(std::max<int64_t>(1, v->maxKeySpacing * fps / 10000000)) : 1;
    // The chain stops at the first failure. v is dereferenced only with video given, which the
    // check above ties to a non-null v.
    const bool ok = OpenMuxer("asf", file, "412B5K1Q0OZZTHF")
        && AddEncodedAudio(tag, *audio, a->bitRate, "N97UVEE66PX5KGF")
        && (!video || AddEncodedVideo(v->fourcc, *video, fps, v->bitRate, gop, "ZSIJ6MTYZ3U2IEZ"));
    if (!ok) {
        ReleaseFilters();
        return false;
    }
    SetAudioLanguage(a->language);
    Prot(FormatStr("WMV: audio 0x%04X %u bps%s (R9XXALWN2EJLCXE)", tag, a->bitRate,
        v ? FormatStr(", video %u bps, key every %d frames", v->bitRate, gop).c_str() : ""));
    MarkBuilt();
    return true;
}

/*
 * Answers codec and format queries from a catalogue of FFmpeg encoders. The first codec object
 * triggers building the catalogue, which opens each audio encoder with many parameter sets and
 * keeps those that succeed; later objects share the result read-only. Callers address codecs and
 * formats by position, so they should ask for the counts first. Methods return 0 on success and
 * leave the output untouched when an index is refused.
 */
#include "FfmpegWmCodecs.h"

#include "GuidText.h"
#include "STLHelper.h"

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace {

// The order of formats is the order of probing, and the position in it is the format index callers
// use.
struct AudioCodec {
    std::string name;
    std::vector<WmFormatDesc> formats;
};

struct VideoCodec {
    std::string name;
    uint32_t fourcc;
};

struct Catalogue {
    std::vector<AudioCodec> audio;
    std::vector<VideoCodec> video;
};

// Whether the encoder opens with these parameters.
bool EncoderTakes(const AVCodec* enc, uint32_t bitRate, uint32_t rate, int channels)
{
    // Opening is the test itself, since the encoder checks the combination only then. The context
    // is freed on success and failure alike.
    AVCodecContext* ctx = avcodec_alloc_context3(enc);
    if (!ctx)
        return false;
    ctx->bit_rate = bitRate;
    ctx->sample_rate = int(rate);
    // Planar float is the sample format FFmpeg's WMA encoders take; with another one each attempt
    // would fail.
    ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&ctx->ch_layout, channels);
    const bool ok = avcodec_open2(ctx, enc, nullptr) == 0;
    avcodec_free_context(&ctx);
    return ok;
}

std::vector<WmFormatDesc> ProbeFormats(const AVCodec* enc, uint16_t tag)
{
    // Both tables descend and stereo is tried before mono, so the best accepted stereo format
    // comes first. That makes 2 * 6 * 20 = 240 attempts per encoder.
    static const uint32_t kbps[] = {320, 256, 192, 160, 128, 96, 80, 64, 48, 40, 32, 24, 22, 20, 16, 12, 10, 8, 6, 5};
    static const uint32_t rates[] = {44100, 32000, 22050, 16000, 11025, 8000};
    std::vector<WmFormatDesc> out;
    // Refused combinations are expected and would flood the log. The level is global to the
    // process, so it is saved here and put back after the loops.
    const int level = av_log_get_level();
    av_log_set_level(AV_LOG_QUIET);
    for (const int channels : {2, 1})
        for (const uint32_t rate : rates)
            for (const uint32_t k : kbps) {
                if (!EncoderTakes(enc, k * 1000, rate, channels))
                    continue;
                WmFormatDesc d;
                // Integer division shortens the rate in the text only: 22050 reads as 22 kHz,
                // while sampleRate keeps the exact value.
                d.description = FormatStr("%u kbps, %u kHz, %s CBR", k, rate / 1000, channels == 1 ? "mono" : "stereo");
                d.bitRate = k * 1000;
                d.subtype = FourCCGuid(tag);
                d.channels = uint16_t(channels);
                d.sampleRate = rate;
                out.push_back(std::move(d));
            }
    av_log_set_level(level);
    return out;
}

const Catalogue& FfmpegCatalogue()
{
    // A local static is initialized once, even when several threads arrive together; the others
    // wait until the probing is done.
    static const Catalogue cat = [] {
        Catalogue c;
        const struct {
            AVCodecID id;
            const char* name;
            uint16_t tag;
        } audio[] = {{AV_CODEC_ID_WMAV2, "Windows Media Audio 8 (FFmpeg wmav2)", 0x0161},
            {AV_CODEC_ID_WMAV1, "Windows Media Audio 7 (FFmpeg wmav1)", 0x0160}};
        // Missing encoders leave no gap, so a codec index depends on the FFmpeg in use and should
        // not be stored as a lasting identifier.
        for (const auto& a : audio)
            if (const AVCodec* enc = avcodec_find_encoder(a.id))
                c.audio.push_back({a.name, ProbeFormats(enc, a.tag)});
        const struct {
            AVCodecID id;
            const char* name;
            uint32_t fourcc;
        } video[] = {{AV_CODEC_ID_WMV2, "Windows Media Video 8 (FFmpeg wmv2)", WmFourCC("WMV2")},
            {AV_CODEC_ID_WMV1, "Windows Media Video 7 (FFmpeg wmv1)", WmFourCC("WMV1")},
            {AV_CODEC_ID_MSMPEG4V3, "Microsoft MPEG-4 Video V3 (FFmpeg msmpeg4)", WmFourCC("MP43")}};
        for (const auto& v : video)
            if (avcodec_find_encoder(v.id))
                c.video.push_back({v.name, v.fourcc});
        return c;
    }();
    return cat;
}

class CFfmpegWmCodecs : public IWmCodecInfo {
public:
    uint32_t GetCodecInfoCount(WmMajor major, uint32_t* count) override
    {
        *count = uint32_t(major == WmMajor::Audio ? m_cat.audio.size() : m_cat.video.size());
        return 0;
    }

    uint32_t GetCodecName(WmMajor major, uint32_t codec, std::string* name) override
    {
        if (!Exists(major, codec))
            return kWmErrInvalidArg;
        *name = major == WmMajor::Audio ? m_cat.audio[codec].name : m_cat.video[codec].name;
        return 0;
    }

    // The encoders know constant bit rates only: asking for variable ones is refused.
    uint32_t SetCodecEnumerationSetting(WmMajor major, uint32_t codec, const char* setting, uint32_t value) override
    {
        if (!Exists(major, codec))
            return kWmErrInvalidArg;
        // Switching variable bit rate off is accepted, as is a setting with another name, but
        // neither changes anything.
        if (std::string(setting) == kWmVbrEnabled && value != 0)
            return kWmErrUnsupportedProperty;
        return 0;
    }

    uint32_t GetCodecFormatCount(WmMajor major, uint32_t codec, uint32_t* count) override
    {
        // A video codec has exactly one format, which describes the codec and carries no bit rate
        // or size.
        if (!Exists(major, codec))
            return kWmErrInvalidArg;
        *count = major == WmMajor::Audio ? uint32_t(m_cat.audio[codec].formats.size()) : 1;
        return 0;
    }

    uint32_t GetCodecFormat(WmMajor major, uint32_t codec, uint32_t format, WmFormatDesc* desc) override
    {
        uint32_t count = 0;
        // The count call also checks the codec index, so both indices are valid below; for video
        // only format 0 passes.
        if (GetCodecFormatCount(major, codec, &count) != 0 || format >= count)
            return kWmErrInvalidArg;
        if (major == WmMajor::Audio) {
            *desc = m_cat.audio[codec].formats[format];
            return 0;
        }
        *desc = {};
        // The description was just reset, so the audio fields hold their defaults rather than
        // values from an earlier call.
        desc->description = m_cat.video[codec].name;
        desc->fourcc = m_cat.video[codec].fourcc;
        desc->subtype = FourCCGuid(desc->fourcc);
        return 0;
    }

private:
    bool Exists(WmMajor major, uint32_t codec) const
    {
        // The index is unsigned, so one comparison covers the whole range, and an empty list
        // refuses every index.
        return codec < (major == WmMajor::Audio ? m_cat.audio.size() : m_cat.video.size());
    }

    // Refers to the static catalogue, which outlives ordinary codec objects; creating another
    // object does not probe again.
    const Catalogue& m_cat = FfmpegCatalogue();
};

} // namespace

// Does not report an error: without a single matching encoder the result is still an object, with
// counts of 0.
std::unique_ptr<IWmCodecInfo> LoadFfmpegWmCodecs(CMessError*)
{
    return std::make_unique<CFfmpegWmCodecs>();
}

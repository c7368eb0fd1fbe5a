/*
 * Gathers one snapshot of the sound system by asking ALSA, the user's runtime folder and FFmpeg in
 * turn. CollectSoundInventory drives the helpers and keeps going when a part fails, leaving an
 * empty string or an error code in its place.
 */
#include "SoundInventory.h"

#include "MixerAlsa.h"

#include <alsa/asoundlib.h>
#include <cstdlib>
#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace hvk::platform {

namespace {

bool Exists(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0;
}

// A server is known by its socket in the user's runtime folder.
std::string SoundServer()
{
    const char* rt = std::getenv("XDG_RUNTIME_DIR");
    if (!rt || !*rt)
        return {};
    const std::string dir = rt;
    // PipeWire is tested first because its PulseAudio replacement offers pulse/native as well; the
    // other order would report it as PulseAudio.
    if (Exists(dir + "/pipewire-0"))
        return "PipeWire";
    if (Exists(dir + "/pulse/native"))
        return "PulseAudio";
    return {};
}

std::string DecoderOf(uint16_t tag)
{
    // av_codec_get_id expects a list of tables ended by null. A tag not in the table, or a codec
    // this FFmpeg has no decoder for, gives an empty name.
    const AVCodecTag* const tables[] = {avformat_get_riff_audio_tags(), nullptr};
    const AVCodecID id = av_codec_get_id(tables, tag);
    const AVCodec* c = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
    return c ? c->name : std::string();
}

} // namespace

const std::vector<uint16_t>& ReportedFormatTags()
{
    static const std::vector<uint16_t> tags = {0x0001, 0x0002, 0x0006, 0x0007, 0x0011, 0x0031, 0x0055, 0xA109};
    return tags;
}

SoundInventory CollectSoundInventory()
{
    AlsaQuietErrors();
    SoundInventory inv;
    inv.alsaVersion = snd_asoundlib_version();
    inv.cardsText = AlsaCardsText();
    inv.inputs = WaveInDevices();
    inv.outputs = WaveOutDevices();
    for (const MixerCardInfo& c : MixerCards()) {
        SoundInventory::Mixer m;
        m.id = c.id;
        m.name = c.name;
        m.ctl = MixerCtlName(c.id);
        // A mixer that cannot be opened is still listed, with its code in error and no elements.
        // An opened one is closed before the next.
        if (auto dev = OpenAlsaMixer(m.ctl, &m.error, nullptr))
            m.elems = dev->Elements();
        inv.mixers.push_back(std::move(m));
    }
    inv.soundServer = SoundServer();
    inv.ffmpegVersion = av_version_info();
    for (uint16_t tag : ReportedFormatTags())
        inv.decoders.push_back({tag, tag == 1 ? std::string("(none needed)") : DecoderOf(tag)});
    return inv;
}

} // namespace hvk::platform

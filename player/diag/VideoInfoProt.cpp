/*
 * Writes the media part of the trace as a numbered list of fixed categories, each followed by its
 * devices or by a notice that it is empty. VideoInfoProt sets the sink, opens the exception guard
 * and then pulls the content from an IVideoInfoSource: version lines, categories through
 * FilterCategoriesProt, and last the encoders through CompressorsInfoProt. The system source
 * answers by row number, so the order of the table, the row constants and the switch in
 * CSystemVideoInfo must agree.
 */
#include "VideoInfoProt.h"

#include "MessError.h"
#include "STLHelper.h"
#include "SoundInventory.h"
#include "VideoInfoLog.h"

#include <dlfcn.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

const char* const kEmptyCategoryNotice = "The category specified by clsidDeviceClass does not exist or is empty.";

// The position in this list is both the number printed and the row handed to
// IVideoInfoSource::Devices. Inserting or moving a row shifts kVideoCaptureRow (7), kCategoriesRow
// (26) and the cases in CSystemVideoInfo::Devices, which have to move with it.
const std::vector<VideoCategoryRow>& VideoCategoryTable()
{
    static const std::vector<VideoCategoryRow> rows = {
        {"Audio Capture Sources", "{33D9A762-90C8-11D0-BD43-00A0C911CE86}"},
        {"Audio Compressors", "{33D9A761-90C8-11D0-BD43-00A0C911CE86}"},
        {"Audio Renderers", "{E0F158E1-CB04-11D0-BD4E-00A0C911CE86}"},
        {"Device Control Filters", "{CC7BFB46-F175-11D1-A392-00E0291F3959}"},
        {"DirectShow Filters", "{083863F1-70DE-11D0-BD40-00A0C911CE86}"},
        {"External Renderers", "{CC7BFB41-F175-11D1-A392-00E0291F3959}"},
        {"Midi Renderers", "{4EFE2452-168A-11D1-BC76-00C04FB9453B}"},
        {"Video Capture Sources", "{860BB310-5D01-11D0-BD3B-00A0C911CE86}"},
        {"Video Compressors", "{33D9A760-90C8-11D0-BD43-00A0C911CE86}"},
        {"WDM Streaming Capture Devices", "{65E8773D-8F56-11D0-A3B9-00A0C9223196}"},
        {"WDM Streaming Crossbar Devices", "{A799A801-A46D-11D0-A18C-00A02401DCD4}"},
        {"WDM Streaming Rendering Devices", "{65E8773E-8F56-11D0-A3B9-00A0C9223196}"},
        {"WDM Streaming Tee/Splitter Devices", "{0A4252A0-7E70-11D0-A5D6-28DB04C10000}"},
        {"WDM Streaming TV Audio Devices", "{A799A802-A46D-11D0-A18C-00A02401DCD4}"},
        {"WDM Streaming TV Tuner Devices", "{A799A800-A46D-11D0-A18C-00A02401DCD4}"},
        {"WDM Streaming VBI Codecs", "{07DAD660-22F1-11D1-A9F4-00C04FBBDE8F}"},
        {"WDM Streaming Communication Transforms", "{CF1DDA2C-9743-11D0-A3EE-00A0C9223196}"},
        {"WDM Streaming Data Transforms", "{2EB07EA0-7E70-11D0-A5D6-28DB04C10000}"},
        {"WDM Streaming Interface Transforms", "{CF1DDA2D-9743-11D0-A3EE-00A0C9223196}"},
        {"WDM Streaming Mixer Devices", "{AD809C00-7B88-11D0-A5D6-28DB04C10000}"},
        {"WDM Streaming System Audio Devices", "{FBF6F530-07B9-11D2-A71E-0000F8004788}"},
        {"BDA Network Providers", "{71985F4B-1CA1-11D3-9CC8-00C04F7971E0}"},
        {"BDA Receiver Components", "{FD0A5AF4-B41D-11D2-9C95-00C04F7971E0}"},
        {"BDA Rendering Filters", "{71985F4A-1CA1-11D3-9CC8-00C04F7971E0}"},
        {"BDA Source Filters", "{71985F48-1CA1-11D3-9CC8-00C04F7971E0}"},
        {"BDA Transport Information Renderers", "{A2E3074F-6C3D-11D3-B653-00C04F79498E}"},
        {"ActiveMovie Filter Categories", "{DA4E3DA0-D07D-11D0-BD50-00A0C911CE86}"},
    };
    return rows;
}

namespace {

// Unpacks FFmpeg's version number: the major part above bit 16, then one byte each for minor and
// micro. 0x3C1F66 splits into 0x3C, 0x1F and 0x66 and prints as "60.31.102".
std::string VersionText(unsigned v)
{
    return FormatStr("%u.%u.%u", v >> 16, (v >> 8) & 0xFF, v & 0xFF);
}

class CSystemVideoInfo : public IVideoInfoSource {
public:
    std::string RuntimeText() override
    {
        // The address of each version function serves only to find the file its library was loaded
        // from, so the path shown is that of the copy in use.
        return FormatStr("FFmpeg %s\r\n", av_version_info())
            + Library("avcodec", VersionText(avcodec_version()), reinterpret_cast<const void*>(&avcodec_version))
            + Library("avformat", VersionText(avformat_version()), reinterpret_cast<const void*>(&avformat_version))
            + Library("avutil", VersionText(avutil_version()), reinterpret_cast<const void*>(&avutil_version));
    }

    // Appends to out without clearing it. Rows outside the switch return false and leave out
    // untouched, which FilterCategoriesProt turns into the notice.
    bool Devices(int row, std::vector<VideoInfoDevice>* out) override
    {
        switch (row) {
        case 0: return SoundDevices(false, out);
        case 1: return Codecs(AVMEDIA_TYPE_AUDIO, true, out);
        case 2: return SoundDevices(true, out);
        case 4: return Codecs(AVMEDIA_TYPE_UNKNOWN, false, out);
        case 8: return Codecs(AVMEDIA_TYPE_VIDEO, true, out);
        default: return false;
        }
    }

    std::vector<VideoInfoCategory> ExtraCategories() override { return {}; }
    IVideoCompressors& Compressors() override { return FfmpegVideoCompressors(); }

private:
    static std::string Library(const char* name, const std::string& version, const void* symbol)
    {
        return FormatStr("lib%s %s [%s]\r\n", name, version.c_str(), LibraryFileOf(symbol).c_str());
    }

    // Encoders of one media type, or every audio and video decoder (UNKNOWN).
    static bool Codecs(AVMediaType type, bool encoders, std::vector<VideoInfoDevice>* out)
    {
        const std::string file = LibraryFileOf(reinterpret_cast<const void*>(&avcodec_version));
        const std::string version = VersionText(avcodec_version());
        void* it = nullptr;
        while (const AVCodec* c = av_codec_iterate(&it)) {
            // For decoders the type argument is not looked at: audio and video pass, subtitle
            // decoders are dropped. An encoder must match the type exactly.
            const bool kind = encoders
                ? av_codec_is_encoder(c) && c->type == type
                : av_codec_is_decoder(c) && (c->type == AVMEDIA_TYPE_AUDIO || c->type == AVMEDIA_TYPE_VIDEO);
            if (!kind)
                continue;
            VideoInfoDevice d;
            d.name = c->long_name ? c->long_name : c->name;
            d.displayName = FormatStr("ffmpeg:%s:%s", encoders ? "encoder" : "decoder", c->name);
            d.path = file;
            d.fileVer = version;
            out->push_back(std::move(d));
        }
        return true;
    }

    bool SoundDevices(bool playback, std::vector<VideoInfoDevice>* out)
    {
        // The inventory is taken on first use and kept with the object, so rows 0 and 2 come from
        // the same snapshot, and a later report on the same thread reuses it.
        if (!m_sound) {
            m_sound = std::make_unique<hvk::platform::SoundInventory>(hvk::platform::CollectSoundInventory());
        }
        for (const auto& pcm : playback ? m_sound->outputs : m_sound->inputs) {
            VideoInfoDevice d;
            d.name = pcm.desc.empty() ? pcm.pcm : pcm.desc;
            d.descr = pcm.cardName;
            d.devPath = pcm.pcm;
            d.displayName = "alsa:" + pcm.pcm;
            out->push_back(std::move(d));
        }
        return true;
    }

    std::unique_ptr<hvk::platform::SoundInventory> m_sound;
};

void CategoryLine(int number, const std::string& title, const std::string& guid)
{
    VideoInfoWrite(FormatStr("\r\n %d. %s ", number, title.c_str()) + guid + "\r\n");
}

void DevicesOrNotice(const std::vector<VideoInfoDevice>& devices)
{
    if (devices.empty())
        VideoInfoLine(1, kEmptyCategoryNotice);
    else
        CategoryDevicesProt(devices);
}

} // namespace

std::string LibraryFileOf(const void* symbol)
{
    // dladdr returns 0 when the address lies in no loaded object; then, or without a file name,
    // the result is an empty string.
    Dl_info info {};
    return dladdr(symbol, &info) && info.dli_fname ? info.dli_fname : "";
}

IVideoInfoSource& SystemVideoInfoSource()
{
    // One source per thread: its cached sound inventory needs no lock, but the reference must not
    // be kept beyond the life of the calling thread.
    thread_local CSystemVideoInfo source;
    return source;
}

void CategoryDevicesProt(const std::vector<VideoInfoDevice>& devices)
{
    for (size_t i = 0; i < devices.size(); ++i) {
        const VideoInfoDevice& d = devices[i];
        // The number in brackets is the index within this category in hex, so the eleventh device
        // shows [a].
        VideoInfoLine(1, FormatStr("- %s [%x]", d.name.c_str(), unsigned(i)));
        const struct {
            const char* format;
            const std::string& value;
        } props[] = {{"clsid: %s", d.clsid}, {"descr: %s", d.descr}, {"devpath: %s", d.devPath},
            {"DisplayName: %s", d.displayName}};
        for (const auto& p : props)
            if (!p.value.empty())
                VideoInfoLine(2, FormatStr(p.format, p.value.c_str()));
        // The string made by the inner FormatStr lives until the end of the whole statement, so
        // its c_str() is still valid while the outer call reads it. Without a version the line
        // ends with the path and one space.
        if (!d.path.empty())
            VideoInfoLine(2,
                FormatStr("Path: %s %s", d.path.c_str(),
                    d.fileVer.empty() ? "" : FormatStr("filever: %s", d.fileVer.c_str()).c_str()));
    }
}

void FilterCategoriesProt(int skip, IVideoInfoSource& source)
{
    const auto& rows = VideoCategoryTable();
    VideoInfoWrite("Filter Categories:\r\n");
    for (int n = 0; n < int(rows.size()); ++n) {
        CategoryLine(n, rows[size_t(n)].title, rows[size_t(n)].guid);
        // The skipped category keeps its number and title; only the query for its devices is left
        // out.
        if (skip && n == kVideoCaptureRow) {
            VideoInfoWrite("...ignore...\r\n");
            continue;
        }
        // Devices is not called for this row. The table's numbers run from 0 to 26, so the first
        // extra category gets 27; with no extras only the row's own heading is written.
        if (n == kCategoriesRow) {
            // The extra categories go on from the table's last number.
            int number = int(rows.size());
            for (const VideoInfoCategory& c : source.ExtraCategories()) {
                CategoryLine(number++, c.title, c.guid);
                DevicesOrNotice(c.devices);
            }
            continue;
        }
        // A fresh list for each row, because Devices appends. Its result is not needed: false
        // leaves the list empty.
        std::vector<VideoInfoDevice> devices;
        source.Devices(n, &devices);
        DevicesOrNotice(devices);
    }
}

void VideoInfoProt(CDebugProt* log, int skip, IVideoInfoSource& source)
{
    if (!log)
        return;
    // Stands outside the guard so that the sink is still set when the guard writes its error
    // block.
    CVideoInfoSink sink(log);
    CMessError err(1);
    // An exception ends the report at that point: what was already written stays, the error block
    // follows, and the closing line is left out.
    VideoInfoGuard(err, "VEJDHU5X2I9XUPL", "TABD9WKZTXAHKL9", [&] {
        VideoInfoWrite("\r\n==================== Video info (begin) ====================\r\n");
        VideoInfoWrite(source.RuntimeText() + "\r\n");
        VideoInfoWrite(VideoSectionLine("Filters", true));
        FilterCategoriesProt(skip, source);
        VideoInfoWrite(VideoSectionLine("Filters", false));
        CompressorsInfoProt(source.Compressors());
        VideoInfoWrite("==================== Video info (end) ====================\r\n");
    });
}

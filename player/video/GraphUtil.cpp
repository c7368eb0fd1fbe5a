/*
 * Builds the texts that describe a playback pipeline in a log: a dump of its stages and pins, a
 * readable codec name and the versions of the FFmpeg libraries. DumpGraph walks the stages in
 * order, treats list neighbours as connected, and prints addresses through PtrText so that both
 * ends of a connection can be matched by eye. The functions share no state and can be called in
 * any order.
 */
#include "GraphUtil.h"

#include "MediaTypeText.h"
#include "RmdTexts.h"
#include "STLHelper.h"
#include "StdClasses2.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

std::string PtrText(const void* p)
{
    // The upper half is not padded: 0x7FF612345678 gives "7FF6.12345678".
    const uint64_t v = uint64_t(reinterpret_cast<uintptr_t>(p));
    return FormatStr("%X.%08X", unsigned(v >> 32), unsigned(v & 0xFFFFFFFFu));
}

std::string DumpGraph(const void* graph, const std::vector<PipelineStage>* stages)
{
    if (!graph)
        return {};
    std::string out = FormatStr("DumpGraph [%s] >>\r\n", PtrText(graph).c_str());
    // A null list still gets the closing line, so the dump stays bracketed.
    if (!stages) {
        out += "EnumFilters failed! (P44CHS45MI4GMJV)\r\n";
    } else {
        for (size_t i = 0; i < stages->size(); ++i) {
            const PipelineStage& s = (*stages)[i];
            out += FormatStr(" Filter [%s] '%s'\r\n", PtrText(s.address).c_str(), s.name.c_str());
            const PipelineStage* prev = i > 0 ? &(*stages)[i - 1] : nullptr;
            const PipelineStage* next = i + 1 < stages->size() ? &(*stages)[i + 1] : nullptr;
            // A pin has no object of its own; the address of its flag stands for it. A neighbour's
            // line prints the same address, which holds while the vector is not reallocated.
            if (s.hasInput) {
                out += FormatStr("     Pin [%s] 'In' [Input]", PtrText(&s.hasInput).c_str());
                if (prev)
                    out += FormatStr(" Connected to pin [%s]", PtrText(&prev->hasOutput).c_str());
                out += "\r\n";
            }
            if (s.hasOutput) {
                const AM_MEDIA_TYPE am = AmMediaTypeFrom(s.output);
                out += FormatStr("     Pin [%s] 'Out' [Output]", PtrText(&s.hasOutput).c_str());
                if (next)
                    out += FormatStr(" Connected to pin [%s]\r\n", PtrText(&next->hasInput).c_str())
                        + MediaTypeText("     ", "Connection type:", &s.output) + "     " + RmdMediaTypeText(&am, "")
                        + "\r\n";
                else
                    out += "\r\n";
            }
        }
    }
    return out + FormatStr("DumpGraph [%s] <<\r\n", PtrText(graph).c_str());
}

std::string GetVCMCodecName(uint32_t fourcc)
{
    // The null entry ends the list that av_codec_get_id walks.
    const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
    const AVCodecID id = av_codec_get_id(tables, fourcc);
    // A known tag without a decoder in this libavcodec build falls through to the raw code.
    if (id != AV_CODEC_ID_NONE && avcodec_find_decoder(id)) {
        const AVCodecDescriptor* d = avcodec_descriptor_get(id);
        if (d && d->long_name && *d->long_name)
            return d->long_name;
    }
    return FormatStr("%s (0x%08X)", FourCCToText(fourcc).c_str(), fourcc);
}

bool GetModuleVersionText(const std::string& module, std::string* fileVersion, std::string* productVersion)
{
    unsigned v = 0;
    if (module == "avcodec")
        v = avcodec_version();
    else if (module == "avformat")
        v = avformat_version();
    else if (module == "avutil")
        v = avutil_version();
    else if (module == "swscale")
        v = swscale_version();
    const bool known = v != 0;
    // FFmpeg packs major, minor and micro as 16.8.8 bits: 0x3C1F66 gives "60.31.102".
    if (fileVersion)
        *fileVersion = known ? FormatStr("%u.%u.%u", v >> 16, (v >> 8) & 0xFF, v & 0xFF) : std::string();
    if (productVersion)
        *productVersion = known ? std::string(av_version_info()) : std::string();
    return known;
}

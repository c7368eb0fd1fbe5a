// hvkmedia: the media library's infrastructure from the command line.
//   hvkmedia nals FILE           the NAL units of one H.264 access unit (Annex B or
//                                length-prefixed), one line a unit
//   hvkmedia modules             the media libraries' versions, the run-time loaded groups
//                                and the module of a few functions of the program
//   hvkmedia load LIB FUNC...    loads FUNC... from LIB as one group (all or none) and names
//                                the module and offset of each
//   hvkmedia types FILE          the media type of each stream of a media file
//   hvkmedia pick                the Windows Media codecs among FFmpeg's encoders and the
//                                preferred ones
//   hvkmedia venc ENC IN WxH FPS OUT [DWxDH [KEYSEC [QUALITY]]]
//                                encodes rawvideo bgr24 frames, brought to DWxDH, with the
//                                export's H.264 encoder (ENC h264) or FOURCC encoder (ENC a
//                                FOURCC) into a raw stream
//   hvkmedia vmix mosaic OUT IN WxH [IN WxH]...
//   hvkmedia vmix pip POS SIZE OUT HOST WxH INSET WxH
//                                the export's mosaic or picture-in-picture of rawvideo bgr24
//                                inputs into rawvideo bgr24
// Exit status: 0 done, 1 failed, 2 wrong use.
#include "DynLoadFunc.h"
#include "ErrDescr.h"
#include "GuidText.h"
#include "H264Frame.h"
#include "MFHelper.h"
#include "ModuleMapEx.h"
#include "RmdTexts.h"
#include "TracePoint.h"
#include "VideoEncCmd.h"
#include "WmProfile.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

class CStdoutSink : public CReleaseModeDebug {
public:
    void Output(int32_t, const char* text) override { std::printf("%s\n", text); }
};

constexpr size_t kMaxAccessUnit = 64u << 20;

int Nals(const char* name)
{
    std::ifstream f(name, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "hvkmedia: cannot open %s\n", name);
        return 1;
    }
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (b.size() > kMaxAccessUnit) {
        std::fprintf(stderr, "hvkmedia: %s is larger than an access unit can be\n", name);
        return 1;
    }
    const uint32_t n = uint32_t(b.size());
    std::printf("layout %d, %u bytes\n", CH264Frame::DetectLayout(b.data(), n), n);
    CStdoutSink sink;
    CH264Frame::DumpNals(b.data(), n, &sink);
    return 0;
}

void NameModule(CModuleMap& map, const char* what, const void* address)
{
    CModuleMap::Record r;
    if (!map.FindModule(reinterpret_cast<uint64_t>(address), r) || r.kind < 2)
        std::printf("%s: kind %d\n", what, r.kind);
    else
        std::printf("%s: %s + %08X (kind %d)\n", what, r.fileName.c_str(), r.offset, r.kind);
}

void PrintGroups()
{
    for (const auto& g : CDynLoadFunc::Groups())
        std::printf("group %s: %d functions, %s\n", g.library.c_str(), g.functions, g.loaded ? "loaded" : "not loaded");
}

int Modules()
{
    HVK_TRACE();
    CStdoutSink sink;
    ErPr_ERR_DESCR d;
    MFHelperLoad(&d, &sink);
    PrintGroups();
    CModuleMapEx map;
    NameModule(map, "main", reinterpret_cast<const void*>(&Modules));
    NameModule(map, "avcodec_version", reinterpret_cast<const void*>(&avcodec_version));
    NameModule(map, "strlen", reinterpret_cast<const void*>(&std::strlen));
    const CStdoutSink object;
    std::printf("sink object: %s\n", RmdModuleOfObject(map, &object).c_str());
    std::printf("trace points:\n");
    CTracePoint::PrintStack(0, &sink);
    return 0;
}

int Load(const char* lib, int count, char** functions)
{
    std::vector<std::unique_ptr<CDynLoadFunc>> group;
    for (int i = 0; i < count; ++i) {
        uint32_t flags = i == 0 ? CDynLoadFunc::kLeader : CDynLoadFunc::kInner;
        if (i == count - 1)
            flags |= CDynLoadFunc::kLast;
        group.push_back(std::make_unique<CDynLoadFunc>(functions[i], lib, flags));
    }
    ErPr_ERR_DESCR d;
    const bool ok = group.front()->LoadLocked(&d, nullptr);
    PrintGroups();
    if (!ok) {
        std::fprintf(stderr, "hvkmedia: %s(%s): %s\n", d.function, d.argument, d.sysText);
        return 1;
    }
    CModuleMap map;
    for (const auto& f : group)
        NameModule(map, f->FunctionName(), f->Function());
    while (!group.empty()) // groups go in reverse order
        group.pop_back();
    return 0;
}

// Our media type of a stream, as the player's own pipeline describes it.
bool StreamType(const AVStream* s, CMediaType& mt)
{
    const AVCodecParameters* p = s->codecpar;
    if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
        mt.major = MediaMajor::Video;
        mt.subtype = MediaSubtype::FourCC;
        const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
        mt.fourcc = p->codec_tag ? p->codec_tag : av_codec_get_tag(tags, p->codec_id);
        mt.bTemporalCompression = true;
        mt.formatType = MediaFormat::VideoInfo;
        mt.format.assign(kVideoInfoSize, 0);
        const AVRational fps = s->avg_frame_rate;
        const int64_t perFrame = fps.num > 0 && fps.den > 0 ? int64_t(10000000.0 * fps.den / fps.num + 0.5) : 0;
        for (int i = 0; i < 8; ++i)
            mt.format[40 + size_t(i)] = uint8_t(uint64_t(perFrame) >> (8 * i));
        hvk::platform::BITMAPINFOHEADER h {};
        h.biSize = 40;
        h.biWidth = p->width;
        h.biHeight = p->height;
        h.biPlanes = 1;
        h.biBitCount = 24;
        h.biCompression = mt.fourcc;
        hvk::platform::WriteBitmapInfoHeader(h, mt.format.data() + kVideoInfoBmiOffset);
        return true;
    }
    if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
        mt.major = MediaMajor::Audio;
        const AVCodecTag* const tags[] = {avformat_get_riff_audio_tags(), nullptr};
        const unsigned tag = av_codec_get_tag(tags, p->codec_id);
        mt.subtype = tag == 1 ? MediaSubtype::PCM : MediaSubtype::FourCC;
        mt.fourcc = tag;
        mt.formatType = MediaFormat::WaveFormatEx;
        mt.format.assign(18, 0);
        const int channels = p->ch_layout.nb_channels;
        const int bits = p->bits_per_coded_sample;
        const int align = channels * bits / 8;
        const uint32_t fields[] = {tag | uint32_t(channels) << 16, uint32_t(p->sample_rate),
            uint32_t(p->sample_rate) * uint32_t(align), uint32_t(align) | uint32_t(bits) << 16};
        for (size_t i = 0; i < 4; ++i)
            for (size_t k = 0; k < 4; ++k)
                mt.format[i * 4 + k] = uint8_t(fields[i] >> (8 * k));
        return true;
    }
    return false;
}

int Types(const char* name)
{
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, name, nullptr, nullptr) < 0) {
        std::fprintf(stderr, "hvkmedia: cannot open %s\n", name);
        return 1;
    }
    if (avformat_find_stream_info(ctx, nullptr) >= 0)
        for (unsigned i = 0; i < ctx->nb_streams; ++i) {
            CMediaType mt;
            if (!StreamType(ctx->streams[i], mt))
                continue;
            const AM_MEDIA_TYPE am = AmMediaTypeFrom(mt);
            std::printf("%s\n", RmdMediaTypeText(&am, ("stream " + std::to_string(i) + ": ").c_str()).c_str());
        }
    avformat_close_input(&ctx);
    return 0;
}

// FFmpeg's Windows Media encoders as the codec lists of the export dialogs hold them.
int Pick()
{
    struct Wma {
        const char* encoder;
        uint32_t tag;
    };
    const Wma wmaEncoders[] = {{"wmav1", 0x0160}, {"wmav2", 0x0161}};
    std::vector<CWmProfile::CWmaCodec> wma;
    for (const Wma& e : wmaEncoders) {
        if (!avcodec_find_encoder_by_name(e.encoder))
            continue;
        CWmProfile::CWmaCodec c;
        c.subtype = FourCCGuid(e.tag);
        for (const uint32_t rate : {16000u, 22050u, 44100u})
            for (const uint32_t bits : {12000u, 16000u, 32000u, 64000u})
                c.formats.push_back(
                    {bits, rate, std::to_string(bits / 1000) + " kbps, " + std::to_string(rate) + " Hz"});
        wma.push_back(std::move(c));
    }
    std::vector<CWmProfile::CWmvCodec> wmv;
    for (const char* e : {"wmv1", "wmv2"})
        if (avcodec_find_encoder_by_name(e))
            wmv.push_back({uint32_t('W') | uint32_t('M') << 8 | uint32_t('V') << 16 | uint32_t(e[3]) << 24});
    std::vector<const CWmProfile::CWmaCodec*> wmaList;
    for (const auto& c : wma)
        wmaList.push_back(&c);
    std::vector<const CWmProfile::CWmvCodec*> wmvList;
    for (const auto& c : wmv)
        wmvList.push_back(&c);
    const int a = CWmProfile::FindDefWmaCodec(wmaList), v = CWmProfile::FindDefWmvCodec(wmvList);
    std::printf("audio codecs %zu, preferred %d", wma.size(), a);
    if (a >= 0) {
        const int f = CWmProfile::FindWmaFrmt(wmaList, a, "");
        std::printf(" (%s), format %d (%s)", RmdGuidName(wma[size_t(a)].subtype).c_str(), f,
            f >= 0 ? wma[size_t(a)].formats[size_t(f)].description.c_str() : "none");
    }
    std::printf("\nvideo codecs %zu, preferred %d", wmv.size(), v);
    if (v >= 0)
        std::printf(" (%s)", RmdGuidName(FourCCGuid(wmv[size_t(v)].fourcc)).c_str());
    std::printf("\n");
    return 0;
}

int Usage()
{
    std::fprintf(stderr,
        "usage: hvkmedia nals FILE | modules | load LIB FUNC... | types FILE | pick\n"
        "       hvkmedia venc ENC IN WxH FPS OUT [DWxDH [KEYSEC [QUALITY]]]\n"
        "       hvkmedia vmix mosaic OUT IN WxH [IN WxH]... | vmix pip POS SIZE OUT HOST WxH INSET WxH\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string cmd = argv[1];
    try {
        if (cmd == "nals" && argc == 3)
            return Nals(argv[2]);
        if (cmd == "modules" && argc == 2)
            return Modules();
        if (cmd == "load" && argc >= 4)
            return Load(argv[2], argc - 3, argv + 3);
        if (cmd == "types" && argc == 3)
            return Types(argv[2]);
        if (cmd == "pick" && argc == 2)
            return Pick();
        if (cmd == "venc" && argc >= 7) {
            const int r = VideoEncodeCmd(argc - 2, argv + 2);
            return r == 2 ? Usage() : r;
        }
        if (cmd == "vmix" && argc >= 3) {
            const int r = VideoMixCmd(argc - 2, argv + 2);
            return r == 2 ? Usage() : r;
        }
    } catch (ErPr_ERR_DESCR* e) {
        std::fprintf(stderr, "hvkmedia: %s(%s)\n", e->function, e->argument);
        ErPr_FreeErrDescr(e);
        return 1;
    }
    return Usage();
}

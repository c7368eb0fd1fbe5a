#include "CompressorsInfo.h"

#include "STLHelper.h"
#include "VideoInfoLog.h"

using hvk::platform::VideoEncoderInfo;

namespace {

class CFfmpegCompressors : public IVideoCompressors {
public:
    bool At(int index, VideoEncoderInfo* info) override { return hvk::platform::VideoEncoderAt(index, info); }
    bool Open(int index) override { return hvk::platform::VideoEncoderCanQuery(index); }
    bool Query(int index, VideoEncoderInfo* info) override
    {
        return hvk::platform::VideoEncoderAt(index, info) && !info->longName.empty();
    }
    void Close(int index) override { (void)index; }
};

std::string FourCcText(uint32_t code)
{
    if (code == 0)
        return "none";
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((code >> (8 * i)) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '.';
    }
    return text;
}

void CompactError(const char* site, const VideoEncoderInfo& info)
{
    VideoInfoLine(1, std::string("error ") + site + "-------------------");
    VideoInfoWrite(CompressorInfoText(info, 0) + "\r\n");
    VideoInfoLine(1, "------------------------------");
}

} // namespace

IVideoCompressors& FfmpegVideoCompressors()
{
    static CFfmpegCompressors compressors;
    return compressors;
}

std::string CompressorInfoText(const VideoEncoderInfo& info, uint32_t handler)
{
    std::string text = info.name + ": " + info.longName + "\r\n";
    text += VideoIndent(2) + "handler: " + FourCcText(handler ? handler : info.handler) + "\r\n";
    text += VideoIndent(2) + "caps: " + info.caps + "\r\n";
    text += VideoIndent(2) + "pixel formats: " + info.pixFmts + "\r\n";
    return text;
}

void CompressorsInfoProt(IVideoCompressors& compressors)
{
    VideoInfoWrite("\r\n");
    VideoInfoWrite(VideoSectionLine("Compressors info", true));
    VideoEncoderInfo info;
    for (int i = 0; compressors.At(i, &info); ++i) {
        if (info.handler == kExcludedHandler)
            continue;
        const uint32_t handler = info.handler;
        if (!compressors.Open(i)) {
            CompactError("XWHJ6JEEBCJDWYA", info);
            continue;
        }
        if (!compressors.Query(i, &info)) {
            CompactError("KFRJHAPGBY375W6", info);
            compressors.Close(i);
            continue;
        }
        VideoInfoLine(1, FormatStr("%d. %s", i, CompressorInfoText(info, handler).c_str()));
        compressors.Close(i);
    }
    VideoInfoWrite(VideoSectionLine("Compressors info", false));
}

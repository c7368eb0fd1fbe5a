/*
 * Writes a report section about video encoders by walking an IVideoCompressors from index 0 until
 * At returns false. Each entry that is not excluded goes through Open, Query and Close; a failure
 * gives an error block and the walk goes on. The FFmpeg implementation keeps no state between
 * these calls.
 */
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
        // An encoder without a long name counts as telling nothing and ends in the error block.
        return hvk::platform::VideoEncoderAt(index, info) && !info->longName.empty();
    }
    void Close(int index) override { (void)index; }
};

// Reads the lowest byte first and puts a dot for unprintable bytes: 0x30323469 gives "i420".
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

// The compressor's lines: its first line after the given prefix, the others at level 2, then
// an empty line. Each line is a piece of its own, so the log adds no indentation of its own.
void WriteInfo(int level, const std::string& prefix, const VideoEncoderInfo& info, uint32_t handler)
{
    const std::vector<std::string> lines = CompressorInfoLines(info, handler);
    VideoInfoLine(level, prefix + lines[0]);
    for (size_t i = 1; i < lines.size(); ++i)
        VideoInfoLine(2, lines[i]);
    VideoInfoWrite("\r\n");
}

void CompactError(const char* site, const VideoEncoderInfo& info)
{
    VideoInfoLine(1, std::string("error ") + site + "-------------------");
    // Handler 0 makes the lines show the record's own code.
    WriteInfo(0, "", info, 0);
    VideoInfoLine(1, "------------------------------");
}

} // namespace

IVideoCompressors& FfmpegVideoCompressors()
{
    static CFfmpegCompressors compressors;
    return compressors;
}

std::vector<std::string> CompressorInfoLines(const VideoEncoderInfo& info, uint32_t handler)
{
    return {info.name + ": " + info.longName, "handler: " + FourCcText(handler ? handler : info.handler),
        "caps: " + info.caps, "pixel formats: " + info.pixFmts};
}

void CompressorsInfoProt(IVideoCompressors& compressors)
{
    VideoInfoWrite("\r\n");
    VideoInfoWrite(VideoSectionLine("Compressors info", true));
    VideoEncoderInfo info;
    for (int i = 0; compressors.At(i, &info); ++i) {
        // The index still advances, so an excluded entry leaves a gap in the numbers: 0, 2 when
        // index 1 is passed over.
        if (info.handler == kExcludedHandler)
            continue;
        // Kept from the enumeration because Query may overwrite info.
        const uint32_t handler = info.handler;
        if (!compressors.Open(i)) {
            CompactError("XWHJ6JEEBCJDWYA", info);
            continue;
        }
        if (!compressors.Query(i, &info)) {
            CompactError("KFRJHAPGBY375W6", info);
            // Open succeeded, so this path needs its Close too; a failed Open gets none.
            compressors.Close(i);
            continue;
        }
        WriteInfo(1, FormatStr("%d. ", i), info, handler);
        compressors.Close(i);
    }
    VideoInfoWrite(VideoSectionLine("Compressors info", false));
}

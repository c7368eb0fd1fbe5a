// The last section of the video system report: the video encoders of this machine's FFmpeg,
// numbered in their enumeration order, each with what it tells of itself. An encoder that
// cannot be queried gets a compact error line in place of its numbered line. Writes through
// the video report's sink.
#pragma once
#include "VideoEncoderList.h"

#include <cstdint>
#include <string>
#include <vector>

// Where the list comes from (the program: FFmpeg; tests: fakes).
class IVideoCompressors {
public:
    virtual ~IVideoCompressors() = default;
    // The compressor at index, as enumerated; false past the last one.
    virtual bool At(int index, hvk::platform::VideoEncoderInfo* info) = 0;
    // Opens it for querying; false when it does not open.
    virtual bool Open(int index) = 0;
    // What the open compressor tells of itself (info updated); false when it tells nothing.
    virtual bool Query(int index, hvk::platform::VideoEncoderInfo* info) = 0;
    virtual void Close(int index) = 0;
};

// FFmpeg's video encoders.
IVideoCompressors& FfmpegVideoCompressors();

// "i420" as a four-character code, first character in the lowest byte: passed over.
constexpr uint32_t kExcludedHandler = 'i' | ('4' << 8) | ('2' << 16) | ('0' << 24);

void CompressorsInfoProt(IVideoCompressors& compressors = FfmpegVideoCompressors());
// The lines of one compressor, without indentation: name and long name, its handler code,
// capabilities and pixel formats. handler 0 takes the record's own.
std::vector<std::string> CompressorInfoLines(const hvk::platform::VideoEncoderInfo& info, uint32_t handler);

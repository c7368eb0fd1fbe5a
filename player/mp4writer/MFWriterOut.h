// What one MP4 writer is to write: the single file and/or numbered part files, the audio
// (PCM in, AAC out) and the H.264 video (encoded from frames, or passed through).
#pragma once
#include "BitmapInfo.h"
#include "WFmtUtil.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CReleaseModeDebug;
struct ErPr_ERR_DESCR;

// Told about each part file when it is complete.
class IMFWriterPartDone {
public:
    virtual ~IMFWriterPartDone() = default;
    virtual bool PartDone(uint32_t part, int64_t partStart, int64_t firstSourcePos, ErPr_ERR_DESCR* d) = 0;
};

struct CMFWriterOut {
    std::string fileName;     // the single output; empty: none
    std::string partPrefix;   // path prefix of the part files; empty: none
    int32_t partDuration = 0; // seconds
    IMFWriterPartDone* partCallback = nullptr;
    bool hasAudio = false;
    std::optional<WAVEFORMATEX> audioFormat;
    uint32_t audioBitRate = 96000;
    bool hasVideo = false;
    hvk::platform::BITMAPINFOHEADER videoFormat {};
    bool passThrough = false;
    std::vector<uint8_t> seqHeader; // Annex B parameter sets of a pass-through stream
    uint32_t profile = 66;
    uint32_t frameRate = 0;
    uint32_t quality = 0; // 1..100; 0xFFFFFFFF when a bit rate is given
    uint32_t videoBitRate = 0;
    bool logSamples = false;
    bool dumpSamples = false;
    CReleaseModeDebug* debugSink = nullptr;

    // Takes every field; formats only where the description has that stream.
    void CopyFrom(const CMFWriterOut& o);
};

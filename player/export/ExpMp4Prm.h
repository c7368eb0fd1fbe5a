// The MP4 parameters of an export: the video stream selection followed by the audio rate, the
// parameter sets of streams that may pass through, and the switches of the MP4 road.
#pragma once
#include "VStrmSelPrm.h"

#include <cstdint>
#include <string>
#include <vector>

class Mp4HvkNWr;
class CExpMetaXml;

struct CExpMp4Prm : CVStrmSelPrm {
    uint32_t audioBitRate = 0;
    // Per selected stream, its H.264 sequence header (SPS and PPS units); empty when the video
    // is not passed through.
    std::vector<std::vector<uint8_t>> seqHeaders;
    bool reencode = false;
    uint32_t probeMask = 0;
    uint32_t prepForWeb = 0;
    uint32_t useElemSrc = 0;
    Mp4HvkNWr* nativeWriter = nullptr; // owned by the export
    CExpMetaXml* metadata = nullptr;   // owned by the export

    // The parameters as one debug-log text.
    void GetText(std::string& out) const;
};

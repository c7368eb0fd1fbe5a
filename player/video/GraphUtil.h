// Helpers every presenter pipeline uses: the log dump of a pipeline, codec names and the
// version texts of the media libraries.
#pragma once
#include "MediaType.h"

#include <cstdint>
#include <string>
#include <vector>

// One stage of a pipeline as the dump shows it: its output goes to the next stage.
struct PipelineStage {
    const void* address = nullptr;
    std::string name;
    bool hasInput = true;
    bool hasOutput = true;
    CMediaType output; // the type handed to the next stage
};

// "%X.%08X": the upper and lower 32 bits of an address.
std::string PtrText(const void* p);
// The stages' names, their pins and the types passed between them. Empty for a null graph.
std::string DumpGraph(const void* graph, const std::vector<PipelineStage>* stages);
// The decoder's description for the four characters, or "%s (0x%08X)" when none is known.
std::string GetVCMCodecName(uint32_t fourcc);
// Version texts of one of the media libraries ("avcodec", "avformat", "avutil", "swscale");
// false and empty texts for any other name.
bool GetModuleVersionText(const std::string& module, std::string* fileVersion, std::string* productVersion);

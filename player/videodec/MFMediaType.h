// The description of one elementary stream as the converters produce it and the MP4 writer
// takes it: major kind, subtype and the attributes the writer reads. 0 means "not set" for
// every number. Video subtypes are FOURCCs, audio subtypes wave-format tags.
#pragma once
#include <cstdint>
#include <vector>

constexpr uint16_t kMFAudioFormat_PCM = 1;
constexpr uint16_t kMFAudioFormat_AAC = 0x1610;

struct CMFMediaType {
    enum class Major { None, Audio, Video };

    Major major = Major::None;
    uint32_t subtype = 0;
    // video
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fpsNum = 0;
    uint32_t fpsDen = 0;
    uint32_t avgBitRate = 0;
    uint32_t interlaceMode = 0;
    uint32_t parNum = 0;
    uint32_t parDen = 0;
    uint32_t profile = 0;
    uint32_t allSamplesIndependent = 0;
    uint32_t fixedSizeSamples = 0;
    uint32_t sampleSize = 0;
    // audio
    uint32_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t bitsPerSample = 0;
    uint32_t avgBytesPerSec = 0;
    uint32_t blockAlign = 0;
    // the H.264 sequence header (Annex B parameter sets) or the audio codec's set-up bytes
    std::vector<uint8_t> blob;
};

// Results the media library reports in the platform's own codes.
constexpr uint32_t kMF_E_TOPO_CODEC_NOT_FOUND = 0xC00D5212u;
constexpr uint32_t kMF_E_TRANSFORM_NOT_POSSIBLE_FOR_CURRENT_INPUT_MEDIATYPE = 0xC00D6D6Eu;

// What the system sound report lists: sound cards, PCMs of both directions, every mixer with
// its elements, the sound server, and which recorded formats the installed FFmpeg decodes.
// Only queries; nothing is changed.
#pragma once
#include "MixerDevice.h"
#include "WaveOut.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hvk::platform {

struct SoundInventory {
    std::string alsaVersion;
    std::string cardsText; // "/proc/asound/cards", empty without cards
    std::vector<WaveOutPcmDev> inputs;
    std::vector<WaveOutPcmDev> outputs;

    struct Mixer {
        int id = -1;
        std::string name;
        std::string ctl;
        int error = 0; // ALSA code of a mixer that could not be opened
        std::vector<MixerElemInfo> elems;
    };
    std::vector<Mixer> mixers;

    std::string soundServer; // "PipeWire", "PulseAudio" or empty

    std::string ffmpegVersion;
    struct Decoder {
        uint16_t tag = 0;
        std::string codec; // FFmpeg's decoder name, empty when there is none
    };
    std::vector<Decoder> decoders;
};

// The format tags of recordings the report asks FFmpeg about.
const std::vector<uint16_t>& ReportedFormatTags();

SoundInventory CollectSoundInventory();

} // namespace hvk::platform

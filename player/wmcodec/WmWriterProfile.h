// A Windows Media writing profile as this program's own record: the streams the ASF writer
// makes (number, kind, name, bit rate, buffer window, language, and the codec and format of
// each) and the bit-rate exclusions of a multiple-bit-rate profile. The muxer writes the
// buffer window as the file's preroll, the key-frame spacing becomes the encoder's GOP.
#pragma once
#include "WmCodecInfo.h"

#include <cstdint>
#include <string>
#include <vector>

struct WmStreamCfg {
    uint16_t number = 0;
    WmMajor major = WmMajor::Audio;
    std::string name;
    uint32_t bitRate = 0; // bits per second
    uint32_t bufferWindowMs = 0;
    std::string language; // ISO 639-2 ("eng")
    uint32_t vbr = 0;
    // Audio: the format (subtype, channels, sample rate).
    WmFormatDesc format;
    // Video: the codec's FOURCC and the picture.
    uint32_t fourcc = 0;
    uint32_t width = 0, height = 0, fps = 0;
    int64_t avgTimePerFrame = 0; // 100 ns
    uint32_t quality = 0;        // the stream quality 0..100
    int64_t maxKeySpacing = 0;   // 100 ns
};

struct CWmWriterProfile {
    uint32_t version = 0x00090000;
    std::vector<WmStreamCfg> streams;
    // Stream numbers that exclude each other by bit rate (profiles of several stream sets).
    std::vector<std::vector<uint16_t>> bitrateExclusions;

    // The first stream of that kind, none when there is none.
    const WmStreamCfg* Find(WmMajor major) const
    {
        for (const WmStreamCfg& s : streams)
            if (s.major == major)
                return &s;
        return nullptr;
    }
};

// The language of the system's locale (LC_ALL, LC_MESSAGES or LANG) as the three-letter code
// the ASF muxer keeps; "eng" when it cannot be told. Read once.
const std::string& WmSystemLanguage();

// The Windows Media codec lists the export dialogs offer, and the pickers that preselect an
// entry when the user has no saved choice or the saved one is not installed. The pickers
// only read the lists; entries may be null.
#pragma once
#include "ClsidText.h"

#include <cstdint>
#include <string>
#include <vector>

class CWmProfile {
public:
    struct CWmaFrmt {
        uint32_t bitRate = 0;    // bits per second
        uint32_t sampleRate = 0; // samples per second
        std::string description;
    };

    struct CWmaCodec {
        std::vector<CWmaFrmt> formats;
        VidGuid subtype; // that of its first format

        // The first format of at least 16000 bit/s at 16000 Hz, else of at least 12000 bit/s
        // at 16000 Hz, else 0; -1 without formats.
        int FindDefFrmt() const;
        // The first format whose description equals the text without regard to case; -1
        // when none (or no text).
        int FindFrmt(const char* description) const;
    };

    struct CWmvCodec {
        uint32_t fourcc = 0; // compression of its video format
    };

    // The first standard audio codec (wave tag 0x0161), else the first voice codec (0x000A),
    // else 0; -1 for an empty list.
    static int FindDefWmaCodec(const std::vector<const CWmaCodec*>& list);
    // The first codec of "WMV3", else "WMV2", else "WMV1", else 0; -1 for an empty list.
    static int FindDefWmvCodec(const std::vector<const CWmvCodec*>& list);
    // The format of that description in the codec, else its preferred format; -1 for a bad
    // codec index or a null entry.
    static int FindWmaFrmt(const std::vector<const CWmaCodec*>& list, int codec, const char* description);
};

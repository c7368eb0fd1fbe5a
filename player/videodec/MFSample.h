// A media sample as the converters hand it to the MP4 writer: one buffer of data with its
// time, duration and clean-point mark, each of which may be absent. Times and durations are
// counts of 100-ns units.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

// A memory buffer of a fixed capacity whose first currentLength bytes are data.
struct CMFBuffer {
    std::vector<uint8_t> bytes;
    uint32_t currentLength = 0;
};

struct CMFSample {
    std::unique_ptr<CMFBuffer> buffer;
    int64_t time = 0;
    int64_t duration = 0;
    bool hasTime = false;
    bool hasDuration = false;
    int cleanPoint = -1; // -1 not set, else 0 or 1

    const uint8_t* Data() const { return buffer ? buffer->bytes.data() : nullptr; }
    uint32_t Length() const { return buffer ? buffer->currentLength : 0; }
    void SetSampleTime(int64_t t)
    {
        time = t;
        hasTime = true;
    }
    void SetSampleDuration(int64_t t)
    {
        duration = t;
        hasDuration = true;
    }
};
using MFSamplePtr = std::unique_ptr<CMFSample>;

// The highest rate of pictures per second seen over a sliding window of up to five seconds
// of recording time, per stream. During the first five seconds the rate follows the average
// of the whole seconds seen; afterwards it only rises.
#pragma once
#include "FpsMeter.h"

#include <vector>

class CFpsMeterInterpolate : public CFpsMeter {
public:
    void Init(uint32_t count) override;
    // The index must be below the count given to Init (others are ignored).
    void AddFrame(uint32_t stream, double seconds) override;
    // Rounded up; 0 for an index not below the count.
    uint32_t GetFps(uint32_t stream) const;
    uint32_t GetMaxFps() const override;

private:
    struct Entry {
        double rate = 0.0;
        uint32_t counts[5] = {};
        uint32_t slot = 0;
        uint32_t sum = 0;
        double lastSecond = 0.0;
        int full = 0;
    };
    std::vector<Entry> m_entries;
};

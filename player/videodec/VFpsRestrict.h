// Thins a stream of video frames out to a lower frame rate: over time no more than the
// target number of frames per second pass, the remainder carrying over from frame to frame.
// A jump back, or of 5 s or more, restarts the count.
#pragma once
#include <cstdint>

class VFpsRestrict {
public:
    explicit VFpsRestrict(uint32_t targetFps);
    void Reset();
    // Time in 100-ns units.
    bool Accept(uint64_t time);
    bool AcceptSec(double seconds);

private:
    uint32_t m_target;
    int64_t m_interval;
    uint64_t m_last = 0; // 0: no frame yet
    int64_t m_accumulated = 0;
};

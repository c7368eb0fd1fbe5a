// Measures the frame rate of video streams from the time stamps of their pictures.
#pragma once
#include <cstdint>

class CFpsMeter {
public:
    virtual ~CFpsMeter() = default;
    virtual void Init(uint32_t count) = 0;
    virtual void AddFrame(uint32_t stream, double seconds) = 0;
    virtual uint32_t GetMaxFps() const = 0;
};

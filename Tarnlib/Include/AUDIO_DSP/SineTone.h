// A short sine tone as a complete WAV image in memory (header and PCM data), rebuilt only
// when a parameter changes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "WFmtUtil.h"

class CSineTone {
public:
    ~CSineTone() { Free(); }
    // use 0 frees the tone. longer adds 50 ms of silence after it. Only 8- and 16-bit PCM.
    void Set(int use, int frequency, int level, int durationMs, int rate, int bits, int longer, int channels);
    void Build();
    void Free();

    const uint8_t* GetImage() const { return m_image.empty() ? nullptr : m_image.data(); }
    uint32_t GetImageSize() const { return m_imageSize; }
    const uint8_t* GetData() const { return m_data; }
    uint32_t GetDataSize() const { return m_dataSize; }
    const WAVEFORMATEX* GetFormat() const { return m_fmt.get(); }

private:
    std::vector<uint8_t> m_image;
    const uint8_t* m_data = nullptr;
    uint32_t m_imageSize = 0;
    uint32_t m_dataSize = 0;
    int m_frequency = 0;
    int m_level = 0;
    int m_duration = 0;
    std::unique_ptr<WAVEFORMATEX> m_fmt;
    int m_longer = 0;
};

// Writes the tone over the first len bytes of data (whole frames only).
void SineFill(uint8_t* data, uint32_t len, const WAVEFORMATEX& fmt, int frequency, int level);

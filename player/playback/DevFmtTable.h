// The PCM formats one wave device accepts, asked once per device and direction over the
// candidate formats (8000 to 96000 Hz, 8 and 16 bit, mono and stereo) and kept sorted by
// rate, bits and channels, so the format closest to a wanted one can be chosen.
#pragma once
#include "WaveFmtQuery.h"

#include <vector>

class CMessError;

class DevFmtTable {
public:
    static constexpr size_t kMaxFormats = 100;

    DevFmtTable(CMessError& err, IWaveFmtQuery* query, size_t maxFmtSize);

    // True when at least one format was found (requiredRate 0: any rate).
    bool Fill(WaveDevId device, int direction, uint32_t requiredRate);
    void Sort();
    // Replaces the format by an owned copy of the table's closest one (unchanged when empty).
    void Choose(std::unique_ptr<WAVEFORMATEX>& fmt) const;

    WaveDevId Device() const { return m_device; }
    int Direction() const { return m_direction; }
    const std::vector<WAVEFORMATEX>& Formats() const { return m_formats; }
    // Only for building a table by hand.
    void SetFormats(std::vector<WAVEFORMATEX> formats) { m_formats = std::move(formats); }

private:
    CMessError& m_err;
    IWaveFmtQuery* m_query;
    size_t m_maxFmtSize;
    WaveDevId m_device = WAVE_DEV_NONE;
    int m_direction = 0;
    std::vector<WAVEFORMATEX> m_formats;
};

// The candidate formats a table asks about, in the order they are offered.
std::vector<WAVEFORMATEX> DevFmtCandidates();

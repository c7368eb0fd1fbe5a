// One output record of the wave output: filled by a block writer, returned by the device.
#pragma once
#include "WaveOut.h"

#include <atomic>
#include <cstdint>
#include <vector>

struct DescPlayBuf {
    hvk::platform::WaveHdr hdr; // data points into `data`; user points at this record
    std::vector<uint8_t> data;  // the largest output block times the sides
    std::atomic<bool> bInUse {false};
    uint32_t nSrcBytes = 0;  // recording bytes the block covers; 0 for the tone
    std::vector<int> levels; // per recorded channel
};

// The records of one open device; kept from one open to the next.
struct PlayBufTable {
    std::vector<DescPlayBuf> recs;
    explicit PlayBufTable(size_t n) : recs(n) { }
};

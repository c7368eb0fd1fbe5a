// Wave-format record and the pure helpers around it: sizes, copies, comparisons, unit
// conversions, PCM level statistics, stereo split and join, WAV header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_MPEGLAYER3 = 0x55;
constexpr uint16_t WAVE_FORMAT_SPEEX = 0xA109;

// Head size of the packed record: tag, channels, rate, byte rate, block align, bits, extra size.
constexpr size_t WFMT_HEAD_SIZE = 18;

// The wave-format record. In files and streams it is the packed little-endian layout of
// WFMT_HEAD_SIZE bytes followed by cbSize bytes of codec data (WFmtFromBytes / WFmtToBytes);
// in memory the codec data lives in `extra`.
struct WAVEFORMATEX {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
    std::vector<uint8_t> extra; // codec data; bytes missing up to cbSize count as 0
};

struct PcmLevels {
    uint32_t peak = 0;
    uint32_t mean = 0;
    uint32_t rms = 0;
    uint32_t meanRoot = 0;
};

// Wanted-statistics bits of PcmLevelStats.
constexpr unsigned PCM_LEVEL_PEAK = 1;
constexpr unsigned PCM_LEVEL_MEAN = 2;
constexpr unsigned PCM_LEVEL_RMS = 4;
constexpr unsigned PCM_LEVEL_MEANROOT = 8;

struct WavHeaderOffsets {
    uint32_t riffSizeOfs = 0;
    uint32_t factValueOfs = 0;
    uint32_t dataSizeOfs = 0;
    uint32_t headerLen = 0;
};

// A PCM record for the given layout (block align and byte rate derived).
WAVEFORMATEX WFmtPcm(int channels, int rate, int bits);

// Format size: 18 + extra size, 18 for PCM whatever the extra-size field holds; 0 for none.
size_t WFmtSize(const WAVEFORMATEX* fmt);
std::vector<uint8_t> WFmtToBytes(const WAVEFORMATEX& fmt);
// Reads a packed record; none when the bytes are too short for the head or its codec data.
std::unique_ptr<WAVEFORMATEX> WFmtFromBytes(const uint8_t* data, size_t len);

bool WFmtIsValid(const WAVEFORMATEX* fmt);
bool WFmtIsEqual(const WAVEFORMATEX* a, const WAVEFORMATEX* b);
std::unique_ptr<WAVEFORMATEX> WFmtDup(const WAVEFORMATEX* fmt);
std::unique_ptr<WAVEFORMATEX> WFmtNewDefault();

uint32_t WFmtAvgBytes(const WAVEFORMATEX* fmt);
uint16_t WFmtBlockAlign(const WAVEFORMATEX* fmt);
double WFmtBlockSec(const WAVEFORMATEX* fmt);
// Seconds of one block: the block size over the byte rate, 0 without a format or byte rate.
// For MPEG Layer-3 the block size comes from the codec data, else it counts as 1 byte.
double WFmtBlockDuration(const WAVEFORMATEX* fmt);
uint64_t WFmtSecToBytes(const WAVEFORMATEX* fmt, double seconds, int alignment);
double WFmtBytesToSec(const WAVEFORMATEX* fmt, int64_t bytes, int decimals);

void PcmLevelStats(const uint8_t* data, size_t len, const WAVEFORMATEX* fmt, PcmLevels& out, unsigned wanted);
void PcmSplitStereo(
    const uint8_t* stereo, size_t len, int bits, uint8_t* left, uint8_t* right, size_t leftSize, size_t rightSize);
void PcmJoinStereo(
    const uint8_t* left, const uint8_t* right, size_t leftLen, size_t rightLen, int bits, uint8_t* out, size_t outSize);

// Header block (RIFF, fmt, fact, data; sizes written as 0) of headerLen bytes. The caller's
// record is left as it is: a PCM record goes into the header with extra size 0.
std::vector<uint8_t> WFmtWavHeader(const WAVEFORMATEX& fmt, WavHeaderOffsets& ofs);

// Rounding to multiples of a step, saturating; shared by the byte-stream stages.
uint64_t DspRoundUp(uint64_t value, uint64_t step);
uint64_t DspRoundDown(uint64_t value, uint64_t step);

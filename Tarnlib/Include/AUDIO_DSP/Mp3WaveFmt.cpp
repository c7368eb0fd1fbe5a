/*
 * Computes the size of one Layer-3 frame and builds the wave format record around it.
 */
#include "Mp3WaveFmt.h"

uint16_t Mp3FrameSize(uint32_t rate, uint32_t kbps)
{
    uint32_t perFrame = 0; // bytes per frame and kbit/s, times the rate
    switch (rate) {
    case 32000:
    case 44100:
    case 48000: perFrame = 144000; break; // MPEG-1: 1152 samples a frame
    case 16000:
    case 22050:
    case 24000:
    case 8000:
    case 11025:
    case 12000: perFrame = 72000; break; // MPEG-2 and 2.5: 576 samples a frame
    default: return 0;
    }
    // The product is taken in 64 bits so that a large bit rate cannot wrap; 128 kbit/s at 44100 Hz
    // gives 18432000 / 44100 = 417 whole bytes.
    const uint64_t size = uint64_t(perFrame) * kbps / rate;
    return size > 0xFFFF ? 0 : uint16_t(size);
}

bool Mp3WaveFmtInit(WAVEFORMATEX& fmt, uint32_t rate, uint32_t kbps, uint16_t channels)
{
    fmt = WAVEFORMATEX {};
    const uint16_t block = Mp3FrameSize(rate, kbps);
    if (block == 0)
        return false;
    fmt.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    fmt.nChannels = channels;
    fmt.nSamplesPerSec = rate;
    // 1 kbit/s is 1000 / 8 = 125 bytes per second.
    fmt.nAvgBytesPerSec = kbps * 125;
    fmt.nBlockAlign = 1;
    fmt.wBitsPerSample = 0;
    fmt.cbSize = MPEGLAYER3_EXTRA_SIZE;
    const uint32_t fields[] = {MPEGLAYER3_ID_MPEG, MPEGLAYER3_FLAG_PADDING_OFF, block, 1, MPEGLAYER3_CODEC_DELAY};
    const int widths[] = {2, 4, 2, 2, 2};
    // Writes each field low byte first at its own width; the widths add up to the 12 bytes
    // announced in cbSize.
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < widths[i]; ++b)
            fmt.extra.push_back(uint8_t(fields[i] >> (8 * b)));
    return true;
}

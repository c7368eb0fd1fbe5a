// The video encoding parameters an export hands to its encoders, and the two conversions
// between quality and bit rate that the encoders and the export dialogs share.
#pragma once
#include <cstdint>

struct VidEncPrm {
    int32_t handler = 0;  // FOURCC of the codec the FOURCC encoder opens; 0 when not needed
    int32_t keySec = 0;   // key-frame interval in seconds (FOURCC encoder); 0 when not needed
    int32_t quality = 0;  // 1..100
    int32_t bitRate = 0;  // bits per second; 0: follows from the quality
    int32_t profile = 66; // H.264 profile number (66 baseline)
};

// q x 0.005 x w x h x fps rounded, at least 1; fps <= 0 counts as 25.
uint32_t BitRateFromQuality(int quality, int width, int height, double fps);
// The inverse, rounded and clamped to 0..100; fps <= 0 counts as 25.
int QualityFromBitRate(uint32_t bitRate, int width, int height, double fps);
// Makes quality and bit rate consistent: a set bit rate gives the quality (and stays as it
// is), a quality outside 1..100 becomes 70, a bit rate of 0 follows from the quality.
void CompleteVidEncPrm(VidEncPrm& prm, int width, int height, double fps);

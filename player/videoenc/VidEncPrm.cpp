/*
 * Converts between a 0 to 100 quality and a bit rate in proportion to picture size and frame rate,
 * and fills in whichever of the two is missing.
 */
#include "VidEncPrm.h"

#include <algorithm>
#include <cmath>

namespace {

double EffectiveFps(double fps)
{
    return fps <= 0 ? 25.0 : fps;
}

} // namespace

uint32_t BitRateFromQuality(int quality, int width, int height, double fps)
{
    // Quality 70 at 640x480 and 25 fps gives 2688000.
    const double rate = quality * 0.005 * width * height * EffectiveFps(fps) + 0.49999;
    if (!(rate >= 1)) // also NaN and negative products
        return 1;
    return rate >= 4294967295.0 ? 4294967295u : uint32_t(rate);
}

int QualityFromBitRate(uint32_t bitRate, int width, int height, double fps)
{
    const double per = width * 0.005 * height * EffectiveFps(fps);
    if (!(per > 0))
        return 0;
    const double q = std::floor(bitRate / per + 0.49999);
    return int(std::clamp(q, 0.0, 100.0));
}

void CompleteVidEncPrm(VidEncPrm& prm, int width, int height, double fps)
{
    // A set bit rate overrides the quality. If the derived quality rounds to 0 it becomes 70,
    // while the bit rate stays as given.
    if (prm.bitRate != 0)
        prm.quality = QualityFromBitRate(uint32_t(prm.bitRate), width, height, fps);
    if (prm.quality < 1 || prm.quality > 100)
        prm.quality = 70;
    if (prm.bitRate == 0)
        prm.bitRate = int32_t(std::min<uint32_t>(BitRateFromQuality(prm.quality, width, height, fps), INT32_MAX));
}

// The active periods of a video stream whose audio channel comes and goes, in 100-ns units:
// the frame reader shows the stream's text outside them and gives made-up frame times inside
// the gaps.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace Exp {

// One interval; end 0: still open.
struct _PosPrm {
    int64_t begin = 0;
    int64_t end = 0;
};

class CPtcPos {
public:
    // Opens an interval at sec unless the channel is not in the mask or one is still open.
    void AddBegin(int32_t mask, double sec);
    // Closes the open interval at sec (nothing when none is open).
    void AddEnd(int32_t mask, double sec);
    // The next made-up frame time: running time + period, kept; -1 (unchanged) while the time
    // lies inside an active period and the real frames have not ended.
    int64_t NextFictTime(bool endReached);

    std::vector<_PosPrm> pos;
    int32_t nChnlBit = -1;
    int32_t nTextSize = 2;
    std::string strText; // shown outside the active periods
    int64_t nTime = 0;
    int64_t nPeriod = 0;
};

} // namespace Exp

/*
 * Records when a channel is active as a list of intervals and steps a running time through the
 * gaps between them.
 */
#include "ExpPtcPos.h"

namespace Exp {

namespace {
bool InMask(int32_t bit, int32_t mask)
{
    // A bit of -1 has all bits set and would otherwise match every nonzero mask.
    return bit != -1 && (bit & mask) != 0;
}
} // namespace

void CPtcPos::AddBegin(int32_t mask, double sec)
{
    if (!InMask(nChnlBit, mask) || (!pos.empty() && pos.back().end == 0))
        return;
    pos.push_back({int64_t(sec * 10000000.0), 0});
}

void CPtcPos::AddEnd(int32_t mask, double sec)
{
    if (!InMask(nChnlBit, mask) || pos.empty() || pos.back().end != 0)
        return;
    pos.back().end = int64_t(sec * 10000000.0);
}

int64_t CPtcPos::NextFictTime(bool endReached)
{
    const int64_t t = nTime + nPeriod;
    // The begin belongs to the interval, the end does not.
    if (!endReached)
        for (const _PosPrm& p : pos)
            if (t >= p.begin && (p.end == 0 || t < p.end))
                return -1;
    nTime = t;
    return t;
}

} // namespace Exp

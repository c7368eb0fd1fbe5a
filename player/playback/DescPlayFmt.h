// The formats for playing one source format on one wave device: the recording's format, the
// PCM it decodes to, the PCM opened on the device and the one the play engine writes.
#pragma once
#include "WFmtUtil.h"

#include <memory>

struct DescPlayFmt {
    std::unique_ptr<WAVEFORMATEX> pSrcFmt;
    std::unique_ptr<WAVEFORMATEX> pDecFmt;
    std::unique_ptr<WAVEFORMATEX> pDevFmt;
    std::unique_ptr<WAVEFORMATEX> pOutFmt;

    // Equality of PCM formats as the play path needs it: WFmtIsEqual (which leaves the
    // sample width out, as cache keys want) and the same width.
    static bool IsSamePcm(const WAVEFORMATEX* a, const WAVEFORMATEX* b)
    {
        return WFmtIsEqual(a, b) && (!a || a->wBitsPerSample == b->wBitsPerSample);
    }
    // The source needs no conversion to the output.
    bool IsDirect() const { return IsSamePcm(pSrcFmt.get(), pOutFmt.get()); }
    // The decoded PCM needs a second stage to the output.
    bool NeedsStageTwo() const { return !IsSamePcm(pDecFmt.get(), pOutFmt.get()); }
};

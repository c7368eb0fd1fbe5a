// The audio job record of an export: what the audio operations export (file, channels, output
// format, sealed audio, intervals and blacked-out spans as data positions).
#pragma once
#include "WFmtUtil.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Exp {

struct _JobPrm {
    std::string strFile;
    int32_t nChnlMask = 0; // -1: every channel of the channel list
    int32_t nVideoMask = 0;
    int32_t nValue = 0;
    std::unique_ptr<WAVEFORMATEX> pOutFmt;
    int32_t nSealed = 0; // 1: decipher sealed audio and export it; 0: leave it out
    std::string strKey;
    std::string strText;
    std::vector<uint64_t> posBgn, posEnd; // intervals
    int32_t nPos = 0;
    std::vector<uint64_t> emptyBgn, emptyEnd; // blacked-out spans
    int32_t nEmpty = 0;
    std::string strAcmDriver; // MPEG Layer-3 output of the CD road

    void Reset();
    // Diagnostic text for the extended text of a failure (the key is never shown).
    std::string GetText() const;
};

} // namespace Exp

#include "PlayVideoFrame.h"

#include "HvkBytes.h"
#include "HvkInBand.h"
#include "VPlayProc.h"
#include "WorkFile.h"
#include "WorkSeal.h"

std::optional<PlayVideoFrame> ParseVideoRecord(const uint8_t* rec, size_t len, uint32_t version)
{
    const size_t head = SealCadrHeader(version);
    if (len < head + 8)
        return std::nullopt;
    const uint32_t descLen = HvkLe::U32(rec + 16);
    if (uint64_t(descLen) > len - head - 8)
        return std::nullopt;
    HvkCadrInfo info;
    ReadCadrInfo(&info, rec + head, descLen, version);
    if (info.bFlag2)
        return std::nullopt; // enciphered frame bytes: not shown
    PlayVideoFrame f;
    f.nStream = info.nStream;
    f.pData = rec + head + descLen;
    f.nSize = uint32_t(len - head - descLen - 8);
    f.bKey = info.bKey != 0;
    f.dOffsetSec = int16_t(info.nValue) / 1000.0;
    return f;
}

bool HandVideoRecord(CWorkFile& wf, const uint8_t* rec, size_t len, uint64_t apos, uint64_t xpos, bool deliver)
{
    const auto f = ParseVideoRecord(rec, len, wf.nVerMajor * 100 + wf.nVerMinor);
    if (!f || f->nStream >= 32)
        return true;
    CVPlayProc* slot = wf.videoPlay[size_t(f->nStream)].get();
    if (!slot || !slot->bActive || !slot->pVideo)
        return true;
    VPlayFrame v;
    v.pData = f->pData, v.nSize = f->nSize, v.bKey = f->bKey, v.bDeliver = deliver, v.nFilePos = xpos;
    v.dTime = wf.PosToSec(apos) + f->dOffsetSec;
    return slot->pVideo->DecodeFrame(v);
}

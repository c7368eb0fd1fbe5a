#include "PlayVideoFrame.h"

#include "CryptData.h"
#include "HvkBytes.h"
#include "HvkInBand.h"
#include "VPlayProc.h"
#include "WorkFile.h"
#include "WorkSeal.h"

std::optional<PlayVideoFrame> ParseVideoRecord(const uint8_t* rec, size_t len, uint32_t version)
{
    // The descriptor (as many bytes as the version has) follows the header; the payload follows
    // the descriptor's 32-bit payload length and runs to the closing tag, whatever that length
    // says. A record too short for all of them has no frame.
    const size_t head = SealCadrHeader(version), ofs = SealCadrPayload(version);
    if (len < ofs + 8)
        return std::nullopt;
    HvkCadrInfo info;
    ReadCadrInfo(&info, rec + head, SealCadrDescr(version), version);
    PlayVideoFrame f;
    f.nStream = info.nStream;
    f.pData = rec + ofs;
    f.nSize = uint32_t(len - ofs - 8);
    f.bKey = info.bKey != 0;
    f.bSealed = info.bFlag2 != 0;
    f.dOffsetSec = int16_t(info.nValue) / 1000.0;
    return f;
}

void DecipherVideoRecord(uint8_t* rec, size_t len, uint32_t version, CryptDataCtx* crypt)
{
    // As the sealing enciphered it: the payload, its length replaced by the rest of the record
    // when the two do not match.
    const uint64_t ofs = SealCadrPayload(version);
    if (len <= ofs + 8)
        return;
    uint64_t payload = HvkLe::U32(rec + ofs - 4);
    if (uint64_t(len) != ofs + 8 + payload)
        payload = len - ofs - 8;
    CryptData_CryptInPlace(crypt, rec + ofs, int32_t(payload));
    if (version >= 500 && SealCadrDescr(version) >= 2)
        rec[SealCadrHeader(version) + 1] = 0;
}

CVPlayProc* PlayingVideoSlot(CWorkFile& wf, int stream)
{
    if (stream < 0 || size_t(stream) >= wf.videoPlay.size())
        return nullptr;
    CVPlayProc* slot = wf.videoPlay[size_t(stream)].get();
    return slot && slot->bActive && slot->pVideo ? slot : nullptr;
}

bool HandVideoRecord(
    CWorkFile& wf, uint8_t* rec, size_t len, uint64_t apos, uint64_t xpos, bool deliver, CryptDataCtx* unseal)
{
    const uint32_t version = wf.nVerMajor * 100 + wf.nVerMinor;
    if (unseal)
        DecipherVideoRecord(rec, len, version, unseal);
    const auto f = ParseVideoRecord(rec, len, version);
    if (!f || f->bSealed)
        return true;
    CVPlayProc* slot = PlayingVideoSlot(wf, f->nStream);
    if (!slot)
        return true;
    // A blanked output takes pictures again from its next key frame: the frames between
    // would decode against pictures it never had.
    const size_t stream = size_t(f->nStream);
    CWorkPlayState& ps = *wf.play;
    if (f->bKey)
        ps.videoBlanked[stream] = false;
    if (ps.videoBlanked[stream])
        return true;
    VPlayFrame v;
    v.pData = f->pData, v.nSize = f->nSize, v.bKey = f->bKey, v.bDeliver = deliver, v.nFilePos = xpos;
    v.dTime = wf.PosToSec(apos) + f->dOffsetSec;
    if (!slot->pVideo->DecodeFrame(v))
        return false;
    if (f->bKey)
        ps.videoKeySeen[stream] = true;
    return true;
}

// The work file's side of an export engine: handing the recording and the channel-mix options
// over. Kept with the engine so that the work file library never links it.
#include "ExpDataProc.h"
#include "MainOpt.h"
#include "WorkFile.h"

#include <bit>

void CWorkFile::InitExpDataProc(CExpDataProc* proc)
{
    CExpDataProc::SrcData src;
    src.extraMask = uint32_t(ptc.GetChnlNames(nullptr, nullptr, nullptr, nullptr)) & ~nChnlMask;
    // Base channels first, in the order their blocks follow each other in a frame group, then
    // the channels of the channel descriptions.
    for (uint32_t m = nChnlMask; m; m &= m - 1)
        src.chnlList.push_back(m & (~m + 1));
    for (uint32_t m = src.extraMask; m; m &= m - 1)
        src.chnlList.push_back(m & (~m + 1));
    {
        std::lock_guard lock(csVideoTabl);
        for (const auto& v : videoTabl) {
            src.videoCnt += v ? 1 : 0;
            src.activeVideoCnt += v && v->m_nFlag == 0 ? 1 : 0;
        }
        // The copies are made under the same lock: a followed recording may add a stream.
        src.video = &videoTabl;
        src.file = hvk.GetFile();
        src.lock = &csFile;
        src.waveFmt = pWaveFmt;
        src.version = int(nVerMajor * 100 + nVerMinor);
        src.editVersion = 1;
        src.dataOffset = nDataOffset;
        src.dataEnd = GetDataEnd(true);
        src.baseMask = nChnlMask;
        src.blockSize = BlockSize();
        proc->SetSrcData(src);
    }
}

void CWorkFile::SetMixLmtrOpt(CExpDataProc* proc)
{
    CMainOpt& o = Opts();
    const int method = o.GetOptInt("PlayMethMix");
    if (method != 1) {
        proc->SetMixLmtr(method, 0, 0, 0, 0, 0);
        return;
    }
    const int gate = o.GetOptBool("LmtrCUseGate") ? o.GetOptInt("LmtrCTypeGate") + 1 : 0;
    proc->SetMixLmtr(method, gate, double(o.GetOptInt("LmtrCTreshLmtr")), double(o.GetOptInt("LmtrCTreshGate")),
        double(o.GetOptInt("LmtrCAttack")), double(o.GetOptInt("LmtrCRelease")));
}

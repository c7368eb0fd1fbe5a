// Video of the open recording while it plays: the play blocks of the shown streams, the
// decode files of a recording in progress and the frame-rate estimate of its streams.
#include "MainOpt.h"
#include "MainOptFolders.h"
#include "AppInfo.h"
#include "MessError.h"
#include "WorkFile.h"

namespace {

constexpr uint32_t kDecBufBytes = 0xA00000; // 10 MB in memory before it spills to the file
constexpr uint32_t kTempFileFlags = CFile64::uniqueDeleteOnClose | CFile64::uniqueNoCompression;

} // namespace

void CWorkFile::DescVideoRate::AddAudio(double sec)
{
    if (!bMeasuring)
        return;
    dElapsed += sec;
    if (dElapsed > nCalcEnd) {
        bMeasuring = false;
        bStartMeasure = true;
        nFrames = 0;
        // The next window counts its own key frames, or its interval comes out too short.
        nKeyFrames = 0;
        dElapsed = 0;
    }
}

void CWorkFile::DescVideoRate::AddFrame(bool key)
{
    if (key && !bMeasuring && bStartMeasure) {
        bStartMeasure = false;
        bMeasuring = true;
    }
    if (!bMeasuring)
        return;
    ++nFrames;
    if (!key)
        return;
    ++nKeyFrames;
    if (dElapsed > nCalcBgn && dElapsed > 0) {
        nRateEst = int((nFrames / dElapsed + 0.49 + nRate) / 2);
        nKeyInterv = nFrames / nKeyFrames;
    }
}

void CWorkFile::InitVideoPlay(int index, IWorkVideoOut* out)
{
    if (index < 0 || index >= 32 || !out || !IsVideoShown(index))
        return;
    auto p = std::make_unique<CVPlayProc>();
    p->nIndex = index;
    {
        std::lock_guard lock(csVideoTabl);
        p->pPrm = videoTabl[size_t(index)].get();
    }
    p->pOut = out;
    if (nVerMajor * 100 + nVerMinor >= 2000)
        p->pPtc = &ptc;
    if (VPlayVideoFactory f = GetVPlayVideoFactory()) {
        p->pOwnVideo = f(*p);
        p->pVideo = p->pOwnVideo.get();
    }
    videoPlay[size_t(index)] = std::move(p);
}

void CWorkFile::SetVideoShown(int index, bool shown)
{
    if (index < 0 || index >= 32)
        return;
    std::lock_guard lock(csVideoShown);
    nShownVideoMask = shown ? nShownVideoMask | 1 << index : nShownVideoMask & ~(1 << index);
}

bool CWorkFile::InitVideoDecBuf(int index)
{
    if (!HasVideoStreams() || !bOnline)
        return true;
    if (index < 0 || index >= 32)
        return false;
    if (videoBufs[size_t(index)])
        return true;
    auto f = std::make_unique<CIntermReusFile>(kDecBufBytes, 0);
    const std::string folder = GetTempFolder(Opts());
    const uint32_t code = f->CreateUniqueFile(folder, CAppInfo().GetShortName(), ".tmp", kTempFileFlags, false);
    if (code != 0) {
        g_MessErr.SetError("WF:IVD1", code, {}, folder);
        return false;
    }
    videoBufs[size_t(index)] = std::move(f);
    return true;
}

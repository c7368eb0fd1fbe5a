// The work file's WMA, WMV and AVI export: the interval of the selection, the choice between
// copying the recorded video into an AVI file and encoding it again, the frame-size limit, the
// engine set up from the recording and the options, the Windows Media profile of the dialogs'
// choice, the media export driver, and the content folder copied beside the file.
#include "ExpDataProc.h"
#include "ExpLauncher.h"
#include "ExpRmd.h"
#include "ExpWorkSetup.h"
#include "MainOpt.h"
#include "MessError.h"
#include "STLHelper.h"
#include "VidEncPrm.h"
#include "WmProfile.h"
#include "WorkFile.h"

#include <bit>

namespace {

// An AVI file keeps the recorded video of one continuous stream whose intervals start close
// to their key frames; a combined picture, blacked-out spans, gaps or the user's choice
// ("ExpVideoReEnc") have it encoded again.
bool AviReencodes(CWorkFile& wf, uint32_t streams, const ExportArea::structExpPos& pos,
    const ExportArea::structExpEmpty& empty, int rangeBegin, int lookBackMs)
{
    if (std::popcount(streams) >= 2 || wf.Opts().GetOptBool("ExpVideoReEnc") || !empty.start.empty())
        return true;
    bool continuous = false;
    {
        std::lock_guard lock(wf.csVideoTabl);
        for (int j = 0; j < 32; ++j)
            if ((streams >> j & 1) && wf.videoTabl[size_t(j)] && wf.videoTabl[size_t(j)]->m_nFlag == 0)
                continuous = true;
    }
    return !continuous || ExpKeyTooFarBack(pos, rangeBegin, lookBackMs);
}

// The codec and the quality of the recording's first video stream.
VidEncPrm ReencodePrm(CWorkFile& wf, bool avi)
{
    VidEncPrm enc;
    std::lock_guard lock(wf.csVideoTabl);
    for (const auto& v : wf.videoTabl)
        if (const CBitmapInfo::Header* h = v ? v->GetBmiHeader() : nullptr) {
            enc.handler = int32_t(h->biCompression);
            enc.quality = v->m_nQuality;
            break;
        }
    // Uncompressed video has no codec to encode with: its pictures are stored as drawn.
    if (avi && enc.handler)
        enc.keySec = std::max(wf.Opts().GetOptInt("ExpVCMKeyInSec"), 1);
    return enc;
}

} // namespace

int CWorkFile::RunExportMedia(const ExpMediaPrm& prm)
{
    return RunExpLauncher(ExpLaunch::Media, [&] { return ExportMedia(prm); });
}

int CWorkFile::ExportMedia(const ExpMediaPrm& prm)
{
    // How far before the begin the copied video may start at its key frame.
    const int lookBack = Opts().GetOptInt("ExpDeltaPos");
    ExportArea::structExpPos pos;
    ExportArea::structExpEmpty empty;
    if (!InitExpPos(prm.startSec, prm.endSec, lookBack, &pos, &empty, nullptr, &g_MessErr))
        return -1;
    CWmWriterProfile profile;
    if (!prm.profile.empty()) {
        CWmProfile wm(&g_MessErr);
        if (!wm.ProfileFromText(prm.profile, &profile)) {
            g_MessErr.AddPoint("P6WK0ZQ3XN8TD2M");
            return -1;
        }
        // A Windows Media file always carries the exported audio.
        if (!profile.Find(WmMajor::Audio)) {
            g_MessErr.SetError("W4HQ8NZ2KD7XT5B", 87, "The Windows Media profile has no audio stream.", prm.profile);
            return -1;
        }
    }
    CExpRmd log;
    CExpDataProc proc(&g_MessErr, 1, &book, &ptc);
    SetUpExpEngine(*this, proc, log, prm.report);
    // A Windows Media file without a video stream in its profile is audio only.
    const bool wm = !prm.profile.empty();
    uint32_t streams = wm && !profile.Find(WmMajor::Video) ? 0 : uint32_t(prm.streamMask);
    if (streams)
        streams = uint32_t(GetExpVideoMask(int(streams), pos));
    bool reencode = !wm && streams && AviReencodes(*this, streams, pos, empty, prm.startSec, lookBack);
    if (streams && (wm || reencode)) {
        bool limited = false;
        uint32_t rate = 0;
        const ExpVideoSize size = GetExpVideoSize(int(streams), &limited, &rate, nullptr);
        const uint32_t record[3] = {uint32_t(size.cx), uint32_t(size.cy), rate};
        proc.SetVideoSize(!limited, record);
        reencode = reencode || (!wm && streams && limited);
    }
    if (!wm && streams && !reencode)
        ExpStartAtKeyFrames(pos); // the copied video starts at its key frames
    if (reencode) {
        const VidEncPrm enc = ReencodePrm(*this, !wm);
        proc.SetVidEncPrm(&enc);
    }
    log.Print(0, "ExportMedia: streams=0x%X, reencode=%d", streams, reencode ? 1 : 0);
    const bool decipher = bPassword && !key.GetKey().empty() && prm.sealMode == 3;
    int res;
    if (prm.waveFmt.empty() && wm) {
        // The PCM the profile's audio format encodes.
        const WmStreamCfg* a = profile.Find(WmMajor::Audio);
        const WAVEFORMATEX pcm = WFmtPcm(a->format.channels, int(a->format.sampleRate), 16);
        res = proc.ExpMedia(prm.path, pcm, &profile, nullptr, prm.chnlMask, streams, pos, &empty, decipher,
            decipher ? key.GetKey() : std::string());
    } else if (prm.waveFmt.empty()) {
        res = proc.ExpMediaPcm(prm.path, wm ? &profile : nullptr, prm.chnlMask, streams, pos, &empty, decipher,
            decipher ? key.GetKey() : std::string());
    } else {
        const auto fmt = WFmtFromBytes(prm.waveFmt.data(), prm.waveFmt.size());
        if (!fmt) {
            g_MessErr.SetError("C1XN7QW4ZK9TB3D", 87, "The export format is not valid.");
            return -1;
        }
        res = proc.ExpMedia(prm.path, *fmt, wm ? &profile : nullptr, nullptr, prm.chnlMask, streams, pos, &empty,
            decipher, decipher ? key.GetKey() : std::string());
    }
    if (res < 0)
        g_MessErr.AddPoint("G8TQ1ZW5KX3NB7D");
    return ExpCopyContent(*this, res, prm.contentFolder, prm.path, prm.report, "0Z8WKGG9VW3R53I");
}

// The work file's WMA, WMV and AVI export: the interval of the selection, the engine set up
// from the recording and the options, the Windows Media profile of the dialogs' choice, and
// the media export driver.
#include "ExpDataProc.h"
#include "ExpRmd.h"
#include "ExpWorkSetup.h"
#include "MessError.h"
#include "STLHelper.h"
#include "WmProfile.h"
#include "WorkFile.h"

int CWorkFile::ExportMediaFile(const ExpMediaPrm& prm)
{
    ExportArea::structExpPos pos;
    ExportArea::structExpEmpty empty;
    if (!InitExpPos(prm.startSec, prm.endSec, 0, &pos, &empty, nullptr, &g_MessErr))
        return -1;
    CWmWriterProfile profile;
    if (!prm.profile.empty()) {
        CWmProfile wm(&g_MessErr);
        if (!wm.ProfileFromText(prm.profile, &profile)) {
            g_MessErr.AddPoint("P6WK0ZQ3XN8TD2M");
            return -1;
        }
    }
    CExpRmd log;
    CExpDataProc proc(&g_MessErr, 1, &book, &ptc);
    SetUpExpEngine(*this, proc, log, prm.report);
    // A Windows Media file without a video stream in its profile is audio only.
    const bool wm = !prm.profile.empty();
    const uint32_t streams = wm && !profile.Find(WmMajor::Video) ? 0 : uint32_t(prm.streamMask);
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
    return res;
}

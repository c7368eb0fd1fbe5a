/*
 * Prepares an export from the state of the open work file and handles what surrounds the engine's
 * run. SetUpExpEngine copies options and hands over pointers into the work file, while CopyExpBook
 * leaves the original bookmarks alone and cuts a copy. The two key-frame functions work on the
 * same interval arrays, one testing the distance to the key frame and the other moving the data
 * start back to it.
 */
#include "ExpWorkSetup.h"

#include "AppInfo.h"
#include "ExpDataProc.h"
#include "ExpRmd.h"
#include "MainOpt.h"
#include "MainOptFolders.h"
#include "MessError.h"
#include "WorkBookExport.h"
#include "WorkBookExpRange.h"
#include "WorkFile.h"

#include <filesystem>

void SetUpExpEngine(CWorkFile& wf, CExpDataProc& proc, CExpRmd& log, const std::function<void(int)>& report)
{
    CMainOpt& o = wf.Opts();
    proc.SetTempPrm(GetTempFolder(o), CAppInfo().GetShortName());
    proc.SetProgress(wf.hProgressWnd, wf.nProgressMsg, wf.pProgressCnt1, wf.pProgressCnt2);
    if (report)
        proc.SetProgressReport(report);
    // Addresses are passed, not values, so the work file's long operation must outlive the
    // engine's use of them.
    proc.SetBreakFlags(&wf.GetLongOp().bPause, &wf.GetLongOp().bCancel, &wf.GetLongOp().bHeld);
    proc.SetLog(&log);
    wf.InitExpDataProc(&proc);
    wf.SetMixLmtrOpt(&proc);
    proc.SetVideoPrm(o.GetOptInt("VideoDSDecoder"), o.GetOptBool("VidDSDecH264toRgb") ? 1 : 0,
        o.GetOptInt("ExpCadrNoExistTime"), o.GetOptInt("VidDecReusFileLen"));
    proc.SetReaderPrm(o.GetOptInt("ExpReaderDecQueue"), o.GetOptInt("ExpReaderFictCadrCnt"));
    proc.SetTextSize(o.GetOptInt("VideoPlayTextSize"));
}

bool CopyExpBook(CWorkFile& wf, CWorkBook& copy, const ExportArea::structExpPos& pos, int sealMode, int32_t chnls,
    bool dropAttachments)
{
    if (!wf.CopyBook(&copy)) {
        g_MessErr.AddPoint("GE95M57ZZ98T3PX");
        return false;
    }
    // The seal map as playback has learned it so far, beyond what the marks alone tell.
    copy.SetSealMap(wf.book.GetSealMapCopy());
    BookExpPos range;
    range.begins.push_back(pos.secBgn.empty() ? 0 : std::max(0.0, pos.secEff[0]));
    // The end is stored relative to the begin: an effective begin of 12 s and an end of 30 give
    // 42. A negative or absent end becomes -1.
    range.ends.push_back(pos.secEnd.empty() ? -1 : pos.secEnd[0] < 0 ? -1 : pos.secEnd[0] + range.begins[0]);
    CPtcExpList descs(wf.book.Rate.BytesPerSec);
    wf.ptc.CopyForExport(chnls, descs.items);
    GetExpBook(copy, &range, int64_t(wf.GetEndPos(true)), sealMode, true, dropAttachments, &descs);
    return true;
}

bool ExpKeyTooFarBack(const ExportArea::structExpPos& pos, int rangeBegin, int lookBackMs)
{
    const double begin = rangeBegin > 0 ? double(rangeBegin) : 0.0;
    for (int i = 0; i < pos.Count(); ++i) {
        const size_t k = size_t(i);
        // With a range begin of 10 s, an interval effective from 8 s lies 2 s back: too far for a
        // look-back of 1500 ms, but not for 2000 ms, as the comparison is strict.
        if (begin > pos.secEff[k] && pos.dataBgn[k] > pos.keyPos[k] && begin - pos.secEff[k] > lookBackMs / 1000.0)
            return true;
    }
    return false;
}

void ExpStartAtKeyFrames(ExportArea::structExpPos& pos)
{
    for (int i = 0; i < pos.Count(); ++i)
        if (pos.dataBgn[size_t(i)] > pos.keyPos[size_t(i)])
            pos.dataBgn[size_t(i)] = pos.keyPos[size_t(i)];
}

int ExpCopyContent(CWorkFile& wf, int res, const std::string& folder, const std::string& output,
    const std::function<void(int)>& report, const char* site)
{
    if (res != 1 || folder.empty())
        return res;
    const int copied = wf.CopyContFiles(folder, std::filesystem::path(output).parent_path().string(), report);
    if (copied != 1) {
        // The error code overload keeps a failed removal from throwing, so the copy's result is
        // still returned.
        std::error_code ec;
        std::filesystem::remove(output, ec);
        if (copied < 0)
            g_MessErr.AddPoint(site);
    }
    return copied;
}

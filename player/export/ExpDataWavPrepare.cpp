// The operations that fill the audio job and run the extraction: the WAV export and the
// track files of the audio-CD road.
#include "ExpDataProc.h"

#include "ErrTexts.h"
#include "MessError.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"
#include "WFmtCodec.h"

#include <algorithm>

namespace {

// "%d" of the count, then "[bpX/epX=%lld/%lld]" of each interval.
std::string PosText(const std::vector<uint64_t>& b, const std::vector<uint64_t>& e, int n)
{
    std::string t = FormatStr("%d", n);
    for (int i = 0; i < n; ++i)
        t += FormatStr("[bpX/epX=%lld/%lld]", (long long)b[size_t(i)], (long long)e[size_t(i)]);
    return t;
}

// Both entry points below fill the job here, and a field not set here keeps what Reset leaves in
// it. The interval count of pos is taken as it stands, so dataBgn and dataEnd must each hold at
// least Count() entries.
void FillJob(Exp::_JobPrm& job, const std::string& path, int32_t chnlMask, const ExportArea::structExpPos& pos,
    const ExportArea::structExpEmpty& empty, int sealed, const std::string& key, const WAVEFORMATEX& fmt)
{
    job.Reset();
    job.strFile = path;
    job.nChnlMask = chnlMask;
    job.nSealed = sealed;
    job.strKey = key;
    job.pOutFmt = WFmtDup(&fmt);
    job.nPos = pos.Count();
    job.posBgn.assign(pos.dataBgn.begin(), pos.dataBgn.begin() + job.nPos);
    job.posEnd.assign(pos.dataEnd.begin(), pos.dataEnd.begin() + job.nPos);
    // The count is cut to the shorter list, so neither copy below can run past its vector: a count
    // of 3 with 2 begins and 3 ends gives 2.
    job.nEmpty = int(std::min({size_t(empty.Count()), empty.posBgn.size(), empty.posEnd.size()}));
    job.emptyBgn.assign(empty.posBgn.begin(), empty.posBgn.begin() + job.nEmpty);
    job.emptyEnd.assign(empty.posEnd.begin(), empty.posEnd.begin() + job.nEmpty);
}

} // namespace

// Runs ExpWavData on the filled job and logs its result: 1 is OK, 0 a cancel, anything else an
// error. For a negative result the job, the base count, the channel list length and the wave
// format are added to m_pErr before the return.
int CExpDataProc::ExportWavPrepare(const std::string& path, const WAVEFORMATEX& fmt, int32_t chnlMask,
    const ExportArea::structExpPos& pos, const ExportArea::structExpEmpty& empty, int sealed, const std::string& key)
{
    if (m_pLog)
        m_pLog->Print(0, "ExportWavPrepare: Chnls=%d, PosX=%s, Empty=%s, DecryptSeal=%d, File=[%s], WFmt=[%s]\r\n",
            chnlMask, PosText(pos.dataBgn, pos.dataEnd, pos.Count()).c_str(),
            PosText(empty.posBgn, empty.posEnd, empty.Count()).c_str(), sealed, path.c_str(), WFmtText(&fmt).c_str());
    Pump(4);
    FillJob(m_job, path, chnlMask, pos, empty, sealed, key, fmt);
    Pump(1);
    int res = ExpWavData(0, 1, true);
    // A cancel noticed after a run that ended with 1 is reported as 0; an error keeps its negative
    // value.
    if (res == 1 && IsCancelled())
        res = 0;
    if (res < 0) {
        m_pErr->AddPoint("DRRXA69DDLK3ZPL");
        m_pErr->AddTextExt(m_job.GetText());
        m_pErr->AddTextExt(BinToHexText(&m_nBaseCnt, sizeof m_nBaseCnt));
        const int listLen = int(m_chnlList.size());
        m_pErr->AddTextExt(BinToHexText(&listLen, sizeof listLen));
        if (m_pWaveFmt) {
            const auto b = WFmtToBytes(*m_pWaveFmt);
            m_pErr->AddTextExt(CMessError::WfmtText(b.data(), b.size()));
        }
        m_pErr->AddTextExt(BracketLine(m_bVideo ? "TRUE" : "FALSE"));
    }
    if (m_pLog)
        m_pLog->Print(0, "ExportWavPrepare: Result=%s\r\n", res == 1 ? "OK" : res == 0 ? "CANCEL" : "ERROR");
    return res;
}

// Uses the same job as ExportWavPrepare, but the result of ExpWavData goes back as it is, without
// the log lines, the cancel check or the added error details.
int CExpDataProc::ExpCddaWav(const std::string& path, int32_t chnlMask, const ExportArea::structExpPos& pos,
    const ExportArea::structExpEmpty& empty, int sealed, const std::string& key, int passWeight, bool withHeader,
    const std::string& acmDriver, const WAVEFORMATEX& fmt)
{
    FillJob(m_job, path, chnlMask, pos, empty, sealed, key, fmt);
    // Must follow FillJob, which resets the job before it fills it.
    m_job.strAcmDriver = acmDriver;
    return ExpWavData(1, passWeight, withHeader);
}

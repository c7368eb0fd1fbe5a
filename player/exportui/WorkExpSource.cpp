#include "WorkExpSource.h"

#include "MessError.h"
#include "WorkFile.h"

#include <mutex>

double CWorkExpSource::EndSec() const
{
    return m_wf.GetEndSec(true);
}

int64_t CWorkExpSource::EndPos() const
{
    return int64_t(m_wf.GetEndPos(true));
}

bool CWorkExpSource::ClockOfPos(double sec, int direction, uint64_t* ft)
{
    BookTime t = 0;
    if (!m_wf.book.PosToClockTime(sec, &t, -1, direction))
        return false;
    *ft = t;
    return true;
}

void CWorkExpSource::FindClock(uint64_t ft, BookClockPos* exact, BookClockPos* before, BookClockPos* after)
{
    m_wf.book.ClockTimeToPos(ft, exact, before, after, EndPos());
}

std::vector<uint64_t> CWorkExpSource::RecordDays()
{
    std::vector<BookTime> days;
    m_wf.book.GetRecordDays(&days);
    return {days.begin(), days.end()};
}

bool CWorkExpSource::HasRecTimes()
{
    return m_wf.book.HasEvents != 0;
}

bool CWorkExpSource::GetSelection(double* bgn, double* end) const
{
    if (!m_wf.bPlaySel)
        return false;
    *bgn = m_wf.dPlaySelBgn;
    *end = m_wf.dPlaySelEnd;
    return true;
}

int CWorkExpSource::Version() const
{
    return int(m_wf.nVerMajor * 100 + m_wf.nVerMinor);
}

bool CWorkExpSource::ListenOnly() const
{
    return m_wf.bOnline;
}

bool CWorkExpSource::IsProtected() const
{
    return m_wf.IsProtected();
}

bool CWorkExpSource::IsUnlocked() const
{
    return m_wf.bPassword;
}

bool CWorkExpSource::HasCutInRange(int64_t fromMs, int64_t toMs)
{
    return m_wf.book.HasCutInRange(fromMs, toMs);
}

bool CWorkExpSource::HasSealedBookInRange(int64_t fromSec, int64_t toSec)
{
    return m_wf.book.HasSealedAttachInRange(fromSec, toSec);
}

std::vector<ExpChnl> CWorkExpSource::ChnlList() const
{
    std::vector<CWorkFile::DescChnlBlk> list;
    m_wf.GetChnlList(list);
    std::vector<ExpChnl> out;
    for (const auto& c : list)
        out.push_back({c.strName.empty() ? std::to_string(c.nIndex + 1) : c.strName, c.strText, c.nStream,
            c.nBit < 0 ? 0u : uint32_t(c.nBit)});
    return out;
}

uint32_t CWorkExpSource::AllChnlMask() const
{
    uint32_t mask = 0;
    for (const ExpChnl& c : ChnlList())
        mask |= c.bit;
    return mask;
}

int CWorkExpSource::VideoCount() const
{
    return m_wf.GetVideoCnt();
}

bool CWorkExpSource::HasVideo() const
{
    // A recording still being recorded may add streams meanwhile.
    std::unique_lock<std::recursive_mutex> lock(m_wf.csVideoTabl, std::defer_lock);
    if (m_wf.bOnline)
        lock.lock();
    for (const auto& v : m_wf.videoTabl)
        if (v)
            return true;
    return false;
}

std::string CWorkExpSource::FileName() const
{
    return m_wf.GetWFileName();
}

std::vector<uint8_t> CWorkExpSource::WaveFmt() const
{
    return m_wf.pWaveFmt;
}

bool CWorkExpSource::ExpVideoMask(int startSec, int stopSec, int deltaMs, int mask, int* out, CMessError* err)
{
    ExportArea::structExpPos pos;
    ExportArea::structExpEmpty empty;
    if (!m_wf.InitExpPos(startSec, stopSec, deltaMs, &pos, &empty, nullptr, err))
        return false;
    // Every stream of the mask that the recording has counts as present in the range.
    int present = 0;
    std::lock_guard<std::recursive_mutex> lock(m_wf.csVideoTabl);
    for (size_t k = 0; k < m_wf.videoTabl.size(); ++k)
        if (m_wf.videoTabl[k] && (uint32_t(mask) & (1u << k)))
            present |= int(1u << k);
    *out = present;
    return true;
}

void CWorkExpSource::ExpVideoSize(int mask, int* cx, int* cy, uint32_t* rate)
{
    bool limited = false;
    uint32_t r = 0;
    const CWorkFile::ExpVideoSize size = m_wf.GetExpVideoSize(mask, &limited, &r, nullptr);
    *cx = size.cx, *cy = size.cy, *rate = r;
}

/*
 * Answers the export dialogs' questions about a recording by asking the work file or its book and
 * converting the result to the dialogs' types. It keeps no copy, so each call reads the state the
 * work file has at that moment. The mask of all channels is built from the same converted list the
 * dialogs get. The video mask of a time range needs the export positions worked out first.
 */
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
    // Version 3 with minor 12 gives 312, so two versions compare correctly as long as the minor
    // number is below 100.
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
    // A channel without a name is shown by its number counted from 1, so index 0 becomes "1". A
    // negative bit becomes 0, which adds nothing to the mask in AllChnlMask.
    for (const auto& c : list)
        out.push_back({c.strName.empty() ? std::to_string(c.nIndex + 1) : c.strName, c.strText, c.nStream,
            c.nBit < 0 ? 0u : uint32_t(c.nBit)});
    return out;
}

uint32_t CWorkExpSource::AllChnlMask() const
{
    uint32_t mask = 0;
    // The bit field is already a mask value, not a bit number, so it is combined without a shift.
    for (const ExpChnl& c : ChnlList())
        mask |= c.bit;
    return mask;
}

int CWorkExpSource::VideoCount() const
{
    return m_wf.GetVideoCnt();
}

int CWorkExpSource::ActiveVideoCount() const
{
    return m_wf.GetActiveVideoCnt();
}

bool CWorkExpSource::HasVideo() const
{
    // A recording still being recorded may add streams meanwhile.
    std::unique_lock<std::recursive_mutex> lock(m_wf.csVideoTabl, std::defer_lock);
    // The deferred lock is taken only for a recording in progress and is then held until the
    // return, which covers the whole walk through the table.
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
    // Both structures are filled by InitExpPos; the mask depends on pos, and a failure returns
    // before *out is written.
    ExportArea::structExpPos pos;
    ExportArea::structExpEmpty empty;
    if (!m_wf.InitExpPos(startSec, stopSec, deltaMs, &pos, &empty, nullptr, err))
        return false;
    *out = m_wf.GetExpVideoMask(mask, pos);
    return true;
}

void CWorkExpSource::ExpVideoSize(int mask, int* cx, int* cy, uint32_t* rate)
{
    // The work file reports the size through an interface, so this local receiver writes what it
    // is told to the caller's three variables. Without a report they keep their old values, so the
    // caller should set them beforehand.
    struct Shown : CWorkFile::IExpSizeShow {
        int* cx;
        int* cy;
        uint32_t* rate;
        Shown(int* x, int* y, uint32_t* r) : cx(x), cy(y), rate(r) { }
        void ShowVideoSize(int w, int h, uint32_t r) override { *cx = w, *cy = h, *rate = r; }
    } shown(cx, cy, rate);
    m_wf.ShowExpVideoSize(mask, shown);
}

/*
 * Keeps a list of time and position points that is filled while recording or from a stored record,
 * and answers look-ups by scanning it from the front. Changes to the data take two locks, first
 * the one m_pBound points to and then m_csOwn; readers take only m_csOwn, so they never wait for a
 * holder of the outer lock. The scans stop at the first point beyond the asked value, which makes
 * rising order of the points a condition for right answers.
 */
#include "WorkTabl.h"

#include "HvkTabl.h"
#include "MessError.h"
#include "WorkStrings.h"

CWorkTabl::CWorkTabl(CMessError* err) : m_pErr(err ? err : &g_MessErr), m_pBound(&m_csSecond)
{
    m_entries.reserve(100);
}

void CWorkTabl::SetLock(Lock* lock)
{
    // Null goes back to the table's own second lock. The given lock must outlive its use here. The
    // switch does not wait for a writer holding the former lock; m_csOwn still guards the data.
    m_pBound = lock ? lock : &m_csSecond;
}

void CWorkTabl::AddPos(double sec, uint64_t pos)
{
    // The outer lock always comes before m_csOwn; taking them the other way round could deadlock.
    // It is recursive, so a thread that already holds it may call in.
    std::lock_guard bound(*m_pBound.load());
    std::lock_guard own(m_csOwn);
    if (m_entries.size() == m_entries.capacity())
        m_entries.reserve(m_entries.size() + 100);
    // Points are appended unchecked and unsorted, so the caller must add them in rising order.
    // ToMs cuts fractions: 1.2345 s is stored as 1234 ms.
    m_entries.push_back({ToMs(sec), pos});
}

void CWorkTabl::SetLength(uint64_t len)
{
    std::lock_guard bound(*m_pBound.load());
    std::lock_guard own(m_csOwn);
    m_nLength = len;
}

void CWorkTabl::SetStep(uint8_t step)
{
    std::lock_guard bound(*m_pBound.load());
    std::lock_guard own(m_csOwn);
    m_nPosStep = step;
}

void CWorkTabl::CopyFrom(const CWorkTabl* src, const uint64_t* limit)
{
    std::lock_guard bound(*m_pBound.load());
    std::lock_guard own(m_csOwn);
    m_nLength = 0;
    m_nPosStep = 0;
    m_entries.clear();
    if (!src || src == this)
        return;
    m_nLength = src->m_nLength;
    m_nPosStep = src->m_nPosStep;
    for (const auto& e : src->m_entries) {
        // The limit is inclusive: of points at 0, 8000 and 16000, a limit of 8000 keeps the first
        // two.
        if (limit && e.nPos > *limit)
            break;
        m_entries.push_back(e);
    }
}

void CWorkTabl::LoadTabl(const CHvkTabl& rec)
{
    structHvkTabl t;
    rec.Get(&t);
    std::vector<DescPosBlk> pts;
    pts.reserve(t.items.size());
    for (const auto& it : t.items)
        pts.push_back({uint32_t(it.nTimeMs), uint64_t(it.nDataPos)});
    // The points were converted before this, so the locks are held only for the exchange.
    std::lock_guard bound(*m_pBound.load());
    std::lock_guard own(m_csOwn);
    m_nLength = t.nAudioLen;
    m_nPosStep = uint8_t(t.nPosStep);
    m_entries = std::move(pts);
}

void CWorkTabl::SaveTabl(CHvkTabl* rec)
{
    if (!rec)
        return;
    std::lock_guard bound(*m_pBound.load());
    std::lock_guard own(m_csOwn);
    structHvkTabl t;
    t.nAudioLen = m_nLength;
    t.nPosStep = m_nPosStep;
    t.items.reserve(m_entries.size());
    for (const auto& e : m_entries)
        t.items.push_back({e.nTimeMs, int64_t(e.nPos)});
    rec->Replace(t);
}

void CWorkTabl::FindByPos(uint64_t* pos, double* sec) const
{
    std::lock_guard own(m_csOwn);
    uint32_t ms = 0;
    uint64_t at = 0;
    // The asked value is read before the outputs are written, as *pos serves as both. With points
    // (0 ms, 0), (1000 ms, 8000) and (2000 ms, 16000), asking for 9000 returns 8000 and 1.0 s.
    const uint64_t asked = pos ? *pos : 0;
    for (const auto& e : m_entries) {
        if (asked < e.nPos)
            break;
        ms = e.nTimeMs, at = e.nPos;
    }
    if (sec)
        *sec = ms / 1000.0;
    if (pos)
        *pos = at;
}

void CWorkTabl::FindBySec(double* sec, uint64_t* pos) const
{
    std::lock_guard own(m_csOwn);
    uint32_t ms = 0;
    uint64_t at = 0;
    // The comparison is in whole milliseconds: 1.9996 s becomes 1999 and so still falls before a
    // point at 2000.
    const uint32_t asked = ToMs(sec ? *sec : 0.0);
    for (const auto& e : m_entries) {
        if (asked < e.nTimeMs)
            break;
        ms = e.nTimeMs, at = e.nPos;
    }
    if (sec)
        *sec = ms / 1000.0;
    if (pos)
        *pos = at;
}

uint64_t CWorkTabl::GetLastPos() const
{
    std::lock_guard own(m_csOwn);
    return m_entries.empty() ? 0 : m_entries.back().nPos;
}

double CWorkTabl::GetLastSec() const
{
    std::lock_guard own(m_csOwn);
    return m_entries.empty() ? 0.0 : m_entries.back().nTimeMs / 1000.0;
}

std::string CWorkTabl::GetInfoText() const
{
    std::lock_guard own(m_csOwn);
    // The casts give the varargs the int that %d expects.
    return WorkStrF(IDS_WF_TABL_INFO, int(m_entries.size()), int(m_nPosStep));
}

uint64_t CWorkTabl::GetLength() const
{
    std::lock_guard own(m_csOwn);
    return m_nLength;
}

uint8_t CWorkTabl::GetStep() const
{
    std::lock_guard own(m_csOwn);
    return m_nPosStep;
}

size_t CWorkTabl::GetCount() const
{
    std::lock_guard own(m_csOwn);
    return m_entries.size();
}

// Returns a copy, so the caller can walk it without a lock while points are still being added.
std::vector<CWorkTabl::DescPosBlk> CWorkTabl::GetPoints() const
{
    std::lock_guard own(m_csOwn);
    return m_entries;
}

#include "PlayReadFwd.h"

#include "HvkPtc.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "SealArea.h"
#include "WorkFile.h"
#include "WorkMsg.h"
#include "WorkWnd.h"

#include <algorithm>
#include <bit>
#include <mutex>

CPlayReadFwd::CPlayReadFwd(CWorkFile& wf, Sink sink)
    : m_wf(wf),
      m_sink(std::move(sink)),
      m_walk(wf.nVerMajor * 100 + wf.nVerMinor, wf.HasVideoStreams(), wf.FrameSizeAt(0))
{
    m_block = std::max<uint32_t>(wf.BlockSize(), 1);
    m_chnls.resize(32);
    CryptData_Init(&m_crypt);
    // The content key is known only once a password was accepted; without it sealed audio
    // is skipped, never played enciphered.
    m_unlocked = wf.bPassword && !wf.key.GetKey().empty();
    if (m_unlocked)
        CryptData_SetKey(&m_crypt, std::string_view(wf.key.GetKey()));
}

void CPlayReadFwd::Start(uint64_t xpos, uint64_t apos, uint64_t aStart)
{
    m_xpos = xpos, m_apos = apos, m_aStart = aStart;
    m_ptcMissing = 0;
    m_end = m_skipMet = false;
    SetChnlsAt(xpos);
}

void CPlayReadFwd::SetChnlsAt(uint64_t xpos)
{
    m_mask = m_wf.IsVariableChnls() ? HvkFrameChnlMask(m_wf.nChnlMask, uint32_t(m_wf.ptc.GetChnlMaskAt(xpos)))
                                    : m_wf.nChnlMask;
    m_walk.SetFrameSize(m_wf.FrameSizeAt(xpos));
}

uint32_t CPlayReadFwd::ReadSize() const
{
    const uint32_t avg = m_wf.hvk.GetAvgBytesPerSec();
    const uint64_t blocks = uint64_t(std::max(m_wf.nChnlCnt, 1)) * uint64_t(0.03 * avg) * 3;
    const uint64_t n = std::max<uint64_t>({m_ptcMissing, blocks, 2 * uint64_t(m_walk.FrameSize()), 64});
    return uint32_t(std::min(n, kMaxRecord));
}

bool CPlayReadFwd::CheckLength(uint64_t len, size_t at, const char* site) const
{
    if (len <= kMaxRecord && m_walkBase + at + len <= m_dataEnd)
        return true;
    g_MessErr.SetError(site, 13);
    return false;
}

bool CPlayReadFwd::Sealed(uint64_t xpos)
{
    // Areas built from seal marks, and areas met sealed; an area met unsealed plays.
    int32_t state = 0;
    if (!m_wf.book.GetCutAtPos(xpos, &state))
        return false;
    return state == SAS_MARKS || state == SAS_SEALED || state == SAS_OPEN_SEALED;
}

void CPlayReadFwd::RequestSkip()
{
    CWorkPlayState& ps = *m_wf.play;
    bool post = false;
    {
        std::lock_guard lock(ps.csSkip);
        if (ps.bSkipPending || ps.bSkipPosted)
            return;
        ps.bSkipForward = false;
        ps.bSkipHandled = false;
        ps.dSkipSec = m_wf.PosToSec(m_apos);
        // Blocks already on their way play first: the played-position check posts the skip
        // when playback reaches the area.
        if (ps.nFirstWriteTick.load() != 0)
            ps.bSkipPending = true;
        else
            ps.bSkipPosted = post = true;
    }
    if (post)
        PostWorkMsg(m_wf.GetWnd(), WMUSER_SkipArea, -1, 0, ps.nPlayNo);
}

CPlayReadFwd::Walked CPlayReadFwd::Frame(uint8_t* p)
{
    const uint32_t frame = m_walk.FrameSize();
    if (m_apos >= m_aStart) {
        if (m_unlocked && Sealed(m_walkBase + size_t(p - m_buf.data())))
            CryptData_CryptInPlace(&m_crypt, p, int32_t(frame));
        uint32_t ofs = 0;
        for (uint32_t m = m_mask; m && ofs + m_block <= frame; m &= m - 1) {
            auto& dst = m_chnls[size_t(std::countr_zero(m))];
            dst.insert(dst.end(), p + ofs, p + ofs + m_block);
            ofs += m_block;
        }
    }
    m_apos += m_block;
    return Walked::Go;
}

CPlayReadFwd::Walked CPlayReadFwd::WalkOne(uint8_t* p, size_t avail, bool more, size_t& used)
{
    const size_t at = size_t(p - m_buf.data());
    if (avail < std::max<size_t>(16, m_walk.MinHeader()) && more)
        return Walked::Stop;
    if (m_apos >= m_aStart && !m_unlocked && Sealed(m_walkBase + at)) {
        m_skipMet = true;
        m_skipXPos = m_walkBase + at;
        return Walked::Stop;
    }
    const HvkRecStep s = m_walk.Step(p, avail);
    const bool chnl0 = m_mask && !m_chnls[size_t(std::countr_zero(m_mask))].empty();
    switch (s.kind) {
    case HvkRecKind::NeedMore:
        if (more)
            return Walked::Stop;
        g_MessErr.SetError("RF4TRUNCATEDEND", 13);
        return Walked::Failed;
    case HvkRecKind::Damaged: g_MessErr.SetError("RF2DAMAGEDRECRD", 13); return Walked::Failed;
    case HvkRecKind::Attach:
    case HvkRecKind::Video:
        if (!CheckLength(s.length, at, s.kind == HvkRecKind::Attach ? "RF1ATTACHLENGTH" : "RF3FRAMERLENGTH"))
            return Walked::Failed;
        used = size_t(s.length);
        return Walked::Go;
    case HvkRecKind::MarkClear:
    case HvkRecKind::MarkSealed: used = 8; return Walked::Go;
    case HvkRecKind::PtcStart:
    case HvkRecKind::PtcStop:
        // One read holds one channel set.
        if (chnl0)
            return Walked::Stop;
        if (!CheckLength(s.length, at, "RF5CHNLSETLENGT"))
            return Walked::Failed;
        if (s.length > avail) {
            m_ptcMissing = s.length;
            return Walked::Stop;
        }
        m_ptcMissing = 0;
        used = size_t(s.length);
        SetChnlsAt(m_walkBase + at + used);
        return Walked::Go;
    case HvkRecKind::DataEnd: m_end = true; return Walked::Stop;
    case HvkRecKind::Audio: used = m_walk.FrameSize(); return Frame(p);
    }
    return Walked::Failed;
}

bool CPlayReadFwd::HandOff()
{
    const CWorkPlayState& ps = *m_wf.play;
    if (ps.bStopRequested || ps.bPlayThreadStop || ps.bHold)
        return true;
    const double time = m_wf.PosToSec(m_handAPos);
    for (uint32_t m = m_mask; m; m &= m - 1) {
        const uint32_t bitNo = uint32_t(std::countr_zero(m));
        auto& data = m_chnls[bitNo];
        if (!data.empty() && !m_sink(1u << bitNo, data.data(), uint32_t(data.size()), time))
            return false;
    }
    return true;
}

int CPlayReadFwd::ReadForward()
{
    const CWorkPlayState& ps = *m_wf.play;
    if (ps.bStopRequested || ps.bPlayThreadStop || ps.bHold)
        return 0;
    m_dataEnd = m_wf.GetEndXPos(true);
    if (m_xpos >= m_dataEnd || m_end) {
        m_end = true;
        return 0;
    }
    for (auto& c : m_chnls)
        c.clear();
    m_handAPos = std::max(m_apos, m_aStart);
    size_t walked = 0;
    {
        std::lock_guard lock(m_wf.csFile);
        const uint32_t n = uint32_t(std::min<uint64_t>(ReadSize(), m_dataEnd - m_xpos));
        m_buf.resize(n);
        COneErrInfo err;
        const uint32_t got = m_wf.ReadFileAt(m_wf.nDataOffset + m_xpos, n, m_buf.data(), &err);
        if (got != n) {
            if (err.IsError())
                g_MessErr.SetFromOneErr("WKZ4BILKJLYWKFI", &err);
            else
                g_MessErr.SetError("4AKHV5SZ45TS8C3", 30);
            return -1;
        }
        SetChnlsAt(m_xpos);
        m_walkBase = m_xpos;
        const bool more = m_xpos + n < m_dataEnd;
        while (walked < n) {
            size_t used = 0;
            const Walked w = WalkOne(m_buf.data() + walked, n - walked, more, used);
            if (w == Walked::Failed)
                return -1;
            if (w == Walked::Stop)
                break;
            walked += used;
        }
        m_xpos += walked;
    }
    if (m_skipMet) {
        RequestSkip();
        if (walked == 0)
            return 0;
    }
    if (walked == 0 && !m_end && m_ptcMissing == 0) {
        g_MessErr.SetError("RF6NOPROGRESSAT", 13);
        return -1;
    }
    return HandOff() ? 1 : -1;
}

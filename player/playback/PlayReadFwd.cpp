#include "PlayReadFwd.h"

#include "MessError.h"
#include "OneErrInfo.h"
#include "STLHelper.h"
#include "WorkFile.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <thread>

namespace {

constexpr double kRateReportSec = 5.0;

// Read errors that only mean the recorder holds the part being written.
bool IsGrowingError(uint32_t code)
{
    return code == 6 || code == 21 || code == 59;
}

} // namespace

CPlayReadFwd::CPlayReadFwd(CWorkFile& wf, Sink sink) : CPlayReadBase(wf, std::move(sink)) { }

void CPlayReadFwd::Start(uint64_t xpos, uint64_t apos, uint64_t aStart)
{
    m_xpos = xpos, m_apos = apos, m_aStart = aStart;
    m_ptcMissing = 0;
    m_end = m_skipMet = m_short = false;
    m_rateBytes = m_rateAudio = 0;
    SetChnlsAt(xpos);
}

uint32_t CPlayReadFwd::ReadSize() const
{
    const uint32_t avg = m_wf.hvk.GetAvgBytesPerSec();
    const uint64_t blocks = uint64_t(std::max(m_wf.nChnlCnt, 1)) * uint64_t(0.03 * avg) * 3;
    const uint64_t n = std::max<uint64_t>({m_ptcMissing, blocks, 2 * uint64_t(m_walk.FrameSize()), 64});
    return uint32_t(std::min(n, kMaxRecord));
}

CPlayReadFwd::Walked CPlayReadFwd::Frame(uint8_t* p)
{
    const uint32_t frame = m_walk.FrameSize();
    if (m_apos >= m_aStart) {
        DecipherIfSealed(p, frame, m_walkBase + size_t(p - m_buf.data()));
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
    const uint64_t xpos = m_walkBase + at;
    if (avail < std::max<size_t>(16, m_walk.MinHeader()) && more)
        return Walked::Stop;
    if (m_apos >= m_aStart && !m_unlocked && Sealed(xpos)) {
        m_skipMet = true;
        m_skipXPos = xpos;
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
        if (!CheckLength(
                xpos, s.length, m_dataEnd, s.kind == HvkRecKind::Attach ? "RF1ATTACHLENGTH" : "RF3FRAMERLENGTH"))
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
        if (!CheckLength(xpos, s.length, m_dataEnd, "RF5CHNLSETLENGT"))
            return Walked::Failed;
        if (s.length > avail) {
            m_ptcMissing = s.length;
            return Walked::Stop;
        }
        m_ptcMissing = 0;
        used = size_t(s.length);
        SetChnlsAt(xpos + used);
        return Walked::Go;
    case HvkRecKind::DataEnd: m_end = true; return Walked::Stop;
    case HvkRecKind::Audio: used = m_walk.FrameSize(); return Frame(p);
    }
    return Walked::Failed;
}

size_t CPlayReadFwd::WalkBuffer(size_t n, bool& failed)
{
    SetChnlsAt(m_xpos);
    m_walkBase = m_xpos;
    // Data still to come (a growing recording read short) is never a truncated stream.
    const bool more = m_short || m_xpos + n < m_dataEnd;
    size_t walked = 0;
    while (walked < n) {
        size_t used = 0;
        const Walked w = WalkOne(m_buf.data() + walked, n - walked, more, used);
        if (w == Walked::Failed) {
            failed = true;
            return walked;
        }
        if (w == Walked::Stop)
            break;
        walked += used;
    }
    return walked;
}

void CPlayReadFwd::ReadFailed(uint32_t n, uint32_t got, const COneErrInfo& err)
{
    if (m_wf.pIFile)
        g_MessErr.SetFromOneErr(err.GetCode() == 1223 ? "GNGX9SXBFZ8QI6G" : "3JJO8QQW8LAR9CV", &err);
    else if (err.IsError())
        g_MessErr.SetFromOneErr("WKZ4BILKJLYWKFI", &err);
    else
        g_MessErr.SetError("4AKHV5SZ45TS8C3", 30, {},
            FormatStr("start=%llu pos=%llu asked=%u got=%u end=%llu", (unsigned long long)m_wf.nDataOffset,
                (unsigned long long)m_xpos, n, got, (unsigned long long)m_dataEnd));
}

int CPlayReadFwd::UseRead(uint32_t n, uint32_t got, const COneErrInfo& err, size_t& walked)
{
    const bool growing = m_wf.bOnline;
    if (err.IsError()) {
        if (growing && !m_wf.pIFile && IsGrowingError(err.GetCode()))
            return 0;
        ReadFailed(n, got, err);
        return -1;
    }
    size_t have = growing ? HvkDropEndMarker(m_buf.data(), got) : got;
    if (have < n) {
        if (!growing) {
            ReadFailed(n, got, err);
            return -1;
        }
        m_short = true;
        if (have == 0)
            return 0;
    }
    bool failed = false;
    walked = WalkBuffer(have, failed);
    if (failed)
        return -1;
    m_xpos += walked;
    return 1;
}

void CPlayReadFwd::ReportRate(size_t walked)
{
    if (!m_wf.pIFile || !m_mask)
        return;
    m_rateBytes += walked;
    m_rateAudio += m_chnls[size_t(std::countr_zero(m_mask))].size();
    const double sec = m_wf.PosToSec(m_rateAudio);
    if (sec < kRateReportSec)
        return;
    m_wf.pIFile->SetPlayRate(uint64_t(double(m_rateBytes) / sec));
    m_rateBytes = m_rateAudio = 0;
}

bool CPlayReadFwd::HandOff(size_t walked)
{
    if (Stopping())
        return true;
    ReportRate(walked);
    return HandChannels(m_mask, m_wf.PosToSec(m_handAPos));
}

int CPlayReadFwd::ReadForward()
{
    if (Stopping())
        return 0;
    m_dataEnd = m_wf.GetEndXPos(true);
    if (m_end || (m_xpos >= m_dataEnd && !m_wf.bOnline)) {
        m_end = true;
        return 0;
    }
    m_short = false;
    for (auto& c : m_chnls)
        c.clear();
    m_handAPos = std::max(m_apos, m_aStart);
    size_t walked = 0;
    int r = 0;
    if (m_xpos >= m_dataEnd) {
        m_short = true; // the recorder has not got that far yet
    } else {
        const uint32_t n = uint32_t(std::min<uint64_t>(ReadSize(), m_dataEnd - m_xpos));
        r = ReadLocked(m_xpos, n, [&](uint32_t got, const COneErrInfo& err) { return UseRead(n, got, err, walked); });
        if (r < 0)
            return -1;
    }
    if (m_skipMet)
        RequestSkip(-1, m_skipXPos, m_apos);
    if (walked == 0) {
        // Waiting for data: the lock is free, so the recorder's reader can go on meanwhile.
        if (m_short) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return 0;
        }
        if (r == 0 || m_skipMet)
            return 0;
        if (!m_end && m_ptcMissing == 0) {
            g_MessErr.SetError("RF6NOPROGRESSAT", 13);
            return -1;
        }
    }
    return HandOff(walked) ? 1 : -1;
}

#include "SndImgProc.h"

#include "HvkPtc.h"
#include "MainOpt.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"
#include "SndImgData.h"
#include "StdClasses2.h"
#include "WorkFile.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// A record tag has its '#' here; a frame whose byte there is another is audio.
constexpr size_t kTagMark = 4;

bool IsSealedState(int32_t state)
{
    return state == SAS_MARKS || state == SAS_SEALED || state == SAS_OPEN_SEALED;
}

} // namespace

CSndImgProc::CSndImgProc(CWorkFile& wf, CMPfFile& file, SndImgData& data, const SndImgSetup& setup,
    const std::atomic<bool>& stop, CMessError& err)
    : m_wf(wf),
      m_file(file),
      m_data(data),
      m_set(setup),
      m_stop(stop),
      m_err(err),
      m_walk(wf.nVerMajor * 100 + wf.nVerMinor, wf.HasChannels(), wf.FrameSizeAt(0))
{
    CryptData_Init(&m_crypt);
}

void CSndImgProc::Log(const char* format, ...) const
{
    va_list ap;
    va_start(ap, format);
    const std::string text = FormatStrV(format, ap);
    va_end(ap);
    g_ReleaseModeDebProt.Output(0, (text + "\r\n").c_str());
}

bool CSndImgProc::SetUp()
{
    m_block = std::max<uint32_t>(WFmtBlockAlign(m_set.rec), 1);
    const double p = kReadStep;
    const uint64_t src = RoundDownNonZero(uint64_t(WFmtAvgBytes(m_set.rec) * p), m_block);
    const double d = std::max(p, WFmtBytesToSec(m_set.rec, int64_t(src), -1));
    const uint32_t mix = uint32_t(RoundDownNonZero(uint64_t(WFmtAvgBytes(&m_set.img) * d), 2));
    if (!m_chnls.SetUp(*m_set.rec, m_set.img, std::popcount(m_set.usedMask), uint32_t(src), mix, m_err))
        return false;
    m_mixBlock = m_chnls.MixBlock();
    m_unlocked = m_wf.bPassword && !m_wf.key.GetKey().empty();
    if (m_unlocked)
        CryptData_SetKey(&m_crypt, std::string_view(m_wf.key.GetKey()));
    // A read holds at least two frame groups and the largest record head.
    m_buf.reserve(std::max<size_t>(kReadMax, 2 * size_t(m_walk.FrameSize()) + 64));
    return true;
}

CSndImgProc::Result CSndImgProc::Run(double startSec)
{
    const double back = m_data.IsSpeechOn() ? m_wf.Opts().GetOptInt("SpeechBackLen") / 1000.0 : 0.0;
    const std::vector<SndImgData::INTERVAL_DESCR> intervals = m_data.GetEmptyIntervals(startSec);
    for (size_t k = 0; k < intervals.size(); ++k)
        Log("SoundImgProc: int=%i [%.2f, %.2f, %.2f] sec", int(k), std::max(0.0, intervals[k].begin - back),
            intervals[k].begin, intervals[k].end);
    m_summary = FormatStr(
        "%i chnls, Start=%.2f sec", m_wf.nChnlCnt, intervals.empty() ? 0.0 : std::max(0.0, intervals[0].begin - back));
    Log("SoundImgProc: %s", m_summary.c_str());
    if (!SetUp())
        return Result::Error;
    for (const auto& iv : intervals) {
        const Step s = Interval(std::max(0.0, iv.begin - back), iv.begin, iv.end);
        if (s == Step::Error)
            return Result::Error;
        if (s == Step::Cancel)
            return Result::Cancel;
        if (s == Step::Done)
            break; // no slot left to fill
    }
    return m_stop ? Result::Cancel : Result::Ok;
}

// The interval is read from the position table's point at or before its decode start, whose
// time is exact, so that the slots fall on their times; it ends a little after its end time
// (the slots already computed there are passed over).
bool CSndImgProc::MapInterval(double decodeBegin, double end, uint64_t* from, double* fromSec, uint64_t* to)
{
    *fromSec = decodeBegin;
    *from = 0;
    {
        std::lock_guard lock(m_wf.csPos);
        m_wf.tabl.FindBySec(fromSec, from);
    }
    if (end < 0) {
        *to = m_wf.GetEndXPos(true);
        return true;
    }
    // The next point of the position table needs no walk, so a damaged record before the end
    // does not fail the look-up; without one the data are walked to the end time, and where
    // that fails, read to their end (slots already computed are passed over).
    double sec = 0;
    if (NextTableSec(end + kEndMargin, to, &sec))
        return true;
    if (m_wf.GetXPos(end + kEndMargin, to, nullptr, nullptr, 0))
        return true;
    Log("SoundImgProc: no position for %.2f sec, read to the end", end);
    *to = m_wf.GetEndXPos(true);
    return true;
}

CSndImgProc::Step CSndImgProc::Interval(double decodeBegin, double begin, double end)
{
    double fromSec = 0;
    if (!MapInterval(decodeBegin, end, &m_pos, &fromSec, &m_end))
        return Step::Error;
    m_decodeBegin = fromSec;
    m_data.BeginInterval(fromSec, begin, m_mixBlock);
    m_lastNotify = std::chrono::steady_clock::now();
    m_audioBytes = 0;
    m_chnls.Reset();
    m_mask = 0;
    m_slots.clear();
    SetMaskAt(m_pos);
    Step s = Step::More;
    while (s == Step::More && m_pos < m_end) {
        if (m_stop)
            return Step::Cancel;
        NotifyPaced();
        s = ReadStep();
    }
    if (s == Step::More)
        s = Flush(true);
    if (s == Step::Cancel || s == Step::Error) {
        m_data.EndInterval(false);
        return s;
    }
    m_data.EndInterval(true, end < 0);
    return s == Step::Done ? Step::Done : Step::More;
}

void CSndImgProc::NotifyPaced()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastNotify > std::chrono::milliseconds(99)) {
        m_data.NotifyChanged();
        m_lastNotify = now;
    }
}

bool CSndImgProc::Read(uint32_t n)
{
    m_buf.resize(n);
    try {
        std::lock_guard lock(m_wf.csFile);
        m_file.Seek(int64_t(m_wf.nDataOffset + m_pos), IMPfFile::begin);
        m_file.ReadExact(m_buf.data(), n);
    } catch (COneErrInfo* e) {
        std::unique_ptr<COneErrInfo> own(e);
        m_err.SetFromOneErr("V82CX2IZ2T83NTZ", e);
        return false;
    }
    return true;
}

CSndImgProc::Step CSndImgProc::ReadStep()
{
    const uint64_t room = std::max<uint64_t>(kReadMax, 2 * uint64_t(m_walk.FrameSize()) + 64);
    const uint32_t n = uint32_t(std::min<uint64_t>(room, m_end - m_pos));
    if (!Read(n))
        return Step::Error;
    m_areas = m_wf.book.GetSealMapCopy();
    return Parse(n, m_pos + n < m_end);
}

// Steps through one read; m_pos ends at the first byte not taken (or past a record longer
// than the read).
CSndImgProc::Step CSndImgProc::Parse(uint32_t n, bool more)
{
    const size_t minRoom = std::max<size_t>(16, m_walk.MinHeader());
    size_t at = 0;
    uint64_t skipTo = 0;
    Step s = Step::More;
    bool held = false; // the rest waits for the next read
    while (at < n && s == Step::More && !skipTo && !held) {
        if (m_stop)
            return Step::Cancel;
        const size_t avail = n - at;
        if (avail < minRoom && more)
            break;
        uint8_t* p = m_buf.data() + at;
        const uint32_t frame = m_walk.FrameSize();
        if (m_areas.empty() && avail >= std::max<size_t>(minRoom, frame) && p[kTagMark] != '#') {
            // A run of audio frames: none of them can start a record.
            size_t frames = 0;
            while (at + (frames + 1) * frame <= n && n - at - frames * frame >= minRoom
                && p[frames * frame + kTagMark] != '#')
                ++frames;
            s = Run(p, frames);
            at += frames * frame;
            continue;
        }
        const HvkRecStep st = m_walk.Step(p, avail);
        switch (st.kind) {
        case HvkRecKind::NeedMore:
            if (!more)
                at = n; // a partial frame at the end is dropped
            held = true;
            break;
        case HvkRecKind::Damaged: s = OverDamage(p, m_pos + at, &at, &skipTo); break;
        case HvkRecKind::Attach:
        case HvkRecKind::Video:
        case HvkRecKind::PtcStart:
        case HvkRecKind::PtcStop:
            if (at + st.length > n)
                skipTo = std::min(m_pos + at + st.length, m_end); // past the read: go beyond it
            else
                at += size_t(st.length);
            if (st.kind == HvkRecKind::PtcStart || st.kind == HvkRecKind::PtcStop)
                s = SetMaskAt(skipTo ? skipTo : m_pos + at);
            break;
        case HvkRecKind::MarkClear:
        case HvkRecKind::MarkSealed: at += 8; break;
        case HvkRecKind::DataEnd: skipTo = m_end; break;
        case HvkRecKind::Audio:
            s = Group(p, m_pos + at);
            at += frame;
            break;
        }
    }
    if (s == Step::More)
        s = m_chnls.ConvertReady(false) ? Step::More : Step::Error;
    if (s == Step::More) {
        const auto r = m_chnls.Mix(m_data, false, m_stop);
        s = r == CSndImgChnls::MixEnd::Cancel ? Step::Cancel : r == CSndImgChnls::MixEnd::NoSlot ? Step::Done : s;
    }
    m_pos = skipTo ? skipTo : m_pos + at;
    return s;
}

template<class Pred> bool CSndImgProc::NextPoint(Pred pred, uint64_t* pos, double* sec) const
{
    std::vector<CWorkTabl::DescPosBlk> points;
    {
        std::lock_guard lock(m_wf.csPos);
        points = m_wf.tabl.GetPoints();
    }
    for (const auto& t : points)
        if (pred(t)) {
            *pos = t.nPos;
            *sec = t.nTimeMs / 1000.0;
            return true;
        }
    return false;
}

// The first point of the position table after a data position, or at or after a time: a
// frame group starts there.
bool CSndImgProc::NextTablePoint(uint64_t x, uint64_t* pos, double* sec) const
{
    return NextPoint([x](const CWorkTabl::DescPosBlk& t) { return t.nPos > x; }, pos, sec);
}

bool CSndImgProc::NextTableSec(double t, uint64_t* pos, double* sec) const
{
    return NextPoint([t](const CWorkTabl::DescPosBlk& p) { return p.nTimeMs >= t * 1000; }, pos, sec);
}

// A record whose length is below its minimum would never move on. What was read before it is
// mixed; the walk goes on at the next point of the position table, where frames surely start
// and the time is known, and the slots in between are missing. Without such a point before
// the end, only the record's head (tag and length) is stepped over.
CSndImgProc::Step CSndImgProc::OverDamage(const uint8_t* p, uint64_t x, size_t* at, uint64_t* skipTo)
{
    Log("SoundImgProc: damaged record at %llu", (unsigned long long)x);
    uint64_t next = 0;
    double nextSec = 0;
    if (!NextTablePoint(x, &next, &nextSec) || next >= m_end) {
        *at += std::memcmp(p, "attx#bgn", 8) == 0 ? 16 : 12;
        return Step::More;
    }
    const Step s = m_data.HasCurrentSlot() ? Flush(true) : Step::More;
    if (s != Step::More)
        return s;
    const double damageSec = m_decodeBegin + WFmtBytesToSec(m_set.rec, int64_t(m_audioBytes), -1);
    m_data.EndInterval(false);
    m_chnls.Reset();
    m_data.MarkMissing(damageSec, nextSec);
    m_decodeBegin = nextSec;
    m_audioBytes = 0;
    *skipTo = next;
    return SetMaskAt(next);
}

CSndImgProc::Step CSndImgProc::SetMaskAt(uint64_t x)
{
    const uint32_t mask
        = m_set.variable ? HvkFrameChnlMask(m_set.baseMask, uint32_t(m_wf.ptc.GetChnlMaskAt(x))) : m_set.baseMask;
    m_walk.SetFrameSize(m_wf.FrameSizeAt(x));
    if (mask == m_mask && !m_slots.empty())
        return Step::More;
    // What the channels hold so far belongs to the old set: it is mixed first, so that the
    // new set starts in step.
    const Step s = m_slots.empty() ? Step::More : Flush(false);
    m_mask = mask;
    // Each block of a group, in ascending channel order, goes to the buffer of its channel
    // (the i-th used channel has buffer i).
    m_slots.clear();
    uint32_t active = 0;
    for (uint32_t m = mask; m; m &= m - 1) {
        const uint32_t bit = m & (~m + 1);
        const int buffer = (m_set.usedMask & bit) ? std::popcount(m_set.usedMask & (bit - 1)) : -1;
        m_slots.push_back({buffer});
        if (buffer >= 0)
            active |= 1u << buffer;
    }
    m_chnls.SetActive(active);
    return s;
}

bool CSndImgProc::Sealed(uint64_t x) const
{
    for (const BookArea& a : m_areas)
        if (a.HasData(x))
            return IsSealedState(a.State);
    return false;
}

// The channels' audio so far is converted and mixed to the end of the shortest (before a gap,
// a change of the channel set, or at the end); drain: the converters give what they hold.
CSndImgProc::Step CSndImgProc::Flush(bool drain)
{
    if (!m_chnls.ConvertReady(drain))
        return Step::Error;
    const auto r = m_chnls.Mix(m_data, true, m_stop);
    return r == CSndImgChnls::MixEnd::Cancel ? Step::Cancel
        : r == CSndImgChnls::MixEnd::NoSlot  ? Step::Done
                                             : Step::More;
}

// One frame group where sealed areas lie in the data.
CSndImgProc::Step CSndImgProc::Group(uint8_t* p, uint64_t x)
{
    const double t = m_decodeBegin + WFmtBytesToSec(m_set.rec, int64_t(m_audioBytes), -1);
    m_audioBytes += m_block;
    const bool sealed = !m_areas.empty() && Sealed(x);
    if (sealed && !m_unlocked) {
        // The area's slots are marked skipped; what came before it is finished, and the
        // computation starts again after it.
        if (m_data.HasCurrentSlot()) {
            const Step s = Flush(true);
            m_data.EndInterval(true);
            m_chnls.Reset();
            if (s != Step::More)
                return s;
        }
        return Step::More;
    }
    if (!m_data.HasCurrentSlot())
        m_data.BeginInterval(t, t, m_mixBlock);
    const uint32_t frame = m_walk.FrameSize();
    if (sealed)
        CryptData_CryptInPlace(&m_crypt, p, int32_t(frame));
    uint32_t ofs = 0;
    for (const Slot& s : m_slots) {
        if (ofs + m_block > frame)
            break;
        if (s.buffer >= 0)
            m_chnls.Append(s.buffer, p + ofs, m_block);
        ofs += m_block;
    }
    return Step::More;
}

// A run of frames outside sealed areas, split into the channels at once.
CSndImgProc::Step CSndImgProc::Run(const uint8_t* p, size_t frames)
{
    if (!m_data.HasCurrentSlot()) {
        const double t = m_decodeBegin + WFmtBytesToSec(m_set.rec, int64_t(m_audioBytes), -1);
        m_data.BeginInterval(t, t, m_mixBlock);
    }
    m_audioBytes += uint64_t(frames) * m_block;
    const uint32_t frame = m_walk.FrameSize();
    uint32_t ofs = 0;
    for (const Slot& s : m_slots) {
        if (ofs + m_block > frame)
            break;
        if (s.buffer >= 0) {
            m_chnls.AppendFrames(s.buffer, p + ofs, frames, frame, m_block);
        }
        ofs += m_block;
    }
    return Step::More;
}

#include "PlayReadFwd.h"
#include "PlayDebugLog.h"

#include "OnlineQueueFile.h"
#include "PlayVideoFrame.h"

#include "AppInfo.h"
#include "FileException.h"
#include "IntermReusFile.h"
#include "MainOpt.h"
#include "MainOptFolders.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"
#include "SealArea.h"
#include "WorkFile.h"
#include "WorkPlay.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double kRateReportSec = 5.0;
// Areas of the online queue's files: 512 KiB, three in memory.

} // namespace

CPlayReadFwd::CPlayReadFwd(CWorkFile& wf, Sink sink)
    : CPlayReadBase(wf, std::move(sink)), m_tracking(wf.bOnline && wf.IsProtected())
{ }

CPlayReadFwd::~CPlayReadFwd()
{
    ClearOnline();
}

void CPlayReadFwd::Start(uint64_t xpos, uint64_t apos, uint64_t aStart)
{
    m_xpos = xpos, m_apos = apos, m_aStart = aStart, m_showAPos = aStart;
    m_ptcMissing = 0;
    m_end = m_skipMet = m_short = false;
    m_rateBytes = m_rateAudio = 0;
    ClearOnline();
    m_delayBuilt = m_skipRunning = m_queueing = false;
    m_topAPos = apos;
    SetChnlsAt(xpos);
}

uint32_t CPlayReadFwd::ReadSize() const
{
    const uint32_t avg = m_wf.hvk.GetAvgBytesPerSec();
    const uint64_t blocks = uint64_t(std::max(m_wf.nChnlCnt, 1)) * uint64_t(0.03 * avg) * 3;
    const uint64_t n = std::max<uint64_t>({m_ptcMissing, blocks, 2 * uint64_t(m_walk.FrameSize()), 64});
    return uint32_t(std::min(n, kMaxRecord));
}

namespace {

// How many of the n frames from p (frame bytes apart) are not record tags: the first that is
// ends the count.
size_t PlainFrames(const uint8_t* p, size_t n, size_t frame)
{
    size_t k = 0;
    for (const uint8_t* tag = p + 4; k < n && *tag != '#'; ++k, tag += frame) { }
    return k;
}

} // namespace

size_t CPlayReadFwd::AudioRun(uint8_t* p, size_t avail, bool more)
{
    // The frames that follow are taken with this one while nothing but audio comes: the same
    // checks as a frame of its own (room for a record header, a sealed area to skip), without
    // the walk's round per frame. Seal tracking hands over in small portions: frame by frame.
    const uint32_t frame = m_walk.FrameSize();
    const size_t minHead = std::max<size_t>(16, m_walk.MinHeader());
    size_t frames = 1;
    if (!m_tracking) {
        const bool seals = !NoSealsHeld();
        uint64_t apos = m_apos + m_block;
        size_t left = avail - frame;
        if (!seals) {
            // While a record header has room and no seal is held, a frame's checks come down to
            // its tag byte: the frames that pass them are counted in one tight run, the first
            // that does not is checked in full below.
            const size_t floor = std::max({size_t(frame), size_t(8), more ? minHead : size_t(0)});
            const size_t run = left >= floor ? (left - floor) / frame + 1 : 0;
            const size_t plain = PlainFrames(p + frame, run, frame);
            frames += plain, left -= plain * frame, apos += plain * m_block;
        }
        for (; left >= frame; left -= frame, ++frames, apos += m_block) {
            if (left < minHead && more)
                break;
            const uint8_t* q = p + frames * frame;
            if (seals && apos >= m_aStart && MustSkip(m_walkBase + size_t(q - m_buf.data()), &m_skipDir))
                break;
            // Told apart inline in all but the frames that start like a record tag.
            if (!m_walk.IsPlainFrame(q, left) && m_walk.Step(q, left).kind != HvkRecKind::Audio)
                break;
        }
    }
    // Frames before the audio start position are read over.
    const size_t before
        = m_apos >= m_aStart ? 0 : size_t(std::min<uint64_t>((m_aStart - m_apos + m_block - 1) / m_block, frames));
    Frames(p + before * frame, frames - before);
    m_apos += uint64_t(frames) * m_block;
    return frames * frame;
}

namespace {

// One unit of a channel out of each frame. Units of one sample (a frame of a unit per
// channel) are copied at their fixed size: a call per unit would cost more than the copy.
template<size_t N> void CopyUnits(uint8_t* out, const uint8_t* in, size_t frames, size_t stride)
{
    for (size_t f = 0; f < frames; ++f, in += stride, out += N)
        std::memcpy(out, in, N);
}

void CopyStrided(uint8_t* out, const uint8_t* in, size_t frames, size_t stride, size_t unit)
{
    switch (unit) {
    case 1: CopyUnits<1>(out, in, frames, stride); return;
    case 2: CopyUnits<2>(out, in, frames, stride); return;
    case 4: CopyUnits<4>(out, in, frames, stride); return;
    default: break;
    }
    for (size_t f = 0; f < frames; ++f, in += stride, out += unit)
        std::memcpy(out, in, unit);
}

#if defined(__SSE2__)
// Frames of eight 16-bit samples, one per channel, into the eight channels' buffers: eight
// frames at a time as one 8 x 8 transposition in vector registers. Returns the frames done.
size_t SplitEight16(uint8_t* const* out, const uint8_t* in, size_t frames)
{
    size_t f = 0;
    for (; f + 8 <= frames; f += 8) {
        __m128i r[8];
        for (int k = 0; k < 8; ++k)
            r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * (f + size_t(k))));
        __m128i a[8], b[8];
        for (int k = 0; k < 4; ++k) {
            a[2 * k] = _mm_unpacklo_epi16(r[2 * k], r[2 * k + 1]);
            a[2 * k + 1] = _mm_unpackhi_epi16(r[2 * k], r[2 * k + 1]);
        }
        for (int k = 0; k < 2; ++k)
            for (int h = 0; h < 2; ++h) {
                b[4 * k + 2 * h] = _mm_unpacklo_epi32(a[4 * k + h], a[4 * k + h + 2]);
                b[4 * k + 2 * h + 1] = _mm_unpackhi_epi32(a[4 * k + h], a[4 * k + h + 2]);
            }
        // b[0..3] hold channels 0-1, 2-3, 4-5, 6-7 of frames 0-3; b[4..7] the same of 4-7.
        for (int k = 0; k < 4; ++k) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[2 * k] + 2 * f), _mm_unpacklo_epi64(b[k], b[k + 4]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[2 * k + 1] + 2 * f), _mm_unpackhi_epi64(b[k], b[k + 4]));
        }
    }
    return f;
}
#endif

} // namespace

void CPlayReadFwd::Frames(uint8_t* p, size_t frames)
{
    if (frames == 0)
        return;
    const uint32_t frame = m_walk.FrameSize();
    // Tracked areas may change their kind while the audio is queued: it is deciphered when
    // it leaves the queue.
    if (!(m_queueing && m_tracking) && !NoSealsHeld())
        for (size_t f = 0; f < frames; ++f)
            DecipherIfSealed(p + f * frame, frame, m_walkBase + size_t(p + f * frame - m_buf.data()));
#if defined(__SSE2__)
    // Eight channels of 16-bit samples, the common recording: split eight frames at a time.
    if (m_block == 2 && frame == 16 && std::popcount(m_mask) == 8) {
        uint8_t* out[8];
        size_t c = 0;
        for (uint32_t m = m_mask; m; m &= m - 1, ++c) {
            auto& dst = m_chnls[size_t(std::countr_zero(m))];
            const size_t at = dst.size();
            dst.resize(at + frames * 2);
            out[c] = dst.data() + at;
        }
        const size_t done = SplitEight16(out, p, frames);
        c = 0;
        for (uint32_t m = m_mask; m; m &= m - 1, ++c)
            CopyStrided(out[c] + 2 * done, p + 16 * done + 2 * c, frames - done, frame, 2);
        return;
    }
#endif
    uint32_t ofs = 0;
    for (uint32_t m = m_mask; m && ofs + m_block <= frame; m &= m - 1) {
        auto& dst = m_chnls[size_t(std::countr_zero(m))];
        const size_t at = dst.size();
        dst.resize(at + frames * m_block);
        CopyStrided(dst.data() + at, p + ofs, frames, frame, m_block);
        ofs += m_block;
    }
}

CPlayReadFwd::Walked CPlayReadFwd::WalkOne(uint8_t* p, size_t avail, bool more, size_t& used)
{
    const size_t at = size_t(p - m_buf.data());
    const uint64_t xpos = m_walkBase + at;
    if (avail < std::max<size_t>(16, m_walk.MinHeader()) && more)
        return Walked::Stop;
    if (m_apos >= m_aStart && MustSkip(xpos, &m_skipDir)) {
        m_skipMet = true;
        m_skipXPos = xpos;
        return Walked::Stop;
    }
    const HvkRecStep s = m_walk.Step(p, avail);
    const size_t chnl0Len = m_mask ? m_chnls[size_t(std::countr_zero(m_mask))].size() : 0;
    const bool chnl0 = chnl0Len != 0;
    if (m_tracking && chnl0) {
        // Small portions, and one kind of area a read.
        const auto plain = [](int k) { return k == 1 || k == 2; };
        if (chnl0Len >= 3 * m_block || plain(KindAt(xpos)) != plain(KindAt(m_walkBase)))
            return Walked::Stop;
    }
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
        if (m_wf.bOnline && s.length > avail && !CheckGrowing(xpos, s.length))
            return m_failed ? Walked::Failed : Walked::Stop;
        // A video frame cut by the end of the read is read again whole from its start (one
        // larger than a whole read is stepped over).
        if (s.kind == HvkRecKind::Video && s.length > avail && more && at > 0 && m_wf.play->bVideoPlay)
            return Walked::Stop;
        used = size_t(s.length);
        if (s.kind == HvkRecKind::Video && s.length <= avail && m_wf.play->bVideoPlay && m_queueing) {
            m_onlineVideo.push_back({std::vector<uint8_t>(p, p + used), xpos, m_apos, m_apos >= m_showAPos});
            return Walked::Go;
        }
        if (s.kind == HvkRecKind::Video && s.length <= avail && m_wf.play->bVideoPlay
            && !HandVideoRecord(
                m_wf, p, used, m_apos, xpos, m_apos >= m_showAPos, m_unlocked && Sealed(xpos) ? &m_crypt : nullptr)) {
            g_MessErr.SetError("U9HWSAW5PN2XWBP", 13, {},
                FormatStr("pos=%llu, apos=%llu", (unsigned long long)xpos, (unsigned long long)m_apos));
            return Walked::Failed;
        }
        return Walked::Go;
    case HvkRecKind::MarkClear:
    case HvkRecKind::MarkSealed:
        if (m_tracking) {
            // A read holds the audio of one side of a mark.
            if (chnl0)
                return Walked::Stop;
            m_wf.book.FillSealMap(reinterpret_cast<const char*>(p), m_apos, xpos);
            HoldSeals();
        }
        used = 8;
        return Walked::Go;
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
        if (m_wf.bOnline && m_apos >= m_aStart && !m_wf.AddPtcOnline(p, uint32_t(used), m_apos, xpos)) {
            g_MessErr.AddPoint("SRE9VW725OB42D4");
            return Walked::Failed;
        }
        SetChnlsAt(xpos + used);
        return Walked::Go;
    case HvkRecKind::DataEnd:
        m_end = true;
        m_short = false;
        return Walked::Stop;
    case HvkRecKind::Audio: used = AudioRun(p, avail, more); return Walked::Go;
    }
    return Walked::Failed;
}

size_t CPlayReadFwd::WalkBuffer(size_t n, bool& failed)
{
    SetChnlsAt(m_xpos);
    m_walkBase = m_xpos;
    HoldSeals();
    struct Release {
        CPlayReadFwd& r;
        ~Release() { r.ReleaseSeals(); }
    } release {*this};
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
            FormatStr("start=%llu pos=%llu asked=%u got=%u end=%llu", (unsigned long long)DataStart(),
                (unsigned long long)m_xpos, n, got, (unsigned long long)m_dataEnd));
}

int CPlayReadFwd::UseRead(uint32_t n, uint32_t got, const COneErrInfo& err, size_t& walked)
{
    const bool growing = m_wf.bOnline;
    const bool waiting = !growing && WaitsForData();
    if (growing && !m_wf.pIFile) {
        uint64_t size = 0;
        if (!m_wf.GetFileSize(&size) || size < DataStart() + m_xpos) {
            g_MessErr.SetError("KB4CDCTPEMJDTEE", 1129, {},
                FormatStr("size=%llu pos=%llu", (unsigned long long)size, (unsigned long long)m_xpos));
            return -1;
        }
    }
    if (err.IsError()) {
        if (growing && !m_wf.pIFile && IsGrowingError(err.GetCode()))
            return 0;
        ReadFailed(n, got, err);
        return -1;
    }
    size_t have = growing ? HvkDropEndMarker(m_buf.data(), got) : got;
    if (have < n) {
        if (!growing && !waiting) {
            ReadFailed(n, got, err);
            return -1;
        }
        m_short = true;
        if (have == 0)
            return 0;
    }
    bool failed = false;
    m_failed = false;
    walked = WalkBuffer(have, failed);
    if (failed || m_failed)
        return -1;
    m_xpos += walked;
    return 1;
}

bool CPlayReadFwd::WaitsForData()
{
    // The copy of a protected recording still being recorded elsewhere grows until it
    // reaches the data end its footer gives. Grown meanwhile, the next read gets the rest.
    if (!m_wf.play->bWaitForData)
        return false;
    uint64_t size = 0;
    if (m_wf.GetFileSize(&size) && size >= DataStart() + m_dataEnd)
        m_wf.play->bWaitForData = false;
    return true;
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
    if (m_wf.bOnline) {
        FollowEnd();
        if (QueueRead())
            return !m_failed;
    }
    return HandChannels(m_mask, m_wf.PosToSec(m_handAPos));
}

int CPlayReadFwd::ReadForward()
{
    if (Stopping())
        return 0;
    // A recording in progress is read as far as the file has got.
    m_dataEnd = m_wf.GetEndXPos(!m_wf.bOnline);
    if (m_end || m_xpos >= m_dataEnd) {
        m_end = true;
        return 0;
    }
    m_short = false;
    m_queueing = m_wf.bOnline && WillQueue(m_xpos);
    for (auto& c : m_chnls)
        c.clear();
    m_handAPos = std::max(m_apos, m_aStart);
    size_t walked = 0;
    int r = 0;
    const uint32_t n = uint32_t(std::min<uint64_t>(ReadSize(), m_dataEnd - m_xpos));
    r = ReadLocked(m_xpos, n, [&](uint32_t got, const COneErrInfo& err) { return UseRead(n, got, err, walked); });
    if (r < 0)
        return -1;
    if (m_skipMet)
        RequestSkip(m_skipDir, m_skipXPos, m_apos);
    if (walked == 0) {
        // Waiting for data: the lock is free, so the recorder's reader can go on meanwhile.
        // Caught up with the recorder, play waits for the delay to build up again.
        if (m_short) {
            if (m_online.empty())
                m_delayBuilt = false;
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

// ---- a recording in progress ------------------------------------------------------------

int CPlayReadFwd::KindAt(uint64_t xpos)
{
    int32_t state = 0;
    if (!CutAt(xpos, &state))
        return state; // 0 no areas known, 1 outside every area
    return state == SAS_MARKS ? SAS_SEALED : state;
}

bool CPlayReadFwd::MustSkip(uint64_t xpos, int* dir)
{
    if (!m_tracking) {
        *dir = -1;
        return !m_unlocked && Sealed(xpos);
    }
    const int kind = KindAt(xpos);
    if (kind == SAS_SEALED && !m_unlocked) {
        *dir = -1;
        return true;
    }
    if (kind != SAS_UNKNOWN)
        return false;
    // Not again inside the area whose skip was just made.
    std::lock_guard lock(m_wf.play->csSkip);
    *dir = 1;
    return int64_t(xpos) >= m_wf.play->nTrackedSkipEnd;
}

bool CPlayReadFwd::CheckGrowing(uint64_t xpos, uint64_t len)
{
    uint64_t size = 0;
    if (!m_wf.GetFileSize(&size)) {
        g_MessErr.AddPoint("CZMA5SV3J9Y5DV7");
        m_failed = true;
        return false;
    }
    if (size >= DataStart() + xpos + len)
        return true;
    m_short = true; // the recorder is still writing the record
    return false;
}

void CPlayReadFwd::FollowEnd()
{
    if (m_apos <= m_topAPos)
        return;
    m_topAPos = m_apos;
    // The footer reader moves both as well: they only move forward, each under its lock in
    // the work file's order (models, then positions).
    {
        std::lock_guard models(m_wf.csModels);
        const double sec = m_wf.PosToSec(m_apos);
        if (m_wf.tabl.GetCount() == 0 || sec > m_wf.tabl.GetLastSec() + std::max<int>(m_wf.tabl.GetStep(), 1))
            m_wf.tabl.AddPos(sec, m_xpos);
    }
    std::lock_guard lock(m_wf.csPos);
    m_wf.nDataEnd = std::max(m_wf.nDataEnd, m_xpos);
}

bool CPlayReadFwd::WillQueue(uint64_t xpos)
{
    if (!m_delayBuilt || !m_online.empty())
        return true;
    if (!m_tracking)
        return false;
    const int kind = KindAt(xpos);
    return (kind != 1 && kind != 2) || m_skipRunning;
}

CIntermReusFile* CPlayReadFwd::OnlineFile(size_t bit)
{
    return OnlineQueueFile(m_wf, bit, "UEG3FHXWJJTSVJD");
}

bool CPlayReadFwd::QueueRead()
{
    if (!m_queueing)
        return false;
    OnlineBlk b;
    b.xpos = m_walkBase, b.xend = m_xpos, b.apos = m_handAPos;
    b.time = m_wf.PosToSec(m_handAPos);
    b.mask = m_mask;
    for (uint32_t m = m_mask; m; m &= m - 1) {
        const size_t bit = size_t(std::countr_zero(m));
        const auto& data = m_chnls[bit];
        if (data.empty())
            continue;
        CIntermReusFile* f = OnlineFile(bit);
        if (!f) {
            ReleaseQueued(b);
            m_failed = true;
            return true;
        }
        try {
            b.chnls[bit] = {f->WriteBlk(data.data(), uint32_t(data.size())), uint32_t(data.size()), b.time, 1u << bit};
        } catch (CFileException* e) {
            g_MessErr.SetFileError("UX2X9U4R3S388FK", e, {}, FormatStr("chnl=%zu", bit));
            delete e;
            ReleaseQueued(b);
            m_failed = true;
            return true;
        }
        b.stored |= 1u << bit;
    }
    if (b.stored)
        m_online.push_back(b);
    return true;
}

bool CPlayReadFwd::TakeQueued(OnlineBlk& b)
{
    auto& files = m_wf.play->onlineFiles;
    for (auto& c : m_chnls)
        c.clear();
    for (uint32_t m = b.stored; m; m &= m - 1) {
        const size_t bit = size_t(std::countr_zero(m));
        DescAudioBlk& blk = b.chnls[bit];
        try {
            m_chnls[bit].resize(blk.nLen);
            files[bit]->ReadBlk(blk.nId, m_chnls[bit].data(), blk.nLen);
            files[bit]->FreeBlk(blk.nId);
        } catch (CFileException* e) {
            g_MessErr.SetFileError("4XBXCVFS5EBSBCZ", e, {}, FormatStr("chnl=%zu", bit));
            delete e;
            return false;
        }
        b.stored &= ~(1u << bit);
    }
    return true;
}

void CPlayReadFwd::ReleaseQueued(const OnlineBlk& b)
{
    auto& files = m_wf.play->onlineFiles;
    for (uint32_t m = b.stored; m; m &= m - 1) {
        const size_t bit = size_t(std::countr_zero(m));
        if (bit < files.size() && files[bit])
            files[bit]->FreeBlk(b.chnls[bit].nId);
    }
}

bool CPlayReadFwd::HandQueuedVideo(uint64_t xend)
{
    while (!m_onlineVideo.empty() && m_onlineVideo.front().xpos < xend) {
        OnlineVideo& v = m_onlineVideo.front();
        CryptDataCtx* unseal = m_unlocked && Sealed(v.xpos) ? &m_crypt : nullptr;
        if (!HandVideoRecord(m_wf, v.rec.data(), v.rec.size(), v.apos, v.xpos, v.deliver, unseal)) {
            g_MessErr.SetError("BKA3SY37YPNP6P3", 13, {},
                FormatStr("pos=%llu, apos=%llu", (unsigned long long)v.xpos, (unsigned long long)v.apos));
            return false;
        }
        m_onlineVideo.pop_front();
    }
    return true;
}

void CPlayReadFwd::ClearOnline()
{
    m_online.clear();
    m_onlineVideo.clear();
    for (auto& f : m_wf.play->onlineFiles)
        if (f)
            f->FreeAll();
}

double CPlayReadFwd::OnlineDelay() const
{
    double delay = 0;
    m_wf.GetPlayLimit(&delay, nullptr, nullptr);
    // The speech stage looks back before it plays (when it does): that much more is kept.
    if (m_wf.pSpeechStage)
        delay += CWorkPlay::SpeechBackSec(m_wf.Opts());
    return delay;
}

void CPlayReadFwd::DecipherQueued(uint32_t mask)
{
    // Frame by frame as the recorder sealed them: one unit of each active channel in channel
    // order, deciphered together, put back.
    std::vector<uint8_t> frame;
    const size_t frames = mask ? m_chnls[size_t(std::countr_zero(mask))].size() / m_block : 0;
    for (size_t f = 0; f < frames; ++f) {
        frame.clear();
        for (uint32_t m = mask; m; m &= m - 1) {
            const auto& c = m_chnls[size_t(std::countr_zero(m))];
            if (c.size() >= (f + 1) * m_block)
                frame.insert(frame.end(), c.begin() + long(f * m_block), c.begin() + long((f + 1) * m_block));
        }
        CryptData_CryptInPlace(&m_crypt, frame.data(), int32_t(frame.size()));
        size_t ofs = 0;
        for (uint32_t m = mask; m; m &= m - 1) {
            auto& c = m_chnls[size_t(std::countr_zero(m))];
            if (c.size() >= (f + 1) * m_block) {
                std::copy_n(frame.begin() + long(ofs), m_block, c.begin() + long(f * m_block));
                ofs += m_block;
            }
        }
    }
}

// Drops the head while it lies in an area that may not play. 1 dropped, 0 not yet (playback
// has not come near the area).
int CPlayReadFwd::DropSealed(const OnlineBlk& head)
{
    CWorkPlayState& ps = *m_wf.play;
    const bool written = ps.nFirstWriteTick.load() != 0;
    if (written && !m_skipRunning && head.time >= ps.dCurSec + 1.0)
        return 0;
    m_skipRunning = true;
    const size_t bytes = head.Bytes();
    const double after = ps.dCurSec.fetch_add(m_wf.PosToSec(bytes)) + m_wf.PosToSec(bytes);
    // The audio's end follows the position, never past the audio read so far.
    const uint64_t at = std::min(m_wf.SecToPos(after), m_topAPos);
    if (at > m_wf.GetEndPos(true))
        m_wf.SetEndPos(at);
    return 1;
}

int CPlayReadFwd::DrainOnline()
{
    if (m_online.empty() || Stopping())
        return 0;
    const double delay = OnlineDelay();
    if (!m_delayBuilt && !m_end) {
        if (m_online.back().time - m_online.front().time <= delay)
            return 0;
        m_delayBuilt = true;
    }
    const double first = m_online.front().time;
    int done = 0;
    while (!m_online.empty() && m_online.front().time - first < 1.0 && !Stopping()) {
        OnlineBlk& head = m_online.front();
        const int kind = m_tracking ? KindAt(head.xpos) : 1;
        bool skip = false, decipher = false;
        if (m_tracking) {
            const double span = m_online.back().time - head.time;
            const double most = m_delayBuilt ? 20.0 : std::max(20.0, delay + 1.0);
            if (kind != 1 && kind != 2 && span > most) {
                g_MessErr.SetError("R9HB5MQ418KY7T9", 13, {},
                    FormatStr("first=%llu last=%llu", (unsigned long long)head.xpos,
                        (unsigned long long)m_online.back().xpos));
                return -1;
            }
            // An area still open: its kind is not known yet.
            if ((kind == SAS_OPEN_PLAIN || kind == SAS_OPEN_SEALED) && !m_end)
                break;
            if (kind != KindAt(head.xend ? head.xend - 1 : 0))
                PlayDebugLog().Output(0,
                    FormatStr("OnlineCrpt_changearea(%d-%d, Pos=%.2fs, XPos1=%llu, XPos2=%llu)\r\n", kind,
                        KindAt(head.xend - 1), head.time, (unsigned long long)head.xpos, (unsigned long long)head.xend)
                        .c_str());
            skip = kind == SAS_UNKNOWN || (kind == SAS_SEALED && !m_unlocked);
            decipher = kind == SAS_SEALED && m_unlocked;
        }
        if (skip) {
            if (!DropSealed(head))
                break;
            if (!HandQueuedVideo(head.xend))
                return -1;
            ReleaseQueued(head);
        } else {
            m_skipRunning = false;
            if (!HandQueuedVideo(head.xend) || !TakeQueued(head))
                return -1;
            if (decipher)
                DecipherQueued(head.mask);
            if (!HandChannels(head.mask, head.time))
                return -1;
        }
        m_mask = head.mask;
        m_online.pop_front();
        done = 1;
    }
    // The frames after the last audio of a recording that has ended.
    if (m_online.empty() && m_end && !HandQueuedVideo(UINT64_MAX))
        return -1;
    return done;
}

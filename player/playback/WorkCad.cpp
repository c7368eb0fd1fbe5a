/*
 * Searches a recording for speaker activity, either listing who speaks when or, with a watched
 * channel, finding a position to jump to. CadProc lets Run set up formats, channels, interval and
 * file, in that order because each step uses the sizes found before it, and then Walk reads the
 * data with ReadStep. Samples go from m_buf into a channel's src, through the codec into its pcm
 * queue, and Detect takes equal amounts from the active channels. Finish searches what is left at
 * the end. The results are 1 for a completed search, 0 for a cancelled one and -1 for an error.
 */
#include "WorkCad.h"
#include "PlayDebugLog.h"

#include "ChnlsActvCtrl.h"
#include "CodecStrings.h"
#include "ErrTexts.h"
#include "MainOpt.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "PlayReadBase.h"
#include "STLHelper.h"
#include "SealArea.h"
#include "StdClasses2.h"
#include "StringTable.h"
#include "WFmtCodec.h"
#include "WorkFile.h"

#include <bit>
#include <cstring>
#include <chrono>
#include <cstdarg>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

const StrTableEntry kStrings[] = {
    {CWorkCad::IDS_CAD_MULTIPLE, "Multiple speakers", "Plusieurs intervenants"},
};
const bool kRegistered = RegisterStringTable(kStrings, std::size(kStrings));

constexpr uint32_t kOpenReadShareAll = 64; // read; the recorder may go on writing

// One channel's samples of `frames` frames `stride` bytes apart, `block` bytes each, packed
// into d. The sizes of 8- and 16-bit samples are copied as constants: a copy of a size known
// only at run time is a library call per sample.
template<size_t kBlock> void GatherBlocks(uint8_t* d, const uint8_t* src, size_t frames, size_t stride)
{
    for (size_t f = 0; f < frames; ++f, d += kBlock, src += stride)
        std::memcpy(d, src, kBlock);
}

void GatherBlocks(uint8_t* d, const uint8_t* src, size_t frames, size_t stride, size_t block)
{
    if (block == 2)
        return GatherBlocks<2>(d, src, frames, stride);
    if (block == 1)
        return GatherBlocks<1>(d, src, frames, stride);
    for (size_t f = 0; f < frames; ++f, d += block, src += stride)
        std::memcpy(d, src, block);
}

// The search-running flag of the work file, set for the whole search whatever its outcome.
class RunningFlag {
public:
    explicit RunningFlag(std::atomic<bool>& f) : m_f(f) { m_f = true; }
    ~RunningFlag() { m_f = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

private:
    std::atomic<bool>& m_f;
};

} // namespace

void CWorkCad::Chnl::Drop(size_t n)
{
    // With 1000 bytes in pcm and head at 400, dropping 200 moves head to 600; that is over half,
    // so 600 bytes are erased and head returns to 0.
    head += std::min(n, Fill());
    // Compacting only once half the queue is spent keeps every step a few bytes of work.
    if (head > pcm.size() / 2) {
        pcm.erase(pcm.begin(), pcm.begin() + long(head));
        head = 0;
    }
}

// The work file is held by reference and must outlive this object. The walker takes the version as
// one number, so 2.5 is passed as 205.
CWorkCad::CWorkCad(CWorkFile& wf)
    : m_wf(wf), m_ctrl(wf.play->cad), m_walk(wf.nVerMajor * 100 + wf.nVerMinor, wf.HasVideoStreams(), wf.FrameSizeAt(0))
{
    (void)kRegistered;
    CryptData_Init(&m_crypt);
}

CWorkCad::~CWorkCad() = default;

void CWorkCad::Log(const char* format, ...) const
{
    va_list ap;
    va_start(ap, format);
    const std::string text = FormatStrV(format, ap);
    va_end(ap);
    PlayDebugLog(text);
}

int CWorkCad::CadJump(CWorkFile& wf, int chnl, double* jumpSec)
{
    return CadJump(wf, chnl, wf.play->dCurSec, jumpSec);
}

// A result of 1 says only that the search ran to its end; the position itself is read from the
// control's shared record. A cancelled or failed search gives -1.0.
int CWorkCad::CadJump(CWorkFile& wf, int chnl, double from, double* jumpSec)
{
    CWorkCad cad(wf);
    const int r = cad.CadProc(chnl, from);
    if (jumpSec)
        *jumpSec = r == 1 ? wf.play->cad.dJumpPos : -1.0;
    return r;
}

int CWorkCad::CadProc(int watched)
{
    return CadProc(watched, m_wf.play->dCurSec);
}

// An object serves one search, because SetUpChannels appends to m_chnls, and m_found and m_atEnd
// are not set back.
int CWorkCad::CadProc(int watched, double cur)
{
    RunningFlag running(m_wf.play->bCadRunning);
    const int r = Run(watched, cur);
    // Reached on every return of Run, so the codec streams are closed after errors too.
    for (auto& c : m_chnls)
        c->acm.Close();
    // Run has written m_startLine before its first possible failure, so the error text can always
    // quote it.
    if (r < 0) {
        const std::string fmt = CMessError::WfmtText(m_wf.pWaveFmt.data(), m_wf.pWaveFmt.size());
        g_MessErr.AddTextExt(FormatStr("%s\r\n0x%X\r\n%s\r\n%s", m_startLine.c_str(), unsigned(m_wf.nChnlCnt),
            fmt.c_str(), m_wf.HasVideoStreams() ? "TRUE" : "FALSE"));
    }
    Log("CadProc: Result=%s\r\n", r > 0 ? "OK" : r == 0 ? "CANCEL" : "ERROR");
    return r;
}

int CWorkCad::Run(int watched, double cur)
{
    m_watched = watched;
    ReadOptions();
    m_cur = cur;
    // A full search starts at the beginning of the recording; the current position matters only
    // for a watched channel.
    m_startSec = watched >= 0 ? JumpFrom(m_cur) : 0.0;
    m_startLine = FormatStr("%i chnls, sens=%i, delay=%i ms, reply=%i sec, lag=%i ms (Jump=%i, Start=%.2f sec)",
        m_wf.nChnlCnt, m_sens, m_holdMs, m_repeatSec, int(kLagSec * 1000), watched, m_startSec);
    Log("CadProc: %s\r\n", m_startLine.c_str());
    if (!SetUpFormats() || !SetUpChannels())
        return -1;
    m_wf.StepProgressCounters();
    if (!SetUpInterval())
        return -1;
    // Without a key, sealed areas are stepped over and not searched.
    m_unlocked = m_wf.bPassword && !m_wf.key.GetKey().empty();
    if (m_unlocked)
        CryptData_SetKey(&m_crypt, std::string_view(m_wf.key.GetKey()));
    if (!m_ctrl.Init(&m_target, m_nAll, watched)) {
        g_MessErr.SetError("J6032NA1MOTFXWF", 13);
        return -1;
    }
    m_ctrl.SetParams(m_sens, m_holdMs, m_repeatSec);
    if (!OpenFile())
        return -1;
    return Walk();
}

void CWorkCad::ReadOptions()
{
    CMainOpt& o = m_wf.Opts();
    m_sens = o.GetOptInt("CadSens");
    m_holdMs = o.GetOptInt("CadDelay");
    m_repeatSec = o.GetOptInt("CadWaitReply");
}

// Detection works on 16-bit mono at the source's own sample rate, so a codec is needed only when
// the source differs from that. The rates are checked first because they are used as divisors
// later.
bool CWorkCad::SetUpFormats()
{
    m_src = WFmtFromBytes(m_wf.pWaveFmt.data(), m_wf.pWaveFmt.size());
    if (!m_src || m_src->nSamplesPerSec == 0 || m_src->nAvgBytesPerSec == 0) {
        g_MessErr.SetError("CADNOWAVEFORMAT", 13);
        return false;
    }
    m_target = WFmtPcm(1, int(m_src->nSamplesPerSec), 16);
    m_acm = !WFmtIsEqual(m_src.get(), &m_target);
    m_block = std::max<uint32_t>(m_wf.BlockSize(), 1);
    m_srcBlock = size_t(RoundDownNonZero(uint64_t(m_src->nAvgBytesPerSec * kBlockSec), m_block));
    // The detection block lasts at least kBlockSec, and longer if the source block does.
    const double d = std::max(kBlockSec, WFmtBytesToSec(m_src.get(), int64_t(m_srcBlock), -1));
    // Two bytes per sample: 8000 Hz and a d of 0.5 s give 8000 bytes.
    m_pcmBlock = size_t(RoundDownNonZero(uint64_t(2.0 * m_target.nSamplesPerSec * d), 2));
    // The mask of decoded channels wins over the recorded one when it is set. A mask of binary
    // 1011 means three channels.
    m_allMask = m_wf.nDecChnlMask ? m_wf.nDecChnlMask : m_wf.nChnlMask;
    m_nAll = std::popcount(m_allMask);
    if (m_nAll < 1) {
        g_MessErr.SetError("CADNOCHANNELSET", 13);
        return false;
    }
    return true;
}

bool CWorkCad::OpenStream(Chnl& c)
{
    const uint32_t code = WFmtStreamOpen(c.acm, m_src.get(), &m_target);
    // These two codes get a text that names the format, since the cause is the codec and not the
    // data; other codes get the general multimedia text.
    if (code == hvk::platform::kCodecNotEnabled || code == hvk::platform::kCodecNotPossible) {
        const unsigned id
            = code == hvk::platform::kCodecNotEnabled ? IDS_PB_DRIVER_NOT_ENABLED : IDS_PB_DRIVER_NO_CONVERSION;
        g_MessErr.SetError("CC4FCIQ2L08DKBX", code, CodecStrF(id, WFmtTagText(m_src.get()).c_str()));
        return false;
    }
    if (code != 0) {
        g_MessErr.SetError("EQUS5HAFF2MBHPX", code, MmErrText(code));
        return false;
    }
    c.srcSize = m_srcBlock;
    if (!AcmStreamBufSizes(c.acm, m_src.get(), &m_target, c.srcSize, c.dstSize)) {
        g_MessErr.AddPoint("HN0WG6KWY6K0BTI");
        return false;
    }
    return true;
}

// Creates one Chnl for each bit of m_allMask, lowest bit first, so an index into m_chnls is the
// rank of the bit and not its number. Each channel has a codec stream of its own, because their
// compressed data is decoded independently.
bool CWorkCad::SetUpChannels()
{
    size_t srcMax = m_srcBlock;
    for (int l = 0; l < m_nAll; ++l) {
        auto c = std::make_unique<Chnl>();
        if (m_acm) {
            if (!OpenStream(*c))
                return false;
            srcMax = std::max(srcMax, c->srcSize);
        } else {
            c->srcSize = c->dstSize = m_srcBlock;
        }
        // Frame adds a block first and tests the fill afterwards, so src needs room beyond
        // srcSize.
        c->src.assign(2 * c->srcSize, 0);
        m_chnls.push_back(std::move(c));
    }
    // Reserving early spares the queues repeated reallocation while the walk fills them.
    for (auto& c : m_chnls)
        c->pcm.reserve(5 * m_pcmBlock + 2 * std::max(c->dstSize, c->srcSize));
    m_bufs.assign(size_t(m_nAll), nullptr);
    m_lens.assign(size_t(m_nAll), 0);
    m_durs.assign(size_t(m_nAll), 0.0);
    // Three source blocks of every channel, and room for the largest record header.
    m_readSize = std::max<size_t>(3 * srcMax * size_t(m_nAll), 2 * size_t(m_walk.FrameSize()) + 64);
    m_buf.reserve(m_readSize);
    return true;
}

// Sets two positions: m_pos runs through the recorded data with all its records, while m_apos
// advances with audio only and is what times are computed from.
bool CWorkCad::SetUpInterval()
{
    double startSec = 0;
    if (!m_wf.GetXPos(m_startSec, &m_start, &startSec, nullptr, 0)) {
        g_MessErr.AddPoint("R3CU7DHVPZEGXBA");
        return false;
    }
    m_pos = m_start;
    m_apos = m_wf.SecToPos(startSec);
    m_end = m_wf.GetEndXPos(true);
    SetChnlsAt(m_pos);
    return true;
}

bool CWorkCad::OpenFile()
{
    // A file object of our own: the play engine and the work file keep their file pointer.
    std::string path;
    {
        // The lock covers the look at the work file's handle; the path is copied, so opening
        // happens outside it.
        std::lock_guard lock(m_wf.csFile);
        if (IMPfFile* f = m_wf.hvk.GetFile(); f && !m_wf.pIFile)
            path = f->GetFilePath();
    }
    if (path.empty())
        return true; // a network recording is read through the work file's own reader
    COneErrInfo err;
    if (!m_file.Open(path, kOpenReadShareAll, &err)) {
        g_MessErr.SetFromOneErr("G0ZA7TL9ZJ1WCT1", &err);
        return false;
    }
    m_ownFile = true;
    return true;
}

void CWorkCad::Progress(int percent)
{
    // Posting only on a change keeps the window's queue from filling with equal messages.
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    if (m_wf.hProgressWnd)
        PostWorkMsg(m_wf.hProgressWnd, m_wf.nProgressMsg, percent);
}

int CWorkCad::Walk()
{
    CWorkFile::LongOp& op = m_wf.GetLongOp();
    // The inner minimum keeps the unsigned difference from wrapping when the start lies past the
    // end, and the outer maximum avoids a division by zero.
    const uint64_t total = std::max<uint64_t>(m_end - std::min(m_start, m_end), 1);
    while (m_pos < m_end && !m_found && !m_atEnd) {
        if (op.bCancel)
            return 0;
        if (op.bPause) {
            // The user is being asked whether to interrupt: hold without reading.
            op.bHeld = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        op.bHeld = false;
        // With a total of 1200 bytes, 300 walked bytes show as 25.
        Progress(int(std::min<uint64_t>((m_pos - m_start) * 100 / total, 99)));
        if (ReadStep() < 0)
            return -1;
    }
    op.bHeld = false;
    // After a find the queued rest no longer matters, so it is not converted.
    if (!m_found && !Finish())
        return -1;
    Progress(99);
    // A cancel that arrives during the last step or during Finish still counts.
    return op.bCancel ? 0 : 1;
}

// Fills m_buf with exactly n bytes from m_pos. Both ways of reading add nDataOffset, since
// positions here count from the start of the data.
bool CWorkCad::Read(uint32_t n)
{
    m_buf.resize(n);
    uint32_t got = 0;
    try {
        if (m_ownFile) {
            std::lock_guard lock(m_wf.csFile);
            m_file.Seek(int64_t(m_wf.nDataOffset + m_pos), IMPfFile::begin);
            got = m_file.Read(m_buf.data(), n);
        } else {
            COneErrInfo err;
            got = m_wf.ReadFileAt(m_wf.nDataOffset + m_pos, n, m_buf.data(), &err);
            if (err.IsError()) {
                g_MessErr.SetFromOneErr("G0ZA7TL9ZJ1WCT1", &err);
                return false;
            }
        }
    } catch (COneErrInfo* e) {
        // The exception is thrown as a pointer, so the handler takes ownership to free it.
        std::unique_ptr<COneErrInfo> own(e);
        g_MessErr.SetFromOneErr("G0ZA7TL9ZJ1WCT1", e);
        return false;
    }
    // ReadStep never asks beyond m_end, so fewer bytes than requested mean that the data ends too
    // early.
    if (got != n) {
        g_MessErr.SetError("CADSHORTREADDAT", 30);
        return false;
    }
    return true;
}

// Checks a length taken from the data before anyone moves by it: it must be within the record
// limit and end within the interval. The site text tells which kind of record failed.
bool CWorkCad::Bounded(uint64_t len, size_t at, const char* site) const
{
    if (len <= CPlayReadBase::kMaxRecord && m_pos + at + len <= m_end)
        return true;
    g_MessErr.SetError(site, 13);
    return false;
}

void CWorkCad::SetChnlsAt(uint64_t xpos)
{
    const uint32_t mask = m_wf.IsVariableChnls()
        ? HvkFrameChnlMask(m_wf.nChnlMask, uint32_t(m_wf.ptc.GetChnlMaskAt(xpos)))
        : m_wf.nChnlMask;
    // The frame size is updated before the early return, as it can be needed even if the mask is
    // unchanged.
    m_walk.SetFrameSize(m_wf.FrameSizeAt(xpos));
    if (mask == m_mask && !m_slots.empty())
        return;
    // A channel that leaves the set starts afresh when it comes back.
    int l = 0;
    // Each round clears the lowest set bit and counts l up, which pairs bits with channel indexes.
    // For m_allMask binary 1101, bits 0, 2 and 3 belong to channels 0, 1 and 2.
    for (uint32_t m = m_allMask; m; m &= m - 1, ++l) {
        const uint32_t bit = m & (~m + 1);
        if ((m_mask & bit) && !(mask & bit) && size_t(l) < m_chnls.size()) {
            Chnl& c = *m_chnls[size_t(l)];
            c.srcFill = 0;
            c.pcm.clear();
            c.head = 0;
            c.acm.Reset();
        }
    }
    m_mask = mask;
    // Where each active channel's block lies in a frame, in channel order.
    m_slots.clear();
    l = 0;
    uint32_t ofs = 0;
    // Inactive channels take no space in a frame. With m_allMask 1101, m_mask 1001 and blocks of 2
    // bytes, channel 0 lies at offset 0 and channel 2 at offset 2.
    for (uint32_t m = m_allMask; m; m &= m - 1, ++l)
        if (m_mask & m & (~m + 1)) {
            m_slots.push_back({size_t(l), ofs});
            ofs += m_block;
        }
}

// The first area that holds the position decides; a position outside all areas is not sealed.
bool CWorkCad::Sealed(uint64_t xpos) const
{
    // The read step's copy of the seal map: no lock per frame, and nothing to test when the
    // recording has no areas.
    for (const BookArea& a : m_areas)
        if (a.HasData(xpos))
            return a.State == SAS_MARKS || a.State == SAS_SEALED || a.State == SAS_OPEN_SEALED;
    return false;
}

// Reads one buffer and handles the records in it, then moves m_pos to the first byte not dealt
// with. A record cut off by the buffer's end is therefore read again, from its start, by the next
// step.
int CWorkCad::ReadStep()
{
    const uint32_t n = uint32_t(std::min<uint64_t>(m_readSize, m_end - m_pos));
    if (!Read(n))
        return -1;
    m_areas = m_wf.book.GetSealMapCopy();
    const bool more = m_pos + n < m_end;
    const size_t minRoom = std::max<size_t>(16, m_walk.MinHeader());
    size_t at = 0;
    uint64_t skipTo = 0;
    // Plain PCM frames outside sealed areas are split into the channels a run at a time.
    const bool runs = !m_acm && m_areas.empty();
    // The start and length of the pending run; its frames lie next to each other, because any
    // other record flushes it.
    size_t runAt = 0, runFrames = 0;
    auto flush = [&] {
        if (runFrames)
            SplitRun(m_buf.data() + runAt, runFrames);
        runFrames = 0;
    };
    while (at < n && !m_found && !skipTo) {
        const size_t avail = n - at;
        // Too few bytes for a header are left to the next read, but at the end of the interval the
        // walker gets them anyway.
        if (avail < minRoom && more)
            break;
        const HvkRecStep s = m_walk.Step(m_buf.data() + at, avail);
        // Pending frames must be split before a record changes the channel set, because SplitRun
        // uses the current slots and frame size.
        if (s.kind != HvkRecKind::Audio)
            flush();
        bool stop = false;
        switch (s.kind) {
        case HvkRecKind::NeedMore:
            if (!more)
                m_atEnd = true; // a part frame at the end is dropped
            stop = true;
            break;
        case HvkRecKind::Damaged: g_MessErr.SetError("CADDAMAGEDRECRD", 13); return -1;
        case HvkRecKind::Attach:
        case HvkRecKind::Video:
            if (!Bounded(s.length, at, s.kind == HvkRecKind::Attach ? "CADATTACHLENGTH" : "CADFRAMERLENGTH"))
                return -1;
            // With m_pos 1000, at 400, a length of 5000 and 3000 bytes read, the walk goes on at
            // 6400 without loading the rest.
            if (at + s.length > n)
                skipTo = m_pos + at + s.length; // longer than the read: go past it
            else
                at += size_t(s.length);
            break;
        case HvkRecKind::MarkClear:
        case HvkRecKind::MarkSealed: at += 8; break;
        case HvkRecKind::PtcStart:
        case HvkRecKind::PtcStop:
            if (!Bounded(s.length, at, "CADCHNLSETLENGT"))
                return -1;
            if (at + s.length > n)
                skipTo = m_pos + at + s.length;
            else
                at += size_t(s.length);
            // The new set applies from the position behind the record, so this comes after the
            // advance.
            SetChnlsAt(skipTo ? skipTo : m_pos + at);
            break;
        case HvkRecKind::DataEnd:
            m_atEnd = true;
            stop = true;
            break;
        case HvkRecKind::Audio:
            if (runs) {
                if (runFrames++ == 0)
                    runAt = at;
            } else if (!Frame(m_buf.data() + at, m_pos + at)) {
                return -1;
            }
            at += m_walk.FrameSize();
            break;
        }
        if (stop)
            break;
    }
    flush();
    // A skip target replaces the normal advance. If nothing was consumed and no end was reached,
    // the next step would read the same bytes again without end, so that is an error.
    if (skipTo)
        m_pos = skipTo;
    else if (at == 0 && !m_atEnd && !m_found) {
        g_MessErr.SetError("CADNOPROGRESSAT", 13);
        return -1;
    } else
        m_pos += at;
    return 1;
}

bool CWorkCad::Frame(uint8_t* p, uint64_t xpos)
{
    // The audio position moves before the sealed test, so skipped frames still take up time and
    // later results stay in place. It counts the bytes of one channel, hence one block per frame.
    m_apos += m_block;
    const bool sealed = !m_areas.empty() && Sealed(xpos);
    if (sealed && !m_unlocked)
        return true;
    const uint32_t frame = m_walk.FrameSize();
    // Decrypts the whole frame inside m_buf, before the channels' blocks are copied out of it.
    if (sealed)
        CryptData_CryptInPlace(&m_crypt, p, int32_t(frame));
    bool grown = false;
    for (const Slot& s : m_slots) {
        // A slot that would reach past the frame ends the loop, which keeps the copies inside the
        // frame.
        if (s.ofs + m_block > frame)
            break;
        Chnl& c = *m_chnls[s.chnl];
        if (!m_acm) {
            // PCM of the target format goes straight into the queue.
            c.pcm.insert(c.pcm.end(), p + s.ofs, p + s.ofs + m_block);
            grown = true;
            continue;
        }
        std::memcpy(c.src.data() + c.srcFill, p + s.ofs, m_block);
        c.srcFill += m_block;
        // Compressed blocks are collected until the codec's input size is reached, so this frame
        // may add nothing to the queue.
        if (c.srcFill >= c.srcSize) {
            if (!Convert(c, false))
                return false;
            grown = true;
        }
    }
    // One conversion can complete several detection blocks, so this repeats until a channel runs
    // short or the position is found.
    while (grown && !m_found && AllHoldBlock())
        Detect(m_pcmBlock);
    return true;
}

// Does for many plain PCM frames what Frame does for one. With two channels of 2-byte blocks, the
// second takes bytes 2 and 3, then 6 and 7, and so on.
void CWorkCad::SplitRun(const uint8_t* p, size_t frames)
{
    const uint32_t frame = m_walk.FrameSize();
    for (const Slot& s : m_slots) {
        if (s.ofs + m_block > frame)
            break;
        auto& q = m_chnls[s.chnl]->pcm;
        const size_t old = q.size();
        q.resize(old + frames * m_block);
        GatherBlocks(q.data() + old, p + s.ofs, frames, frame, m_block);
    }
    m_apos += frames * m_block;
    while (!m_found && AllHoldBlock())
        Detect(m_pcmBlock);
}

std::string CWorkCad::ConvHeader(const Chnl& c) const
{
    return FormatStr("src=%zu/%zu dst=%zu", c.srcFill, c.srcSize, c.dstSize);
}

// Moves a channel's collected source bytes to its pcm queue, through the codec when there is one.
// With end set, the codec is called even without input, so that it can give out what it still
// holds.
bool CWorkCad::Convert(Chnl& c, bool end)
{
    if (!m_acm) {
        c.pcm.insert(c.pcm.end(), c.src.begin(), c.src.begin() + long(c.srcFill));
        c.srcFill = 0;
        return true;
    }
    if (c.srcFill == 0 && !end)
        return true;
    c.out.clear();
    size_t used = 0;
    const unsigned flags = hvk::platform::kConvBlockAlign | (end ? hvk::platform::kConvEnd : 0);
    const uint32_t code = c.acm.Convert(c.src.data(), c.srcFill, flags, c.out, used);
    if (code != 0) {
        g_MessErr.SetError("42P93545UYCQQW0", code, MmErrText(code), ConvHeader(c));
        return false;
    }
    // A codec cannot have used more than it was given, so such a count is treated as an error.
    if (used > c.srcFill) {
        g_MessErr.SetError("010Y7TAVQU230Y0", 0, MmErrText(5), ConvHeader(c));
        return false;
    }
    if (c.out.empty() && !end) {
        // Neither input taken nor output given means the conversion cannot get on.
        if (used == 0) {
            g_MessErr.SetError("0IYYSXWG6KXMRSC", 0, MmErrText(5), ConvHeader(c));
            return false;
        }
        if (m_src->wFormatTag == 2) {
            // Input taken without output: silence of its length keeps the channels in step.
            size_t n = size_t(double(used) * m_target.nAvgBytesPerSec / m_src->nAvgBytesPerSec);
            // Rounds down to whole 16-bit samples and keeps to the output size. 256 bytes used at
            // 4096 bytes per second and a target of 16000 give 1000 bytes of silence.
            n = std::min(n / 2 * 2, c.dstSize);
            Log("48DLQFPRI6WQUKJ (cbDstLengthUsed == 0)\r\n%s\r\n", ConvHeader(c).c_str());
            c.out.assign(n, 0);
        }
    }
    c.pcm.insert(c.pcm.end(), c.out.begin(), c.out.end());
    c.srcFill = 0;
    return true;
}

// The slowest active channel decides, so the detector compares the channels over the same stretch
// of time. With no active channel the answer is false, which ends the callers' loops.
bool CWorkCad::AllHoldBlock() const
{
    bool any = false;
    int l = 0;
    for (uint32_t m = m_allMask; m; m &= m - 1, ++l) {
        if (!(m_mask & m & (~m + 1)))
            continue;
        if (m_chnls[size_t(l)]->Fill() < m_pcmBlock)
            return false;
        any = true;
    }
    return any;
}

// The end of the interval: what the channels still hold is converted and searched, in steps
// of the smallest fill any active channel still has, until all are empty.
bool CWorkCad::Finish()
{
    int l = 0;
    // The end flag makes the codecs hand out their remainder before the queues are measured.
    for (uint32_t m = m_allMask; m; m &= m - 1, ++l)
        if ((m_mask & m & (~m + 1)) && !Convert(*m_chnls[size_t(l)], true))
            return false;
    while (!m_found) {
        // For fills of 3000 and 5000 bytes and a block of 8000, the steps are 3000 and then 2000
        // bytes. Each step empties at least one channel, so the loop ends.
        size_t n = m_pcmBlock;
        bool any = false;
        l = 0;
        for (uint32_t m = m_allMask; m; m &= m - 1, ++l) {
            const size_t f = m_chnls[size_t(l)]->Fill();
            if ((m_mask & m & (~m + 1)) && f > 0) {
                n = std::min(n, f);
                any = true;
            }
        }
        if (!any)
            break;
        Detect(n);
    }
    return true;
}

// Turns a channel index back into its bit number for the label. A channel that is not active gives
// an empty text, which Detect takes as nothing to report.
std::string CWorkCad::ChnlLabel(int index) const
{
    int l = 0;
    for (uint32_t m = m_allMask; m; m &= m - 1, ++l)
        if (l == index)
            return (m_mask & m & (~m + 1)) ? m_wf.GetChnlLabel(std::countr_zero(m)) : std::string();
    return {};
}

void CWorkCad::AddResult(double sec, const std::string& label)
{
    // Subtracting the lag can give a time before the start, which is raised to 0.
    m_ctrl.AddResult(int64_t(m_wf.SecToPos(std::max(sec, 0.0))), label);
}

// The time of the end of the audio a step takes: the audio walked so far less what waits in
// the first active channel's buffers, so that the step's size does not move the results.
double CWorkCad::StepTime(size_t n) const
{
    double t = m_wf.PosToSec(m_apos);
    int l = 0;
    for (uint32_t m = m_allMask; m; m &= m - 1, ++l) {
        const Chnl& c = *m_chnls[size_t(l)];
        if ((m_mask & m & (~m + 1)) && c.Fill() >= n) {
            // With 10.0 s walked, 24000 bytes queued, a step of 16000 and 16000 bytes per second,
            // the step ends at 9.5 s. Source bytes not yet converted are taken off too.
            t -= double(c.Fill() - n) / m_target.nAvgBytesPerSec + m_wf.PosToSec(c.srcFill);
            break;
        }
    }
    return std::max(t, m_startSec);
}

// Passes n bytes of each active channel to the detector, records what it reports and then removes
// them from the queues.
void CWorkCad::Detect(size_t n)
{
    int l = 0;
    for (uint32_t m = m_allMask; m; m &= m - 1, ++l) {
        Chnl& c = *m_chnls[size_t(l)];
        const bool on = (m_mask & m & (~m + 1)) && c.Fill() >= n;
        // These pointers lead into the queues themselves, so nothing may be dropped or added until
        // Process has returned.
        m_bufs[size_t(l)] = on ? c.pcm.data() + c.head : nullptr;
        m_lens[size_t(l)] = on ? uint32_t(n) : 0;
    }
    const double t = StepTime(n);
    ChnlActvEvent ev;
    const int result = m_ctrl.Process(m_bufs.data(), m_lens.data(), t, m_durs.data(), &ev);
    const bool full = m_watched < 0;
    // Delayed events are recorded only in a full search; the event's own time is added to the
    // step's time.
    if (full && (ev.kind == 1 || ev.kind == 2)) {
        const std::string label = ev.kind == 2 ? LoadStr(IDS_CAD_MULTIPLE) : ChnlLabel(ev.channel);
        if (!label.empty()) {
            AddResult(t - kLagSec + ev.time, label);
            Log("Delay CAD: ch: %d (%s) %.2f offset=%.2f sec\r\n", ev.channel + 1, label.c_str(), t, ev.time);
        }
    }
    std::string label;
    // For a single speaker, the first channel with a positive duration gives the label.
    if (result == CChnlsActvCtrl::kSeveral)
        label = LoadStr(IDS_CAD_MULTIPLE);
    else if (result == CChnlsActvCtrl::kOne)
        for (int i = 0; i < m_nAll && label.empty(); ++i)
            if (m_durs[size_t(i)] > 0)
                label = ChnlLabel(i);
    // A length of 0 marks a channel that took no part, and its queue is left alone.
    for (size_t i = 0; i < m_chnls.size(); ++i)
        if (m_lens[i])
            m_chnls[i]->Drop(n);
    if (full && !label.empty()) {
        AddResult(t - kLagSec, label);
        Log("CAD: (%s) %.2f sec\r\n", label.c_str(), t);
    }
    // A watched search adds no results; the first hit that JumpTakes accepts becomes the jump
    // position, and m_found stops the loops in ReadStep and Walk.
    if (!full && result == CChnlsActvCtrl::kWatched && JumpTakes(t, m_cur)) {
        m_ctrl.SetJumpPos(t);
        Log("CAD Jump: %.2f sec\r\n", t);
        m_found = true;
    }
}

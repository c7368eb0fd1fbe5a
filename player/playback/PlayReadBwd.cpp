/*
 * Plays a recording toward its start by reading windows that end at m_xpos and moving m_xpos back
 * to where each one was aligned. ReadBackward drives this: it sends the video that can be decoded,
 * reads windows until a share of audio is queued, then lets Feed hand on the latest share. A
 * window goes from ReadWindow through UseWindow and AlignStart to WalkWindow, which fills m_blocks
 * with audio and m_video with frames. m_apos is the audio position at the late end of the queue,
 * so the queued audio lies just before it. Start must precede the first ReadBackward, since it
 * sets both positions and empties the queues.
 */
#include "PlayReadBwd.h"
#include "CodecStrings.h"
#include "PlayVideoFrame.h"

#include "FileException.h"
#include "HvkBytes.h"
#include "MainOpt.h"
#include "MainOptFolders.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "STLHelper.h"
#include "SealArea.h"
#include "StdClasses2.h"
#include "VPlayProc.h"
#include "WorkFile.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Bytes read before a window so that a record whose tag the window start cuts is still seen.
constexpr uint64_t kLead = 16;
// The head of a frame record cut by the window start is searched for in chunks of this size.
constexpr uint32_t kHeadChunk = 64 * 1024;

// Each tag is exactly eight characters, the length IsRecordTag compares. The trailers "attx#end"
// and "cadr#end" are not listed because AlignStart has to treat them differently from a record's
// beginning.
const char* const kRecordTags[] = {"attx#bgn", "cadr#bgn", "audi#mrk", "audi#crp", "ptch#str", "ptch#stp", "data#end"};

// Eight bytes must be readable at p; the loop bound in AlignStart ensures that.
bool IsRecordTag(const uint8_t* p)
{
    return std::any_of(
        std::begin(kRecordTags), std::end(kRecordTags), [p](const char* t) { return !std::memcmp(p, t, 8); });
}

} // namespace

CPlayReadBwd::CPlayReadBwd(CWorkFile& wf, Sink sink) : CPlayReadBase(wf, std::move(sink)) { }

CPlayReadBwd::~CPlayReadBwd() = default;

void CPlayReadBwd::Start(uint64_t xpos, uint64_t apos)
{
    m_xpos = xpos, m_apos = apos;
    m_blocks.clear();
    m_windows.clear();
    ReleaseVideo();
    m_start = m_skipMet = false;
    // Reading goes backward, so the channel set that counts is the one in force at the last byte
    // before xpos, not the one that begins at xpos.
    SetChnlsAt(xpos ? xpos - 1 : 0);
}

// Bytes of one channel handed on per feed: 30 ms, in whole blocks and at least one block. With
// 16000 bytes per second and blocks of 2 this is 480 bytes, or 240 frames.
uint32_t CPlayReadBwd::Share() const
{
    const uint32_t avg = m_wf.hvk.GetAvgBytesPerSec();
    return uint32_t(std::max<uint64_t>(RoundUp(uint64_t(0.03 * avg), m_block), m_block));
}

// Eight channels with a share of 480 bytes give 3840, so 3848 without video, the 8 leaving room
// for a tag, and 38400 with video streams, whose records take up part of the window. A channel
// count of zero is taken as one, so the window is never empty.
uint32_t CPlayReadBwd::WindowSize() const
{
    const uint64_t all = uint64_t(std::max(m_wf.nChnlCnt, 1)) * Share();
    return uint32_t(std::min<uint64_t>(m_wf.HasVideoStreams() ? all * 10 : all + 8, kMaxRecord));
}

uint64_t CPlayReadBwd::QueuedFrames() const
{
    // Blocks can differ in frame size, so the frames are counted per block and not from the total
    // of bytes.
    uint64_t n = 0;
    for (const Block& b : m_blocks)
        n += b.data.size() / b.frame;
    return n;
}

uint64_t CPlayReadBwd::WindowStart(uint64_t end)
{
    uint64_t start = end > WindowSize() ? end - WindowSize() : 0;
    if (m_unlocked)
        return start;
    // A locked recording reads no sealed byte: the window starts past the last sealed area
    // it would reach into.
    for (const BookArea& a : m_wf.book.GetSealMapCopy()) {
        if (!IsSealedKind(a.State))
            continue;
        // The window may only shrink here. With end 10000 and start 6152, a closed sealed area
        // from 7000 to 8000 moves start to 8000. An area still open at start gives end, an empty
        // window that ReadWindow turns into a skip. One that holds the byte before end was already
        // ruled out by ReadWindow.
        if (a.HasData(start))
            start = a.IsOpen() ? end : std::min(end, a.EndDataPos);
        else if (!a.IsOpen() && a.BeginDataPos >= start && a.EndDataPos <= end)
            start = std::max(start, a.EndDataPos);
    }
    return start;
}

int CPlayReadBwd::ReadBackward()
{
    if (Stopping())
        return 0;
    m_skipMet = false;
    const uint64_t shareFrames = std::max<uint32_t>(Share() / m_block, 1);
    for (;;) {
        bool needMore = false;
        if (!SendVideo(&needMore))
            return -1;
        // Video waiting for a key frame keeps the loop reading even when enough audio is queued,
        // so m_blocks can grow well past one share. Leaving at m_xpos == 0 also guarantees
        // ReadWindow an end of at least 1, which its end - 1 relies on.
        if ((QueuedFrames() >= shareFrames && !needMore) || m_xpos == 0 || Stopping())
            break;
        const int r = ReadWindow();
        if (r < 0)
            return -1;
        if (r == 0)
            break;
    }
    if (Stopping() || m_blocks.empty()) {
        // Position 0 alone is not the start of play: queued audio must have been fed first, and a
        // skip met in this call means that play goes on elsewhere.
        m_start = m_blocks.empty() && m_xpos == 0 && !m_skipMet;
        return 0;
    }
    return Feed() ? 1 : -1;
}

int CPlayReadBwd::ReadWindow()
{
    const uint64_t end = m_xpos;
    m_dataEnd = m_wf.GetEndXPos(true);
    if (end > m_dataEnd) {
        g_MessErr.SetError("RB7BEYONDDATAEN", 13);
        return -1;
    }
    // Inside a sealed area of a locked recording: play goes on before its start.
    const uint64_t start = m_unlocked || !Sealed(end - 1) ? WindowStart(end) : end;
    // An empty window leaves m_xpos where it is; the skip request names end - 1, the last byte
    // that may not be read.
    if (start >= end) {
        RequestSkip(0, end - 1, m_apos);
        return 0;
    }
    const uint64_t from = start - std::min(start, kLead);
    const uint64_t before = m_xpos;
    const int r = ReadLocked(from, uint32_t(end - from),
        [&](uint32_t got, const COneErrInfo& err) { return UseWindow(from, start, end, got, err); });
    // A window that does not move m_xpos back would be read again without end, so it ends the play
    // with an error.
    if (r > 0 && m_xpos >= before) {
        g_MessErr.SetError("RB6NOPROGRESSAT", 13, {}, FormatStr("pos=%llu", (unsigned long long)before));
        return -1;
    }
    if (r > 0)
        m_windows.push_back({before - m_xpos, m_xpos, m_mask});
    return r;
}

int CPlayReadBwd::UseWindow(uint64_t from, uint64_t start, uint64_t end, uint32_t got, const COneErrInfo& err)
{
    const uint32_t n = uint32_t(end - from);
    // The range asked for lies before m_dataEnd, so a short read is a failure here and not a sign
    // of data still to come.
    if (got != n) {
        if (m_wf.pIFile)
            g_MessErr.SetFromOneErr(err.GetCode() == 1223 ? "MFKPI98H5W7C62X" : "6E9D5QRUFFKP34I", &err);
        else if (err.IsError())
            g_MessErr.SetFromOneErr("2TH12HJXJ15LD0U", &err);
        else
            g_MessErr.SetError(
                "2TH12HJXJ15LD0U", 30, {}, FormatStr("pos=%llu asked=%u got=%u", (unsigned long long)from, n, got));
        return -1;
    }
    uint64_t resume = 0;
    m_winAudio = 0;
    m_alignFailed = false;
    const uint64_t walkFrom = AlignStart(from, start, end, &resume);
    const bool ok = !m_alignFailed && WalkWindow(walkFrom, from, end);
    // Runs on failure too, so that frames kept by a broken walk are dropped. It must follow
    // WalkWindow, because the frame times depend on the blocks that the walk has just queued.
    EndVideoWindow(ok);
    if (!ok)
        return -1;
    m_xpos = resume;
    return 1;
}

bool CPlayReadBwd::IsAttachTrailer(uint64_t from, uint64_t at, uint64_t* attStart)
{
    // The trailer is the record's total length and "attx#end"; a length that does not lead
    // back to an attachment's own tag is payload, not a trailer.
    if (at < from + 8 || std::memcmp(m_buf.data() + (at - from), "attx#end", 8))
        return false;
    // The length field sits in the eight bytes before the tag and counts the whole record,
    // including both. With the tag at 5000 and a total of 1008, the record ends at 5008 and its
    // head is at 4000. The head may lie before the buffer, so its tag is read from the file.
    const uint64_t total = HvkLe::U64(m_buf.data() + (at - from) - 8);
    if (total < kHvkMinAttachRecord || total > kMaxRecord || total > at + 8)
        return false;
    const uint64_t head = at + 8 - total;
    uint8_t tag[8] = {};
    COneErrInfo err;
    if (m_wf.ReadFileAt(DataStart() + head, 8, tag, &err) != 8 || std::memcmp(tag, "attx#bgn", 8))
        return false;
    *attStart = head;
    return true;
}

// Returns where the walk begins and sets resume to where the next window must end. The two are
// equal except after an attachment or a cut video frame, where the walk starts behind the record
// and resume is its head. The scan runs forward and the first boundary wins, so a trailer is met
// before its own head tag only if that head lies before the buffer.
uint64_t CPlayReadBwd::AlignStart(uint64_t from, uint64_t start, uint64_t end, uint64_t* resume)
{
    // The stream's start is a boundary of its own.
    if (start == 0)
        return *resume = 0;
    const bool chnlDocs = m_wf.IsVariableChnls(), video = m_wf.HasVideoStreams();
    for (uint64_t q = from; q + 8 <= end; ++q) {
        const uint8_t* p = m_buf.data() + (q - from);
        uint64_t att = 0;
        if (IsAttachTrailer(from, q, &att)) {
            // The attachment is stepped over whole: the next window ends before it.
            *resume = att;
            return q + 8;
        }
        if (video && !std::memcmp(p, "cadr#end", 8)) {
            // A frame record the window start cuts: kept whole, the next window ends at its head.
            m_alignFailed = !CompleteCutFrame(q + 8, resume);
            return q + 8;
        }
        if (IsRecordTag(p)) {
            // Frames of fixed size lie between the window start and the first record.
            const uint32_t frame = std::max<uint32_t>(m_wf.FrameSizeAt(q ? q - 1 : 0), 1);
            // The odd bytes at the window start belong to a frame that is cut and are left to the
            // next window. With start 1000, a tag at 1100 and frames of 16, the remainder is 4, so
            // the walk starts at 1004 and six whole frames reach the tag. A tag in the lead bytes
            // is itself the start.
            const uint64_t at = q < start ? q : start + (q - start) % frame;
            return *resume = at;
        }
        // The boundary is two bytes past the seven of the closing tag. One that falls exactly on
        // end is passed over, since resuming there would make no progress.
        if (chnlDocs && q + 9 < end && !std::memcmp(p, "</Root>", 7) && q + 9 >= start)
            return *resume = q + 9;
    }
    // No boundary was found, so end, itself a boundary, is the anchor. With end 10000, start 6152
    // and frames of 16, 240 whole frames fit and the walk starts at 6160.
    const uint32_t frame = std::max<uint32_t>(m_wf.FrameSizeAt(end - 1), 1);
    return *resume = end - (end - start) / frame * frame;
}

// Walks the records from a boundary to end and collects audio in a local list, which joins
// m_blocks only when the whole walk succeeds. m_winAudio counts along, so each video frame gets
// its offset in the audio of the window.
bool CPlayReadBwd::WalkWindow(uint64_t walkFrom, uint64_t from, uint64_t end)
{
    SetChnlsAt(walkFrom);
    std::vector<Block> found;
    for (uint64_t pos = walkFrom; pos < end;) {
        uint8_t* p = m_buf.data() + (pos - from);
        const HvkRecStep s = m_walk.Step(p, size_t(end - pos));
        switch (s.kind) {
        case HvkRecKind::NeedMore: pos = end; break; // a cut tail: the next window holds its head
        case HvkRecKind::Damaged: g_MessErr.SetError("RB2DAMAGEDRECRD", 13); return false;
        case HvkRecKind::Video:
            if (!CheckLength(pos, s.length, m_dataEnd, "RB3RECORDLENGTH"))
                return false;
            if (pos + s.length > end) {
                if (!KeepLongFrame(pos, s.length, from, end, m_winAudio))
                    return false;
            } else if (!KeepFrame(p, s.length, pos, m_winAudio, false)) {
                return false;
            }
            pos += s.length;
            break;
        case HvkRecKind::Attach:
        case HvkRecKind::PtcStart:
        case HvkRecKind::PtcStop:
            if (!CheckLength(
                    pos, s.length, m_dataEnd, s.kind == HvkRecKind::Attach ? "RB1ATTACHLENGTH" : "RB3RECORDLENGTH"))
                return false;
            pos += s.length;
            // These records change the channel set, so mask and frame size are taken anew from the
            // position behind them.
            if (s.kind == HvkRecKind::PtcStart || s.kind == HvkRecKind::PtcStop)
                SetChnlsAt(pos);
            break;
        case HvkRecKind::MarkClear:
        case HvkRecKind::MarkSealed:
        case HvkRecKind::DataEnd: pos += 8; break;
        case HvkRecKind::Audio: {
            const uint32_t frame = m_walk.FrameSize();
            // Other records between audio frames do not split a block; only a new mask or frame
            // size does, because Feed separates a block's channels with a single layout.
            if (found.empty() || found.back().mask != m_mask || found.back().frame != frame)
                found.push_back({pos, m_mask, frame, {}});
            DecipherIfSealed(p, frame, pos);
            found.back().data.insert(found.back().data.end(), p, p + frame);
            pos += frame;
            m_winAudio += m_block;
            break;
        }
        }
    }
    // This window lies before everything queued so far, so its blocks go in front to keep stream
    // order.
    m_blocks.insert(m_blocks.begin(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return true;
}

// The caller ensures that m_blocks is not empty. A change of channel set ends the portion early,
// so less than a share may be handed on.
bool CPlayReadBwd::Feed()
{
    // The latest frames of one channel set, as much as one share of each channel.
    const uint32_t mask = m_blocks.back().mask, frame = m_blocks.back().frame;
    uint64_t need = std::max<uint32_t>(Share() / m_block, 1);
    std::vector<std::vector<uint8_t>> parts; // latest first
    while (need && !m_blocks.empty() && m_blocks.back().mask == mask && m_blocks.back().frame == frame) {
        Block& b = m_blocks.back();
        const uint64_t have = b.data.size() / frame;
        // Only the tail of an oversized block is taken. If 240 frames are needed and the last
        // blocks hold 300 and 100, the 100 go whole, then 140 from the end of the 300, and 160
        // stay queued.
        if (have > need) {
            const size_t cut = size_t((have - need) * frame);
            parts.emplace_back(b.data.begin() + long(cut), b.data.end());
            b.data.resize(cut);
            need = 0;
        } else {
            parts.push_back(std::move(b.data));
            m_blocks.pop_back();
            need -= have;
        }
    }
    for (auto& c : m_chnls)
        c.clear();
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        for (size_t f = 0; f + frame <= it->size(); f += frame) {
            uint32_t ofs = 0;
            // A frame holds one unit per set bit, lowest bit first: with mask 5, channel 0 takes
            // the first unit and channel 2 the second.
            for (uint32_t m = mask; m && ofs + m_block <= frame; m &= m - 1, ofs += m_block) {
                auto& dst = m_chnls[size_t(std::countr_zero(m))];
                dst.insert(dst.end(), it->data() + f + ofs, it->data() + f + ofs + m_block);
            }
        }
    // The walk left m_mask at the set of the window read last, which can differ from that of the
    // portion handed on.
    m_mask = mask;
    // Taken before m_apos moves, so the time given to the sink is that of the portion's late end.
    const double time = m_wf.PosToSec(m_apos);
    // An empty mask must not be used as an index, since countr_zero of 0 is 32. The position then
    // stays put.
    const uint64_t moved = mask ? m_chnls[size_t(std::countr_zero(mask))].size() : 0;
    m_apos = m_apos > moved ? m_apos - moved : 0;
    return HandChannels(mask, time);
}

// ---- video ------------------------------------------------------------------------------

uint64_t CPlayReadBwd::WalkAPos() const
{
    const uint64_t queued = QueuedFrames() * m_block;
    return m_apos > queued ? m_apos - queued : 0;
}

bool CPlayReadBwd::KeepFrame(const uint8_t* rec, uint64_t len, uint64_t xpos, uint64_t audioOfs, bool completed)
{
    if (!m_wf.play->bVideoPlay)
        return true;
    const auto f = ParseVideoRecord(rec, size_t(len), m_wf.nVerMajor * 100 + m_wf.nVerMinor);
    // A record that cannot be parsed or whose stream does not play is passed over as a success;
    // false is left for real failures, which end the walk.
    if (!f || !PlayingVideoSlot(m_wf, f->nStream))
        return true;
    auto& v = m_video[size_t(f->nStream)];
    if (!v)
        v = std::make_unique<CBackVideoFrames>(f->nStream, GetTempFolder(m_wf.Opts()));
    CBackVideoFrames::Entry e;
    e.nLen = uint32_t(len);
    e.bKey = f->bKey;
    e.nXPos = xpos;
    e.bCompleted = completed;
    e.nStream = f->nStream;
    // The record is kept as it was read; this mark tells SendRecord to decipher it or leave it
    // out.
    e.bSealed = Sealed(xpos);
    return v->Add(rec, e, audioOfs, f->dOffsetSec);
}

bool CPlayReadBwd::KeepLongFrame(uint64_t pos, uint64_t len, uint64_t from, uint64_t end, uint64_t audioOfs)
{
    if (!m_wf.play->bVideoPlay)
        return true;
    // The part in the window is there; the rest comes from the file.
    std::vector<uint8_t> rec(static_cast<size_t>(len));
    // The caller has checked the length against m_dataEnd and found that the record passes end, so
    // a part is missing and can be read.
    const size_t have = size_t(end - pos);
    std::memcpy(rec.data(), m_buf.data() + (pos - from), have);
    COneErrInfo err;
    const uint32_t want = uint32_t(len - have);
    if (m_wf.ReadFileAt(DataStart() + end, want, rec.data() + have, &err) != want) {
        g_MessErr.SetFromOneErr("UYVRRD6A4I8PXNL", &err);
        return false;
    }
    return KeepFrame(rec.data(), len, pos, audioOfs, true);
}

// The search runs even when video is not played, because the next window has to end at the head;
// KeepFrame decides whether the frame itself is kept.
bool CPlayReadBwd::CompleteCutFrame(uint64_t recEnd, uint64_t* head)
{
    // The head is the "cadr#bgn" before the trailer whose length leads to it, at most the
    // largest record back; it is searched for chunk by chunk, each overlapping the next by
    // a tag and its length.
    const uint64_t lowest = recEnd > kMaxRecord ? recEnd - kMaxRecord : 0;
    std::vector<uint8_t> chunk;
    for (uint64_t to = recEnd; to > lowest;) {
        const uint64_t at = std::max(lowest, to > kHeadChunk ? to - kHeadChunk : 0);
        // Tag and length take 12 bytes, so a head starting at to - 1 needs 11 bytes from to on.
        // The first chunk has nothing to overlap and stops at recEnd.
        chunk.resize(size_t(std::min<uint64_t>(recEnd, to + 11) - at));
        COneErrInfo err;
        if (m_wf.ReadFileAt(DataStart() + at, uint32_t(chunk.size()), chunk.data(), &err) != chunk.size()) {
            g_MessErr.SetFromOneErr("UYVRRD6A4I8PXNL", &err);
            return false;
        }
        for (uint64_t q = to; q-- > at;) {
            const uint8_t* p = chunk.data() + (q - at);
            // The tag's bytes may also occur in a picture's data, so a match counts only if its
            // length leads exactly to recEnd.
            if (q + 12 <= at + chunk.size() && !std::memcmp(p, "cadr#bgn", 8) && HvkLe::U32(p + 8) == recEnd - q) {
                std::vector<uint8_t> rec(size_t(recEnd - q));
                if (m_wf.ReadFileAt(DataStart() + q, uint32_t(rec.size()), rec.data(), &err) != rec.size()) {
                    g_MessErr.SetFromOneErr("UYVRRD6A4I8PXNL", &err);
                    return false;
                }
                *head = q;
                // The walk begins right behind this record, so its offset in the window's audio is
                // 0.
                return KeepFrame(rec.data(), rec.size(), q, 0, true);
            }
        }
        to = at;
    }
    g_MessErr.SetError("P4LRPBD263X4TKW", 13, {}, FormatStr("end=%llu", (unsigned long long)recEnd));
    return false;
}

void CPlayReadBwd::EndVideoWindow(bool keep)
{
    // Frames were kept with offsets from the walk start, whose audio position is known only now
    // that the window's blocks are queued.
    const uint64_t walkA = WalkAPos();
    for (auto& v : m_video) {
        if (!v)
            continue;
        if (keep)
            v->EndWindow([&](uint64_t ofs) { return m_wf.PosToSec(walkA + ofs); });
        else
            v->DropWindow();
    }
}

// With a need of 3840 and windows of 2000 and then 2500 bytes, the newer one is not enough, so the
// limit is the position of the older. If all of them together fall short, the window read first
// gives it, and with none read it is m_xpos.
uint64_t CPlayReadBwd::VideoLimit() const
{
    // The windows read last, as far as they hold one block share of every channel.
    const uint64_t need = uint64_t(std::max(m_wf.nChnlCnt, 1)) * Share();
    uint64_t sum = 0;
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
        sum += it->len;
        if (sum >= need)
            return it->xpos;
    }
    return m_windows.empty() ? m_xpos : m_windows.front().xpos;
}

bool CPlayReadBwd::SendRecord(const CBackVideoFrames::Entry& e, std::vector<uint8_t>& rec)
{
    const uint32_t version = m_wf.nVerMajor * 100 + m_wf.nVerMinor;
    if (e.bSealed) {
        // A locked recording shows no sealed picture.
        if (!m_unlocked)
            return true;
        DecipherVideoRecord(rec.data(), rec.size(), version, &m_crypt);
    }
    // Parsed only after deciphering, so that data pointer, size and key mark come from the plain
    // record. A frame that still counts as sealed, or whose output no longer plays, is left out
    // without an error.
    const auto f = ParseVideoRecord(rec.data(), rec.size(), version);
    CVPlayProc* slot = PlayingVideoSlot(m_wf, e.nStream);
    if (!f || f->bSealed || !slot)
        return true;
    VPlayFrame v;
    v.pData = f->pData, v.nSize = f->nSize, v.bKey = f->bKey, v.bDeliver = true, v.nFilePos = e.nXPos;
    v.dTime = e.dTime;
    if (slot->pVideo->DecodeFrame(v))
        return true;
    g_MessErr.SetError("SM8H9NW64V8H72A", 13, {},
        FormatStr("stream=%d, pos=%llu, time=%.3f", e.nStream, (unsigned long long)e.nXPos, e.dTime));
    return false;
}

// Called before each window is read, so streams are served as soon as a key frame turns up. A
// false return means that an error has been set and the play ends.
bool CPlayReadBwd::SendVideo(bool* needMore)
{
    *needMore = false;
    const uint64_t limit = VideoLimit();
    const auto send
        = [this](const CBackVideoFrames::Entry& e, std::vector<uint8_t>& rec) { return SendRecord(e, rec); };
    for (auto& v : m_video) {
        if (!v)
            continue;
        while (v->Wants(limit) && v->HasKey())
            if (!v->SendFromLastKey(send))
                return false;
        if (v->Empty() || !v->Wants(limit))
            continue;
        // Frames wait for a key frame before them.
        if (m_xpos == 0) {
            v->DropAll(); // none in the whole stream: they cannot be decoded
            continue;
        }
        const double most = m_wf.Opts().GetOptDouble("PlayBackNoKeyLimit");
        // The distance from the latest waiting frame back to the audio reached so far. With a
        // limit of 10, a frame at 95.0 s and reading down to 84.5 s, it is 10.5 and the play
        // fails.
        const double searched = v->Frames().back().dTime - m_wf.PosToSec(WalkAPos());
        if (searched > most) {
            g_MessErr.SetError("B2MW9ICBVCWMLKE", 13, CodecStrF(IDS_PB_NO_KEY_FRAME, most),
                FormatStr("stream=%d, pos=%llu", v->Frames().back().nStream, (unsigned long long)m_xpos));
            return false;
        }
        *needMore = true;
    }
    return true;
}

void CPlayReadBwd::ReleaseVideo()
{
    // Release is a method of the kept object, not of unique_ptr: the entries of m_video stay and
    // are used again after the next Start.
    for (auto& v : m_video)
        if (v)
            v->Release();
}

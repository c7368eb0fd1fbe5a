/*
 * Splits the chosen intervals of a recording, in one pass, into a temporary sample file per
 * selected channel and a frame file with an entry list per selected video stream. Run reads block
 * after block; Parse steps through the records and hands them to Audio, Layout or Video, and
 * FlushChannels then writes the collected samples. The clock is m_firstBytes, the audio bytes
 * already taken for the lowest selected channel, so a frame's time depends on the audio before it.
 * Feed copies the recorded bytes alongside into the native-information file, with m_feed marking
 * how far that copy has come.
 */
#include "ExpMediaSplit.h"

#include "CryptData.h"
#include "ErrTexts.h"
#include "ExpCadrExt.h"
#include "ExpDataProc.h"
#include "File64.h"
#include "FileException.h"
#include "FpsMeterInterpolate.h"
#include "HvkInBand.h"
#include "HvkPtc.h"
#include "LeBytes.h"
#include "MFWriter.h"
#include "MessError.h"
#include "Mp4HvkNWr.h"
#include "OneErrInfo.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"
#include "SealArea.h"
#include "WorkBook.h"
#include "WorkPtc.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kFeedPiece = 65535;
// The longest channel-layout record taken; longer ones are damage.
constexpr uint32_t kMaxPtcRecord = 16u << 20;
constexpr uint32_t kNoSeqHeader = 0x8004022Bu;

// Isolates the lowest set bit: 12 (1100 binary) gives 4, and 0 gives 0.
uint32_t LowestBit(uint32_t m)
{
    return m & (~m + 1);
}

// Milliseconds rounded to a tenth first, as the recorded times always were.
int32_t RoundMs(double x)
{
    // An exact half goes down: 12.5 becomes 125, then 12.99, then 12, while 12.6 becomes 126, then
    // 13.09, then 13.
    return int32_t(std::trunc(std::trunc(x * 10 + 0.49) / 10 + 0.49));
}

} // namespace

// One read of the data stream and how far its parse got.
struct CExpMediaSplit::Block {
    uint64_t p = 0; // data position of buf[0]
    size_t have = 0;
    bool atEnd = false;
    // The interval's begin and end, and the position from which key frames may be taken for the
    // video lead-in; k can lie before b.
    uint64_t b = 0, e = 0, k = 0;
    uint64_t next = 0; // where the next read starts
    bool stop = false; // the parse of this block ended (a record read past it)
    std::vector<uint8_t> buf;
};

CExpMediaSplit::CExpMediaSplit(CExpDataProc& proc, Exp::_MediaSplitPrm& prm) : m_proc(proc), m_prm(prm) { }

CExpMediaSplit::~CExpMediaSplit() = default;

// Length of a video record's header: a fixed part, an extension that grows with the version, and
// four bytes of stated frame length. Version 1700 gives 20 + 5 + 4 = 29, version 400 gives 34 + 1
// + 4 = 39.
uint32_t CExpMediaSplit::HeaderLen() const
{
    if (m_version < 600)
        return 34 + (m_version < 500 ? 1 : 2) + 4;
    return 20 + (m_version < 1000 ? 2 : m_version < 1700 ? 3 : 5) + 4;
}

// Output time, not recording time: m_firstBytes runs on across intervals, so the gaps between them
// do not count.
double CExpMediaSplit::OutSec() const
{
    return WFmtBytesToSec(m_fmt, int64_t(m_firstBytes), -1);
}

bool CExpMediaSplit::IsSealed(uint64_t q) const
{
    return std::any_of(
        m_sealed.begin(), m_sealed.end(), [q](const BookArea& a) { return a.HasData(q) && a.IsSealed(); });
}

// Sets the channels present at data position q and the size of one interleaved audio frame. Two
// present channels with a block of 2 bytes make a frame of 4; with no channel present the frame
// still counts as one block, so its size never becomes zero.
void CExpMediaSplit::PresentAt(uint64_t q)
{
    const uint32_t part = m_variable && m_proc.Ptc() ? m_proc.Ptc()->GetChnlMaskAt(q) : 0;
    m_present = HvkFrameChnlMask(m_proc.GetBaseMask(), part);
    m_frame = m_block * uint32_t(std::max(std::popcount(m_present), 1));
}

// Resolves the channel and stream selection and creates the temporary files. Returns 1 when the
// pass can start and -1 on failure.
int CExpMediaSplit::Prepare()
{
    CMessError& err = m_proc.Err();
    m_fmt = m_proc.GetWaveFmt();
    m_version = m_proc.GetVersion();
    m_block = m_proc.GetBlockSize();
    if (!m_fmt || !m_block || m_prm.bgn.size() != m_prm.end.size()) {
        err.SetError("Q3N8WZK1TY6RDV0", 87, {}, FormatStr("intervals=%zu", m_prm.bgn.size()));
        return -1;
    }
    // A mask of -1 selects all channels; otherwise bits that the recording does not have drop out
    // here.
    for (uint32_t bit : m_proc.GetChnlList())
        if (m_prm.chnlMask == -1 || (uint32_t(m_prm.chnlMask) & bit))
            m_selected |= bit;
    if (!m_selected) {
        err.SetError("F7WQ1NDZ0KXT4RB", 87, "No channel of the recording is selected for the export.",
            FormatStr("mask=0x%X", uint32_t(m_prm.chnlMask)));
        return -1;
    }
    // The lowest selected channel serves as the clock, so its samples alone advance the output
    // time.
    m_first = LowestBit(m_selected);
    m_work = WFmtDup(m_prm.workFmt ? m_prm.workFmt : m_fmt);
    // One file per selected channel in ascending bit order; Audio relies on this order to find the
    // index.
    for (int i = 0; i < std::popcount(m_selected); ++i) {
        m_chnl.push_back(m_proc.NewTempFile("CSYGA9RN2YR5AAI"));
        if (!m_chnl.back())
            return -1;
    }
    m_chnlBuf.resize(m_chnl.size());
    const int videos = m_proc.HasVideo() ? m_proc.GetVideoCnt() : 0;
    // Sized for all streams of the recording, so the stream number is the index; a stream that is
    // not selected has a null file.
    m_lists.resize(size_t(videos));
    m_frameFiles.resize(size_t(videos));
    m_streams.resize(size_t(videos));
    for (int s = 0; s < videos && s < 32; ++s)
        if (m_prm.streamMask & (1u << s)) {
            m_frameFiles[size_t(s)] = m_proc.NewTempFile("J4W9TB2KQ8ZXR1N");
            if (!m_frameFiles[size_t(s)])
                return -1;
        }
    // More channel slots than base channels means that channels come and go, so the layout has to
    // be looked up by position.
    m_variable = m_proc.GetChnlList().size() != size_t(m_proc.GetBaseCnt());
    // 150 ms of every channel slot, in whole frames.
    const uint32_t slotCount = uint32_t(std::max<size_t>(m_proc.GetChnlList().size(), 1));
    // At 16000 bytes per second and a block of 2 this is 2400 bytes per channel; four slots make
    // reads of 9600.
    const uint32_t perChnl = std::max<uint32_t>(m_fmt->nAvgBytesPerSec * 15 / 100 / m_block, 1) * m_block;
    m_readSize = std::max<uint32_t>(perChnl * slotCount, 4096);
    m_sealed = m_proc.Book() ? m_proc.Book()->GetSealMapCopy() : std::vector<BookArea> {};
    if (m_prm.decipher)
        m_key = m_prm.password;
    return 1;
}

// Copies the recorded bytes from m_feed up to upto as own data. Positions are file offsets, so
// callers add the data offset to a data position. Asking for a point already passed does nothing,
// and m_feed moves after each written piece, so no byte is copied twice.
bool CExpMediaSplit::Feed(uint64_t upto, const char* site)
{
    if (!m_prm.native || upto <= m_feed)
        return true;
    std::vector<uint8_t> piece;
    while (m_feed < upto) {
        const uint32_t n = uint32_t(std::min<uint64_t>(kFeedPiece, upto - m_feed));
        piece.resize(n);
        uint32_t got = 0;
        if (!m_proc.ReadFile(m_feed, piece.data(), n, &got)) {
            m_proc.Err().AddPoint(site);
            return false;
        }
        if (got != n) {
            m_proc.Err().SetError(
                site, 38, "The recording's data ends early.", FormatStr("at %llu", (unsigned long long)(m_feed + got)));
            return false;
        }
        if (!m_prm.native->WriteOwnData(piece.data(), n)) {
            m_proc.Err().SetError(site, 13, "The native-information file cannot be written.");
            return false;
        }
        m_feed += n;
    }
    return true;
}

// Appends exactly n bytes to into, keeping what it already holds; a short read is an error.
bool CExpMediaSplit::ReadAt(uint64_t q, std::vector<uint8_t>& into, uint32_t n)
{
    const size_t at = into.size();
    into.resize(at + n);
    uint32_t got = 0;
    if (!m_proc.ReadData(q, into.data() + at, n, &got))
        return false;
    if (got != n) {
        m_proc.Err().SetError("4LPPFMEFWB3K75L", 30, "The recording's data ends early.",
            FormatStr("at %llu", (unsigned long long)(q + got)));
        return false;
    }
    return true;
}

// Returns 1 when finished, 0 when BeforeBlock or EndPass stops the pass, and a negative value on
// failure; a result other than 1 from ExpEndSegment is passed on as it is.
int CExpMediaSplit::Run()
{
    int res = Prepare();
    if (res != 1)
        return res;
    // All intervals are checked before the first block is read, so a bad one fails the export
    // before any data is processed. The total includes the video lead-in, which keeps the
    // percentage in step with the reads.
    uint64_t total = 0;
    for (size_t i = 0; i < m_prm.bgn.size(); ++i) {
        const uint64_t b = m_prm.bgn[i], e = m_prm.end[i];
        const uint64_t from = std::min(b, i < m_prm.key.size() ? m_prm.key[i] : b);
        if (b > e || e > m_proc.GetDataEnd()) {
            m_proc.Err().SetError("M8YB3TFQ0ZLW5KE", 87, "The export interval lies outside the recording.",
                FormatStr("[bpX/epX=%llu/%llu] data=%llu", (unsigned long long)b, (unsigned long long)e,
                    (unsigned long long)m_proc.GetDataEnd()));
            return -1;
        }
        total += e - from;
    }
    m_proc.BeginPass();
    uint64_t done = 0;
    for (size_t i = 0; i < m_prm.bgn.size() && res == 1; ++i) {
        const uint64_t b = m_prm.bgn[i], e = m_prm.end[i];
        const uint64_t k = i < m_prm.key.size() ? m_prm.key[i] : b;
        // Reading starts at the key position if that lies earlier, since the video at b may depend
        // on frames before it.
        const uint64_t from = std::min(b, k);
        uint64_t p = from;
        // Kept for Video, which does not let a time correction move a frame back to or before the
        // start of its interval.
        m_intervalStartBytes = m_firstBytes;
        // The spans open with the layout at b, not at the lead-in; the loop below sets the layout
        // again for the position it reads.
        PresentAt(b);
        if (m_prm.spans)
            for (auto& sp : *m_prm.spans)
                sp.AddBegin(int32_t(m_present), OutSec());
        // What was decoded before a cut is of no use after it, so each stream waits for a new key
        // frame.
        for (auto& st : m_streams)
            st.started = false;
        if (!Feed(m_proc.GetDataOffset() + from, "X9Y3IY3YXJ16HY0"))
            return -1;
        Block blk;
        blk.b = b, blk.e = e, blk.k = k;
        while (p < e && res == 1) {
            if (!m_proc.BeforeBlock(CExpDataProc::Percent(done + (p - from), total)))
                return 0;
            // Parse needs the right frame size from the first byte, and after a jump or an ended
            // segment the layout may differ.
            PresentAt(p);
            const uint32_t want = uint32_t(std::min<uint64_t>(m_readSize, e - p));
            blk.buf.resize(want);
            uint32_t got = 0;
            if (!m_proc.ReadData(p, blk.buf.data(), want, &got)) {
                m_proc.Err().AddPoint("VP4TJ4MZBRSBDL6");
                return -1;
            }
            if (got == 0) {
                m_proc.Err().SetError("4LPPFMEFWB3K75L", 30, "The recording's data ends early.",
                    FormatStr("at %llu of %llu", (unsigned long long)p, (unsigned long long)e));
                return -1;
            }
            blk.p = p, blk.have = got, blk.atEnd = p + got >= e, blk.next = p, blk.stop = false;
            const int pr = Parse(blk);
            if (pr < 0)
                return pr;
            // The samples must be in the files before ExpEndSegment takes them over below.
            if (!FlushChannels())
                return -1;
            // Capped at the interval's end, because a record may reach past it.
            if (!Feed(m_proc.GetDataOffset() + std::min(blk.next, e), "H9E3D98FVH5AHUG"))
                return -1;
            // The layout record that ended the segment is read again from blk.next. If it touches
            // a selected channel, Layout lets it pass only once the first channel's file is empty,
            // so ExpEndSegment has to leave it that way.
            if (pr == 2) {
                const int s = m_proc.ExpEndSegment(m_chnl, m_mixed, m_work.get());
                if (s < 0)
                    m_proc.Err().AddPoint("OKTRVF3MW6S93RU");
                if (s != 1)
                    return s;
                p = blk.next;
                continue;
            }
            // No progress means an incomplete rest: it is dropped at the interval's end and counts
            // as damage anywhere else, where the loop would otherwise read the same bytes forever.
            if (blk.next == p) {
                if (blk.atEnd)
                    break;
                m_proc.Err().SetError("K1DV8QZT4MXW7NE", 13, "The recording's data is damaged.",
                    FormatStr("record at %llu", (unsigned long long)p));
                return -1;
            }
            p = blk.next;
        }
        done += e - from;
        if (m_prm.spans)
            for (auto& sp : *m_prm.spans)
                sp.AddEnd(-1, OutSec());
    }
    if (!m_proc.EndPass())
        return 0;
    m_seconds = uint32_t(OutSec());
    // Whatever follows the last interval is copied too, so the native-information file covers the
    // recording to its end.
    if (m_prm.native) {
        uint64_t len = 0;
        if (!m_proc.FileLength(&len) || !Feed(len, "D72AF08EJAFNUJX"))
            return -1;
    }
    return 1;
}

// Handles the records of one block and leaves the start of the next read in blk.next. Returns 1
// when the block is done, 2 when the segment must end before the record at blk.next, and a
// negative value on failure. The walker lives for one block, so a record cut off by the block's
// end is read again from its start.
int CExpMediaSplit::Parse(Block& blk)
{
    CHvkRecWalk walk(uint32_t(m_version), m_proc.HasVideo(), m_frame);
    const uint32_t h = HeaderLen();
    const uint64_t dataEnd = m_proc.GetDataEnd();
    size_t at = 0;
    auto damaged = [&](uint64_t q, uint64_t len) {
        m_proc.Err().SetError("K1DV8QZT4MXW7NE", 13, "The recording's data is damaged.",
            FormatStr("record at %llu, length %llu", (unsigned long long)q, (unsigned long long)len));
        return -1;
    };
    while (at < blk.have && !blk.stop) {
        const size_t rem = blk.have - at;
        // A record header may be cut off here; unless the interval ends, the rest is read again
        // with more data behind it.
        if (rem < std::max<size_t>(16, h) && !blk.atEnd)
            break;
        const uint64_t q = blk.p + at;
        // Layout may have changed the frame size since the last step.
        walk.SetFrameSize(m_frame);
        const HvkRecStep st = walk.Step(blk.buf.data() + at, rem);
        if (st.kind == HvkRecKind::NeedMore) {
            if (blk.atEnd)
                at = blk.have; // a partial frame at the end of the interval is dropped
            break;
        }
        // Audio is exempt from the length check, as an incomplete last frame is dropped further
        // down.
        if (st.kind == HvkRecKind::Damaged || (st.kind != HvkRecKind::Audio && q + st.length > dataEnd))
            return damaged(q, st.length);
        if (st.kind == HvkRecKind::DataEnd) {
            at = blk.have;
            // Jumping to the interval's end makes Run's loop finish without reading the remainder.
            blk.next = blk.e;
            blk.stop = true;
            break;
        }
        if (st.kind == HvkRecKind::Video && m_prm.streamMask && !m_streams.empty()) {
            if (rem < h)
                break; // read again with the whole header
            const int v = Video(blk, at, st.length);
            if (v < 0)
                return v;
            // When the record reaches past the block, Video has already set blk.next behind it.
            if (!blk.stop)
                at += size_t(st.length);
            continue;
        }
        // Stepped over without reading the part beyond the block; this includes video when no
        // stream is exported.
        if (st.kind == HvkRecKind::Attach || st.kind == HvkRecKind::Video) {
            if (at + st.length > blk.have) {
                blk.next = std::min(blk.e, q + st.length);
                blk.stop = true;
                break;
            }
            at += size_t(st.length);
            continue;
        }
        if (st.kind == HvkRecKind::MarkClear || st.kind == HvkRecKind::MarkSealed) {
            at += 8;
            continue;
        }
        if (st.kind == HvkRecKind::PtcStart || st.kind == HvkRecKind::PtcStop) {
            if (st.payloadLen > kMaxPtcRecord)
                return damaged(q, st.length);
            const uint8_t* item = st.payload;
            std::vector<uint8_t> whole;
            // The payload is not wholly in the block. If the record is not at the start, the next
            // read begins with it; if it is, a further read would not help either.
            if (!item) {
                if (at > 0)
                    break; // read again from the record
                // Longer than a read block: the record is read directly.
                if (!ReadAt(q + 12, whole, st.payloadLen))
                    return -1;
                item = whole.data();
            }
            const int l = Layout(blk, at, st.kind == HvkRecKind::PtcStart, item, st.payloadLen, q);
            if (l < 0)
                return l;
            if (l == 2) {
                blk.next = q; // read again once the segment has ended
                return 2;
            }
            if (at + st.length > blk.have) {
                blk.next = q + st.length;
                blk.stop = true;
                break;
            }
            at += size_t(st.length);
            continue;
        }
        if (rem < m_frame) {
            if (blk.atEnd)
                at = blk.have;
            break;
        }
        // Samples are collected in memory here and reach the files in FlushChannels.
        Audio(blk, at, q);
        at += m_frame;
    }
    // Everything up to at was consumed; an unfinished record after it opens the next read.
    if (!blk.stop)
        blk.next = blk.p + at;
    return 1;
}

// Deals one interleaved frame out to the buffers of the selected channels. Sealed frames are left
// out unless deciphering is on; since m_firstBytes then stands still, they take up no output time.
void CExpMediaSplit::Audio(Block& blk, size_t at, uint64_t q)
{
    const bool sealed = IsSealed(q);
    if (sealed && !m_prm.decipher) {
        m_skippedSeal = true;
        return;
    }
    if (q < blk.b)
        return; // read for the video lead-in only
    const uint8_t* frame = blk.buf.data() + at;
    if (sealed) {
        // Deciphered into a buffer of its own: the block keeps the recorded bytes, which is
        // what the native-information file must hold.
        m_plain.resize(m_frame);
        // The context is set up anew for each frame, so no cipher state carries over from one to
        // the next.
        CryptDataCtx ctx {};
        CryptData_Init(&ctx);
        CryptData_SetKey(&ctx, std::string_view(m_key));
        CryptData_Crypt(&ctx, frame, m_plain.data(), int32_t(m_frame));
        frame = m_plain.data();
    }
    uint32_t ofs = 0;
    // Blocks lie in ascending order of the present bits. With present 1011, selected 1010 (binary)
    // and a block of 2, offset 0 is passed over, offset 2 goes to buffer 0 and offset 4 to buffer
    // 1.
    for (uint32_t m = m_present; m && ofs + m_block <= m_frame; m &= m - 1, ofs += m_block) {
        const uint32_t bit = LowestBit(m);
        if (!(bit & m_selected))
            continue;
        auto& cb = m_chnlBuf[size_t(std::popcount(m_selected & (bit - 1)))];
        cb.insert(cb.end(), frame + ofs, frame + ofs + m_block);
        if (bit == m_first)
            m_firstBytes += m_block;
    }
}

bool CExpMediaSplit::FlushChannels()
{
    try {
        for (size_t i = 0; i < m_chnlBuf.size(); ++i) {
            auto& b = m_chnlBuf[i];
            if (b.empty())
                continue;
            m_chnl[i]->SeekToEnd64();
            m_chnl[i]->Write(b.data(), uint32_t(b.size()));
            // Cleared after a successful write; the vector keeps its memory for the next block.
            b.clear();
        }
    } catch (CFileException* e) {
        m_proc.Err().SetFileError("J8PDHGV5IFSWNJN", e);
        delete e;
        return false;
    }
    return true;
}

// Applies a channel start or stop record. Returns 2, with nothing changed, when the segment
// already holds audio and a selected channel is affected: the channel files must stay of one
// layout. Returns 1 once the new layout is in force and -1 on failure.
int CExpMediaSplit::Layout(Block& blk, size_t at, bool start, const uint8_t* item, uint32_t len, uint64_t q)
{
    const size_t first = size_t(std::popcount(m_selected & (m_first - 1)));
    uint64_t firstLen = 0;
    try {
        firstLen = m_chnl[first]->GetLength64();
    } catch (CFileException* e) {
        m_proc.Err().SetFileError("J8PDHGV5IFSWNJN", e);
        delete e;
        return -1;
    }
    if (!m_chnlBuf[first].empty() || firstLen) {
        const HvkWaveFields wf {m_fmt->nSamplesPerSec, m_fmt->nAvgBytesPerSec, m_fmt->nBlockAlign};
        HvkPtcItem parsed;
        COneErrInfo e;
        if (!CHvkPtc::ParseItem(uint32_t(m_version), wf, item, len, parsed, &e)) {
            m_proc.Err().SetFromOneErr("2C4D3WRJTVP41KL", &e);
            return -1;
        }
        // A change among unselected channels alters the frame size but not the exported files, so
        // the segment goes on.
        if (uint32_t(parsed.nChnlMask) & m_selected)
            return 2;
    }
    // The new layout applies from behind the record's 12-byte header and its payload.
    const uint64_t after = q + 12 + len;
    PresentAt(after);
    if (m_prm.spans && q >= blk.b) {
        const double t = OutSec();
        // A start passes the channels now present, a stop those now absent, both at the current
        // output time.
        for (auto& sp : *m_prm.spans)
            start ? sp.AddBegin(int32_t(m_present), t) : sp.AddEnd(int32_t(~m_present), t);
    }
    (void)at;
    return 1;
}

// Takes one video record of length w: collects its frame data, decides whether the frame is
// wanted, gives it a time and stores it. Unwanted frames also return 1, after blk.next has been
// set if the record reaches past the block.
int CExpMediaSplit::Video(Block& blk, size_t at, uint64_t w)
{
    const uint32_t h = HeaderLen();
    const uint64_t q = blk.p + at;
    const uint8_t* rec = blk.buf.data() + at;
    if (w < uint64_t(h) + 8) {
        // No room for frame data: stepped over whole.
        if (at + w > blk.have)
            blk.next = q + w, blk.stop = true;
        return 1;
    }
    const uint32_t si = m_version < 600 ? 34 : 20;
    Exp::_CadrExt ext;
    GetCadrExt(ext, rec + si, m_version);
    const uint32_t stated = LeU32(rec, si + (h - si - 4));
    // Either way n is what lies between the header and the last 8 bytes: a header of 29 and a
    // record of 1037 give 1000.
    const uint64_t n = w == uint64_t(h) + stated + 8 ? stated : w - h - 8;
    const uint64_t dq = q + h;
    // The native file needs the record's header before Bookkeeping adds the frame data by another
    // route.
    if (m_prm.native && dq > blk.b && !Feed(m_proc.GetDataOffset() + dq, "07I7OAAVKPJHA8Z"))
        return -1;
    // The frame data; a record reaching past the block is completed by one direct read.
    m_frameBuf.clear();
    const size_t inBlock = size_t(std::min<uint64_t>(n, blk.have - std::min<size_t>(blk.have, at + h)));
    m_frameBuf.assign(rec + h, rec + h + inBlock);
    if (inBlock < n && !ReadAt(dq + inBlock, m_frameBuf, uint32_t(n - inBlock)))
        return -1;
    if (at + w > blk.have)
        blk.next = q + w, blk.stop = true;
    // An empty frame breaks the sequence for all streams; each resumes at its next key frame.
    if (n == 0) {
        for (auto& st : m_streams)
            st.started = false;
        return 1;
    }
    const bool sealed = IsSealed(q);
    if (sealed && !m_prm.decipher)
        return 1;
    const int s = ext.stream;
    if (s >= 32 || !(m_prm.streamMask & (1u << s)))
        return 1;
    if (size_t(s) >= m_streams.size())
        return 1;
    Stream& st = m_streams[size_t(s)];
    const bool key = ext.key == 1;
    // Without its key frame a frame cannot be decoded, and nothing before the key position belongs
    // to the lead-in.
    if ((!st.started && !key) || q < blk.k)
        return 1;
    if (sealed) {
        CryptDataCtx ctx {};
        CryptData_Init(&ctx);
        CryptData_SetKey(&ctx, std::string_view(m_key));
        // Deciphering in place is possible because m_frameBuf is a copy; the block keeps the
        // recorded bytes.
        CryptData_CryptInPlace(&ctx, m_frameBuf.data(), int32_t(n));
    }
    if (key)
        st.started = true;
    Exp::_SrcCadrInf inf;
    inf.key = key ? 1 : 0;
    // Lead-in frames are stored like the others but marked as skipped and given no output time.
    if (q < blk.b) {
        inf.skip = 1;
    } else {
        const double t = OutSec();
        if (!m_prm.multiStream) {
            ++st.frames;
            if (m_prm.fps)
                m_prm.fps->AddFrame(uint32_t(s), t);
        }
        int32_t time = RoundMs(t * 1000);
        // The correction applies if the time stays positive and after the interval's start. With a
        // start of 2000 and a time of 2040, -30 gives 2010, while -50 would give 1990 and is
        // ignored.
        if (m_version >= 1700 && std::abs(int(ext.timeCorrMs)) < time) {
            const double startSec = WFmtBytesToSec(m_fmt, int64_t(m_intervalStartBytes), -1);
            if (time + ext.timeCorrMs > RoundMs(startSec * 1000))
                time += ext.timeCorrMs;
        }
        if (time == 0 && t == 0)
            time = 5;
        // Times must rise strictly within a stream: two frames before any audio get 5 and 6.
        if (st.lastTime != 0 && st.lastTime >= time)
            time = st.lastTime + 1;
        st.lastTime = time;
        inf.time = time;
    }
    inf.size = uint32_t(n);
    try {
        CFile64& f = *m_frameFiles[size_t(s)];
        // The length before the write is where this frame begins; the entry finds it again by pos
        // and size.
        inf.pos = int64_t(f.GetLength64());
        f.SeekToEnd64();
        f.Write(m_frameBuf.data(), uint32_t(n));
    } catch (CFileException* e) {
        m_proc.Err().SetFileError("J8PDHGV5IFSWNJN", e);
        delete e;
        return -1;
    }
    if (m_prm.multiStream) {
        // Runs before the entry joins the list, as it may still mark the frame skipped or set
        // headLen. The position passed is the end of the frame data, without the record's last 8
        // bytes.
        const int b = Bookkeeping(s, inf, sealed, m_proc.GetDataOffset() + q + w - 8);
        if (b != 1)
            return b;
    }
    if (key && m_prm.seqHeaders && size_t(s) < m_prm.seqHeaders->heads.size()
        && m_prm.seqHeaders->heads[size_t(s)].data.empty())
        LearnSeqHeader(s);
    m_lists[size_t(s)].push_back(inf);
    if (!inf.skip)
        st.skipCount = 0;
    else if (inf.time != Exp::_SrcCadrInf::kNoTime) {
        // Start and count of the current run of skipped frames with a time; Bookkeeping uses them
        // to judge the next key frame.
        if (!st.skipCount)
            st.skipFirst = inf.time;
        ++st.skipCount;
    }
    return 1;
}

// Prepares a frame for being passed on without re-encoding: compares parameter sets, settles what
// is skipped and hands the frame to the native-information file. Returns 1, or -1 on failure.
int CExpMediaSplit::Bookkeeping(int s, Exp::_SrcCadrInf& inf, bool sealed, uint64_t recEnd)
{
    const uint32_t bit = 1u << s;
    const uint8_t* data = m_frameBuf.data();
    const uint32_t n = inf.size;
    const double sec = inf.time == Exp::_SrcCadrInf::kNoTime ? 0.0 : inf.time / 1000.0;
    Stream& st = m_streams[size_t(s)];
    if (inf.key && (m_prm.probeMask & bit) && m_prm.testHeads && size_t(s) < m_prm.testHeads->size()
        && !(*m_prm.testHeads)[size_t(s)].data.empty()) {
        uint32_t off = 0, len = 0;
        if (!FindH264SeqHeader(data, n, &off, &len)) {
            m_proc.Err().SetError("1BHHSH2OSQ0QS39", 13, {}, FormatStr("id=%d, tm=%0.3f", s, sec));
            return -1;
        }
        // On a match the stream's probe bit is cleared and its frames are processed further below;
        // otherwise the bit stays and the function returns early. The test head is emptied
        // afterwards, so each stream is compared once.
        if ((*m_prm.testHeads)[size_t(s)].IsEqual(data, n))
            m_prm.probeMask &= ~bit;
        else if (m_proc.GetLog())
            m_proc.GetLog()->Print(0, "ExpMedia vch[%d]: soft and hard H264 head are not equal\r\n", s);
        (*m_prm.testHeads)[size_t(s)] = Exp::_SeqHead();
    }
    if (m_prm.reencode || (m_prm.probeMask & bit))
        return 1;
    if (inf.key) {
        // A key frame soon after a run of skipped frames is skipped as well: a run of 6 begun at
        // 5000 ms takes a key frame at 5600 with it, but not one at 6200.
        if (st.skipCount > 0 && inf.time - st.skipFirst < 1000 && st.skipCount < 10)
            inf.skip = 1;
        else
            st.keySkipped = inf.skip != 0;
    } else if (st.keySkipped) {
        // Frames that depend on a skipped key frame cannot be decoded, so they share its fate.
        inf.skip = 1;
    }
    if (inf.key) {
        // The location is found once and then used for all streams; offset 4 and length 30 give a
        // headLen of 34, capped at the frame size.
        if (m_seqOffset < 0) {
            uint32_t off = 0, len = 0;
            if (!FindH264SeqHeader(data, n, &off, &len)) {
                m_proc.Err().SetError("CBJUHUWVAV8KISF", kNoSeqHeader, {},
                    FormatStr(
                        "VidInd=%d, tm=%0.3f\r\n%s", s, sec, BinToHexText(data, std::min<int64_t>(n, 400)).c_str()));
                return -1;
            }
            m_seqOffset = off, m_seqLength = len;
        }
        inf.headLen = uint16_t(std::min<uint64_t>(uint64_t(m_seqOffset) + m_seqLength, n));
    }
    // A deciphered frame stays out of the native-information file: the recorded bytes reach
    // it as own data.
    if (!m_prm.native || inf.skip || st.keySkipped || sealed)
        return 1;
    const uint32_t head = inf.key ? inf.headLen : 0;
    if (head && !m_prm.native->WriteOwnData(data, head)) {
        m_proc.Err().SetError("OE7LAGEY1FYVUAL", 13, "The native-information file cannot be written.");
        return -1;
    }
    // The list does not hold this frame yet, so its size is the index the frame is about to get.
    if (!m_prm.native->WriteFrame(s, int(m_lists[size_t(s)].size()), data + head, n - head)) {
        m_proc.Err().SetError("OMXMMPO5NWK8NZN", 13, "The native-information file cannot be written.",
            BinToHexText(data + head, std::min<int64_t>(n - head, 400)));
        return -1;
    }
    // The frame data is already accounted for, so the next Feed resumes with the record's last 8
    // bytes instead of copying the frame again.
    m_feed = recEnd;
    return 1;
}

// Stores the stream's parameter sets, taken from the location Bookkeeping found if that fits this
// frame, else by a search. If the search fails the entry stays empty, and Video tries again at the
// next key frame.
void CExpMediaSplit::LearnSeqHeader(int s)
{
    const uint8_t* data = m_frameBuf.data();
    const uint32_t n = uint32_t(m_frameBuf.size());
    uint32_t off = 0, len = 0;
    if (m_seqOffset >= 0 && uint64_t(m_seqOffset) + m_seqLength <= n)
        off = uint32_t(m_seqOffset), len = m_seqLength;
    else if (!FindH264SeqHeader(data, n, &off, &len))
        return;
    auto& head = m_prm.seqHeaders->heads[size_t(s)];
    head.data.assign(data + off, data + off + len);
    if (m_proc.GetLog())
        m_proc.GetLog()->Print(0, "ExpMedia vch[%d]: H264 head seq found: offs=%u, len=%u\r\n", s, off, len);
}

/*
 * Scans one recording block by block for framing tags, keeps channel, audio and chunk state as it
 * goes, and ends with a result code and result bits. Run calls Body, then Finish. Body opens the
 * files, checks the 16-byte header, walks the blocks and runs the closing phases; stops and
 * failures reach it as exceptions and become 0 or -1. In the walk, ScanBlock finds a tag,
 * HandleTag checks that its record lies whole in m_buf, and a handler updates the state that later
 * records are measured against. Stop and Hold take effect in TestStop, called for every block and
 * tag.
 */
#include "FileAnalyzProc.h"

#include "FileException.h"
#include "MessError.h"
#include "STLHelper.h"
#include "XMLBase.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>

namespace {

constexpr const char* kAnalyzSeparator = "============================================================\r\n";
// The system error code of a read that returned nothing.
constexpr uint32_t kErrReadFault = 30;

} // namespace

// The floor of 64 keeps the divisor m_nBlockSize - 10 above zero and leaves a block larger than
// the 32-byte tail that ScanBlock hands on to the next one.
CFileAnalyzProc::CFileAnalyzProc(AnalyzInputs inputs, PostFn post, uint32_t runId, CMessError& err, uint32_t blockSize)
    : m_in(std::move(inputs)),
      m_post(std::move(post)),
      m_nRunId(runId),
      m_err(err),
      m_nBlockSize(std::max<uint32_t>(blockSize, 64))
{ }

CFileAnalyzProc::~CFileAnalyzProc()
{
    Stop();
    // Clears the hold under the lock, so a worker that has tested its condition but not yet begun
    // to wait still gets the wake-up.
    Hold(false);
    Join();
}

void CFileAnalyzProc::Start()
{
    // Assigning to a std::thread that is still joinable would terminate the program, so a second
    // call does nothing until the first thread is joined.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
}

void CFileAnalyzProc::Stop()
{
    m_bStop.store(true);
    m_holdCond.notify_all();
}

void CFileAnalyzProc::Hold(bool hold)
{
    {
        std::lock_guard<std::mutex> g(m_holdLock);
        m_bHold = hold;
    }
    if (!hold)
        m_holdCond.notify_all();
}

void CFileAnalyzProc::Join()
{
    // The post function runs on the worker, so an owner may land here from inside a callback; a
    // thread joining itself would deadlock.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void CFileAnalyzProc::TestStop()
{
    {
        std::unique_lock<std::mutex> g(m_holdLock);
        // A stop ends the wait even while the hold is still set, so a held worker can be stopped
        // without being released first.
        m_holdCond.wait(g, [this] { return !m_bHold || m_bStop.load(); });
    }
    if (m_bStop.load())
        throw Aborted {};
}

void CFileAnalyzProc::Post(uint32_t msg, intptr_t w, intptr_t l)
{
    if (m_post)
        m_post(msg, w, l, m_nRunId);
}

void CFileAnalyzProc::PostProgress(intptr_t block)
{
    Post(WMUSER_AnalyzProgress, block, 0);
}

void CFileAnalyzProc::WriteLog(const std::string& text)
{
    // Without an open log the text is dropped, so the walk and its verdicts run the same way when
    // no report was asked for.
    if (m_log.IsOpen() && !text.empty())
        m_log.Write(text);
}

int CFileAnalyzProc::Run()
{
    Body();
    Finish();
    // Read again here because Finish can still turn a good result into -1.
    return m_nRunResult.load();
}

void CFileAnalyzProc::Body()
{
    // Stays -1 until the last step of the try block is reached. A header that is too short also
    // ends in 1: the run is done, and the finding is carried by the result bits.
    int result = -1;
    try {
        m_buf.assign(m_nBlockSize, 0);
        m_cap.assign(4096, 0);
        OpenFiles();
        m_nSrcLen = int64_t(m_src.GetLength64());
        m_src.SeekToBegin64();
        // An estimate of the number of blocks, since the step back varies. With blocks of 524288,
        // a file of 1048576 bytes gives 1048576 / 524278 + 1 = 3.
        Post(WMUSER_AnalyzRange, 0, intptr_t(m_nSrcLen / int64_t(m_nBlockSize - 10) + 1));
        if (ReadHeader()) {
            Walk();
            RunPhases();
        }
        result = 1;
    } catch (Aborted&) {
        result = 0;
        try {
            WriteLog("User aborted!\r\n");
            m_log.Flush();
        } catch (CFileException* e) {
            m_err.SetFileError("ANZ7ABORTWRITE1", e);
            delete e;
            // An abort whose log line cannot be written counts as an error, not as a stop by the
            // user.
            result = -1;
        }
    } catch (ReadFailed&) {
        result = -1;
    } catch (CFileException* e) {
        m_err.SetFileError("ANZ1FILEEXCEPT1", e);
        delete e;
        result = -1;
    } catch (std::bad_alloc&) {
        m_err.SetError("ANZ1NOMEMORY001", 8);
        result = -1;
    }
    m_nRunResult.store(result);
}

void CFileAnalyzProc::OpenFiles()
{
    m_chunks.clear();
    CFileException fe;
    // Denying writers keeps the length read once in Body valid for the whole run.
    if (!m_src.Open(m_in.strSrc, CFile64::modeRead | CFile64::shareDenyWrite | CFile64::typeBinary, &fe)) {
        m_err.SetFileError("ANZ1OPENSOURCE1", &fe);
        throw ReadFailed {};
    }
    if (!m_in.strLog.empty() && !m_log.OpenAppend(m_in.strLog, &fe)) {
        m_err.SetFileError("ANZ1OPENLOGFILE", &fe);
        throw ReadFailed {};
    }
}

uint32_t CFileAnalyzProc::ReadAt(int64_t pos, uint32_t count)
{
    m_src.Seek64(pos, CFile64::begin);
    uint32_t got = 0;
    // A read may return less than asked, so it is repeated until count is reached or nothing more
    // comes. A short total is returned as it is and the walk advances by it; only a total of zero
    // is an error.
    while (got < count) {
        const uint32_t n = m_src.Read(m_buf.data() + got, count - got);
        if (n == 0)
            break;
        got += n;
    }
    if (got == 0 && count != 0) {
        m_err.SetError("ANZ1READNOTHING", kErrReadFault, FormatStr("%u", count));
        throw ReadFailed {};
    }
    return got;
}

bool CFileAnalyzProc::ReadHeader()
{
    uint8_t head[16] = {};
    m_src.SeekToBegin64();
    uint32_t got = 0;
    while (got < sizeof head) {
        const uint32_t n = m_src.Read(head + got, uint32_t(sizeof head - got));
        if (n == 0)
            break;
        got += n;
    }
    if (got < sizeof head) {
        WriteLog(FormatStr("File description length invalid (%lld bytes).\r\n", (long long)got));
        // Sync and control sum keep their 0, so the end message carries not applicable for both
        // and failed for integrity: 4 + 16 + 256 = 276.
        m_nInteg = -1;
        return false;
    }
    int32_t major = 0, minor = 0;
    std::memcpy(&major, head + 8, 4);
    std::memcpy(&minor, head + 12, 4);
    // Both start as passed and are set to -1 by the first finding against them.
    m_nSync = m_nInteg = 1;
    // 6 and 1 give 601 and leave the sums not applicable, 6 and 2 give 602 and have them checked.
    // The 64-bit product cannot overflow, whatever the header holds.
    m_nCtrlSum = int64_t(major) * 100 + minor > 601 ? 1 : 0;
    // Only the major number decides: 20 is the old format, 21 is not. The flag changes record
    // sizes and where channel count and wave format come from.
    m_bOldFormat = int64_t(major) * 100 < 2100 ? 1 : 0;
    WriteLog(kAnalyzSeparator);
    WriteLog(FormatStr("File: %s\r\n", m_in.strSrc.c_str()));
    WriteLog(FormatStr("Length: %lld bytes\r\n", (long long)m_nSrcLen));
    std::memcpy(m_cap.data(), head, sizeof head);
    m_nCapCount = sizeof head;
    WriteLog(DumpCaptureHex(false, false));
    WriteLog(kAnalyzSeparator);
    return true;
}

void CFileAnalyzProc::RunPhases()
{
    KeyFrameStats();
    m_log.Flush();
    Totals();
    m_log.Flush();
    CheckSums();
    m_log.Flush();
    CopyFooter();
    m_log.Flush();
    m_foot.Flush();
    FooterStream();
    m_log.Flush();
    m_foot.Flush();
    ClosingLine();
}

// Settles the result after Body, whatever its outcome. The writers are closed first because a
// failed close makes the run an error, and that must be known before the footer copy is renamed or
// removed.
void CFileAnalyzProc::Finish()
{
    int result = m_nRunResult.load();
    m_buf = {};
    m_cap = {};
    for (auto* w : {&m_foot, &m_log}) {
        try {
            w->Close();
        } catch (CFileException* e) {
            m_err.SetFileError("ANZ1CLOSEREPORT", e);
            delete e;
            result = -1;
        }
    }
    m_src.Abort();
    if (!m_in.strFootWork.empty()) {
        std::error_code ec;
        if (result == 1 && !m_in.strFoot.empty()) {
            std::filesystem::rename(m_in.strFootWork, m_in.strFoot, ec);
            if (ec) {
                m_err.SetError("ANZ1RENAMEFOOTR", 5, m_in.strFootWork + " -> " + m_in.strFoot + ": " + ec.message());
                result = -1;
            }
        }
        // Also reached when the rename failed, as that has just set result to -1.
        if (result != 1)
            std::filesystem::remove(m_in.strFootWork, ec);
    }
    // The three bits of each verdict lie side by side, so failed is twice and not applicable four
    // times the passed bit: for integrity 8, 16 and 32. A stopped or failed run reports no verdict
    // bits at all.
    auto bits = [](int32_t r, uint32_t passed) { return r > 0 ? passed : r < 0 ? passed * 2 : passed * 4; };
    const uint32_t resultBits = result >= 1 ? bits(m_nSync, AnalyzBits::kSyncPassed)
            | bits(m_nInteg, AnalyzBits::kIntegPassed) | bits(m_nCtrlSum, AnalyzBits::kSumPassed)
                                            : 0;
    for (auto& list : m_cadr)
        list = {};
    // Both results are stored before the end message goes out, so an owner that reacts to it reads
    // the final values.
    m_nResultBits.store(resultBits);
    m_nRunResult.store(result);
    Post(WMUSER_AnalyzEnd, result, intptr_t(resultBits));
}

// ---- the walk

void CFileAnalyzProc::Walk()
{
    // Tags are looked for behind the 16-byte header; the first step back of 4 makes the reading
    // itself begin at 12.
    m_nBufPos = 16;
    m_bCapOn = true;
    m_nCapCount = 0;
    m_nLastTag = 16;
    int64_t stepBack = 4;
    intptr_t block = 1;
    m_bInChunk = 0;
    m_bHeadEnd = 0;
    while (m_nBufPos < m_nSrcLen) {
        // The position already lies behind the last block, so the step back is counted from its
        // end. A block at 1000 with 64 bytes and a tag at offset 20 that does not fit steps back
        // 44, and the next block starts at 1064 - 44 = 1020, on the tag.
        m_nBufPos = std::max<int64_t>(0, m_nBufPos - stepBack);
        stepBack = 4;
        const uint32_t want = uint32_t(std::min<int64_t>(m_nBlockSize, m_nSrcLen - m_nBufPos));
        PostProgress(block);
        const uint32_t count = ReadAt(m_nBufPos, want);
        stepBack = ScanBlock(count);
        TestStop();
        m_nBufPos += count;
        ++block;
    }
}

int64_t CFileAnalyzProc::ScanBlock(uint32_t count)
{
    const bool full = count == m_nBlockSize;
    size_t s = 0;
    for (;;) {
        int kind = 0;
        const int64_t o = AnalyzTag::FindNext(m_buf.data(), s, count, &kind);
        TestStop();
        if (o < 0)
            return 4;
        const uint32_t off = uint32_t(o);
        // In a full block a tag this close to the end is not handled yet; a step back of 32 makes
        // the next block start at or before it. Tags already handled lie further from the end and
        // are not met again.
        if (full && count - off <= 32)
            return 32;
        if (count - off < 10)
            return 10;
        int64_t stepBack = 0;
        if (!HandleTag(kind, AnalyzTag::SuffixAt(m_buf.data() + off + 4), off, count, &stepBack))
            return stepBack;
        // The search resumes one byte on, not behind the record, because lengths in the file are
        // not relied on; a tag inside a record's claimed length is still found.
        s = off + 1;
    }
}

// Must cover every byte the handlers read through Le32, Le64 and m_buf, because they do no bounds
// checks of their own. A handler that reads further needs a larger value here.
uint64_t CFileAnalyzProc::NeedOf(int kind, int suffix, uint32_t off, uint32_t count) const
{
    using namespace AnalyzTag;
    const uint64_t avail = count - off;
    switch (suffix) {
    case kBgn:
        switch (kind) {
        case kChnl: return m_bOldFormat ? 16 : 12;
        case kWfmt: return m_bOldFormat ? 26 : 12;
        case kMeta: return m_bOldFormat ? 12 : MetaNeed(off, count);
        case kAttx: return 24;
        case kCadr: {
            // The lead length itself is at offset 12, so 16 bytes are asked for first; once they
            // are there, the full need is known. A lead of 40 needs 65 bytes, the last two being
            // the time offset at 63 and 64.
            if (avail < 16)
                return 16;
            const uint32_t len = Le32(off + 12);
            return len > kCadrMaxLead ? 16 : uint64_t(len) + 25;
        }
        default: return 12;
        }
    case kStr:
    case kStp: return 12;
    case kNone: return kind == kHead ? 20 : m_bInChunk == 0 ? 24 : 8;
    default: return 8;
    }
}

uint64_t CFileAnalyzProc::MetaNeed(uint32_t off, uint32_t count) const
{
    const uint64_t avail = count - off;
    // A long chunk, or one whose tag the block cuts, needs its tag and the whole text.
    if (avail >= 12 + kMetaText || avail <= 12)
        return 12 + kMetaText;
    // A shorter chunk that ends inside the block is there whole.
    static constexpr char kEndTag[] = "meta#end";
    const uint8_t* from = m_buf.data() + off + 12;
    // With 500 bytes left and the end tag 300 bytes into the text, the need is 312 and the chunk
    // is handled now. Without an end tag it is 1012, more than is left, so the block is read again
    // from the tag.
    const void* end = memmem(from, size_t(avail - 12), kEndTag, 8);
    return end ? 12 + uint64_t(static_cast<const uint8_t*>(end) - from) : 12 + kMetaText;
}

bool CFileAnalyzProc::HandleTag(int kind, int suffix, uint32_t off, uint32_t count, int64_t* stepBack)
{
    using namespace AnalyzTag;
    const int64_t pos = m_nBufPos + off;
    // Tested before any state changes, since a tag that returns false here is met again in the
    // next block.
    if (uint64_t(count - off) < NeedOf(kind, suffix, off, count)) {
        // The next block starts at the tag, so nothing before it is handled twice.
        if (count == m_nBlockSize && off != 0) {
            *stepBack = std::max<int64_t>(int64_t(count - off), 32);
            return false;
        }
        // Cut off by the end of the file, or larger than any block: a cut head terminator is
        // reported with what is left, a metadata chunk read as far as it goes, anything else
        // stays unreported and the scan goes on behind its tag.
        const bool partial
            = (suffix == kNone && kind == kHead) || (suffix == kBgn && kind == kMeta && count - off >= 12);
        if (!partial)
            return true;
    }
    // Has to come before the handler, which switches the capture and may clear it, and before
    // m_nLastTag moves on to this tag.
    if (m_bCapOn)
        CaptureBytes(m_nLastTag, pos + 8);
    switch (suffix) {
    case kBgn: HandleBgn(kind, off, count); break;
    case kEnd: HandleEnd(kind, off); break;
    case kMrk:
    case kCrp:
    case kStr:
    case kStp: HandleChannel(kind, suffix, off); break;
    default: HandleNoSuffix(kind, off, count); break;
    }
    m_nLastTag = pos;
    return true;
}

uint32_t CFileAnalyzProc::Le32(uint32_t off) const
{
    uint32_t v;
    // Records start at any byte, so the value is copied out instead of read through a possibly
    // misaligned pointer.
    std::memcpy(&v, m_buf.data() + off, 4);
    return v;
}

int64_t CFileAnalyzProc::Le64(uint32_t off) const
{
    int64_t v;
    std::memcpy(&v, m_buf.data() + off, 8);
    return v;
}

void CFileAnalyzProc::HandleBgn(int kind, uint32_t off, uint32_t count)
{
    using namespace AnalyzTag;
    const int64_t pos = m_nBufPos + off;
    m_kind[kind].nStart = pos;
    m_kind[kind].nWord = Le32(off + 8);
    TagInfo t;
    t.kind = kind;
    t.suffix = kBgn;
    t.pos = pos;
    switch (kind) {
    case kChnl:
        if (m_bOldFormat)
            m_nChnlCount = uint32_t(std::popcount(Le32(off + 12)));
        break;
    case kWfmt:
        if (m_bOldFormat)
            SetWaveFormat(m_buf.data() + off + 12, 14);
        break;
    case kMeta:
        if (!m_bOldFormat)
            ReadMeta(off, count, &t);
        break;
    case kCadr: {
        const uint32_t len = Le32(off + 12);
        if (len > kCadrMaxLead) {
            // Its description cannot be found: the frame counts in no stream.
            t.stream = kNoStream;
            t.badLead = true;
            break;
        }
        // Tells how many description bytes follow the lead. Fields beyond it keep their defaults:
        // with 3 the stream is read but the time offset stays 0.
        const uint32_t extra = Le32(off + 16 + len);
        t.key = m_buf[off + len + 20] != 0;
        if (extra > 1)
            t.crp = m_buf[off + len + 21] != 0;
        if (extra > 2)
            t.stream = m_buf[off + len + 22];
        if (extra > 4) {
            int16_t ms;
            std::memcpy(&ms, m_buf.data() + off + len + 23, 2);
            t.offsetMs = ms;
        }
        break;
    }
    case kAttx: {
        const uint32_t flags = Le32(off + 20);
        t.key = (flags & 1) != 0;
        t.crp = (flags & 2) != 0;
        break;
    }
    default: break;
    }
    // Pushed before the report, while HandleEnd pops after its own, so both records are reported
    // with the block on the level stack.
    PushLevel(kind, pos);
    ReportRecord(t);
    m_bCapOn = true;
    m_nCapCount = 0;
    if (kind == kData)
        m_nAudioStart = pos + 12;
    // Frames are left out along with kAttx, so the list does not grow with their number.
    if (kind != kCadr && kind != kAttx)
        m_chunks.push_back({kind, m_kind[kind].nWord, pos, 0});
}

void CFileAnalyzProc::SetWaveFormat(const uint8_t* p, size_t n)
{
    // Zero-filled, so fields missing from a shorter input come out as 0. Field by field because
    // the 14 packed bytes need not match the padded struct.
    uint8_t b[14] = {};
    std::memcpy(b, p, std::min<size_t>(n, sizeof b));
    std::memcpy(&m_wfmt.wFormatTag, b, 2);
    std::memcpy(&m_wfmt.nChannels, b + 2, 2);
    std::memcpy(&m_wfmt.nSamplesPerSec, b + 4, 4);
    std::memcpy(&m_wfmt.nAvgBytesPerSec, b + 8, 4);
    std::memcpy(&m_wfmt.nBlockAlign, b + 12, 2);
}

void CFileAnalyzProc::ReadMeta(uint32_t off, uint32_t count, TagInfo* t)
{
    // The default when the text names no usable channel mask.
    m_nChnlCount = 1;
    const size_t avail = count - off > 12 ? count - off - 12 : 0;
    const std::string_view text(reinterpret_cast<const char*>(m_buf.data()) + off + 12, std::min(kMetaText, avail));
    static constexpr std::string_view kChnl = "USECHNL=\"";
    const size_t at = text.find(kChnl);
    if (at != std::string_view::npos && at > 0) {
        const std::string_view digits = text.substr(at + kChnl.size());
        int64_t mask = 0;
        // The closing quote ends the number. A mask of 5 gives 2 channels.
        if (ParseSigned(digits, &mask)) {
            if (mask < 0 || mask > int64_t(UINT32_MAX)) {
                // A mask of no channels at all: reported, the count stays 1.
                t->badMask = true;
                t->mask = mask;
                m_nInteg = -1;
            } else {
                m_nChnlCount = uint32_t(std::popcount(uint32_t(mask)));
            }
        }
    }
    static constexpr std::string_view kFmt = "FMTNAME><FMTDATA><![CDATA[";
    const size_t fmt = text.find(kFmt);
    // The 28 hex digits stand for the 14 bytes of the wave format; the length test keeps them
    // inside the text.
    if (fmt != std::string_view::npos && fmt > 0 && fmt + kFmt.size() + 28 <= text.size()) {
        std::vector<uint8_t> bytes;
        if (XMLBase::HexTextToBytes(text.data() + fmt + kFmt.size(), 28, bytes))
            SetWaveFormat(bytes.data(), std::min<size_t>(bytes.size(), 14));
    }
}

bool CFileAnalyzProc::ParseSigned(std::string_view digits, int64_t* value)
{
    size_t i = 0;
    bool neg = false;
    if (i < digits.size() && (digits[i] == '-' || digits[i] == '+'))
        neg = digits[i++] == '-';
    int64_t v = 0;
    size_t n = 0;
    // At most 18 digits are taken, which always fit into 64 bits; further digits are ignored.
    // Without a digit *value is left untouched.
    for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9' && n < 18; ++i, ++n)
        v = v * 10 + (digits[i] - '0');
    if (n == 0)
        return false;
    *value = neg ? -v : v;
    return true;
}

void CFileAnalyzProc::HandleEnd(int kind, uint32_t off)
{
    const int64_t pos = m_nBufPos + off;
    TagInfo t;
    t.kind = kind;
    t.suffix = AnalyzTag::kEnd;
    t.pos = pos;
    ReportRecord(t);
    PopLevel(kind);
    // Audio is totalled per channel: 9600 bytes with 2 channels add 4800. The test keeps a count
    // of 0 from being used as divisor.
    if (kind == AnalyzTag::kData && m_nChnlCount != 0)
        m_nTotalAudio += (pos - m_nAudioStart) / int64_t(m_nChnlCount);
    m_nAudioStart = pos + 8;
    m_bCapOn = true;
    m_nCapCount = 0;
}

void CFileAnalyzProc::HandleChannel(int kind, int suffix, uint32_t off)
{
    using namespace AnalyzTag;
    const int64_t pos = m_nBufPos + off;
    TagInfo t;
    t.kind = kind;
    t.suffix = suffix;
    t.pos = pos;
    if (suffix == kStp && m_nChnlCount == 0) {
        // More stops than starts: the count stays at 0 and the record is a finding.
        t.surplus = true;
        m_nInteg = -1;
    }
    ReportRecord(t);
    m_bCapOn = false;
    if (suffix == kMrk || suffix == kCrp) {
        m_nAudioStart = pos + 8;
        return;
    }
    if (suffix == kStr) {
        // The audio before the start belongs to the old channel count, so it is added before the
        // count rises: 8000 bytes with 2 channels add 4000, and only then are there 3.
        if (m_nChnlCount != 0)
            m_nTotalAudio += (pos - m_nAudioStart) / int64_t(m_nChnlCount);
        ++m_nChnlCount;
    } else if (m_nChnlCount != 0) {
        --m_nChnlCount;
    }
    // Audio goes on behind the 8-byte tag, the length word and the data it announces: a tag at
    // 1000 with a length of 20 gives 1032.
    m_nAudioStart = pos + 12 + int64_t(Le32(off + 8));
}

void CFileAnalyzProc::HandleNoSuffix(int kind, uint32_t off, uint32_t count)
{
    const int64_t pos = m_nBufPos + off;
    const uint32_t avail = count - off;
    m_bCapOn = false;
    if (kind == AnalyzTag::kHead) {
        // A terminator cut off by the end of the file keeps all bits set where it is missing.
        const int64_t tabOff = avail >= 12 ? Le64(off + 4) : -1;
        const int64_t tabSize = avail >= 20 ? Le64(off + 12) : -1;
        const int64_t end = m_nSrcLen - (m_bOldFormat ? 0 : 12);
        // The table must reach exactly to the end computed above. In the newer format a file of
        // 10000 bytes ends it at 9988, so an offset of 9000 demands a size of 988. Negative values
        // are ruled out first, so the subtraction cannot overflow.
        const bool match = tabOff >= 0 && tabSize >= 0 && tabOff <= end && tabSize == end - tabOff;
        std::string mark;
        if (match) {
            m_bHeadEnd = 1;
        } else if (m_bInChunk == 0) {
            m_nInteg = -1;
            mark = " end:ERROR";
        }
        WriteLog(FormatStr("%s at 0x%llX of:0x%llX sz:0x%llX%s\r\n", "head", (unsigned long long)pos,
            (unsigned long long)tabOff, (unsigned long long)tabSize, mark.c_str()));
        return;
    }
    if (m_bInChunk != 0)
        return;
    TagInfo t;
    t.kind = kind;
    t.suffix = AnalyzTag::kNone;
    t.pos = pos;
    t.instance = int32_t(Le32(off + 4));
    t.tableOffset = Le64(off + 8);
    t.tableSize = Le64(off + 16);
    ReportRecord(t);
}

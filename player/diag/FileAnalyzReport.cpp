// The analyser's report of each record: nesting, the lines of tags, the audio accounting with
// its checks, and the capture of a record's bytes with its dumps.
#include "FileAnalyzProc.h"

#include "STLHelper.h"
#include "WFmtUtil.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace AnalyzTag;

bool InRecordKind(int kind)
{
    return kind == kCadr || kind == kAttx;
}

} // namespace

// Keeps a stack at most two deep: m_nLevel is its height, and slots 1 and 2 hold the open tags. A
// tag that comes before the open one was closed is still accepted, after an error line. For an
// opening tag this runs before ReportRecord, whose indent uses the new level.
void CFileAnalyzProc::PushLevel(int kind, int64_t pos)
{
    auto unclosed = [&](int open) {
        WriteLog(FormatStr("\t%s ERROR\r\n\t---------------\r\n", Name(open)));
        m_nInteg = -1;
    };
    switch (m_nLevel) {
    case 0:
        m_nLevel = 1;
        m_nLevelKind[1] = kind;
        m_nLevelStart[1] = pos;
        return;
    case 1:
        if (m_nLevelKind[1] == kData && InRecordKind(kind)) {
            m_nLevel = 2;
            m_nLevelKind[2] = kind;
            m_nLevelStart[2] = pos;
            return;
        }
        if (kind != kCadr)
            WriteLog(DumpCaptureHex(true, true));
        unclosed(m_nLevelKind[1]);
        // The unclosed chunk stays in slot 1: kWfmt open and a kCadr arriving give level 2 with
        // kWfmt below.
        if (InRecordKind(kind)) {
            m_nLevel = 2;
            m_nLevelKind[2] = kind;
            m_nLevelStart[2] = pos;
        } else {
            m_nLevelKind[1] = kind;
            m_nLevelStart[1] = pos;
        }
        return;
    default:
        unclosed(m_nLevelKind[2]);
        if (InRecordKind(kind)) {
            m_nLevelKind[2] = kind;
            m_nLevelStart[2] = pos;
        } else {
            m_nLevel = 1;
            m_nLevelKind[1] = kind;
            m_nLevelStart[1] = pos;
        }
        return;
    }
}

// Runs after ReportEnd, which needs the tag still on top. At level 2 an end that does not match
// the top empties the stack, as when kData ends with its kAttx open; at level 1 it changes
// nothing.
void CFileAnalyzProc::PopLevel(int kind)
{
    if (m_nLevel == 2)
        m_nLevel = kind == m_nLevelKind[2] ? 1 : 0;
    else if (m_nLevel == 1 && kind == m_nLevelKind[1])
        m_nLevel = 0;
}

void CFileAnalyzProc::ReportRecord(const TagInfo& t)
{
    std::string text;
    int extraTab = 0;
    switch (t.suffix) {
    case kBgn: text = ReportBgn(t); break;
    case kEnd: text = ReportEnd(t); break;
    case kMrk:
    case kCrp: {
        std::string err;
        int64_t dlt = 0;
        double dltSec = 0, posSec = 0;
        AccountAudio(t.pos, &dlt, &dltSec, &posSec, err);
        text = FormatStr("%s at 0x%llX (dlt:0x%llX:%.2fs pos:%.2fs)%s\r\n-----\r\n",
            t.suffix == kMrk ? Name(t.kind) : "audi#crp", (unsigned long long)t.pos, (unsigned long long)dlt, dltSec,
            posSec, err.c_str());
        // Sets the line one tab deeper than the begin and end lines of the innermost open chunk.
        extraTab = 1;
        break;
    }
    case kStr:
    case kStp:
        text = FormatStr("%s %s at 0x%llX%s\r\n-----\r\n", Name(t.kind), t.suffix == kStr ? "bgn" : "end",
            (unsigned long long)t.pos, t.surplus ? " stp:ERROR" : "");
        extraTab = 1;
        break;
    default: text = ReportTableEntry(t); break;
    }
    WriteLog(Indent(text, int(m_nLevel) + extraTab - 1));
}

std::string CFileAnalyzProc::ReportBgn(const TagInfo& t)
{
    m_bInChunk = 1;
    const uint32_t word = m_kind[t.kind].nWord;
    if (t.kind == kCadr) {
        std::string err;
        int64_t dlt = 0;
        double dltSec = 0, posSec = 0;
        AccountAudio(t.pos, &dlt, &dltSec, &posSec, err);
        if (t.badLead) {
            err += " len:ERROR";
            m_nInteg = -1;
        }
        CheckTimeOffset(t.offsetMs, err);
        const double offSec = t.offsetMs * 0.001;
        // A stream number past the counters is printed with number 0 and neither counted nor
        // listed.
        const bool listed = t.stream < kStreams;
        const std::string text
            = FormatStr("%s started at 0x%llX (id:%u) numb:%u (sz:0x%X)%s (dlt:0x%llX:%.2fs pos:%.3f%+.3f=%.3fs)%s\r\n",
                t.crp ? "cadr#crp" : "cadr", (unsigned long long)t.pos, unsigned(t.stream),
                listed ? m_nFrames[t.stream] : 0u, word, t.key ? " KEY" : "", (unsigned long long)dlt, dltSec, posSec,
                offSec, posSec + offSec, err.c_str());
        if (listed) {
            ++m_nFrames[t.stream];
            m_cadr[t.stream].push_back({posSec, t.key});
        }
        return text;
    }
    if (t.kind == kAttx)
        return FormatStr("%s started at 0x%llX (sz:0x%X)%s\r\n", t.crp ? "attx#crp" : "attx", (unsigned long long)t.pos,
            word, t.key ? " DEL" : "");
    std::string extra;
    if (t.kind == kChnl)
        extra = FormatStr("\r\n\tCount of channels: %d", int(m_nChnlCount));
    else if (t.kind == kWfmt)
        extra = FormatStr(
            "\r\n\tBlockAlign: %d\r\n\tAvgBytesPerSec: %d", int(m_wfmt.nBlockAlign), int(m_wfmt.nAvgBytesPerSec));
    else if (t.badMask)
        extra = FormatStr("\r\n\tChannel mask: %lld ERROR", (long long)t.mask);
    return FormatStr(
        "%s started at 0x%llX (id:%u)%s\r\n", Name(t.kind), (unsigned long long)t.pos, word, extra.c_str());
}

std::string CFileAnalyzProc::ReportEnd(const TagInfo& t)
{
    m_bInChunk = 0;
    KindRec& rec = m_kind[t.kind];
    const bool complete = m_nLevel != 0 && m_nLevelKind[m_nLevel] == t.kind;
    if (!complete) {
        rec.bComplete = false;
        m_nInteg = -1;
        // With nothing open there is no opening tag to cut off, so the capture is dumped whole.
        std::string text = m_nLevel == 0 ? DumpCaptureHex(false, true) : std::string();
        return text
            + FormatStr("ERROR\r\n%s ended at 0x%llX\r\n-----\r\n", Name(t.kind), (unsigned long long)(t.pos + 8));
    }
    rec.bComplete = true;
    // Runs from the opening tag through the 8 bytes of the end tag: a start of 0x100 and an end
    // tag at 0x1F8 give 0x100.
    rec.nSize = t.pos + 8 - m_nLevelStart[m_nLevel];
    // ReportTableEntry compares the table with these sizes.
    for (auto& c : m_chunks)
        if (c.nKind == t.kind && c.nWord == rec.nWord)
            c.nSize = rec.nSize;
    const auto ended = [&](const char* mark) {
        return FormatStr("%s ended at 0x%llX (sz:0x%llX)%s\r\n-----\r\n", Name(t.kind), (unsigned long long)(t.pos + 8),
            (unsigned long long)rec.nSize, mark);
    };
    switch (t.kind) {
    case kWfmt:
    case kVdeo:
    case kPtci: return DumpCaptureHex(true, true) + ended("");
    case kMeta: return DumpCaptureText() + ended("");
    case kCadr: {
        const bool sizeBad = rec.nSize != int64_t(rec.nWord);
        if (sizeBad)
            m_nInteg = -1;
        return ended(sizeBad ? " ERROR" : "");
    }
    default: return ended("");
    }
}

std::string CFileAnalyzProc::ReportTableEntry(const TagInfo& t)
{
    std::string ofMark, szMark;
    // The search runs from the back, so of equal kind and number the last chunk counts. An entry
    // without a chunk gets no mark and leaves m_nInteg alone.
    const auto it = std::find_if(m_chunks.rbegin(), m_chunks.rend(),
        [&](const ChunkSeen& c) { return c.nKind == t.kind && c.nWord == uint32_t(t.instance); });
    if (it != m_chunks.rend()) {
        if (it->nStart != t.tableOffset)
            ofMark = " of:ERROR";
        if (it->nSize != t.tableSize)
            szMark = " sz:ERROR";
        if (!ofMark.empty() || !szMark.empty())
            m_nInteg = -1;
    }
    return FormatStr("%s at 0x%llX id:%u of:0x%08llX sz:0x%08llX%s%s\r\n-----\r\n", Name(t.kind),
        (unsigned long long)t.pos, uint32_t(t.instance), (unsigned long long)t.tableOffset,
        (unsigned long long)t.tableSize, ofMark.c_str(), szMark.c_str());
}

double CFileAnalyzProc::AudioSeconds(int64_t perChannelBytes) const
{
    if (m_nChnlCount == 0 || m_wfmt.nAvgBytesPerSec == 0)
        return 0;
    return double(perChannelBytes) / double(m_wfmt.nAvgBytesPerSec);
}

// Adds one channel's share of the bytes since m_nAudioStart to m_nTotalAudio and takes the
// position from that sum. With 2 channels, nBlockAlign 4 and nAvgBytesPerSec 176400, a dlt of
// 352800 adds 176400 bytes, 1.00 s. m_nAudioStart does not move here, so a second call from the
// same start counts the same bytes again.
void CFileAnalyzProc::AccountAudio(int64_t pos, int64_t* dlt, double* dltSec, double* posSec, std::string& err)
{
    *dlt = pos - m_nAudioStart;
    if (m_nChnlCount != 0)
        m_nTotalAudio += *dlt / int64_t(m_nChnlCount);
    *dltSec = m_nChnlCount != 0 ? AudioSeconds(*dlt) / double(m_nChnlCount) : 0;
    *posSec = AudioSeconds(m_nTotalAudio);
    // Audio must fill whole blocks of all channels, 8 bytes in that example. A missing format or
    // channel count gives 0, tested first so that nothing is divided by it.
    const int64_t atom = int64_t(m_wfmt.nBlockAlign) * int64_t(m_nChnlCount);
    if (atom == 0 || *dlt % atom != 0) {
        m_nSync = -1;
        err = " atom:ERROR" + err;
    }
}

// An offset may only reach back, by about one block. For a block of 0.02 s, -15 ms passes, -50 ms
// leaves -0.03 and a warning, and -1500 ms leaves -1.48, an error that also sets m_nSync.
void CFileAnalyzProc::CheckTimeOffset(int16_t offsetMs, std::string& err)
{
    const double offSec = offsetMs * 0.001;
    if (offSec > 0) {
        err += " CadrOffset-plus:ERROR";
        m_nSync = -1;
        return;
    }
    if (offSec < 0) {
        WAVEFORMATEX f;
        f.wFormatTag = m_wfmt.wFormatTag;
        f.nChannels = m_wfmt.nChannels;
        f.nSamplesPerSec = m_wfmt.nSamplesPerSec;
        f.nAvgBytesPerSec = m_wfmt.nAvgBytesPerSec;
        f.nBlockAlign = m_wfmt.nBlockAlign;
        const double d = WFmtBlockDuration(&f) + offSec;
        if (d < -1.0) {
            err += " CadrOffset-atom:ERROR";
            m_nSync = -1;
        } else if (d < 0) {
            err += " CadrOffset-atom:WARNING";
        }
    }
}

// m_nBufPos is the stream position of m_buf's first byte, so a range that begins earlier is cut at
// the front: with 1000 there, 990 to 1010 copies 10 bytes. Bytes beyond the room in m_cap are
// dropped without notice. The end of the range has to lie inside the buffered bytes.
void CFileAnalyzProc::CaptureBytes(int64_t from, int64_t to)
{
    const int64_t room = int64_t(m_cap.size()) - m_nCapCount;
    if (room <= 0 || to <= from)
        return;
    const int64_t at = std::max(from, m_nBufPos);
    const int64_t n = std::min(to - at, room);
    if (n <= 0)
        return;
    std::memcpy(m_cap.data() + m_nCapCount, m_buf.data() + (at - m_nBufPos), size_t(n));
    m_nCapCount += n;
}

std::string CFileAnalyzProc::DumpCaptureHex(bool body, bool indent) const
{
    const int64_t from = body ? 12 : 0;
    const int64_t to = body ? m_nCapCount - 8 : m_nCapCount;
    std::string out;
    for (int64_t line = from; line < to; line += 16) {
        const int64_t n = std::min<int64_t>(16, to - line);
        if (indent)
            out += '\t';
        out += FormatStr("%04X: ", unsigned(line - from));
        for (int64_t i = 0; i < 16; ++i) {
            if (i == 4 || i == 8 || i == 12)
                out += ' ';
            // Blanks fill a short last line so that its text column stays under the others.
            out += i < n ? FormatStr("%02X", unsigned(m_cap[size_t(line + i)])) : std::string("  ");
        }
        out += ' ';
        for (int64_t i = 0; i < n; ++i) {
            const uint8_t c = m_cap[size_t(line + i)];
            out += c < 32 ? '.' : char(c);
        }
        out += "\r\n";
    }
    return out;
}

std::string CFileAnalyzProc::DumpCaptureText() const
{
    if (m_nCapCount < 20)
        return {};
    const size_t len = size_t(m_nCapCount - 20);
    const char* body = reinterpret_cast<const char*>(m_cap.data()) + 12;
    std::string out;
    size_t at = 0;
    // The loop runs at least once, so an empty text still gets its 0000 line; 100 bytes give 0000
    // with 60 and 003C with 40.
    do {
        const size_t n = std::min<size_t>(60, len - at);
        out += FormatStr("\t%04X: ", unsigned(at));
        out.append(body + at, n);
        out += "\r\n";
        at += n;
    } while (at < len);
    return out;
}

std::string CFileAnalyzProc::Indent(const std::string& text, int tabs)
{
    if (tabs <= 0 || text.empty())
        return text;
    const std::string lead(size_t(tabs), '\t');
    std::string out = lead;
    // The last line end gets no tabs after it, or they would push the next record's first line to
    // the right.
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '\n' && i + 1 < text.size())
            out += lead;
    }
    return out;
}

// The engine's raw PCM export: the intervals of one channel read from the data stream, the
// in-band records stepped over with the format's walker, sealed audio left out, blacked-out
// spans made silent, converted block by block into the output format and written to a
// temporary file beside the target that is renamed when everything is written.
#include "ExpDataProc.h"

#include "ExpTarget.h"
#include "HvkInBand.h"
#include "IMPfFile.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "SmplMinMax.h"
#include "SndConversion.h"
#include "STLHelper.h"
#include "WorkBook.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <filesystem>

struct CExpDataProc::PcmRun {
    SndConversion conv;
    WAVEFORMATEX src, dst;
    std::FILE* out = nullptr;
    std::vector<uint8_t> pending; // the channel's source bytes from pendingAt on
    int64_t pendingAt = 0;        // source byte position of pending[0]
    int64_t srcTotal = 0;         // source bytes taken so far
    int64_t outDone = 0;          // output bytes written
    uint32_t slot = 0;            // byte offset of the channel in a frame group
    std::vector<BookArea> sealed;
    const ExportArea::structExpEmpty* empty = nullptr;
    uint64_t done = 0, total = 0; // data bytes read of all intervals
    std::vector<uint8_t> buf;
};

namespace {
constexpr uint32_t kReadSize = 65536;
constexpr int64_t kOutBlock = 16384; // output frames per conversion
} // namespace

int CExpDataProc::ExportPcm(const ExportArea::structExpPos& pos, const ExportArea::structExpEmpty& empty,
    uint32_t chnlBit, const WAVEFORMATEX& out, const std::string& path)
{
    PcmRun r;
    if (!m_pWaveFmt || !SmplTypeOf(m_pWaveFmt.get()) || !SmplTypeOf(&out) || m_nExtraMask || !m_nBlockSize) {
        m_pErr->SetError("C4RMKQ8ZX1EVW3N", 13, "The recording's audio cannot be exported as PCM.",
            m_pWaveFmt ? CMessError::WfmtText(WFmtToBytes(*m_pWaveFmt).data(), WFmtSize(m_pWaveFmt.get())) : "");
        return -1;
    }
    if (!(chnlBit & m_nBaseMask) || std::popcount(chnlBit) != 1) {
        m_pErr->SetError("RV7GZ2QXN5JD0LT", 87, {}, FormatStr("channel 0x%X of 0x%X", chnlBit, m_nBaseMask));
        return -1;
    }
    if (!m_pFile || !m_pDataLock) {
        m_pErr->SetError("TN4XQ8ZR1KDEW6B", 6);
        return -1;
    }
    const uint64_t dataLen = m_nDataEnd;
    for (int i = 0; i < pos.Count(); ++i) {
        if (pos.dataBgn[size_t(i)] > pos.dataEnd[size_t(i)] || pos.dataEnd[size_t(i)] > dataLen) {
            m_pErr->SetError("M8YB3TFQ0ZLW5KE", 87, "The export interval lies outside the recording.",
                FormatStr("[bpX/epX=%llu/%llu] data=%llu", (unsigned long long)pos.dataBgn[size_t(i)],
                    (unsigned long long)pos.dataEnd[size_t(i)], (unsigned long long)dataLen));
            return -1;
        }
        r.total += pos.dataEnd[size_t(i)] - pos.dataBgn[size_t(i)];
    }
    r.src = *m_pWaveFmt, r.src.extra.clear();
    r.dst = out;
    r.conv.Init(&r.src, &r.dst, 0, 0, 0);
    r.slot = uint32_t(std::popcount(m_nBaseMask & (chnlBit - 1))) * m_nBlockSize;
    r.sealed = m_pBook ? m_pBook->GetSealMapCopy() : std::vector<BookArea> {};
    r.empty = &empty;
    CExpTarget target(path);
    if (!target.Begin(SourcePath(), m_pErr))
        return -1;
    const std::string& tmp = target.WorkPath();
    r.out = std::fopen(tmp.c_str(), "wb");
    if (!r.out) {
        m_pErr->SetError("P0XK6WJ3DRN8VQA", 5, {}, tmp);
        return -1;
    }
    BeginOp(1);
    BeginPass();
    int res = 1;
    for (int i = 0; i < pos.Count() && res == 1; ++i)
        res = PcmInterval(r, pos.dataBgn[size_t(i)], pos.dataEnd[size_t(i)]);
    if (res == 1 && !PcmWrite(r, true))
        res = -1;
    if (res == 1 && !EndPass())
        res = 0;
    const bool closed = std::fclose(r.out) == 0;
    if (res == 1 && !closed) {
        m_pErr->SetError("F5NWL2QY8CTH1ZD", 29, {}, tmp);
        res = -1;
    }
    if (res == 1 && !target.Commit(m_pErr))
        res = -1;
    if (res < 0)
        m_pErr->AddTextExt(m_job.GetText());
    return res;
}

// One interval; 1 on, 0 cancelled, -1 failed.
int CExpDataProc::PcmInterval(PcmRun& r, uint64_t b, uint64_t e)
{
    CHvkRecWalk walk(uint32_t(m_nVersion), m_nVideoCnt > 0, uint32_t(m_nBaseCnt) * m_nBlockSize);
    const uint32_t frame = walk.FrameSize();
    uint64_t x = b;
    size_t have = 0; // bytes in r.buf from x on
    while (x < e) {
        if (!BeforeBlock(Percent(r.done, r.total)))
            return 0;
        const uint32_t want = uint32_t(std::min<uint64_t>(kReadSize, e - x));
        r.buf.resize(have + want);
        uint32_t got = 0;
        if (!ReadData(x + have, r.buf.data() + have, want, &got))
            return -1;
        have += got;
        const bool last = x + have >= e || got == 0;
        size_t at = 0;
        uint64_t skipTo = 0;
        while (at < have) {
            const HvkRecStep st = walk.Step(r.buf.data() + at, have - at);
            if (st.kind == HvkRecKind::NeedMore) {
                if (!last)
                    break;
                at = have; // a partial frame at the end is dropped
                break;
            }
            if (st.kind == HvkRecKind::Damaged) {
                m_pErr->SetError("K1DV8QZT4MXW7NE", 13, "The recording's data is damaged.",
                    FormatStr("record at %llu", (unsigned long long)(x + at)));
                return -1;
            }
            if (st.kind == HvkRecKind::DataEnd) {
                at = have;
                break;
            }
            const uint64_t len = st.kind == HvkRecKind::Audio                             ? frame
                : (st.kind == HvkRecKind::MarkClear || st.kind == HvkRecKind::MarkSealed) ? 8
                                                                                          : st.length;
            if (st.kind == HvkRecKind::Audio) {
                const uint64_t fx = x + at;
                const bool sealed = std::any_of(r.sealed.begin(), r.sealed.end(),
                    [fx](const BookArea& a) { return a.HasData(fx) && a.IsSealed(); });
                bool black = false;
                for (int k = 0; k < r.empty->Count() && !black; ++k)
                    black = fx >= r.empty->posBgn[size_t(k)] && fx < r.empty->posEnd[size_t(k)];
                if (!sealed) {
                    const uint8_t* p = r.buf.data() + at + r.slot;
                    if (black)
                        r.pending.insert(r.pending.end(), m_nBlockSize, r.src.wBitsPerSample == 8 ? 128 : 0);
                    else
                        r.pending.insert(r.pending.end(), p, p + m_nBlockSize);
                    r.srcTotal += m_nBlockSize;
                }
            }
            if (at + len > have) { // a record reaching past the read: go on behind it
                skipTo = std::min(e, x + at + len);
                break;
            }
            at += size_t(len);
        }
        const uint64_t next = skipTo ? skipTo : x + at;
        r.done += next - x;
        r.buf.erase(r.buf.begin(), r.buf.begin() + long(std::min<uint64_t>(next - x, have)));
        have = skipTo ? 0 : have - at;
        const bool stuck = got == 0 && next == x;
        x = next;
        if (stuck)
            break;
        if (!PcmWrite(r, false))
            return -1;
    }
    return 1;
}

// Converts and writes the output blocks whose source window is in; at the end also the rest
// (silence beyond the source).
bool CExpDataProc::PcmWrite(PcmRun& r, bool atEnd)
{
    const int64_t dba = r.dst.nBlockAlign, sba = r.src.nBlockAlign;
    const int64_t outTotal = atEnd ? r.conv.DstBytesForSrc(r.srcTotal) / dba * dba : INT64_MAX;
    std::vector<uint8_t> win, outBuf;
    while (r.outDone < outTotal) {
        const int64_t q = std::min(outTotal, r.outDone + kOutBlock * dba);
        const int64_t a = r.conv.SrcStartForDst(r.outDone);
        const int64_t b = r.conv.SrcEndForDst(q);
        if (!atEnd && b > r.pendingAt + int64_t(r.pending.size()))
            break;
        win.assign(size_t(b - a), r.src.wBitsPerSample == 8 ? 128 : 0);
        for (int64_t i = std::max(a, r.pendingAt); i < std::min(b, r.pendingAt + int64_t(r.pending.size())); ++i)
            win[size_t(i - a)] = r.pending[size_t(i - r.pendingAt)];
        outBuf.resize(size_t(q - r.outDone));
        r.conv.Convert(win.data(), outBuf.data());
        if (std::fwrite(outBuf.data(), 1, outBuf.size(), r.out) != outBuf.size()) {
            m_pErr->SetError("W6QE0NZJ3YKT8DV", 29);
            return false;
        }
        r.outDone = q;
        // What the next window no longer needs is dropped.
        const int64_t keep = std::max<int64_t>(r.conv.SrcStartForDst(r.outDone) / sba * sba, r.pendingAt);
        const int64_t drop = std::min<int64_t>(keep - r.pendingAt, int64_t(r.pending.size()));
        if (drop > 0) {
            r.pending.erase(r.pending.begin(), r.pending.begin() + long(drop));
            r.pendingAt += drop;
        }
    }
    return true;
}

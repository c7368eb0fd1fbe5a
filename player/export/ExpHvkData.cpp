// The data stream of a recording copy. An exact copy takes the recording's data stream as it
// is; a partial copy parses it between the interval's positions and rebuilds it: sample
// frames of the kept channels (deciphered and enciphered again as the copy's sealed areas
// ask), marks that follow the copy's sealed areas, and the video frame records of the kept
// streams. The checksum runs with the data and the position table is rebuilt on the way.
#include "ExpHvkCopy.h"

#include "AppInfo.h"
#include "ExpHvkFrames.h"
#include "ExpHvkRecode.h"
#include "HvkInBand.h"
#include "HvkJournal.h"
#include "HvkPtc.h"
#include "MainOptFolders.h"
#include "MessError.h"
#include "STLHelper.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint32_t kPartialRead = 1u << 18;
constexpr size_t kOutFlush = 1u << 20;
constexpr size_t kBatchMax = 1u << 16;
// A single in-band record larger than this is damage, not data.
constexpr uint64_t kMaxRecord = uint64_t(64) << 20;
constexpr uint8_t kDataEnd[8] = {'d', 'a', 't', 'a', '#', 'e', 'n', 'd'};

} // namespace

bool CExpHvkCopy::IsSrcSealed(uint64_t pos) const
{
    for (const BookArea& a : m_srcSeal)
        if (a.HasData(pos) && a.IsSealed())
            return true;
    return false;
}

int CExpHvkCopy::CopyData()
{
    m_outPos = m_flushed = 0;
    // The new file's data chunk is empty: its closing tag comes out of the running sum.
    m_csum = m_out.m_csum.data - CalcChecksum(kDataEnd, 8, 12);
    m_block = std::max<uint32_t>(m_wf.BlockSize(), 1);
    m_baseMask = m_wf.nChnlMask;
    const uint64_t s = std::min(m_b, m_k);
    // The channels present where the copy starts reading, part-time ones too.
    SetPresent(HvkFrameChnlMask(m_baseMask, m_wf.ptc.GetChnlMaskAt(s)));
    m_srcSeal = m_wf.book.GetSealMapCopy();
    {
        std::lock_guard lock(m_wf.csPos);
        m_dataEnd = m_wf.GetDataEnd(true);
    }
    m_total = m_e - s;
    if (m_partial) {
        m_queueFile = std::make_unique<CIntermReusFile>();
        const std::string folder = GetTempFolder(m_wf.Opts());
        const uint32_t code = m_queueFile->CreateUniqueFile(folder, CAppInfo().GetShortName(), ".tmp", 5, false);
        if (code != 0) {
            g_MessErr.SetError("A16A1FE02BRN38T", code, {}, FormatStr("[%s]\r\n", folder.c_str()));
            return -1;
        }
        m_wf.pExpFrames = std::make_shared<CWorkFile::ExpHvkFrames>();
        for (int j = 0; j < 32; ++j)
            if (m_outStream[size_t(j)] >= 0 && !m_wf.pExpFrames->Open(m_outStream[size_t(j)], folder))
                return -1;
        if (m_reencode && !OpenRecode(folder))
            return -1;
        if (m_wf.ptc.GetItemCnt() > 0) {
            m_copyPtc = std::make_unique<CWorkPtc>();
            const PtcRate rate = m_wf.ptc.GetRate();
            m_copyPtc->SetWaveFmt(&rate);
        }
        m_tabl.AddPos(0, 0);
    }
    if (!m_partial) {
        const int r = CopyExact(s);
        if (r == 1)
            Progress(m_total);
        return r;
    }
    const auto cancel = [this] { return Cancelled(); };
    m_read.resize(kPartialRead);
    uint64_t at = s;
    while (at < m_e) {
        if (Cancelled())
            return 0;
        // The pictures asked for so far are all decoded before the next block is read.
        if (m_recode)
            if (const int r = m_recode->WaitIdle(cancel); r != 1)
                return r;
        Progress(at - s);
        const uint32_t want = uint32_t(std::min<uint64_t>(m_read.size(), m_e - at));
        COneErrInfo oe;
        const uint32_t got = m_wf.ReadFileAt(m_wf.nDataOffset + at, want, m_read.data(), &oe);
        if (got == 0) {
            g_MessErr.SetError("6QGGF46BMJWVAAJ", oe.GetCode() ? oe.GetCode() : 30, "The recording's data ends early.",
                FormatStr("at %llu of %llu", (unsigned long long)at, (unsigned long long)m_e));
            return -1;
        }
        uint32_t used = 0;
        const int r = ParseBlock(at, got, at + got >= m_e, &used);
        if (r <= 0)
            return r;
        if (!FlushBatch())
            return -1;
        if (const int w = WriteQueue(); w != 1)
            return w;
        if (r == 2) // the data chunk ends here
            break;
        if (used == 0) {
            // One record larger than the buffer: read again with room for it.
            if (m_read.size() >= kMaxRecord) {
                DataFail("6QGGF46BMJWVAAJ", at, "record");
                return -1;
            }
            m_read.resize(std::min<size_t>(m_read.size() * 2, kMaxRecord));
            continue;
        }
        at += used;
    }
    if (m_recode)
        if (const int r = m_recode->FinishAll(cancel); r != 1)
            return r;
    m_drained = true;
    if (!FlushBatch())
        return -1;
    if (const int w = WriteQueue(); w != 1)
        return w;
    if ((m_partial && !EndChannels()) || !FlushOut())
        return -1;
    Progress(m_total);
    if (m_partial && m_p2 == 0) {
        g_MessErr.SetError("ON7GRJ5D7S75FSQ", 0,
            m_sealedSkipped ? "There is no data to export because sealed segments are skipped."
                            : "There is no data to export.",
            {}, 0x30);
        return -1;
    }
    return 1;
}

// Parses one block read at blockPos: 1 go on (used: bytes taken, 0 when the first record
// needs a larger block), 2 the end of the data, 0 cancelled, -1 failed.
int CExpHvkCopy::ParseBlock(uint64_t blockPos, uint32_t have, bool atEnd, uint32_t* used)
{
    CHvkRecWalk walk(m_version, m_hasVideo, std::max(m_frameBytes, m_block));
    uint32_t at = 0;
    while (at < have) {
        const uint64_t px = blockPos + at;
        const HvkRecStep st = walk.Step(m_read.data() + at, have - at);
        if (st.kind == HvkRecKind::NeedMore) {
            if (atEnd)
                at = have; // an incomplete frame at the end of the interval is dropped
            break;
        }
        if (st.kind == HvkRecKind::Damaged
            || (st.kind != HvkRecKind::Audio && (px + st.length > m_dataEnd || st.length > kMaxRecord))) {
            DataFail("6QGGF46BMJWVAAJ", px, "record");
            return -1;
        }
        if (st.kind == HvkRecKind::DataEnd) {
            *used = have;
            return 2;
        }
        const bool whole = at + st.length <= have;
        if (!m_ptcStarted && px >= m_b && whole && !StartChannels())
            return -1;
        switch (st.kind) {
        case HvkRecKind::Attach: // attachments follow the data, see CopyAttachments
            if (!whole) {
                *used = uint32_t(std::min<uint64_t>(px + st.length, m_e) - blockPos);
                return 1;
            }
            break;
        case HvkRecKind::Video:
            if (!whole) {
                *used = at;
                return 1;
            }
            if (m_videoMask && px >= m_k)
                if (const int r = ParseVideo(m_read.data() + at, px, uint32_t(st.length)); r != 1)
                    return r;
            break;
        case HvkRecKind::MarkClear:
        case HvkRecKind::MarkSealed:
            if (px >= m_b) {
                if (!FlushBatch())
                    return -1;
                QueueEntry mark;
                mark.kind = QueueEntry::Mark;
                mark.sealed = m_keepSeal && st.kind == HvkRecKind::MarkSealed;
                m_queue.push_back(std::move(mark));
            }
            break;
        case HvkRecKind::PtcStart:
        case HvkRecKind::PtcStop:
            if (!whole || !st.payload) {
                *used = at;
                return 1;
            }
            {
                const uint32_t was = m_presentMask & ~m_baseMask;
                SetPresent(HvkFrameChnlMask(m_baseMask, m_wf.ptc.GetChnlMaskAt(px + st.length)));
                walk.SetFrameSize(std::max(m_frameBytes, m_block));
                const uint32_t changed = was ^ (m_presentMask & ~m_baseMask);
                if (changed && (m_recode || (px >= m_b && m_copyPtc)))
                    if (const int r = TakeLayout(st.payload, st.payloadLen, changed, px); r != 1)
                        return r;
                break;
            }
        default: {
            if (!whole) {
                if (atEnd)
                    at = have;
                break;
            }
            if (px >= m_b)
                TakeFrame(m_read.data() + at, px);
            break;
        }
        }
        if (!whole)
            break;
        at += uint32_t(st.length);
    }
    *used = at;
    return 1;
}

void CExpHvkCopy::SetPresent(uint32_t mask)
{
    m_presentMask = mask;
    m_frameBytes = m_block * uint32_t(std::popcount(mask));
}

// One sample frame at or after b: left out when it is sealed and cannot be read plain, else
// compacted to the kept channels straight into the batch, and enciphered there when it lies
// in a sealed area of the copy.
void CExpHvkCopy::TakeFrame(uint8_t* frame, uint64_t pos)
{
    const uint32_t fs = m_frameBytes;
    const bool sealed = !m_srcSeal.empty() && IsSrcSealed(pos);
    if (sealed && !m_decipher) {
        m_sealedSkipped = true;
        return;
    }
    if (sealed)
        CryptData_CryptInPlace(&m_crypt, frame, int32_t(fs)); // the key stream restarts per frame
    // A kept sealed area stays sealed: the compacted frame is enciphered on its own.
    const bool crypt = sealed && m_keepSeal;
    if ((m_batchFrames && crypt != m_batchSealed) || m_batchLen + fs > kBatchMax)
        FlushBatch();
    if (m_batch.size() < kBatchMax + fs)
        m_batch.resize(kBatchMax + fs);
    const size_t start = m_batchLen;
    uint8_t* out = m_batch.data() + start;
    uint32_t ofs = 0;
    for (uint32_t m = m_presentMask; m && ofs + m_block <= fs; m &= m - 1, ofs += m_block)
        if ((m & (~m + 1)) & m_keptMask) {
            std::memcpy(out, frame + ofs, m_block);
            out += m_block;
        }
    const size_t n = size_t(out - (m_batch.data() + start));
    m_batchLen += n;
    if (n == 0)
        return;
    if (crypt)
        CryptData_CryptInPlace(&m_crypt, m_batch.data() + start, int32_t(n));
    m_batchSealed = crypt;
    ++m_batchFrames;
    m_p1 += m_block;
}

// The batch goes into the queue behind a frame that waits, else straight into the copy.
bool CExpHvkCopy::FlushBatch()
{
    if (!m_batchFrames)
        return true;
    const bool ok = m_queue.empty()
        ? PutSamples(m_batch.data(), uint32_t(m_batchLen), m_batchFrames, m_batchSealed)
        : QueueBlock(QueueEntry::Samples, m_batch.data(), uint32_t(m_batchLen), m_batchFrames, m_batchSealed);
    m_batchLen = 0;
    m_batchFrames = 0;
    return ok;
}

bool CExpHvkCopy::QueueBlock(QueueEntry::Kind kind, const uint8_t* data, uint32_t n, uint32_t frames, bool sealed)
{
    QueueEntry e;
    e.kind = kind, e.length = n, e.frames = frames, e.sealed = sealed;
    try {
        e.block = m_queueFile->WriteBlk(data, n);
    } catch (...) {
        if (!g_MessErr.SetFromException("GVJDYQQLAKR2V8A"))
            throw;
        return false;
    }
    m_queue.push_back(std::move(e));
    return true;
}

// The queue in its order into the copy: 1 written (or waiting for a picture), 0 cancelled,
// -1 failed.
int CExpHvkCopy::WriteQueue()
{
    while (!m_queue.empty()) {
        QueueEntry& e = m_queue.front();
        bool ok = true;
        switch (e.kind) {
        case QueueEntry::Samples: ok = WriteSamples(e); break;
        case QueueEntry::Mark: ok = Out(reinterpret_cast<const uint8_t*>(e.sealed ? "audi#crp" : "audi#mrk"), 8); break;
        case QueueEntry::Layout: ok = WriteLayout(e); break;
        case QueueEntry::Video: {
            const int r = WriteVideo(e);
            if (r == 0)
                return 1; // its picture comes with a later block
            if (r == -2)
                return 0;
            ok = r > 0;
            break;
        }
        }
        if (!ok)
            return -1;
        m_queue.pop_front();
    }
    return 1;
}

bool CExpHvkCopy::WriteSamples(const QueueEntry& e)
{
    m_outBuf.resize(e.length);
    try {
        m_queueFile->ReadBlk(e.block, m_outBuf.data(), e.length);
        m_queueFile->FreeBlk(e.block);
    } catch (...) {
        if (!g_MessErr.SetFromException("PFXAOKQ3TI3YDYZ"))
            throw;
        return false;
    }
    return PutSamples(m_outBuf.data(), e.length, e.frames, e.sealed);
}

// A batch of compacted frames into the copy; a point of the position table each time a step
// of the table's time has passed.
bool CExpHvkCopy::PutSamples(const uint8_t* data, uint32_t length, uint32_t frames, bool sealed)
{
    NoteSealState(sealed);
    const uint32_t fs = length / std::max<uint32_t>(frames, 1);
    const uint64_t start = m_outPos;
    if (m_version < 300) {
        m_p2 += uint64_t(frames) * m_block;
        return Out(data, length);
    }
    const double step = std::max<double>(m_tabl.GetStep(), 1);
    double next = m_tabl.GetLastSec() + step;
    for (uint32_t i = 0; i < frames; ++i) {
        m_p2 += m_block;
        const double t = m_wf.PosToSec(m_p2);
        if (t > next) {
            m_tabl.AddPos(t, start + uint64_t(i + 1) * fs);
            next = m_tabl.GetLastSec() + step;
        }
    }
    return Out(data, length);
}

void CExpHvkCopy::NoteSealState(bool sealed)
{
    if (sealed == m_lastSealed)
        return;
    m_sealChanges.emplace_back(m_p2, m_outPos);
    m_lastSealed = sealed;
}

bool CExpHvkCopy::Out(const uint8_t* data, size_t n)
{
    m_csum += CalcChecksum(data, uint32_t(n), 12 + m_outPos);
    m_outPos += n;
    try {
        if (m_outBuf.data() != data && n < kOutFlush) {
            m_pending.insert(m_pending.end(), data, data + n);
            return m_pending.size() < kOutFlush || FlushOut();
        }
        if (!FlushOut())
            return false;
        HvkWriteAll(*m_out.m_pFile, m_out.GetDataStart() + m_flushed, data, n);
        m_flushed += n;
    } catch (...) {
        if (!g_MessErr.SetFromException("8FDG7FP6TBY39RA"))
            throw;
        return false;
    }
    return true;
}

bool CExpHvkCopy::FlushOut()
{
    if (m_pending.empty())
        return true;
    try {
        HvkWriteAll(*m_out.m_pFile, m_out.GetDataStart() + m_flushed, m_pending.data(), m_pending.size());
    } catch (...) {
        if (!g_MessErr.SetFromException("8FDG7FP6TBY39RA"))
            throw;
        return false;
    }
    m_flushed += m_pending.size();
    m_pending.clear();
    return true;
}

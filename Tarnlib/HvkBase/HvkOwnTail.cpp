// The checks a follower makes once on a recording nobody holds: does the file end in a tail of
// its own, and do the tail's bytes add up to its control sum. A recording whose tail is still to
// come ends in audio data; one whose tail is there but unusable is damaged.
#include "HvkBase.h"

#include "CryptData.h"
#include "HvkBytes.h"
#include "IMPfFile.h"
#include "OneErrInfo.h"
#include "STLHelper.h"

#include <algorithm>
#include <memory>

namespace {

constexpr const char kTailOp[] = "OwnTail";
// Entries searched for the data chunk's, back from the head entry: more than any table holds
// (14 kinds and up to 32 video streams).
constexpr uint64_t kTailEntriesSearched = 64;

void TailLog(COneErrInfo* pLog, const std::string& line)
{
    if (pLog)
        pLog->ProtLine(line.c_str());
}

// Size of the trailer and what follows it: the head entry's last 16 bytes, then from 21.00 the
// checksum block.
uint64_t TrailerAndSums(uint32_t v)
{
    return v >= kHvkV2100 ? kHvkTrailerSize + kHvkCsumBlockSize : kHvkTrailerSize;
}

// Where the tail's sum starts: its first chunk, the first at or after the end of the data chunk
// (the head block at H when the tail has none); -1 without a data chunk inside the file.
int64_t TailSumStart(const std::vector<uint8_t>& block, int64_t H)
{
    std::vector<HvkChunkEntry> table;
    for (size_t at = 0; at + kHvkChunkEntrySize <= block.size() - kHvkHeadEntrySize; at += kHvkChunkEntrySize)
        table.push_back(HvkChunkEntry::Parse(block.data() + at));
    const auto data = std::find_if(table.begin(), table.end(), [](const HvkChunkEntry& e) { return e.IsId("data"); });
    if (data == table.end() || data->offset < 0 || data->size < 0 || data->offset > H - data->size)
        return -1;
    const int64_t dataEnd = data->offset + data->size;
    int64_t start = H;
    for (const auto& e : table)
        if (e.offset >= dataEnd && e.offset < start)
            start = e.offset;
    return start;
}

// The position-weighted sum of the file's bytes [from, to), positions counted from `from`.
uint32_t SumOfRange(IMPfFile& f, uint64_t from, uint64_t to)
{
    uint32_t sum = 0;
    std::vector<uint8_t> buf(size_t(1) << 16);
    for (uint64_t at = from; at < to;) {
        const uint32_t n = uint32_t(std::min<uint64_t>(buf.size(), to - at));
        f.Seek(int64_t(at), IMPfFile::begin);
        f.ReadExact(buf.data(), n);
        sum += CalcChecksum(buf.data(), n, at - from);
        at += n;
    }
    return sum;
}

} // namespace

bool CHvkBase::EndsInOwnTail(IMPfFile& f, COneErrInfo* pLog)
{
    const uint64_t T = TrailerAndSums(GetVersion());
    const uint64_t dataChunk = m_nDataStart - kHvkChunkHeadSize;
    try {
        const uint64_t F = f.GetLength();
        if (F < dataChunk + T + kHvkHeadEntrySize)
            return false;
        // From the first entry searched to the end of the file: the end of the head block, its
        // head entry, the trailer and the checksum block.
        const uint64_t headEntry = F - T - (kHvkHeadEntrySize - kHvkTrailerSize);
        const uint64_t from = headEntry
            - std::min((headEntry - dataChunk) / kHvkChunkEntrySize, kTailEntriesSearched) * kHvkChunkEntrySize;
        std::vector<uint8_t> end(size_t(F - from));
        f.Seek(int64_t(from), IMPfFile::begin);
        f.ReadExact(end.data(), uint32_t(end.size()));
        const uint8_t* head = end.data() + (headEntry - from);
        // Any of three signs, far enough apart that one damage leaves one of them: the head
        // entry's id, a trailer that places a head block ending here, and an entry of the data
        // chunk this object found in the head region.
        if (HvkEqualNoCase(reinterpret_cast<const char*>(head), "head", 4)
            || HvkHeadEntry::ParseTrailer(head + 4).PlacesWholeBlock(F, T - kHvkTrailerSize))
            return true;
        for (const uint8_t* e = head; e >= end.data() + kHvkChunkEntrySize;) {
            e -= kHvkChunkEntrySize;
            const HvkChunkEntry entry = HvkChunkEntry::Parse(e);
            if (entry.IsId("data") && entry.offset == int64_t(dataChunk))
                return true;
        }
        return false;
    } catch (COneErrInfo* e) {
        std::unique_ptr<COneErrInfo> own(e);
        TailLog(pLog, FormatStr("%s: end ERROR=%d\r\n", kTailOp, int(e->GetCode())));
        return false;
    }
}

bool CHvkBase::OwnTailSumFits(IMPfFile& f, COneErrInfo* pLog)
{
    if (GetVersion() < kHvkV2100)
        return true; // the sum stands in the position table, which the footer reader checks
    const uint64_t T = TrailerAndSums(GetVersion());
    try {
        const uint64_t F = f.GetLength();
        if (F < T)
            return false;
        uint8_t tr[kHvkTrailerSize + kHvkCsumBlockSize];
        f.Seek(int64_t(F - T), IMPfFile::begin);
        f.ReadExact(tr, sizeof tr);
        const HvkHeadEntry head = HvkHeadEntry::ParseTrailer(tr);
        const int64_t H = head.offset, S = head.size;
        const uint32_t stored = HvkLe::U32(tr + sizeof tr - 4);
        // A writer that does not sum its tail leaves 0.
        if (stored == 0)
            return true;
        if (!head.PlacesWholeBlock(F, T - kHvkTrailerSize))
            return false;
        std::vector<uint8_t> block(static_cast<size_t>(S));
        f.Seek(H, IMPfFile::begin);
        f.ReadExact(block.data(), uint32_t(S));
        const int64_t start = TailSumStart(block, H);
        if (start < 0)
            return false;
        const uint32_t sum = SumOfRange(f, uint64_t(start), F - 4);
        if (sum != stored)
            TailLog(pLog, FormatStr("%s: tail sum %08X, stored %08X\r\n", kTailOp, sum, stored));
        return sum == stored;
    } catch (COneErrInfo* e) {
        std::unique_ptr<COneErrInfo> own(e);
        TailLog(pLog, FormatStr("%s: sum ERROR=%d\r\n", kTailOp, int(e->GetCode())));
        return false;
    }
}

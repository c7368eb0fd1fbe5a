/*
 * Loads the sample tables of a track into memory, checks them, and answers questions about single
 * samples. ReadBase reads a box's content and proves that the counted entries fit; the
 * ReadAndCheck methods then test the rules of their own table, and lookups rely on these having
 * passed. Lookups take sample numbers from 0, while the tables count chunks and sync samples from
 * 1. Lookups in stsc, stss and stts keep a cursor in the object, so ascending requests are cheap,
 * an earlier sample restarts the scan, and one object must not serve two threads at once.
 */
#include "MP4TblBox.h"

#include "MuError.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace CMP4 {

TblBoxBase::TblBoxBase(const TblBoxBase& o) : m_length(o.m_length), m_count(o.m_count), m_descr(o.m_descr)
{
    if (!o.m_content)
        return;
    // The copy gets its own block. A constructor cannot return an error, so failure to allocate is
    // thrown.
    m_content = MuAlloc(o.m_length);
    if (!m_content) {
        char arg[24];
        std::snprintf(arg, sizeof arg, "%" PRIu32, o.m_length);
        ErPr_ThrowErrDescr(ERPR_KIND_SYSTEM, int(MU_NO_MEMORY), "malloc", arg, __FILE__, __LINE__);
    }
    std::memcpy(m_content.get(), o.m_content.get(), o.m_length);
}

bool TblBoxBase::CheckFailed(const char* function, ErPr_ERR_DESCR* d) const
{
    return MU_FAIL(d, MU_E_FAIL, function, m_descr.c_str());
}

bool TblBoxBase::Allocate(uint32_t count, ErPr_ERR_DESCR* d)
{
    // Computed in 64 bits: 600,000,000 entries of 8 bytes need over 4.8 billion bytes, which
    // exceeds UINT32_MAX and is refused instead of wrapping to a small block.
    const uint64_t length = EntriesAt() + uint64_t(count) * EntrySize();
    // The old table is dropped first, so a failed allocation leaves an empty one and not a mix of
    // both.
    m_content.reset();
    m_count = 0;
    m_length = 0;
    ClearState();
    if (length <= UINT32_MAX)
        m_content = MuAlloc(size_t(length));
    if (!m_content) {
        char arg[24];
        std::snprintf(arg, sizeof arg, "%" PRIu64, length);
        return MU_FAIL(d, MU_NO_MEMORY, "malloc", arg);
    }
    std::memset(m_content.get(), 0, size_t(length));
    MuBe::PutU32(m_content.get() + CountAt(), count);
    m_length = uint32_t(length);
    m_count = count;
    return true;
}

bool TblBoxBase::ReadBase(
    CBox& box, int flags, uint32_t countAt, uint32_t entriesAt, uint32_t entrySize, ErPr_ERR_DESCR* d)
{
    m_content.reset();
    m_length = 0;
    m_count = 0;
    ClearState();
    char text[256];
    // Set before the content is read, so that later check failures can name the box.
    m_descr = box.Describe(text);
    m_content = box.ReadContent(d);
    if (!m_content)
        return false;
    m_length = uint32_t(box.ContentSize());
    const char* fn = "CMP4::TblBoxEx<>::ReadAndCheckBase";
    if (m_length < countAt + 4)
        return CheckFailed(fn, d);
    m_count = MuBe::U32(m_content.get() + countAt);
    if (m_count == 0)
        return (flags & kTblNotEmpty) ? CheckFailed(fn, d) : true;
    // Widened to 64 bits so that a huge count cannot wrap and pass. Entries may be used only after
    // this method has returned true.
    if (m_length < entriesAt + uint64_t(m_count) * entrySize)
        return CheckFailed(fn, d);
    return true;
}

bool TblBoxEx_stsc::ReadAndCheck(CBox& box, int flags, ErPr_ERR_DESCR* d)
{
    if (!ReadAndCheckBase(box, flags, d))
        return false;
    if (m_count == 0)
        return true;
    const char* fn = "CMP4::TblBoxEx_stsc::ReadAndCheck";
    if (FirstChunk(0) != 1)
        return CheckFailed(fn, d);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < m_count; ++i) {
        const uint32_t first = FirstChunk(i);
        // The number of chunks is not known here, so the last run is counted as one chunk. Entries
        // (first chunk 1, 10 samples) and (5, 3) give 4 * 10 + 1 * 3 = 43.
        const uint64_t next = i + 1 < m_count ? FirstChunk(i + 1) : uint64_t(first) + 1;
        const uint32_t spc = SamplesPerChunk(i);
        if ((flags & kTblOneSampleDesc) && SampleDescIndex(i) != 1)
            return CheckFailed(fn, d);
        if (first >= next || spc == 0)
            return CheckFailed(fn, d);
        const uint64_t run = uint64_t(spc) * (next - first);
        if (run > UINT32_MAX || sum > UINT32_MAX - run)
            return CheckFailed(fn, d);
        sum += uint32_t(run);
    }
    return true;
}

bool TblBoxEx_stsc::CheckRuns(uint32_t chunkCount, uint32_t sampleCount, ErPr_ERR_DESCR* d) const
{
    uint64_t samples = 0;
    for (uint32_t i = 0; i < m_count; ++i) {
        const uint32_t first = FirstChunk(i);
        if (first > chunkCount)
            return CheckFailed("CMP4::TblBoxEx_stsc::CheckRuns", d);
        // Here the last run extends to the final chunk. The same two entries with 6 chunks give 40
        // + 2 * 3 = 46 samples, which must equal sampleCount. The subtraction needs the ascending
        // order ReadAndCheck enforces.
        const uint64_t next = i + 1 < m_count ? FirstChunk(i + 1) : uint64_t(chunkCount) + 1;
        samples += uint64_t(SamplesPerChunk(i)) * (next - first);
    }
    if (samples != sampleCount)
        return CheckFailed("CMP4::TblBoxEx_stsc::CheckRuns", d);
    return true;
}

uint64_t TblBoxEx_stsc::GetSampleOffset(
    uint32_t s, const TblBoxEx_stsz& sizes, const TblBoxEx_stco* stco, const TblBoxEx_co64* co64)
{
    if (m_count == 0 || s >= sizes.Count())
        return kNoOffset;
    if (s < m_cur.sample)
        m_cur = Cursor();
    // The cursor's offset is the sum of the sizes before its sample within its chunk, so sizes
    // must be the same table from call to call. With runs (1, 10) and (5, 3), sample 45 is reached
    // by finishing chunk 0, skipping 3 chunks to sample 40, finishing chunk 4 at sample 43, then
    // adding the sizes of samples 43 and 44 in chunk 5.
    Cursor& c = m_cur;
    while (c.sample < s) {
        const uint32_t r = SamplesPerChunk(c.entry) - c.sampleInChunk;
        if (s - c.sample < r) {
            for (uint32_t i = c.sample; i < s; ++i)
                c.offset += sizes.SampleSize(i);
            c.sampleInChunk += s - c.sample;
            c.sample = s;
            break;
        }
        // To the start of the next chunk.
        c.sample += r;
        ++c.chunk;
        c.sampleInChunk = 0;
        c.offset = 0;
        if (c.entry + 1 < m_count && c.chunk + 1 == FirstChunk(c.entry + 1))
            ++c.entry;
        if (c.sample == s)
            break;
        // Whole chunks.
        const uint32_t b = SamplesPerChunk(c.entry);
        // Keeps the division defined for zeroed entries such as Allocate creates.
        if (b == 0)
            return kNoOffset;
        uint32_t skip = (s - c.sample) / b;
        if (c.entry + 1 < m_count) {
            // Chunks left before the next run begins; a skip may not pass that point, because
            // samples per chunk change there.
            const uint32_t g = FirstChunk(c.entry + 1) - c.chunk - 1;
            if (g <= skip) {
                ++c.entry;
                skip = g;
            }
        }
        c.chunk += skip;
        c.sample += b * skip;
    }
    if (stco) {
        if (c.chunk >= stco->Count())
            return kNoOffset;
        return uint32_t(stco->Offset(c.chunk) + c.offset);
    }
    if (!co64 || c.chunk >= co64->Count())
        return kNoOffset;
    return co64->Offset(c.chunk) + c.offset;
}

bool TblBoxEx_stss::ReadAndCheck(CBox& box, int flags, ErPr_ERR_DESCR* d)
{
    if (!ReadAndCheckBase(box, flags, d))
        return false;
    if (m_count == 0)
        return true;
    const char* fn = "CMP4::TblBoxEx_stss::ReadAndCheck";
    if ((flags & kTblFirstSync) && MuBe::U32(Entry(0)) != 1)
        return CheckFailed(fn, d);
    // Strictly ascending numbers are what lets IsSyncSample scan forward and stop early.
    for (uint32_t i = 1; i < m_count; ++i)
        if (MuBe::U32(Entry(i)) <= MuBe::U32(Entry(i - 1)))
            return CheckFailed(fn, d);
    return true;
}

bool TblBoxEx_stss::IsSyncSample(uint32_t s)
{
    // Without entries every sample counts as a sync sample.
    if (IsEmpty() || m_count == 0)
        return true;
    // Widened so that adding 1 cannot wrap. With entries 1, 31, 61, sample 30 becomes 31 and
    // matches; sample 31 becomes 32, stays on entry 31 and does not.
    const uint64_t m = uint64_t(s) + 1;
    if (m < MuBe::U32(Entry(m_entry)))
        m_entry = 0;
    while (m_entry + 1 < m_count && m >= MuBe::U32(Entry(m_entry + 1)))
        ++m_entry;
    return MuBe::U32(Entry(m_entry)) == m;
}

bool TblBoxEx_stts::ReadAndCheck(CBox& box, int flags, ErPr_ERR_DESCR* d)
{
    if (!ReadAndCheckBase(box, flags, d))
        return false;
    uint32_t total = 0;
    for (uint32_t i = 0; i < m_count; ++i) {
        const uint32_t n = MuBe::U32(Entry(i));
        // An entry covering no samples is refused because GetEntryForSample could stop on it and
        // return it for a sample of the next entry.
        if (n == 0 || total > UINT32_MAX - n)
            return CheckFailed("CMP4::TblBoxEx_stts::ReadAndCheck", d);
        total += n;
    }
    m_total = total;
    return true;
}

const uint8_t* TblBoxEx_stts::GetEntryForSample(uint32_t s)
{
    // The bound also keeps the cursor from running past the last entry.
    if (s >= m_total)
        return nullptr;
    if (s < m_cur.sample)
        m_cur = Cursor();
    while (m_cur.sample < s) {
        const uint32_t left = MuBe::U32(Entry(m_cur.entry)) - m_cur.consumed;
        const uint32_t step = std::min(s - m_cur.sample, left);
        m_cur.sample += step;
        m_cur.consumed += step;
        // A used-up entry is left at once, so the cursor rests on the entry that holds its sample.
        // With counts 3 and 2, sample 3 consumes the first entry and returns the second.
        if (m_cur.consumed == MuBe::U32(Entry(m_cur.entry))) {
            ++m_cur.entry;
            m_cur.consumed = 0;
        }
    }
    return Entry(m_cur.entry);
}

} // namespace CMP4

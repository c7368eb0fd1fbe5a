/*
 * Checks an MP4 source in one pass and writes the rearranged copy in a second. IsNeedPrepare
 * demands a single "ftyp", "mdat" and "moov" and one set of sample tables per track, loads the
 * tables into m_tracks and decides whether to move or split. CopyAll builds the new offset tables,
 * writes "moov" to memory to learn its size, shifts the offsets accordingly and writes the boxes
 * out. It relies on what IsNeedPrepare left in m_rd, m_src and m_tracks and changes tables in
 * place, so one check serves one copy. CopyFile runs both passes on named files and commits the
 * result.
 */
#include "PrepMP4forInet.h"

#include "FileMuPltf.h"
#include "MemFileMuPltf.h"
#include "MuError.h"
#include "SafeOutFile.h"
#include "StdClasses2.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

using CMP4::CBox;
using CMP4::CBStack;

namespace {

constexpr int32_t kMinRead = 256;
// The comparison is strict: a chunk of 256 samples stays whole, one of 257 becomes 257 chunks.
constexpr uint32_t kSplitAbove = 256;
// CheckTrack demands the first two in each track and exactly one of the last two.
const char* const kTables[] = {"stsc", "stsz", "stco", "co64"};

// The failure being handled, as a description.
void DescribeCurrent(ErPr_ERR_DESCR& e) noexcept
{
    // Call this only from inside a catch block: the bare throw raises the current exception again
    // so that the handlers can sort it by type, and with none in flight it would terminate the
    // program.
    try {
        throw;
    } catch (ErPr_ERR_DESCR* p) {
        ErPr_CopyErrDescr(&e, p);
        ErPr_FreeErrDescr(p);
    } catch (const ErPr_RARE_ERR_EXC& r) {
        ErPr_SetErrDescr(&e, ERPR_KIND_SYSTEM, int(r.code), nullptr, nullptr, r.sourceFile, int(r.line));
    } catch (const std::bad_alloc& x) {
        // bad_alloc derives from std::exception, so its handler has to stand before the general
        // one to keep the memory code.
        ErPr_SetErrDescr(&e, ERPR_KIND_SYSTEM, int(MU_NO_MEMORY), nullptr, x.what(), __FILE__, __LINE__);
    } catch (const std::exception& x) {
        ErPr_SetErrDescr(&e, ERPR_KIND_SYSTEM, int(MU_E_UNEXPECTED), nullptr, x.what(), __FILE__, __LINE__);
    } catch (...) {
        ErPr_SetErrDescr(&e, ERPR_KIND_SYSTEM, int(MU_E_UNEXPECTED), nullptr, "?", __FILE__, __LINE__);
    }
}

void LogDescr(CReleaseModeDebug* log, const char* prefix, const ErPr_ERR_DESCR& e)
{
    log->Print(0, "%sErr. %i-%s, %s(%s), %s-%u, %s", prefix, int(e.kind), e.codeText, e.function, e.argument,
        e.fileName, unsigned(e.line), e.sysText);
}

// For states that earlier checks have ruled out. Being thrown, it ends in a catch (...) as an
// error, whereas the same MU_E_FAIL code filled in by a table check becomes RC_UnexpStruct in
// LogCheckError.
[[noreturn]] void Internal(const char* function)
{
    ErPr_ThrowErrDescr(ERPR_KIND_SYSTEM, int(MU_E_FAIL), function, nullptr, __FILE__, __LINE__);
}

// The offset table entry c of a track's output table.
void StoreOffset(CMP4::TblBoxEx_stco* stco, CMP4::TblBoxEx_co64* co64, uint32_t c, uint64_t offset)
{
    // c counts from zero, while the first chunks in "stsc" count from one.
    if (co64)
        MuBe::PutU64(co64->Entry(c), offset);
    else
        MuBe::PutU32(stco->Entry(c), uint32_t(offset));
}

// The boxes from "moov" down to level are those that lead to a track's sample tables.
bool OnTablePath(const CBStack& walk, int level)
{
    // The empty entry at index 0 makes the index equal to the level. level may be 5 at most; level
    // 0 passes without a test.
    static const char* const kPath[] = {"", "moov", "trak", "mdia", "minf", "stbl"};
    for (int l = 1; l <= level; ++l)
        if (!walk.entries[l].box.IsType(kPath[l]))
            return false;
    return true;
}

} // namespace

const char* CPrepMP4forInet::ResultName(int result)
{
    switch (result) {
    case RC_Success: return "RC_Success";
    case RC_NoNeed: return "RC_NoNeed";
    case RC_UnexpStruct: return "RC_UnexpStruct";
    case RC_InvStruct: return "RC_InvStruct";
    default: return "RC_Error";
    }
}

void CPrepMP4forInet::Reset()
{
    // m_log always has a target from here on, so the methods print without a null check;
    // IsNeedPrepare replaces it only by a non-null log.
    m_log = &g_ReleaseModeDebProt;
    m_tracks.clear();
    m_rd.Reset();
    m_mdat = CBStack::Entry();
    m_moov = CBStack::Entry();
    m_move = false;
    m_split = false;
    m_64 = false;
    m_growth = 0;
    m_shift = 0;
}

bool CPrepMP4forInet::Failed(const ErPr_ERR_DESCR& e, ErPr_ERR_DESCR* d)
{
    // Logged first, because MuPass throws when d is null and nothing after it would run.
    LogDescr(m_log, "", e);
    return MuPass(d, e);
}

int CPrepMP4forInet::LogCheckError(const ErPr_ERR_DESCR& e)
{
    // Only MU_E_FAIL, malformed data, says something about the file and becomes a result. Another
    // code, such as MU_NO_MEMORY, is thrown through the null description and reaches the catch in
    // IsNeedPrepare, which reports RC_Error.
    if (e.code != MU_E_FAIL)
        MuPass(nullptr, e);
    LogDescr(m_log, "CPrepMP4forInet ", e);
    return RC_UnexpStruct;
}

bool CPrepMP4forInet::FindTopLevel(const char* type)
{
    // The search for a second box comes first and the one for the first box last, so that on
    // success m_rd.entries[1] is left on the box wanted; IsNeedPrepare reads it right after the
    // call.
    m_rd.FindBox(&m_src, nullptr, {{type, 2}});
    if (m_rd.level == 1) {
        m_log->Print(0, "CPrepMP4forInet: Excess [%s] in [%s]", type, SrcName());
        return false;
    }
    m_rd.FindBox(&m_src, nullptr, {{type, 1}});
    if (m_rd.level == 1)
        return true;
    m_log->Print(0, "CPrepMP4forInet: No [%s] in [%s]", type, SrcName());
    return false;
}

bool CPrepMP4forInet::FindTable(int track, const char* type, uint32_t occurrence)
{
    // Tracks and occurrences count from one. After a miss m_rd.level tells how deep the path
    // matched, which CheckTrack uses to name the missing box; after a hit entries[6] holds the
    // table's box.
    m_rd.FindBox(&m_src, nullptr,
        {{"moov", 1}, {"trak", uint32_t(track)}, {"mdia", 1}, {"minf", 1}, {"stbl", 1}, {type, occurrence}});
    return m_rd.level == 6;
}

int CPrepMP4forInet::IsNeedPrepare(IFileMuPltf* source, uint32_t flags, CReleaseModeDebug* log, ErPr_ERR_DESCR* d)
{
    Reset();
    if (log)
        m_log = log;
    try {
        m_srcName = source->GetFileName();
        m_src.Attach(source, kMinRead);
        CBStack::Entry& root = m_rd.entries[0];
        CBox::SetRoot(&m_src, root.box, nullptr);
        if (root.box.size == 0) {
            m_log->Print(0, "CPrepMP4forInet: Empty file [%s]", SrcName());
            return RC_InvStruct;
        }
        bool allWell = false;
        CMP4::CBoxReason reason;
        // Besides checking the top level this fills childCount, which bounds the copying loop in
        // CopyAll.
        root.box.CountChildren(root.childCount, &allWell, &reason, nullptr);
        if (!allWell) {
            m_log->Print(0, "CPrepMP4forInet: Inv mp4 struct [%s], offs %" PRIu64 " in [%s]", reason.reason,
                reason.offset, SrcName());
            return RC_InvStruct;
        }
        m_rd.level = 0;
        root.ordinal = root.matched = 1;
        if (!FindTopLevel("ftyp"))
            return RC_UnexpStruct;
        if (m_rd.entries[1].ordinal != 1) {
            m_log->Print(0, "CPrepMP4forInet: [ftyp] not first in [%s]", SrcName());
            return RC_UnexpStruct;
        }
        // A second "mdat" is refused here, and CopyAll depends on that: it moves all chunk offsets
        // by one common shift.
        if (!FindTopLevel("mdat"))
            return RC_UnexpStruct;
        // Kept as a copy, since the next search overwrites m_rd.entries[1].
        m_mdat = m_rd.entries[1];
        if (!FindTopLevel("moov"))
            return RC_UnexpStruct;
        m_moov = m_rd.entries[1];
        // Ordinals count from one: with "ftyp" first, 2 means that "moov" already stands right
        // behind it.
        m_move = (flags & kMoveMoov) && m_moov.ordinal != 2;
        // The structure of all tracks is checked before any table is read, because ReadTrackTables
        // throws on a missing box instead of reporting RC_UnexpStruct.
        if (const int r = CheckTracks(); r != RC_Success)
            return r;
        if (const int r = ReadTables(); r != RC_Success)
            return r;
        if (flags & kSplitChunks)
            for (auto& t : m_tracks)
                CountSplits(*t);
        // BuildChunkOffsets casts the new count to 32 bits, so a larger one has to stop here.
        for (size_t i = 0; i < m_tracks.size(); ++i)
            if (m_tracks[i]->newChunkCount > UINT32_MAX) {
                m_log->Print(0, "CPrepMP4forInet: Too many chunks in [moov/trak(%i)] in [%s]", int(i + 1), SrcName());
                return RC_UnexpStruct;
            }
        return (m_move || m_split) ? RC_Success : RC_NoNeed;
    } catch (...) {
        ErPr_ERR_DESCR e;
        DescribeCurrent(e);
        // With a null d this throws to the caller, and RC_Error is not returned.
        Failed(e, d);
        return RC_Error;
    }
}

int CPrepMP4forInet::CheckTracks()
{
    int i = 1;
    for (;; ++i) {
        m_rd.FindBox(&m_src, nullptr, {{"moov", 1}, {"trak", uint32_t(i)}});
        // A level below 2 means that there is no i-th "trak", so the previous one was the last.
        if (m_rd.level < 2)
            break;
        if (const int r = CheckTrack(i); r != RC_Success)
            return r;
    }
    if (i == 1) {
        m_log->Print(0, "CPrepMP4forInet: No [moov/trak] in [%s]", SrcName());
        return RC_UnexpStruct;
    }
    return RC_Success;
}

int CPrepMP4forInet::CheckTrack(int i)
{
    static const struct {
        const char* path;
        int level;
    } kExcess[] = {{"mdia", 3}, {"mdia/minf", 4}, {"mdia/minf/stbl", 5}};
    static const char* const kMissing[] = {"mdia", "mdia/minf", "mdia/minf/stbl"};
    const auto n = uint32_t(i);
    // Each path asks for a second occurrence of its last box, so reaching the path's full depth
    // means an excess box.
    const CMP4::CPathStep paths[3][5] = {
        {{"moov", 1}, {"trak", n}, {"mdia", 2}},
        {{"moov", 1}, {"trak", n}, {"mdia", 1}, {"minf", 2}},
        {{"moov", 1}, {"trak", n}, {"mdia", 1}, {"minf", 1}, {"stbl", 2}},
    };
    for (int k = 0; k < 3; ++k) {
        // The rows are filled to different lengths; the span ends at the row's own depth and
        // leaves out the empty steps.
        m_rd.FindBox(&m_src, nullptr, std::span<const CMP4::CPathStep>(paths[k], size_t(kExcess[k].level)));
        if (m_rd.level == kExcess[k].level) {
            m_log->Print(0, "CPrepMP4forInet: Excess [moov/trak(%i)/%s] in [%s]", i, kExcess[k].path, SrcName());
            return RC_UnexpStruct;
        }
    }
    int offsetTables = 0;
    for (const char* type : kTables) {
        const bool isOffsets = std::strcmp(type, "stco") == 0 || std::strcmp(type, "co64") == 0;
        FindTable(i, type, 1);
        // Saved before the search for a second occurrence changes m_rd.level.
        const int level = m_rd.level;
        // The depth reached names the gap: 2 means "trak" was found but no "mdia", hence
        // kMissing[0]; 4 means that "stbl" is missing, kMissing[2].
        if (level >= 2 && level <= 4) {
            m_log->Print(0, "CPrepMP4forInet: no [moov/trak(%i)/%s] in [%s]", i, kMissing[level - 2], SrcName());
            return RC_UnexpStruct;
        }
        // A missing offset table is no error yet, as the other kind may be present; the count
        // after the loop decides.
        if (level == 5 && !isOffsets) {
            m_log->Print(0, "CPrepMP4forInet: no [moov/trak(%i)/mdia/minf/stbl/%s] in [%s]", i, type, SrcName());
            return RC_UnexpStruct;
        }
        if (level == 6 && isOffsets)
            ++offsetTables;
        if (FindTable(i, type, 2)) {
            m_log->Print(0, "CPrepMP4forInet: Excess [moov/trak(%i)/mdia/minf/stbl/%s] in [%s]", i, type, SrcName());
            return RC_UnexpStruct;
        }
    }
    if (offsetTables == 0)
        m_log->Print(0, "CPrepMP4forInet: no [moov/trak(%i)/mdia/minf/stbl/stco,co64] in [%s]", i, SrcName());
    else if (offsetTables == 2)
        m_log->Print(0, "CPrepMP4forInet: [moov/trak(%i)/mdia/minf/stbl/stco,co64] both in [%s]", i, SrcName());
    return offsetTables == 1 ? RC_Success : RC_UnexpStruct;
}

int CPrepMP4forInet::ReadTables()
{
    for (int i = 1;; ++i) {
        m_rd.FindBox(&m_src, nullptr, {{"moov", 1}, {"trak", uint32_t(i)}});
        if (m_rd.level < 2)
            return RC_Success;
        auto t = std::make_unique<CTrackTables>();
        if (const int r = ReadTrackTables(i, *t); r != RC_Success)
            return r;
        // Track i lands at index i - 1, the same order in which Copy_moov counts the "trak" boxes.
        m_tracks.push_back(std::move(t));
    }
}

int CPrepMP4forInet::ReadTrackTables(int i, CTrackTables& t)
{
    ErPr_ERR_DESCR e;
    // This refers to the slot that FindTable refills, so each table must be read before the next
    // search.
    CBox& box = m_rd.entries[6].box;
    if (!FindTable(i, "stsc", 1))
        Internal("CPrepMP4forInet::IsNeedPrepare");
    if (!t.stsc.ReadAndCheck(box, CMP4::kTblNotEmpty, &e))
        return LogCheckError(e);
    if (!FindTable(i, "stsz", 1))
        Internal("CPrepMP4forInet::IsNeedPrepare");
    if (!t.stsz.ReadAndCheckBase(box, CMP4::kTblNotEmpty, &e))
        return LogCheckError(e);
    const bool haveStco = FindTable(i, "stco", 1);
    if (haveStco) {
        if (!t.stco.ReadAndCheckBase(box, CMP4::kTblNotEmpty, &e))
            return LogCheckError(e);
        t.chunkCount = t.stco.Count();
    }
    const bool haveCo64 = FindTable(i, "co64", 1);
    if (haveCo64) {
        if (!t.co64.ReadAndCheckBase(box, CMP4::kTblNotEmpty, &e))
            return LogCheckError(e);
        // A 64-bit source table stays 64-bit, even where its offsets would fit into 32.
        t.src64 = t.out64 = true;
        t.chunkCount = t.co64.Count();
    }
    if (haveStco == haveCo64)
        Internal("CPrepMP4forInet::IsNeedPrepare");
    // A first chunk beyond the chunk table or runs that do not add up to the sample count
    // would make every offset computed from them wrong.
    if (!t.stsc.CheckRuns(t.chunkCount, t.stsz.Count(), &e))
        return LogCheckError(e);
    t.newChunkCount = t.chunkCount;
    return RC_Success;
}

void CPrepMP4forInet::CountSplits(CTrackTables& t)
{
    const uint32_t n = t.stsc.Count();
    for (uint32_t e = 0; e < n; ++e) {
        const uint32_t spc = t.stsc.SamplesPerChunk(e);
        if (spc <= kSplitAbove)
            continue;
        m_split = true;
        const uint32_t first = t.stsc.FirstChunk(e);
        // An "stsc" entry describes a run of chunks that ends just before the next entry's first
        // chunk; the last run ends at chunkCount. With first chunks 1 and 3 and 300 samples per
        // chunk in the first run, 2 * 299 = 598 chunks are added, which is 2392 bytes of 4-byte
        // entries.
        const uint64_t next = e + 1 < n ? t.stsc.FirstChunk(e + 1) : uint64_t(t.chunkCount) + 1;
        const uint64_t added = (next - first) * (spc - 1);
        t.addedChunks += added;
        m_growth += added * (t.src64 ? 8 : 4);
    }
    t.newChunkCount = t.chunkCount + t.addedChunks;
}

bool CPrepMP4forInet::CopyAll(IFileMuPltf* dest, ErPr_ERR_DESCR* d)
{
    try {
        const uint64_t srcSize = m_rd.entries[0].box.size;
        // One decision for the whole file: once the expected size passes 32 bits, every track with
        // a 32-bit table is widened, whatever its own offsets are.
        if (srcSize + m_growth > 0xFFFFFFFFu) {
            m_64 = true;
            for (auto& t : m_tracks)
                if (!t->src64) {
                    t->out64 = true;
                    // CountSplits took 4 bytes for each added entry; widening costs 4 more for
                    // each entry, old or added. With 100 old and 598 added chunks that is 2392 +
                    // 2792 = 5184, the same as 8 * 698 - 4 * 100.
                    m_growth += 4 * t->newChunkCount;
                }
        }
        // The tables hold source positions at first; the shift can be added only when the size of
        // the new "moov" is known.
        for (auto& t : m_tracks)
            BuildChunkOffsets(*t);
        // The new "moov" in memory first: its size does not depend on the offsets in it.
        CMemFileMuPltf mem;
        CFileBuf memBuf;
        memBuf.Attach(&mem, kMinRead);
        // This pass still writes unshifted offsets; only its length is used.
        const uint64_t newMoov = Copy_moov(memBuf);
        m_shift = ComputeShift(int64_t(newMoov) - int64_t(m_moov.box.size));
        for (auto& t : m_tracks)
            ApplyShift(*t, m_shift);

        m_dst.Attach(dest, kMinRead);
        const CBox& root = m_rd.entries[0].box;
        CBox box;
        for (uint32_t j = 1; j <= m_rd.entries[0].childCount; ++j) {
            CMP4::GetNextCheckedBox(root, box, nullptr);
            const bool isMoov = box.IsType("moov");
            if (!isMoov)
                box.CopyTo(1, m_dst, nullptr); // header and all: everything in it keeps its place
            // Left in place, the new "moov" goes where the old one stood. Moved, it follows box 1,
            // which IsNeedPrepare found to be "ftyp", and the old position is passed over.
            if ((isMoov && !m_move) || (j == 1 && m_move)) {
                // A size other than the one behind m_shift would make the offsets just written
                // wrong.
                if (Copy_moov(m_dst) != newMoov)
                    Internal("CPrepMP4forInet::Copy_moov");
            }
        }
        return true;
    } catch (...) {
        ErPr_ERR_DESCR e;
        DescribeCurrent(e);
        return Failed(e, d);
    }
}

int64_t CPrepMP4forInet::ComputeShift(int64_t growth) const
{
    // Take an old "moov" of 1000 bytes that grows by 200. Moved from behind "mdat" to its front,
    // it pushes the data by 1200; left behind it, by 0. If it stood in front already, its 1000
    // bytes are part of the old offsets and only the 200 count, moved or not.
    const bool mdatFirst = m_mdat.ordinal < m_moov.ordinal;
    if (m_move)
        return (mdatFirst ? int64_t(m_moov.box.size) : 0) + growth;
    return mdatFirst ? 0 : growth;
}

void CPrepMP4forInet::BuildChunkOffsets(CTrackTables& t)
{
    // These pointers lead into t itself, so t must keep its address; m_tracks holds it by
    // unique_ptr. Without splits or widening the source table is the output table.
    t.outStco = t.src64 ? nullptr : &t.stco;
    t.outCo64 = t.src64 ? &t.co64 : nullptr;
    const auto newCount = uint32_t(t.newChunkCount);
    if (!t.out64 && t.addedChunks > 0) {
        t.newStco.Allocate(newCount, nullptr);
        t.outStco = &t.newStco;
    }
    // Only a 64-bit source without added chunks can be rewritten in place; any other 64-bit output
    // needs a table of its own.
    if (t.out64 && !(t.src64 && t.addedChunks == 0)) {
        t.newCo64.Allocate(newCount, nullptr);
        t.outCo64 = &t.newCo64;
        t.outStco = nullptr;
    }
    const CMP4::TblBoxEx_stco* srcStco = t.src64 ? nullptr : &t.stco;
    if (t.addedChunks == 0) {
        // Widening alone keeps the chunks, so the offsets carry over one to one and "stsc" stays
        // as it is.
        if (t.out64 && !t.src64)
            for (uint32_t c = 0; c < t.chunkCount; ++c)
                MuBe::PutU64(t.newCo64.Entry(c), t.stco.Offset(c));
        return;
    }
    // The look-ups go through a copy in the source layout; the track's own table is
    // rewritten: split runs hold one sample per chunk, and first chunks follow.
    CMP4::TblBoxEx_stsc orig(t.stsc);
    const uint32_t n = t.stsc.Count();
    uint64_t sum = 0;
    for (uint32_t e = 0; e < n; ++e) {
        const uint32_t first = orig.FirstChunk(e);
        const uint64_t next = e + 1 < n ? orig.FirstChunk(e + 1) : uint64_t(t.chunkCount) + 1;
        const uint32_t spc = orig.SamplesPerChunk(e);
        // sum counts the chunks added by the runs before this one. With runs starting at chunks 1
        // and 3 and the first holding 300 samples per chunk, the second start becomes 3 + 598 =
        // 601.
        MuBe::PutU32(t.stsc.Entry(e), uint32_t(first + sum));
        if (spc > kSplitAbove) {
            MuBe::PutU32(t.stsc.Entry(e) + 4, 1);
            sum += (next - first) * (spc - 1);
        }
    }
    uint32_t sample = 0;
    for (uint32_t e = 0; e < n; ++e) {
        const uint32_t first = t.stsc.FirstChunk(e);
        const uint32_t last = e + 1 < n ? t.stsc.FirstChunk(e + 1) - 1 : newCount;
        const uint32_t spc = t.stsc.SamplesPerChunk(e);
        // Each output chunk begins where its first sample lies in the source. If the example has 4
        // chunks and 10 samples per chunk in its second run, chunks 1 to 600 take samples 0 to 599
        // one by one, and chunks 601 and 602 begin at samples 600 and 610.
        for (uint32_t c = first - 1; c < last; ++c) {
            const uint64_t offset = orig.GetSampleOffset(sample, t.stsz, srcStco, &t.co64);
            if (offset == CMP4::TblBoxEx_stsc::kNoOffset)
                Internal("CPrepMP4forInet::BuildChunkOffsets");
            StoreOffset(t.outStco, t.outCo64, c, offset);
            sample += spc;
        }
    }
}

void CPrepMP4forInet::ApplyShift(CTrackTables& t, int64_t shift)
{
    if (t.outCo64) {
        // A negative shift works through unsigned wrap-around: -8 becomes the largest value less
        // 7, and adding that subtracts 8. The 32-bit branch below does the same with the low half.
        for (uint32_t c = 0; c < t.outCo64->Count(); ++c)
            MuBe::PutU64(t.outCo64->Entry(c), t.outCo64->Offset(c) + uint64_t(shift));
        return;
    }
    for (uint32_t c = 0; c < t.outStco->Count(); ++c)
        MuBe::PutU32(t.outStco->Entry(c), t.outStco->Offset(c) + uint32_t(uint64_t(shift)));
}

void CPrepMP4forInet::WriteLeaf(CBStack& out, const char* type, const uint8_t* data, uint32_t length)
{
    out.BeginWriteBox(type, nullptr, 0, nullptr);
    out.entries[0].box.file->Write(data, -1, length, nullptr);
    out.EndWriteBox(type, nullptr);
}

uint64_t CPrepMP4forInet::Copy_moov(CFileBuf& outBuf)
{
    // A walk of its own leaves m_rd alone, whose root CopyAll is still stepping through.
    CBStack walk;
    do
        walk.GetNextBoxInTree(&m_src, nullptr);
    while (walk.level > 0 && !(walk.level == 1 && walk.entries[1].box.IsType("moov")));
    if (walk.level == 0)
        Internal("CPrepMP4forInet::Copy_moov");
    CBStack out;
    out.InitFromFile(&outBuf, nullptr);
    int prev = 0;
    int track = -1;
    for (;;) {
        const int level = walk.level;
        // One box fewer than prev is open in out. Going from a table at level 6 to the next "trak"
        // at level 2 closes four: "stbl", "minf", "mdia" and the old "trak".
        while (prev > std::max(level, 1)) {
            out.EndWriteBox(nullptr, nullptr);
            --prev;
        }
        // prev is 0 only in the first round, which lets "moov" itself through; a later return to
        // level 1 or 0 means that its content is finished and, after the loop above, closed.
        if (prev > 0 && level <= 1)
            break;
        prev = level;
        CBStack::Entry& entry = walk.entries[level];
        const CBox& box = entry.box;
        if (level == 2 && box.IsType("trak"))
            ++track;
        const bool inStbl = level == 6 && OnTablePath(walk, 5);
        const bool isStsc = inStbl && box.IsType("stsc");
        const bool isOffsets = inStbl && (box.IsType("stco") || box.IsType("co64"));
        if ((isStsc || isOffsets) && (track < 0 || size_t(track) >= m_tracks.size()))
            Internal("CPrepMP4forInet::Copy_moov");
        if (isStsc) {
            const CMP4::TblBoxEx_stsc& stsc = m_tracks[size_t(track)]->stsc;
            // The 8 bytes are version, flags and entry count; three entries of 12 bytes give 44 in
            // all.
            WriteLeaf(out, "stsc", stsc.Content(), 8 + 12 * stsc.Count());
        } else if (isOffsets) {
            const CTrackTables& t = *m_tracks[size_t(track)];
            // The box type follows the output table and not the box read, so an "stco" may come
            // out as "co64" in the same place.
            if (t.outCo64)
                WriteLeaf(out, "co64", t.outCo64->Content(), 8 + 8 * t.outCo64->Count());
            else
                WriteLeaf(out, "stco", t.outStco->Content(), 8 + 4 * t.outStco->Count());
        } else if (level <= 5 && OnTablePath(walk, level) && entry.childCount > 0) {
            // A box that holds rewritten tables: begun anew, its children follow.
            out.BeginWriteBox(reinterpret_cast<const char*>(box.type), box.extType, 0, nullptr);
        } else {
            // Nothing in it changes: copied byte for byte, header included, without a visit
            // to its children.
            box.CopyTo(1, outBuf, nullptr);
            walk.entries[level].childCount = 0;
        }
        walk.GetNextBoxInTree(&m_src, nullptr);
    }
    return out.entries[1].box.size;
}

int CPrepMP4forInet::CopyFile(
    const char* src, const char* dst, uint32_t flags, CReleaseModeDebug* log, ErPr_ERR_DESCR* d)
{
    CFileMuPltf source;
    if (!source.Open(src, CFileMuPltf::kReadOnly, d))
        return RC_Error;
    CPrepMP4forInet prep;
    const int r = prep.IsNeedPrepare(&source, flags, log, d);
    if (r == RC_Error)
        return RC_Error;
    // Nothing is created until Open, so the early return below leaves no temporary behind.
    CSafeOutFile out(dst, (flags & kOverwrite) != 0);
    if (r != RC_Success) {
        if (!(flags & kCopyUnchanged))
            return r;
        ErPr_ERR_DESCR e;
        CFileBuf from;
        CFileBuf to;
        CBox whole;
        from.Attach(&source, kMinRead);
        // The order is needed: the target buffer can attach only after Open has created the file,
        // and Commit runs only when the copy succeeded.
        const bool copied = out.Open(&e) && CBox::SetRoot(&from, whole, &e)
            && (to.Attach(&out.File(), kMinRead), whole.CopyTo(1, to, &e)) && out.Commit(&e);
        // The result stays 2 to 4 after a plain copy, so the caller can tell it from a rewrite.
        if (copied)
            return r;
        const std::string arg = std::string(src) + " -> " + dst;
        // The failed step's code is kept, while function and argument now describe the whole copy.
        ErPr_SetErrDescr(&e, ERPR_KIND_SYSTEM, int(e.code), "CopyFile", arg.c_str(), __FILE__, __LINE__);
        MuPass(d, e);
        return RC_Error;
    }
    // A failure leaves no destination: the temporary goes with out.
    if (!out.Open(d) || !prep.CopyAll(&out.File(), d) || !out.Commit(d))
        return RC_Error;
    return RC_Success;
}

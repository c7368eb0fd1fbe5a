// Recordings in progress: the head region read on its own, and the footer the recorder
// publishes in the sibling file "<path>:footer" (or, once it has finished, the file's own tail),
// read under the recorder's byte-range locks.
#include "HvkBase.h"

#include "HvkBytes.h"
#include "HvkErr.h"
#include "IMPfFile.h"
#include "OneErrInfo.h"
#include "STLHelper.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace {

constexpr size_t kHeadRegionMax = 10240;
constexpr const char kFootOp[] = "ReadFooter_Online";

void Log(COneErrInfo* pLog, const std::string& line)
{
    if (pLog)
        pLog->ProtLine(line.c_str());
}

// Takes an exclusive range lock without waiting: 1 taken, 0 held by someone else, -1 error.
int TryLock(IMPfFile& f, uint64_t off, uint64_t len, COneErrInfo* pLog, const char* site)
{
    try {
        return f.LockRange(off, len, IMPfFile::lockExclusive | IMPfFile::lockFailImmediately) ? 1 : 0;
    } catch (COneErrInfo* e) {
        std::unique_ptr<COneErrInfo> own(e);
        Log(pLog, FormatStr("%s: %s ERROR=%d\r\n", kFootOp, site, int(e->GetCode())));
        return -1;
    }
}

void Unlock(IMPfFile& f, uint64_t off, uint64_t len, COneErrInfo* pLog, const char* site)
{
    try {
        f.UnlockRange(off, len);
    } catch (COneErrInfo* e) {
        std::unique_ptr<COneErrInfo> own(e);
        Log(pLog, FormatStr("%s: %s ERROR=%d\r\n", kFootOp, site, int(e->GetCode())));
    }
}

void CloseQuiet(IMPfFile& f, COneErrInfo* pLog, const char* what)
{
    try {
        f.Close();
    } catch (COneErrInfo* e) {
        std::unique_ptr<COneErrInfo> own(e);
        Log(pLog, FormatStr("%s: %s ERROR=%d\r\n", kFootOp, what, int(e->GetCode())));
    }
}

int SlotOfKind(HvkChunkKind k)
{
    return int(k);
}

// A footer's chunk table, up to its head entry. It goes into a table of its own: the
// container's table is looked up by other threads while a footer is read.
std::vector<HvkChunkEntry> ParseFooterTable(const uint8_t* bytes, size_t length)
{
    std::vector<HvkChunkEntry> table;
    table.reserve(length / kHvkChunkEntrySize);
    for (size_t at = 0; length - at >= kHvkChunkEntrySize; at += kHvkChunkEntrySize) {
        HvkChunkEntry e = HvkChunkEntry::Parse(bytes + at);
        if (e.IsId("head"))
            break;
        table.push_back(e);
    }
    return table;
}

} // namespace

bool CHvkBase::ScanHeadRegion(
    HvkChunkSlots& slots, const uint8_t* bytes, size_t length, int64_t fileOffset, COneErrInfo* pErr)
{
    if (!pErr)
        return false;
    slots = HvkChunkSlots();
    size_t p = 0;
    while (p < length) {
        if (length - p < kHvkChunkHeadSize) {
            HvkErrSet(pErr, "X0WQ4ZK7TM2JRNB", HvkErrNotRecording, "short chunk");
            return false;
        }
        HvkChunkKind kind = HvkChunkNone;
        for (int k = 0; k < HvkChunkKindCount; ++k) {
            const HvkChunkDesc* d = HvkChunkDescOf(k);
            if (std::memcmp(bytes + p, d->id, 4) == 0 && std::memcmp(bytes + p + 4, "#bgn", 4) == 0) {
                kind = HvkChunkKind(k);
                break;
            }
        }
        if (kind == HvkChunkNone) {
            HvkErrSet(pErr, "9KQZ0WT5XM1JRNB", HvkErrNotRecording, CSTLHelper::HexDump(bytes + p, 12, 5, 12));
            return false;
        }
        if (kind == HvkChunkData) {
            slots.data.offset = fileOffset + int64_t(p);
            slots.data.size = -1;
            slots.bData = true;
            return true;
        }
        char end[8];
        std::memcpy(end, bytes + p, 4);
        std::memcpy(end + 4, "#end", 4);
        const uint8_t* hit = nullptr;
        for (size_t q = p + kHvkChunkHeadSize; q + 8 <= length; ++q)
            if (std::memcmp(bytes + q, end, 8) == 0) {
                hit = bytes + q;
                break;
            }
        if (!hit) {
            HvkErrSet(pErr, "R4WQ0ZK8XT3JRNB", HvkErrNotRecording, std::string(end, 8));
            return false;
        }
        int slot = SlotOfKind(kind);
        if (kind == HvkChunkVdeo) {
            slot = -1;
            for (int i = HvkChunkSlots::kVideoFirst; i < HvkChunkSlots::kCount; ++i)
                if (slots.slot[i].size == 0) {
                    slot = i;
                    break;
                }
            if (slot < 0) {
                HvkErrSet(pErr, "M1QZ8WK0XT6JRNB", HvkErrNotRecording, "vdeo > 8");
                return false;
            }
        }
        const size_t stop = size_t(hit - bytes) + 8;
        auto& s = slots.slot[slot];
        s.offset = fileOffset + int64_t(p);
        s.size = int64_t(stop - p);
        s.bytes.assign(bytes + p, bytes + stop);
        p = stop;
    }
    return true;
}

bool CHvkBase::OpenHead(IMPfFile* pFile, const std::string& path, uint32_t flags, uint32_t posStep, COneErrInfo* pErrIn)
{
    CHvkErrRec local;
    COneErrInfo* pErr = local.Use(pErrIn);
    BeginOpen(pFile, flags);
    if (!m_pFile->IsOpen() && !m_pFile->Open(path, flags, pErr)) {
        HvkErrPoint(pErr, "6WQZ1KT0XM9JRNB");
        return false;
    }
    m_bOnline = true;
    auto damaged = [&](const char* site, const std::string& ext) {
        HvkErrSet(pErr, site, HvkErrDamaged, ext);
        return false;
    };
    try {
        const uint64_t L = m_pFile->GetLength();
        if (L < kHvkHeaderSize) {
            HvkErrSet(pErr, "0KZQ3WT6XM8JRNB", HvkErrNotRecording, FormatStr("len=%lld", (long long)L));
            return false;
        }
        if (!m_bPresetVersion) {
            uint8_t hdr[kHvkHeaderSize] = {};
            m_pFile->Seek(0, IMPfFile::begin);
            m_pFile->ReadExact(hdr, 6);
            m_pFile->Seek(8, IMPfFile::begin);
            m_pFile->ReadExact(hdr + 8, 8);
            if (!HvkEqualNoCase(reinterpret_cast<const char*>(hdr), kHvkSignature, 6)) {
                HvkErrSet(pErr, "W8QZ2KT0XM5JRNB", HvkErrNotRecording, CSTLHelper::HexDump(hdr, sizeof hdr, 5, 16));
                return false;
            }
            m_nMajor = HvkLe::U32(hdr + 8);
            m_nMinor = HvkLe::U32(hdr + 12);
        }
        if (m_nMajor > kHvkMaxMajor) {
            HvkErrSet(
                pErr, "3ZWQ7KT0XM1JRNB", HvkErrNewerVersion, FormatStr("%d > %d", int(m_nMajor), int(kHvkMaxMajor)));
            return false;
        }
        if (m_nMinor > 99)
            return damaged("T2QK9ZW0XM4JRNB", FormatStr("minor=%d", int(m_nMinor)));
        const uint32_t v = GetVersion();
        std::vector<uint8_t> region(size_t(std::min<uint64_t>(kHeadRegionMax, L - kHvkHeaderSize)));
        m_pFile->Seek(int64_t(kHvkHeaderSize), IMPfFile::begin);
        const uint32_t got = region.empty() ? 0 : m_pFile->Read(region.data(), uint32_t(region.size()));
        region.resize(got);
        HvkChunkSlots slots;
        if (!ScanHeadRegion(slots, region.data(), region.size(), int64_t(kHvkHeaderSize), pErr)) {
            HvkErrPoint(pErr, "5KQW0ZT3XM7JRNB");
            return false;
        }
        auto body = [&](int slot) -> std::pair<const uint8_t*, size_t> {
            const auto& s = slots.slot[slot];
            if (s.size < int64_t(kHvkChunkFrameSize))
                return {nullptr, 0};
            return {s.bytes.data() + kHvkChunkHeadSize, size_t(s.size) - kHvkChunkFrameSize};
        };
        if (v < kHvkV2100) {
            for (int k : {int(HvkChunkWfmt), int(HvkChunkChnl), int(HvkChunkCrpt)}) {
                if (k == HvkChunkCrpt && v < 500)
                    continue;
                const auto [b, n] = body(k);
                const size_t need = k == HvkChunkWfmt ? 18 : k == HvkChunkChnl ? 4 : 258;
                if (n < need)
                    return damaged("Q0WZ6KT1XM8JRNB", FormatStr("size=%d", int(n)));
                const auto& s = slots.slot[k];
                if (!ReadLegacyChunk(HvkChunkDescOf(k)->id, s.bytes.data(), s.bytes.size(), pErr)) {
                    pErr->SetCode(HvkErrDamaged);
                    HvkErrPoint(pErr, "K6ZQ0WT9XM2JRNB");
                    return false;
                }
                if (k == HvkChunkWfmt)
                    TakeWaveFields();
            }
            for (int i = HvkChunkSlots::kVideoFirst; i < HvkChunkSlots::kCount; ++i) {
                const auto& s = slots.slot[i];
                if (!s.size)
                    continue;
                HvkVideoStrm strm;
                if (!ReadVdeoChunk(v, strm, s.bytes.data(), s.bytes.size(), pErr)) {
                    pErr->SetCode(HvkErrDamaged);
                    return false;
                }
                m_meta.m_video.items.push_back(std::move(strm));
            }
            const auto& mt = slots.slot[HvkChunkMeta];
            if (mt.size && !m_meta.ReadMtChunk(v, mt.bytes.data(), mt.bytes.size(), &m_dock, pErr)) {
                pErr->SetCode(HvkErrDamaged);
                return false;
            }
        } else {
            const auto& mt = slots.slot[HvkChunkMeta];
            if (!mt.size)
                return damaged("8QZW1KT0XM6JRNB", "size=0");
            if (!m_meta.ReadChunk(mt.bytes.data(), mt.bytes.size(), &m_dock, &m_fixNota, pErr)) {
                pErr->SetCode(HvkErrDamaged);
                return false;
            }
            TakeWaveFields();
        }
        if (!slots.bData)
            return damaged("1ZQK4WT0XM9JRNB", "data");
        m_nDataStart = uint64_t(slots.data.offset) + kHvkChunkHeadSize;
        m_nDataLen = 0;
        uint32_t mask = m_meta.m_audio.dwChnlMask;
        if (v >= 2000 && mask)
            mask |= ~uint32_t(0) << (31 - std::countl_zero(mask));
        m_dwChnlMask = mask;
        m_nChnlCount = uint32_t(std::popcount(mask));
        structHvkTabl t;
        t.nPosStep = posStep;
        m_tabl.Replace(t);
        return true;
    } catch (COneErrInfo* e) {
        std::unique_ptr<COneErrInfo> own(e);
        pErr->CopyFrom(*e);
        HvkErrPoint(pErr, "7WQZ0KT2XM3JRNB");
        return false;
    }
}

bool CHvkBase::ReadStrm2Foot_Online(
    const uint8_t* body, const uint8_t* header, HvkFooterChunks& out, COneErrInfo* pLog, HvkDataRecord* pData)
{
    if (!body || !header)
        return false;
    const uint32_t L = HvkLe::U32(header + 13);
    const int64_t B = HvkLe::I64(header + 5);
    if (L < 16)
        return false;
    const int64_t H = HvkLe::I64(body + L - 16);
    const int64_t S = HvkLe::I64(body + L - 8);
    // Both values come from the footer: a difference that does not fit is damage, not a length.
    int64_t D = -1;
    if (__builtin_sub_overflow(H, B, &D))
        D = -1;
    if (S <= 0 || D < 0 || int64_t(L) - D != S || S < int64_t(kHvkHeadEntrySize)) {
        Log(pLog,
            FormatStr("ReadStrm2Foot_Online: Head ERROR [%d][%lld][%lld][%lld]\r\n", int(L), (long long)D, (long long)S,
                (long long)B));
        return false;
    }
    const std::vector<HvkChunkEntry> table = ParseFooterTable(body + D, size_t(S));
    auto take = [&](const char* id, std::vector<uint8_t>* pOut, const uint8_t** pBytes, int64_t* pSize) -> bool {
        for (const auto& e : table) {
            if (!e.IsId(id) || e.instance != 0)
                continue;
            int64_t at = -1;
            if (__builtin_sub_overflow(e.offset, B, &at) || at < 0 || e.size < 0 || e.size > int64_t(L)
                || at > int64_t(L) - e.size)
                return false;
            if (pOut)
                pOut->assign(body + at, body + at + e.size);
            if (pBytes)
                *pBytes = body + at;
            if (pSize)
                *pSize = e.size;
            return true;
        }
        return true;
    };
    const uint8_t* dataChunk = nullptr;
    int64_t dataSize = 0;
    if (!take("data", nullptr, &dataChunk, &dataSize) || !take("tabl", &out.tabl, nullptr, nullptr)
        || !take("info", &out.info, nullptr, nullptr) || !take("mark", &out.mark, nullptr, nullptr)
        || !take("ptci", &out.ptci, nullptr, nullptr))
        return false;
    if (dataChunk) {
        HvkDataRecord rec = pData ? *pData : HvkDataRecord();
        if (GetVersion() >= 1700) {
            // A data chunk too short for its record carries nothing usable.
            if (dataSize < 40)
                return false;
            rec.offset = HvkLe::I64(dataChunk + 16);
            rec.size = HvkLe::I64(dataChunk + 24);
            rec.third = HvkLe::I64(dataChunk + 32);
            // The data chunk stays where the head put it while the file grows: only a change
            // is written, as other threads read the data start.
            const uint64_t start = uint64_t(rec.offset) + kHvkChunkHeadSize;
            if (rec.offset >= 0 && m_nDataStart != start)
                m_nDataStart = start;
        } else {
            // Older footers hold only the body position of their data entry, which is no file
            // offset: the data start found in the head stays.
            rec.offset = int64_t(dataChunk - body);
            rec.size = -1;
        }
        if (pData)
            *pData = rec;
    }
    return true;
}

// What one ReadFooter_Online call works on: the caller's objects and counters, the locks it
// holds and the raw chunks read so far.
struct CHvkBase::OnlinePass {
    OnlinePass(IMPfFile* strm, IMPfFile* work, HvkFooterState& state, uint64_t* dataLen, bool point,
        std::unique_ptr<structHvkTabl>* tabl, std::unique_ptr<structHvkFNote>* notes, std::unique_ptr<CHvkBook>* book,
        std::unique_ptr<HvkPtcList>* ptc, COneErrInfo* log)
        : pStrm(strm),
          pWork(work),
          st(state),
          pDataLen(dataLen),
          lockPoint(point),
          pTabl(tabl),
          pNotes(notes),
          pBook(book),
          pPtc(ptc),
          pLog(log)
    { }
    IMPfFile* pStrm;
    IMPfFile* pWork;
    HvkFooterState& st;
    uint64_t* pDataLen;
    bool lockPoint;
    std::unique_ptr<structHvkTabl>* pTabl;
    std::unique_ptr<structHvkFNote>* pNotes;
    std::unique_ptr<CHvkBook>* pBook;
    std::unique_ptr<HvkPtcList>* pPtc;
    COneErrInfo* pLog;
    std::string mainPath, strmPath;
    uint32_t v = 0;
    int result = FootNew;
    bool havePoint = false;
    struct Range {
        IMPfFile* f = nullptr;
        uint64_t off = 0, len = 0;
    } ranges[3];
    int nRanges = 0;
    HvkFooterChunks raw;
    bool fromStrm = false;
    std::vector<uint8_t> body;
    uint8_t hdr[kHvkFooterHeadSize] = {};
};

bool CHvkBase::TakeFooterLock(OnlinePass& p, IMPfFile& f, uint64_t off, uint64_t len, const char* site)
{
    const int r = TryLock(f, off, len, p.pLog, site);
    if (r <= 0) {
        p.result = r == 0 ? FootLocked : FootLockError;
        return false;
    }
    p.ranges[p.nRanges++] = {&f, off, len};
    return true;
}

// Step 2: the lock point, then the footer stream, when it is not open yet.
int CHvkBase::OpenFooterStream(OnlinePass& p)
{
    if (p.pStrm->IsOpen() || (p.st.nLastOpenErr != 0 && p.st.nLastOpenErr != 2))
        return FootNew;
    if (p.lockPoint) {
        const int r = TryLock(*m_pFile, 6, 1, p.pLog, "LockPoint");
        if (r == 0) {
            Log(p.pLog, FormatStr("%s: LockPoint: ERROR_LOCK_VIOLATION\r\n", kFootOp));
            return FootLockPoint;
        }
        if (r < 0)
            return FootLockError;
        p.havePoint = true;
    }
    COneErrInfo e;
    if (p.pStrm->Open(p.strmPath, FileOpenFlags::modeRead | FileOpenFlags::shareDenyNone, &e)) {
        p.st.nLastOpenErr = 0;
    } else if (e.GetCode() != p.st.nLastOpenErr) {
        Log(p.pLog,
            FormatStr("%s: OpenStrm2 ERROR=%d [%s][%s]\r\n", kFootOp, int(e.GetCode()), e.GetText().c_str(),
                p.strmPath.c_str()));
        p.st.nLastOpenErr = e.GetCode();
    }
    return FootNew;
}

// Step 3: the footer stream's header and, under a new stamp, its body.
void CHvkBase::ReadFooterStream(OnlinePass& p)
{
    const uint64_t N = p.pStrm->GetLength();
    p.fromStrm = true;
    p.pStrm->Seek(0, IMPfFile::begin);
    if (!p.lockPoint && !TakeFooterLock(p, *p.pStrm, 0, N, "LockStrm"))
        return;
    p.pStrm->ReadExact(p.hdr, sizeof p.hdr);
    const int32_t stamp = HvkLe::I32(p.hdr);
    if (stamp == p.st.nLastStamp) {
        if (p.hdr[4] == 1) {
            p.result = FootNone;
            return;
        }
        const uint64_t F = m_pFile->GetLength();
        if (F == p.st.nLastFileLen) {
            p.result = FootNone;
            return;
        }
        p.st.nLastFileLen = F;
        *p.pDataLen = F > m_nDataStart ? F - m_nDataStart : 0;
        m_nDataLen = *p.pDataLen;
        p.result = FootGrown;
        return;
    }
    // The stamp is kept only once its body was read whole: a footer caught half-written is
    // read again on the next pass.
    const uint32_t L = HvkLe::U32(p.hdr + 13);
    if (L > N - kHvkFooterHeadSize) {
        p.result = FootNone;
        return;
    }
    p.body.resize(L);
    if (L)
        p.pStrm->ReadExact(p.body.data(), L);
    p.st.nLastStamp = stamp;
    p.st.bFooterSeen = true;
}

// Step 4 b-e: the trailer and the head block of the file's own tail, each under its lock;
// false when the tail is not there (yet) or a lock is held.
bool CHvkBase::ReadOwnTailHead(OnlinePass& p, uint64_t F, uint64_t T, std::vector<HvkChunkEntry>& table)
{
    IMPfFile& w = *p.pWork;
    if (!TakeFooterLock(p, w, F - T, T, "LockTrailer"))
        return false;
    if (p.v >= kHvkV2100) {
        uint8_t c[4];
        w.Seek(int64_t(F - 4), IMPfFile::begin);
        w.ReadExact(c, 4);
        const uint32_t cs = HvkLe::U32(c);
        if (cs == p.st.nLastCsumStamp && cs != 0) {
            p.result = FootNone;
            return false;
        }
        p.st.nLastCsumStamp = cs;
    }
    uint8_t tr[16];
    w.Seek(int64_t(F - T), IMPfFile::begin);
    w.ReadExact(tr, 16);
    if (F >= T + 4) {
        // The head block's own entry ends in the trailer: its id says a tail is there.
        char id[4];
        w.Seek(int64_t(F - T - 4), IMPfFile::begin);
        w.ReadExact(id, 4);
        if (HvkEqualNoCase(id, "head", 4))
            p.st.bFooterSeen = true;
    }
    const HvkHeadEntry head = HvkHeadEntry::ParseTrailer(tr);
    const int64_t H = head.offset, S = head.size;
    if (!head.PlacesWholeBlock(F, T - kHvkTrailerSize)) {
        p.result = FootNone;
        return false;
    }
    if (!TakeFooterLock(p, w, uint64_t(H), uint64_t(S) - 16, "LockHead"))
        return false;
    std::vector<uint8_t> block(static_cast<size_t>(S));
    w.Seek(H, IMPfFile::begin);
    w.ReadExact(block.data(), uint32_t(S));
    table = ParseFooterTable(block.data(), block.size());
    int64_t dOff = 0, dSize = 0;
    for (const auto& e : table)
        if (e.IsId("data")) {
            dOff = e.offset, dSize = e.size;
            break;
        }
    if (dSize > 19)
        *p.pDataLen = uint64_t(dSize - 20);
    int64_t E = -1;
    if (__builtin_add_overflow(dOff, dSize, &E) || E < 0 || uint64_t(E) >= F || E > H) {
        p.result = FootNone;
        return false;
    }
    return TakeFooterLock(p, w, uint64_t(E), uint64_t(H - E), "LockTail");
}

// Step 4 f-g: the position table (read at once: below 21.00 it carries the checksum stamp),
// then the notes, bookmark and part-time channel chunks.
void CHvkBase::ReadOwnTailChunks(OnlinePass& p, const std::vector<HvkChunkEntry>& table, uint64_t F)
{
    auto readChunk = [&](const char* id, std::vector<uint8_t>& out) {
        for (const auto& e : table) {
            if (!e.IsId(id) || e.instance != 0)
                continue;
            uint64_t end = 0;
            if (e.offset < 0 || e.size <= 0 || e.size > kHvkMaxRegion
                || !HvkAddU64(uint64_t(e.offset), uint64_t(e.size), end) || end > F) {
                // Read under the tail's locks, so no writer is to blame: the tail is damaged.
                Log(p.pLog,
                    FormatStr("%s: %s outside the file [%lld][%lld]\r\n", kFootOp, id, (long long)e.offset,
                        (long long)e.size));
                p.result = FootNone;
                return false;
            }
            // Kept only when read whole: a read error leaves the chunk out of the parse.
            std::vector<uint8_t> bytes(size_t(e.size));
            p.pWork->Seek(e.offset, IMPfFile::begin);
            p.pWork->ReadExact(bytes.data(), uint32_t(e.size));
            out = std::move(bytes);
            return true;
        }
        return true;
    };
    const uint32_t v = p.v;
    if (v >= 300) {
        if (!readChunk("tabl", p.raw.tabl))
            return;
        if (p.raw.tabl.empty()) {
            Log(p.pLog, FormatStr("%s: Tabl size is null\r\n", kFootOp));
            p.result = FootNone;
            return;
        }
        auto t = std::make_unique<structHvkTabl>();
        COneErrInfo e;
        uint32_t tailSum = 0;
        const bool ok = CHvkTabl::ReadChunk(v, m_nChnlCount, p.raw.tabl.data(), p.raw.tabl.size(), t.get(), nullptr,
            nullptr, v < kHvkV2100 ? &tailSum : nullptr, &e);
        p.raw.tabl.clear();
        if (!ok) {
            Log(p.pLog, FormatStr("%s: ReadTabl ERROR=%d [%s]\r\n", kFootOp, int(e.GetCode()), e.GetText().c_str()));
            p.result = FootNone;
            return;
        }
        if (v < kHvkV2100 && tailSum == p.st.nLastCsumStamp && tailSum != 0) {
            p.result = FootNone;
            return;
        }
        if (v < kHvkV2100)
            p.st.nLastCsumStamp = tailSum;
        *p.pTabl = std::move(t);
    }
    if (!readChunk("info", p.raw.info) || !readChunk("mark", p.raw.mark) || !readChunk("ptci", p.raw.ptci))
        p.raw = {};
}

// Step 4: the footer from the file's own tail, read through the work file object.
void CHvkBase::ReadOwnTail(OnlinePass& p)
{
    if (!p.pWork->IsOpen()) {
        COneErrInfo e;
        if (!p.pWork->Open(p.mainPath, FileOpenFlags::modeRead | FileOpenFlags::shareDenyNone, &e)) {
            if (e.GetCode() != p.st.nLastOpenErr)
                Log(p.pLog, FormatStr("%s: OpenWrk ERROR=%d [%s]\r\n", kFootOp, int(e.GetCode()), p.mainPath.c_str()));
            p.st.nLastOpenErr = e.GetCode();
            p.result = FootNone;
            return;
        }
        p.st.nLastOpenErr = 0;
    }
    const uint64_t F = p.pWork->GetLength();
    const uint64_t T = p.v >= kHvkV2100 ? 28 : 16;
    if (F < T) {
        p.result = FootNone;
        return;
    }
    p.st.bOwnTail = true;
    std::vector<HvkChunkEntry> table;
    if (ReadOwnTailHead(p, F, T, table))
        ReadOwnTailChunks(p, table, F);
}

// Step 5: the range locks in the order they were taken, then the stream and the lock point.
void CHvkBase::ReleaseFooterLocks(OnlinePass& p)
{
    for (int i = 0; i < p.nRanges; ++i)
        Unlock(*p.ranges[i].f, p.ranges[i].off, p.ranges[i].len, p.pLog, "Unlock");
    p.nRanges = 0;
    if (p.lockPoint && p.pStrm->IsOpen())
        CloseQuiet(*p.pStrm, p.pLog, "CloseStrm2");
    if (p.havePoint)
        Unlock(*m_pFile, 6, 1, p.pLog, "UnlockPoint");
    p.havePoint = false;
}

// Step 3 e-f, once the locks are released: the stream's body and the data length it gives.
void CHvkBase::ParseStreamBody(OnlinePass& p)
{
    if (!p.fromStrm || p.result != FootNew)
        return;
    HvkDataRecord rec;
    if (p.body.empty() || !ReadStrm2Foot_Online(p.body.data(), p.hdr, p.raw, p.pLog, &rec)) {
        p.result = FootNone;
        return;
    }
    const uint64_t F = m_pFile->GetLength();
    *p.pDataLen = F > m_nDataStart ? F - m_nDataStart : 0;
    // The footer's data end bounds what it describes, as on the network path and as the data
    // entry does on the file's own tail.
    if (p.v >= 1700 && rec.third > 0)
        *p.pDataLen = std::min(*p.pDataLen, uint64_t(rec.third));
}

int CHvkBase::ReadFooter_Online(IMPfFile* pStrm, IMPfFile* pWork, HvkFooterState& st, uint64_t* pDataLen,
    bool lockPoint, std::unique_ptr<structHvkTabl>* pTabl, std::unique_ptr<structHvkFNote>* pNotes,
    std::unique_ptr<CHvkBook>* pBook, std::unique_ptr<HvkPtcList>* pPtc, COneErrInfo* pLog)
{
    if (!pStrm || !pWork || !pDataLen || !pTabl || !pNotes || !pBook || !pPtc || !pLog || !m_pFile)
        return FootNone;
    OnlinePass p(pStrm, pWork, st, pDataLen, lockPoint, pTabl, pNotes, pBook, pPtc, pLog);
    p.mainPath = m_pFile->GetFilePath();
    p.strmPath = FooterStreamPath(p.mainPath);
    p.v = GetVersion();
    try {
        const int opened = OpenFooterStream(p);
        if (opened != FootNew)
            return opened;
        if (pStrm->IsOpen() && pStrm->GetLength() > 0)
            ReadFooterStream(p);
        else
            ReadOwnTail(p);
        ReleaseFooterLocks(p);
        ParseStreamBody(p);
    } catch (COneErrInfo* e) {
        // A file error keeps the result: the chunks read before it are still parsed.
        std::unique_ptr<COneErrInfo> own(e);
        pLog->CopyFrom(*e);
        HvkErrPoint(pLog, "0QWZ5KT8XM2JRNB");
        ReleaseFooterLocks(p);
    }
    if (p.result != FootNew)
        return p.result;
    return ParseFooterChunks(p);
}

// Steps 7-8: the raw chunks become the caller's objects.
int CHvkBase::ParseFooterChunks(OnlinePass& p)
{
    const uint32_t v = p.v;
    const HvkWaveFields w = GetWaveFields();
    auto fail = [&](const char* what, const COneErrInfo& e) {
        Log(p.pLog, FormatStr("%s: %s ERROR=%d [%s]\r\n", kFootOp, what, int(e.GetCode()), e.GetText().c_str()));
        return FootNone;
    };
    if (!p.raw.tabl.empty()) {
        auto t = std::make_unique<structHvkTabl>();
        COneErrInfo e;
        if (!CHvkTabl::ReadChunk(
                v, m_nChnlCount, p.raw.tabl.data(), p.raw.tabl.size(), t.get(), nullptr, nullptr, nullptr, &e))
            return fail("ReadTabl_2", e);
        *p.pTabl = std::move(t);
    }
    if (*p.pTabl && (*p.pTabl)->nPosStep == 0) {
        Log(p.pLog, FormatStr("%s: tabl.nPosStep == 0\r\n", kFootOp));
        return FootNone;
    }
    if (!p.raw.info.empty()) {
        auto n = std::make_unique<structHvkFNote>();
        COneErrInfo e;
        if (!CHvkFNote::ReadChunk(v, p.raw.info.data(), p.raw.info.size(), *n, &e))
            return fail("ReadFNote", e);
        *p.pNotes = std::move(n);
    }
    if (!p.raw.mark.empty()) {
        auto b = std::make_unique<CHvkBook>();
        COneErrInfo e;
        if (!CHvkBook::ReadChunk(v, w, p.raw.mark.data(), p.raw.mark.size(), *b, &e))
            return fail("ReadBook", e);
        *p.pBook = std::move(b);
    }
    if (!p.raw.ptci.empty()) {
        auto list = std::make_unique<HvkPtcList>();
        COneErrInfo e;
        if (!CHvkPtc::ReadChunk(v, w, p.raw.ptci.data(), p.raw.ptci.size(), *list, &e))
            return fail("ReadPtc", e);
        {
            // Under the object lock, as SetVideoStrms, which the other reader uses.
            std::lock_guard<std::recursive_mutex> lock(m_cs);
            for (const auto& it : *list)
                if (it.nVideoStrm >= 0 && it.pVideo && size_t(it.nVideoStrm) >= m_meta.m_video.items.size())
                    m_meta.m_video.items.push_back(*it.pVideo);
        }
        *p.pPtc = std::move(list);
    }
    return FootNew;
}

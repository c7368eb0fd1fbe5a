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
            const int64_t at = e.offset - B;
            if (at < 0 || e.size < 0 || e.size > int64_t(L) || at > int64_t(L) - e.size)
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

int CHvkBase::ReadFooter_Online(IMPfFile* pStrm, IMPfFile* pWork, HvkFooterState& st, uint64_t* pDataLen,
    bool lockPoint, std::unique_ptr<structHvkTabl>* pTabl, std::unique_ptr<structHvkFNote>* pNotes,
    std::unique_ptr<CHvkBook>* pBook, std::unique_ptr<HvkPtcList>* pPtc, COneErrInfo* pLog)
{
    if (!pStrm || !pWork || !pDataLen || !pTabl || !pNotes || !pBook || !pPtc || !pLog || !m_pFile)
        return 0;
    const std::string mainPath = m_pFile->GetFilePath();
    const std::string strmPath = FooterStreamPath(mainPath);
    const uint32_t v = GetVersion();
    int result = 1;
    bool havePoint = false;
    struct Range {
        IMPfFile* f = nullptr;
        uint64_t off = 0, len = 0;
    } ranges[3];
    int nRanges = 0;
    HvkFooterChunks raw;
    try {
        if (!pStrm->IsOpen() && (st.nLastOpenErr == 0 || st.nLastOpenErr == 2)) {
            if (lockPoint) {
                const int r = TryLock(*m_pFile, 6, 1, pLog, "LockPoint");
                if (r == 0) {
                    Log(pLog, FormatStr("%s: LockPoint: ERROR_LOCK_VIOLATION\r\n", kFootOp));
                    return -3;
                }
                if (r < 0)
                    return -1;
                havePoint = true;
            }
            COneErrInfo e;
            if (pStrm->Open(strmPath, FileOpenFlags::modeRead | FileOpenFlags::shareDenyNone, &e)) {
                st.nLastOpenErr = 0;
            } else if (e.GetCode() != st.nLastOpenErr) {
                Log(pLog,
                    FormatStr("%s: OpenStrm2 ERROR=%d [%s][%s]\r\n", kFootOp, int(e.GetCode()), e.GetText().c_str(),
                        strmPath.c_str()));
                st.nLastOpenErr = e.GetCode();
            }
        }
        std::vector<uint8_t> body;
        uint8_t hdr[kHvkFooterHeadSize] = {};
        bool fromStrm = false;
        const uint64_t N = pStrm->IsOpen() ? pStrm->GetLength() : 0;
        if (N) {
            fromStrm = true;
            pStrm->Seek(0, IMPfFile::begin);
            if (!lockPoint) {
                const int r = TryLock(*pStrm, 0, N, pLog, "LockStrm");
                if (r <= 0)
                    result = r == 0 ? -2 : -1;
                else
                    ranges[nRanges++] = {pStrm, 0, N};
            }
            if (result == 1) {
                pStrm->ReadExact(hdr, sizeof hdr);
                const int32_t stamp = HvkLe::I32(hdr);
                if (stamp == st.nLastStamp) {
                    if (hdr[4] == 1) {
                        result = 0;
                    } else {
                        const uint64_t F = m_pFile->GetLength();
                        if (F == st.nLastFileLen) {
                            result = 0;
                        } else {
                            st.nLastFileLen = F;
                            *pDataLen = F > m_nDataStart ? F - m_nDataStart : 0;
                            m_nDataLen = *pDataLen;
                            result = 2;
                        }
                    }
                } else {
                    // The stamp is kept only once its body was read whole: a footer caught
                    // half-written is read again on the next pass.
                    const uint32_t L = HvkLe::U32(hdr + 13);
                    if (L > N - kHvkFooterHeadSize) {
                        result = 0;
                    } else {
                        body.resize(L);
                        if (L)
                            pStrm->ReadExact(body.data(), L);
                        st.nLastStamp = stamp;
                    }
                }
            }
        } else {
            if (!pWork->IsOpen()) {
                COneErrInfo e;
                if (!pWork->Open(mainPath, FileOpenFlags::modeRead | FileOpenFlags::shareDenyNone, &e)) {
                    if (e.GetCode() != st.nLastOpenErr)
                        Log(pLog,
                            FormatStr("%s: OpenWrk ERROR=%d [%s]\r\n", kFootOp, int(e.GetCode()), mainPath.c_str()));
                    st.nLastOpenErr = e.GetCode();
                    result = 0;
                } else {
                    st.nLastOpenErr = 0;
                }
            }
            const uint64_t F = result == 1 ? pWork->GetLength() : 0;
            const uint64_t T = v >= kHvkV2100 ? 28 : 16;
            if (result == 1 && F < T)
                result = 0;
            if (result == 1) {
                const int r = TryLock(*pWork, F - T, T, pLog, "LockTrailer");
                if (r <= 0)
                    result = r == 0 ? -2 : -1;
                else
                    ranges[nRanges++] = {pWork, F - T, T};
            }
            if (result == 1 && v >= kHvkV2100) {
                uint8_t c[4];
                pWork->Seek(int64_t(F - 4), IMPfFile::begin);
                pWork->ReadExact(c, 4);
                const uint32_t cs = HvkLe::U32(c);
                if (cs == st.nLastCsumStamp && cs != 0)
                    result = 0;
                else
                    st.nLastCsumStamp = cs;
            }
            int64_t H = 0, S = 0;
            if (result == 1) {
                uint8_t tr[16];
                pWork->Seek(int64_t(F - T), IMPfFile::begin);
                pWork->ReadExact(tr, 16);
                H = HvkLe::I64(tr);
                S = HvkLe::I64(tr + 8);
                if (S < int64_t(kHvkHeadEntrySize) || S > kHvkMaxHeadBlock || H < 0 || uint64_t(H) > F
                    || F - uint64_t(H) != (T - 16) + uint64_t(S))
                    result = 0;
            }
            if (result == 1) {
                const int r = TryLock(*pWork, uint64_t(H), uint64_t(S) - 16, pLog, "LockHead");
                if (r <= 0)
                    result = r == 0 ? -2 : -1;
                else
                    ranges[nRanges++] = {pWork, uint64_t(H), uint64_t(S) - 16};
            }
            std::vector<HvkChunkEntry> table;
            if (result == 1) {
                std::vector<uint8_t> block(static_cast<size_t>(S));
                pWork->Seek(H, IMPfFile::begin);
                pWork->ReadExact(block.data(), uint32_t(S));
                table = ParseFooterTable(block.data(), block.size());
                int64_t dOff = 0, dSize = 0;
                for (const auto& e : table)
                    if (e.IsId("data")) {
                        dOff = e.offset, dSize = e.size;
                        break;
                    }
                if (dSize > 19)
                    *pDataLen = uint64_t(dSize - 20);
                const int64_t E = dOff + dSize;
                if (E < 0 || uint64_t(E) >= F || E > H) {
                    result = 0;
                } else {
                    const int r = TryLock(*pWork, uint64_t(E), uint64_t(H - E), pLog, "LockTail");
                    if (r <= 0)
                        result = r == 0 ? -2 : -1;
                    else
                        ranges[nRanges++] = {pWork, uint64_t(E), uint64_t(H - E)};
                }
            }
            auto readChunk = [&](const char* id, std::vector<uint8_t>& out) {
                for (const auto& e : table) {
                    if (!e.IsId(id) || e.instance != 0)
                        continue;
                    if (e.offset < 0 || e.size <= 0 || e.size > kHvkMaxRegion || uint64_t(e.offset + e.size) > F)
                        return;
                    out.resize(size_t(e.size));
                    pWork->Seek(e.offset, IMPfFile::begin);
                    pWork->ReadExact(out.data(), uint32_t(e.size));
                    return;
                }
            };
            if (result == 1 && v >= 300) {
                readChunk("tabl", raw.tabl);
                if (raw.tabl.empty()) {
                    Log(pLog, FormatStr("%s: Tabl size is null\r\n", kFootOp));
                    result = 0;
                } else {
                    auto t = std::make_unique<structHvkTabl>();
                    COneErrInfo e;
                    uint32_t tailSum = 0;
                    if (!CHvkTabl::ReadChunk(v, m_nChnlCount, raw.tabl.data(), raw.tabl.size(), t.get(), nullptr,
                            nullptr, v < kHvkV2100 ? &tailSum : nullptr, &e)) {
                        Log(pLog,
                            FormatStr(
                                "%s: ReadTabl ERROR=%d [%s]\r\n", kFootOp, int(e.GetCode()), e.GetText().c_str()));
                        result = 0;
                    } else if (v < kHvkV2100 && tailSum == st.nLastCsumStamp && tailSum != 0) {
                        result = 0;
                    } else {
                        if (v < kHvkV2100)
                            st.nLastCsumStamp = tailSum;
                        *pTabl = std::move(t);
                    }
                    raw.tabl.clear();
                }
            }
            if (result == 1) {
                readChunk("info", raw.info);
                readChunk("mark", raw.mark);
                readChunk("ptci", raw.ptci);
            }
        }
        for (int i = 0; i < nRanges; ++i)
            Unlock(*ranges[i].f, ranges[i].off, ranges[i].len, pLog, "Unlock");
        nRanges = 0;
        if (lockPoint) {
            if (pStrm->IsOpen())
                CloseQuiet(*pStrm, pLog, "CloseStrm2");
            if (havePoint)
                Unlock(*m_pFile, 6, 1, pLog, "UnlockPoint");
            havePoint = false;
        }
        if (fromStrm && result == 1 && !body.empty()) {
            HvkDataRecord rec;
            if (!ReadStrm2Foot_Online(body.data(), hdr, raw, pLog, &rec))
                result = 0;
            else {
                const uint64_t F = m_pFile->GetLength();
                *pDataLen = F > m_nDataStart ? F - m_nDataStart : 0;
                // The footer's data end bounds what it describes, as on the network path and
                // as the data entry does on the file's own tail.
                if (v >= 1700 && rec.third > 0)
                    *pDataLen = std::min(*pDataLen, uint64_t(rec.third));
            }
        } else if (fromStrm && result == 1) {
            result = 0;
        }
    } catch (COneErrInfo* e) {
        std::unique_ptr<COneErrInfo> own(e);
        pLog->CopyFrom(*e);
        HvkErrPoint(pLog, "0QWZ5KT8XM2JRNB");
        for (int i = 0; i < nRanges; ++i)
            Unlock(*ranges[i].f, ranges[i].off, ranges[i].len, pLog, "Unlock");
        if (havePoint)
            Unlock(*m_pFile, 6, 1, pLog, "UnlockPoint");
        if (result == 1)
            result = 0;
    }
    if (result != 1)
        return result;
    const HvkWaveFields w = GetWaveFields();
    if (!raw.tabl.empty()) {
        auto t = std::make_unique<structHvkTabl>();
        COneErrInfo e;
        if (!CHvkTabl::ReadChunk(
                v, m_nChnlCount, raw.tabl.data(), raw.tabl.size(), t.get(), nullptr, nullptr, nullptr, &e)) {
            Log(pLog, FormatStr("%s: ReadTabl_2 ERROR=%d [%s]\r\n", kFootOp, int(e.GetCode()), e.GetText().c_str()));
            return 0;
        }
        *pTabl = std::move(t);
    }
    if (*pTabl && (*pTabl)->nPosStep == 0) {
        Log(pLog, FormatStr("%s: tabl.nPosStep == 0\r\n", kFootOp));
        return 0;
    }
    if (!raw.info.empty()) {
        auto n = std::make_unique<structHvkFNote>();
        COneErrInfo e;
        if (!CHvkFNote::ReadChunk(v, raw.info.data(), raw.info.size(), *n, &e)) {
            Log(pLog, FormatStr("%s: ReadFNote ERROR=%d [%s]\r\n", kFootOp, int(e.GetCode()), e.GetText().c_str()));
            return 0;
        }
        *pNotes = std::move(n);
    }
    if (!raw.mark.empty()) {
        auto b = std::make_unique<CHvkBook>();
        COneErrInfo e;
        if (!CHvkBook::ReadChunk(v, w, raw.mark.data(), raw.mark.size(), *b, &e)) {
            Log(pLog, FormatStr("%s: ReadBook ERROR=%d [%s]\r\n", kFootOp, int(e.GetCode()), e.GetText().c_str()));
            return 0;
        }
        *pBook = std::move(b);
    }
    if (!raw.ptci.empty()) {
        auto p = std::make_unique<HvkPtcList>();
        COneErrInfo e;
        if (!CHvkPtc::ReadChunk(v, w, raw.ptci.data(), raw.ptci.size(), *p, &e)) {
            Log(pLog, FormatStr("%s: ReadPtc ERROR=%d [%s]\r\n", kFootOp, int(e.GetCode()), e.GetText().c_str()));
            return 0;
        }
        {
            // Under the object lock, as SetVideoStrms, which the other reader uses.
            std::lock_guard<std::recursive_mutex> lock(m_cs);
            for (const auto& it : *p)
                if (it.nVideoStrm >= 0 && it.pVideo && size_t(it.nVideoStrm) >= m_meta.m_video.items.size())
                    m_meta.m_video.items.push_back(*it.pVideo);
        }
        *pPtc = std::move(p);
    }
    return 1;
}

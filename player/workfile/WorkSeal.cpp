#include "WorkSeal.h"

#include "CryptData.h"
#include "MessError.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

constexpr uint32_t kErrShortRead = 30;
constexpr uint32_t kErrBadRecord = 13;
constexpr uint32_t kErrNotUnlocked = 5;
constexpr size_t kWalkBuf = 65535;

bool TagIs(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 8) == 0; }
bool IsMarker(const uint8_t* p) { return TagIs(p, "audi#mrk") || TagIs(p, "audi#crp"); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t U64(const uint8_t* p) { return uint64_t(U32(p)) | uint64_t(U32(p + 4)) << 32; }
void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

uint32_t SealCadrHeader(uint32_t version) { return version < 600 ? 34 : 20; }

uint32_t SealCadrDescr(uint32_t version)
{
    return version < 500 ? 1 : version < 1000 ? 2 : version < 1700 ? 3 : 5;
}

CSealWalk::CSealWalk(ISealStore& store, const SealWalkPrm& prm, std::string contentKey, CMessError* pErr)
    : m_store(store), m_prm(prm), m_key(std::move(contentKey)), m_pErr(pErr ? pErr : &g_MessErr)
{
}

void CSealWalk::Crypt(uint8_t* p, size_t n)
{
    // The key stream restarts for every unit.
    CryptData_CryptOnceInPlace(m_key, p, int32_t(n));
}

bool CSealWalk::Flush()
{
    if (m_dirty && !m_buf.empty()) {
        if (m_prm.checksum) {
            m_checksum -= CalcChecksum(m_orig.data(), uint32_t(m_orig.size()), m_winPos + 12);
            m_checksum += CalcChecksum(m_buf.data(), uint32_t(m_buf.size()), m_winPos + 12);
        }
        if (!m_store.WriteAt(m_winPos, m_buf.data(), m_buf.size())) {
            m_pErr->SetError("WSEALFLUSH00001", kErrShortRead, "The sealed data could not be written.");
            return false;
        }
    }
    m_dirty = false;
    m_buf.clear();
    m_orig.clear();
    return true;
}

bool CSealWalk::Load(uint64_t pos, size_t n)
{
    m_buf.resize(n);
    m_winPos = pos;
    if (n && !m_store.ReadAt(pos, m_buf.data(), n)) {
        char ext[96];
        std::snprintf(ext, sizeof ext, "pos=%llX cnt=%zX", static_cast<unsigned long long>(pos), n);
        m_pErr->SetError("WSEALLOAD000001", kErrShortRead, {}, std::string(ext));
        m_buf.clear();
        return false;
    }
    m_orig = m_buf;
    return true;
}

bool CSealWalk::Ensure(uint64_t pos, size_t n, uint64_t limit)
{
    if (pos >= m_winPos && pos + n <= m_winPos + m_buf.size())
        return true;
    if (!Flush())
        return false;
    uint64_t want = std::max<uint64_t>(n, kWalkBuf);
    uint64_t cap = limit > pos ? limit - pos : 0;
    if (cap < n) {
        m_pErr->SetError("WSEALENSURE0001", kErrShortRead, "A record reaches past the end of the data.");
        return false;
    }
    return Load(pos, size_t(std::min(want, cap)));
}

// A pair of markers at pos: the one facing the stretch (the second before it, the first
// after it) tells its state.
bool CSealWalk::SetPairAt(uint64_t pos, uint64_t limit, bool second, int seal)
{
    if (pos + 16 > limit || !Ensure(pos, 16, limit))
        return false;
    uint8_t* p = At(pos);
    if (!IsMarker(p) || !IsMarker(p + 8))
        return false;
    std::memcpy(p + (second ? 8 : 0), seal ? "audi#crp" : "audi#mrk", 8);
    m_dirty = true;
    return true;
}

bool CSealWalk::CryptRange(const SealRange& r)
{
    const bool inBand = m_prm.version >= 300;
    const uint64_t S = r.start, E = std::min(r.end, m_prm.dataEnd);
    uint64_t g = 0, t = 0;
    if (inBand) {
        g = S >= 16 ? 16 : S >= 8 ? 8 : 0;
        uint64_t after = m_prm.dataEnd > E ? m_prm.dataEnd - E : 0;
        t = after >= 16 ? 16 : after >= 8 ? 8 : 0;
    }
    const uint64_t lim = E + t;
    uint64_t p = S;
    if (inBand) {
        int tries = g == 16 ? 3 : g == 8 ? 2 : 1;
        for (int k = 0; k < tries; ++k) {
            uint64_t at = S - g + 8 * uint64_t(k);
            if (at + 16 <= lim && SetPairAt(at, lim, true, r.seal)) {
                p = std::max(p, at + 16);
                break;
            }
            if (m_pErr->IsError() && m_pErr->GetCode() == kErrShortRead)
                return false;
        }
    }
    const uint32_t H = SealCadrHeader(m_prm.version), Ds = SealCadrDescr(m_prm.version);
    const uint32_t D = H + Ds + 4;
    while (true) {
        if (inBand && lim - std::min(p, lim) <= t + 16) {
            uint64_t left = lim > p ? lim - p : 0;
            // Before the range end only a pair at the place itself closes it: a pair found
            // further on would leave the frames in between clear.
            int tries = p < E ? 1 : left >= 32 ? 3 : left >= 24 ? 2 : 1;
            bool found = false;
            for (int k = 0; k < tries && !found; ++k)
                found = SetPairAt(p + 8 * uint64_t(k), m_prm.dataEnd, false, r.seal);
            // Without a closing pair the walk goes on, so no frame of the range stays clear.
            if (found || p >= E)
                break;
        }
        if (p >= E)
            break;
        if (!Ensure(p, size_t(std::min<uint64_t>(16, lim - p)), lim))
            return false;
        const uint8_t* q = At(p);
        size_t room = size_t(m_winPos + m_buf.size() - p);
        if (inBand && room >= 16 && TagIs(q, "attx#bgn")) {
            int64_t len = int64_t(U64(q + 8));
            if (len < 36) {
                m_pErr->SetError("WSEALRANGE00001", kErrBadRecord, "Damaged attachment record.");
                return false;
            }
            p += uint64_t(len);  // attachments are sealed by their own pass
        } else if (inBand && m_prm.hasVideo && room >= 16 && TagIs(q, "cadr#bgn")) {
            if (!Ensure(p, D, m_prm.dataEnd))
                return false;
            uint32_t L = U32(At(p) + 8);
            if (L < D) {
                m_pErr->SetError("WSEALRANGE00002", kErrBadRecord, "Damaged video frame record.");
                return false;
            }
            if (!Ensure(p, L, m_prm.dataEnd))
                return false;
            uint8_t* rec = At(p);
            if (m_prm.version >= 500 && Ds >= 2)
                rec[H + 1] = uint8_t(r.seal ? 1 : 0);
            uint32_t payload = U32(rec + D - 4);
            if (uint64_t(L) != uint64_t(D) + 8 + payload)
                payload = L > D + 8 ? L - D - 8 : 0;
            if (payload)
                Crypt(rec + D, payload);
            m_dirty = true;
            p += L;
        } else if (inBand && room >= 8 && IsMarker(q)) {
            std::memcpy(At(p), r.seal ? "audi#crp" : "audi#mrk", 8);
            m_dirty = true;
            p += 8;
        } else if (inBand && room >= 12 && (TagIs(q, "ptch#str") || TagIs(q, "ptch#stp"))) {
            p += 12 + uint64_t(U32(q + 8));
        } else {
            uint32_t f = m_prm.frameSize;
            if (!f || p + f > E)
                break;
            if (!Ensure(p, f, lim))
                return false;
            Crypt(At(p), f);
            m_dirty = true;
            p += f;
        }
    }
    m_done += E > S ? E - S : 0;
    return Flush();
}

int CSealWalk::Run(const std::vector<SealSegment>& plan, const std::function<bool()>& cancel,
                   const std::function<bool(size_t)>& segmentDone, const std::function<void(int)>& progress)
{
    if (m_key.empty()) {
        // Never report a seal as done when nothing could be changed.
        m_pErr->SetError("WSEALRUN0000001", kErrNotUnlocked,
                         "The recording is locked. Enter its password before sealing or unsealing areas.");
        return -1;
    }
    m_total = m_done = 0;
    for (const SealSegment& s : plan)
        for (const SealRange& r : s)
            m_total += r.end > r.start ? r.end - r.start : 0;
    for (size_t i = 0; i < plan.size(); ++i) {
        if (cancel && cancel())
            return 0;
        for (const SealRange& r : plan[i]) {
            if (progress && m_total)
                progress(int(m_done * 100 / m_total));
            if (!CryptRange(r)) {
                m_dirty = false;
                m_buf.clear();
                return -1;
            }
        }
        if (segmentDone && !segmentDone(i))
            return -1;
    }
    if (progress)
        progress(100);
    return 1;
}

bool CSealWalk::CryptAttachment(uint64_t P, bool seal)
{
    if (m_key.empty()) {
        m_pErr->SetError("WSEALATTACH0001", kErrNotUnlocked,
                         "The recording is locked. Enter its password before sealing or unsealing attachments.");
        return false;
    }
    uint8_t head[32];
    if (!m_store.ReadAt(P, head, 8) || strncasecmp(reinterpret_cast<char*>(head), "attx#bgn", 8) != 0) {
        m_pErr->SetError("WSEALATTACH0002", kErrBadRecord, "No attachment record at its position.");
        return false;
    }
    if (!m_store.ReadAt(P + 8, head + 8, 24)) {
        m_pErr->SetError("WSEALATTACH0003", kErrShortRead);
        return false;
    }
    uint64_t T = U64(head + 8);
    uint32_t X = U32(head + 16);
    uint32_t flags = U32(head + 20);
    uint64_t S = U64(head + 24);
    if (X < 12 || uint64_t(X) + 36 + S != T) {
        m_pErr->SetError("WSEALATTACH0004", kErrBadRecord, "The lengths of the attachment record do not add up.");
        return false;
    }
    if (bool(flags & 2) == seal) {
        m_pErr->SetError("WSEALATTACH0005", kErrBadRecord, "The attachment is already in the wanted state.");
        return true;  // nothing to rewrite; the caller corrects the item
    }
    uint32_t nf = seal ? (flags | 2) : (flags & ~2u);
    uint8_t nb[4];
    PutU32(nb, nf);
    auto rewrite = [&](uint64_t pos, const uint8_t* oldB, const uint8_t* newB, size_t n) {
        if (m_prm.checksum)
            m_checksum += CalcChecksum(newB, uint32_t(n), pos + 12) - CalcChecksum(oldB, uint32_t(n), pos + 12);
        return m_store.WriteAt(pos, newB, n);
    };
    if (!rewrite(P + 20, head + 20, nb, 4)) {
        m_pErr->SetError("WSEALATTACH0006", kErrShortRead);
        return false;
    }
    std::vector<uint8_t> oldB(kWalkBuf), newB(kWalkBuf);
    for (uint64_t at = 0; at < S;) {
        size_t n = size_t(std::min<uint64_t>(kWalkBuf, S - at));
        uint64_t pos = P + 20 + X + at;
        if (!m_store.ReadAt(pos, oldB.data(), n)) {
            m_pErr->SetError("WSEALATTACH0007", kErrShortRead);
            return false;
        }
        std::memcpy(newB.data(), oldB.data(), n);
        Crypt(newB.data(), n);  // pieces counted from the start of the data
        if (!rewrite(pos, oldB.data(), newB.data(), n)) {
            m_pErr->SetError("WSEALATTACH0008", kErrShortRead);
            return false;
        }
        at += n;
    }
    return true;
}

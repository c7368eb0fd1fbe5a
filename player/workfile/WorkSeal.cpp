/*
 * Seals and unseals stretches of recording data in place by XORing them with a key stream, and
 * keeps what is needed to undo an interrupted run. CSealWalk::Run takes each range of the plan
 * through CryptRange, which works in a sliding window: Ensure moves it, Load fills it, and Flush
 * passes the old and new bytes to the store's BeforeRewrite before WriteAt changes the file.
 * CryptAttachment treats a single attachment record in the same order. CSealJournal saves the end
 * of the file and then old bytes piece by piece, and RecoverSealJournal puts them back if the end
 * is still unchanged. SealUpdateEntrySums carries rewritten bytes over into the check values of
 * the sessions.
 */
#include "WorkSeal.h"

#include "CryptData.h"
#include "IMPfFile.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "WorkRInf.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

constexpr uint32_t kSealErrShortRead = 30;
constexpr uint32_t kErrBadRecord = 13;
constexpr uint32_t kErrNotUnlocked = 5;
// Window size of the walk and also the piece size of attachments. The key stream restarts at each
// attachment piece, so another value would no longer match attachments already sealed.
constexpr size_t kWalkBuf = 65535;

bool TagIs(const uint8_t* p, const char* tag)
{
    return std::memcmp(p, tag, 8) == 0;
}
bool IsMarker(const uint8_t* p)
{
    return TagIs(p, "audi#mrk") || TagIs(p, "audi#crp");
}
uint32_t U32(const uint8_t* p)
{
    // Reads little-endian byte by byte, so neither alignment nor the machine's byte order matters:
    // 24 00 00 00 in hex gives 36.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t U64(const uint8_t* p)
{
    return uint64_t(U32(p)) | uint64_t(U32(p + 4)) << 32;
}
void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

} // namespace

uint32_t SealCadrHeader(uint32_t version)
{
    return version < 600 ? 34 : 20;
}

uint32_t SealCadrDescr(uint32_t version)
{
    return version < 500 ? 1 : version < 1000 ? 2 : version < 1700 ? 3 : 5;
}

uint32_t SealCadrPayload(uint32_t version)
{
    // Offset of the payload in a video frame record, counting the 4-byte payload length just
    // before it. Version 400 gives 34 + 1 + 4 = 39, version 600 gives 20 + 2 + 4 = 26 and version
    // 1700 gives 20 + 5 + 4 = 29.
    return SealCadrHeader(version) + SealCadrDescr(version) + 4;
}

CSealWalk::CSealWalk(ISealStore& store, const SealWalkPrm& prm, std::string contentKey, CMessError* pErr)
    : m_store(store), m_prm(prm), m_key(std::move(contentKey)), m_pErr(pErr ? pErr : &g_MessErr)
{ }

void CSealWalk::Crypt(uint8_t* p, size_t n)
{
    // The key stream restarts for every unit, so every unit is XORed with the same stream
    // prefix: it is made once rather than keyed again for each frame of a few bytes.
    if (m_stream.size() < n) {
        // Encrypting zeros in place leaves the bare key stream. When a longer unit comes, the
        // buffer is zeroed and made again from the start, because running the cipher over old
        // stream bytes would not give the stream.
        m_stream.assign(std::max(n, kWalkBuf), 0);
        CryptData_CryptOnceInPlace(m_key, m_stream.data(), int32_t(m_stream.size()));
    }
    // XOR is its own inverse, so the same call seals and unseals; running it twice over a unit
    // restores the original bytes.
    for (size_t i = 0; i < n; ++i)
        p[i] ^= m_stream[i];
}

// Writes the window back if it was changed and then empties it, which forces the next Ensure to
// load. On failure the window stays dirty, and Run discards it.
bool CSealWalk::Flush()
{
    if (m_dirty && !m_buf.empty()) {
        // The running check value loses the share of the old bytes and gains that of the new ones,
        // both taken at the same position.
        if (m_prm.checksum) {
            m_checksum -= CalcChecksum(m_orig.data(), uint32_t(m_orig.size()), m_winPos + 12);
            m_checksum += CalcChecksum(m_buf.data(), uint32_t(m_buf.size()), m_winPos + 12);
        }
        // Must come before WriteAt, while the old bytes are still in the file. A refusal stops the
        // write, and an error already set by the store is kept in place of the general one.
        if (!m_store.BeforeRewrite(m_winPos, m_orig.data(), m_buf.data(), m_buf.size())) {
            if (!m_pErr->IsError())
                m_pErr->SetError("WSEALFLUSH00002", kSealErrShortRead, "The sealed data could not be written.");
            return false;
        }
        if (!m_store.WriteAt(m_winPos, m_buf.data(), m_buf.size())) {
            m_pErr->SetError("WSEALFLUSH00001", kSealErrShortRead, "The sealed data could not be written.");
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
        m_pErr->SetError("WSEALLOAD000001", kSealErrShortRead, {}, std::string(ext));
        m_buf.clear();
        return false;
    }
    // Keeps the bytes as they are in the file, because Flush needs them for the check value and
    // for BeforeRewrite after m_buf has been changed.
    m_orig = m_buf;
    return true;
}

// Makes n bytes at pos available through At, moving the window if needed. With a window of 0 to
// 65535, asking for 16 bytes at 65530 flushes it and loads a new one starting at 65530. Pointers
// from an earlier At are invalid afterwards.
bool CSealWalk::Ensure(uint64_t pos, size_t n, uint64_t limit)
{
    if (pos >= m_winPos && pos + n <= m_winPos + m_buf.size())
        return true;
    if (!Flush())
        return false;
    if (m_progress && m_total)
        (*m_progress)(int((m_done + (pos > m_rangeFrom ? pos - m_rangeFrom : 0)) * 100 / m_total));
    // A unit larger than the usual window gets a window of its own size, so it can be crypted in
    // one go. The limit cuts the window short but never below n, as that case fails first.
    uint64_t want = std::max<uint64_t>(n, kWalkBuf);
    uint64_t cap = limit > pos ? limit - pos : 0;
    if (cap < n) {
        m_pErr->SetError("WSEALENSURE0001", kSealErrShortRead, "A record reaches past the end of the data.");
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
    // Only the half facing the stretch is changed; the other half describes the neighbouring
    // stretch and must keep its state.
    std::memcpy(p + (second ? 8 : 0), seal ? "audi#crp" : "audi#mrk", 8);
    m_dirty = true;
    return true;
}

// Sets the opening marker pair, walks the records up to the range end, sets the closing pair and
// flushes. Markers and records are looked for only from version 300 on; older data are treated as
// plain frames.
bool CSealWalk::CryptRange(const SealRange& r)
{
    const bool inBand = m_prm.version >= 300;
    const uint64_t S = r.From, E = std::min(r.To, m_prm.dataEnd);
    uint64_t g = 0, t = 0;
    if (inBand) {
        // Room for a marker pair on either side of the range, as far as the data reach: with S = 8
        // only 8 bytes lie before it, so g is 8.
        g = S >= 16 ? 16 : S >= 8 ? 8 : 0;
        uint64_t after = m_prm.dataEnd > E ? m_prm.dataEnd - E : 0;
        t = after >= 16 ? 16 : after >= 8 ? 8 : 0;
    }
    const uint64_t lim = E + t;
    uint64_t p = S;
    m_rangeFrom = S;
    if (inBand) {
        // The opening pair may end at S, straddle it or begin at it. For S = 100 the places tried
        // are 84, 92 and 100, and the walk then starts at 100, 108 or 116, behind the pair.
        int tries = g == 16 ? 3 : g == 8 ? 2 : 1;
        for (int k = 0; k < tries; ++k) {
            uint64_t at = S - g + 8 * uint64_t(k);
            if (at + 16 > lim)
                continue;
            // A read failure is told apart from "no pair here" by the read itself: the error
            // object may hold an older error of another reader.
            if (!Ensure(at, 16, lim))
                return false;
            if (SetPairAt(at, lim, true, r.Seal)) {
                p = std::max(p, at + 16);
                break;
            }
        }
    }
    uint32_t frame = m_prm.frameSizeAt ? m_prm.frameSizeAt(S) : m_prm.frameSize;
    const uint32_t H = SealCadrHeader(m_prm.version), Ds = SealCadrDescr(m_prm.version);
    const uint32_t D = SealCadrPayload(m_prm.version);
    while (true) {
        // True once p is within 16 bytes of the range end. With E = 1000 and t = 16, lim is 1016
        // and the closing pair is looked for from p = 984.
        if (inBand && lim - std::min(p, lim) <= t + 16) {
            uint64_t left = lim > p ? lim - p : 0;
            // Before the range end only a pair at the place itself closes it: a pair found
            // further on would leave the frames in between clear.
            int tries = p < E ? 1 : left >= 32 ? 3 : left >= 24 ? 2 : 1;
            bool found = false;
            for (int k = 0; k < tries && !found; ++k)
                found = SetPairAt(p + 8 * uint64_t(k), m_prm.dataEnd, false, r.Seal);
            // Without a closing pair the walk goes on, so no frame of the range stays clear.
            if (found || p >= E)
                break;
        }
        if (p >= E)
            break;
        // Near the end fewer than 16 bytes may be left, so each tag test below first checks room.
        if (!Ensure(p, size_t(std::min<uint64_t>(16, lim - p)), lim))
            return false;
        const uint8_t* q = At(p);
        size_t room = size_t(m_winPos + m_buf.size() - p);
        if (inBand && room >= 16 && TagIs(q, "attx#bgn")) {
            // The length is read as signed, so a value with the top bit set turns negative and
            // fails the same test. A length of 0 would otherwise keep the walk on the spot
            // forever.
            int64_t len = int64_t(U64(q + 8));
            if (len < 36) {
                m_pErr->SetError("WSEALRANGE00001", kErrBadRecord, "Damaged attachment record.");
                return false;
            }
            p += uint64_t(len); // attachments are sealed by their own pass
        } else if (inBand && m_prm.hasVideo && room >= 16 && TagIs(q, "cadr#bgn")) {
            // Limited by the end of the data and not by the range, since a frame record that
            // starts inside the range may reach past its end.
            if (!Ensure(p, D, m_prm.dataEnd))
                return false;
            uint32_t L = U32(At(p) + 8);
            if (L < D) {
                m_pErr->SetError("WSEALRANGE00002", kErrBadRecord, "Damaged video frame record.");
                return false;
            }
            if (!Ensure(p, L, m_prm.dataEnd))
                return false;
            // Fetched again because the Ensure before it may have moved the window and left q
            // pointing at old memory.
            uint8_t* rec = At(p);
            // The second descriptor byte carries the sealed state of the frame; for version 1700
            // that is byte 21 of the record.
            if (m_prm.version >= 500 && Ds >= 2)
                rec[H + 1] = uint8_t(r.Seal ? 1 : 0);
            // The stored payload length counts only if it fits the record length, else it is
            // worked out from L. With D = 29 and L = 137 the payload is 100 bytes, and the last 8
            // bytes of the record are not crypted.
            uint32_t payload = U32(rec + D - 4);
            if (uint64_t(L) != uint64_t(D) + 8 + payload)
                payload = L > D + 8 ? L - D - 8 : 0;
            if (payload)
                Crypt(rec + D, payload);
            m_dirty = true;
            p += L;
        } else if (inBand && room >= 8 && IsMarker(q)) {
            // Markers inside the range are met one at a time, so both halves of an inner pair get
            // the new state, unlike the pairs at its edges.
            std::memcpy(At(p), r.Seal ? "audi#crp" : "audi#mrk", 8);
            m_dirty = true;
            p += 8;
        } else if (inBand && room >= 12 && (TagIs(q, "ptch#str") || TagIs(q, "ptch#stp"))) {
            // These records are stepped over unchanged: 12 bytes of tag and length plus the length
            // itself. The frame size may differ behind them, so it is asked for again at the new
            // position.
            p += 12 + uint64_t(U32(q + 8));
            if (m_prm.frameSizeAt)
                frame = m_prm.frameSizeAt(p);
        } else {
            uint32_t f = frame;
            // Only whole frames are crypted. With E = 1000, p = 700 and a frame of 320 bytes the
            // end would be 1020, so the walk stops there.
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

// Returns 1 when the plan is finished, 0 when cancelled and -1 on an error or when a callback
// refuses. Cancel is asked only between segments, so a segment already started is carried through.
// By the time segmentDone is called, the segment's changes have been flushed.
int CSealWalk::Run(const std::vector<SealSegment>& plan, const std::function<bool()>& cancel,
    const std::function<bool(size_t)>& segmentDone, const std::function<void(int)>& progress,
    const std::function<bool(size_t)>& segmentStart)
{
    if (m_key.empty()) {
        // Never report a seal as done when nothing could be changed.
        m_pErr->SetError("WSEALRUN0000001", kErrNotUnlocked,
            "The recording is locked. Enter its password before sealing or unsealing areas.");
        return -1;
    }
    m_total = m_done = 0;
    for (const SealSegment& s : plan)
        for (const SealRange& r : s.Ranges)
            m_total += r.To > r.From ? r.To - r.From : 0;
    for (size_t i = 0; i < plan.size(); ++i) {
        if (cancel && cancel())
            return 0;
        if (plan[i].Ranges.empty()) {
            // A segment without ranges is still reported as done, but segmentStart is not called
            // for it.
            if (segmentDone && !segmentDone(i))
                return -1;
            continue;
        }
        if (segmentStart && !segmentStart(i))
            return -1;
        // Points at the caller's function, so it is reset on the way out to keep a later Ensure
        // from calling one that is gone.
        m_progress = progress ? &progress : nullptr;
        for (const SealRange& r : plan[i].Ranges) {
            if (!CryptRange(r)) {
                m_progress = nullptr;
                // Drops unwritten changes, or the next Flush would write bytes of a failed range.
                m_dirty = false;
                m_buf.clear();
                return -1;
            }
        }
        m_progress = nullptr;
        if (segmentDone && !segmentDone(i))
            return -1;
    }
    // Ensure reports only when the window moves, by the window's start, so the full 100 has to be
    // sent separately.
    if (progress)
        progress(100);
    return 1;
}

bool CSealWalk::CryptAttachment(uint64_t P, bool seal, const std::function<void(int)>& progress)
{
    if (m_key.empty()) {
        m_pErr->SetError("WSEALATTACH0001", kErrNotUnlocked,
            "The recording is locked. Enter its password before sealing or unsealing attachments.");
        return false;
    }
    // Head of the record: tag at 0, total length T at 8, X at 16, flags at 20 and data length S at
    // 24.
    uint8_t head[32];
    if (!m_store.ReadAt(P, head, 8) || strncasecmp(reinterpret_cast<char*>(head), "attx#bgn", 8) != 0) {
        m_pErr->SetError("WSEALATTACH0002", kErrBadRecord, "No attachment record at its position.");
        return false;
    }
    if (!m_store.ReadAt(P + 8, head + 8, 24)) {
        m_pErr->SetError("WSEALATTACH0003", kSealErrShortRead);
        return false;
    }
    uint64_t T = U64(head + 8);
    uint32_t X = U32(head + 16);
    uint32_t flags = U32(head + 20);
    uint64_t S = U64(head + 24);
    // The data begin at P + 20 + X, and 16 more bytes follow them. With X = 12 and S = 1000, T
    // must be 1048 and the data start at P + 32, right behind the head.
    if (X < 12 || uint64_t(X) + 36 + S != T) {
        m_pErr->SetError("WSEALATTACH0004", kErrBadRecord, "The lengths of the attachment record do not add up.");
        return false;
    }
    if (bool(flags & 2) == seal) {
        m_pErr->SetError("WSEALATTACH0005", kErrBadRecord, "The attachment is already in the wanted state.");
        return true; // nothing to rewrite; the caller corrects the item
    }
    // Only the sealed bit changes; the other flags are carried over.
    uint32_t nf = seal ? (flags | 2) : (flags & ~2u);
    uint8_t nb[4];
    PutU32(nb, nf);
    // Keeps the order of Flush: the old bytes are handed over first, then the check value is
    // adjusted, then the file is written.
    auto rewrite = [&](uint64_t pos, const uint8_t* oldB, const uint8_t* newB, size_t n) {
        if (!m_store.BeforeRewrite(pos, oldB, newB, n))
            return false;
        if (m_prm.checksum)
            m_checksum += CalcChecksum(newB, uint32_t(n), pos + 12) - CalcChecksum(oldB, uint32_t(n), pos + 12);
        return m_store.WriteAt(pos, newB, n);
    };
    if (!rewrite(P + 20, head + 20, nb, 4)) {
        if (!m_pErr->IsError())
            m_pErr->SetError("WSEALATTACH0006", kSealErrShortRead);
        return false;
    }
    std::vector<uint8_t> oldB(kWalkBuf), newB(kWalkBuf);
    for (uint64_t at = 0; at < S;) {
        if (progress)
            progress(int(at * 100 / S));
        // Each piece restarts the key stream, so sealing and unsealing must cut the data alike:
        // 100000 bytes become pieces of 65535 and 34465.
        size_t n = size_t(std::min<uint64_t>(kWalkBuf, S - at));
        uint64_t pos = P + 20 + X + at;
        if (!m_store.ReadAt(pos, oldB.data(), n)) {
            m_pErr->SetError("WSEALATTACH0007", kSealErrShortRead);
            return false;
        }
        std::memcpy(newB.data(), oldB.data(), n);
        Crypt(newB.data(), n); // pieces counted from the start of the data
        if (!rewrite(pos, oldB.data(), newB.data(), n)) {
            if (!m_pErr->IsError())
                m_pErr->SetError("WSEALATTACH0008", kSealErrShortRead);
            return false;
        }
        at += n;
    }
    return true;
}

// ---- journal ------------------------------------------------------------------------------

namespace {

constexpr char kJrnMagic[] = "HVKSEAL1";
constexpr char kJrnPiece[] = "HVKSPIEC";
// Bounds the memory used for the tail and keeps its length within the 32-bit counts passed to
// ReadExact and CalcChecksum.
constexpr uint64_t kJrnMaxTail = uint64_t(256) << 20;

void PutU64(uint8_t* p, uint64_t v)
{
    PutU32(p, uint32_t(v));
    PutU32(p + 4, uint32_t(v >> 32));
}

bool WriteFd(int fd, const uint8_t* p, size_t n)
{
    // write may take only part of the bytes or be interrupted by a signal, so it goes on until all
    // are written.
    while (n) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Reads [from, end of file) of the recording; false on any file error.
bool ReadTail(IMPfFile& f, uint64_t from, std::vector<uint8_t>& out)
{
    try {
        const uint64_t len = f.GetLength();
        // Testing from against len first keeps the unsigned subtraction from wrapping to a huge
        // length.
        if (from > len || len - from > kJrnMaxTail)
            return false;
        out.resize(size_t(len - from));
        f.Seek(int64_t(from), IMPfFile::begin);
        if (!out.empty())
            f.ReadExact(out.data(), uint32_t(out.size()));
        return true;
    } catch (COneErrInfo* e) {
        delete e;
        return false;
    }
}

} // namespace

std::string SealJournalPath(const std::string& recPath)
{
    return recPath + ".hvkseal";
}

CSealJournal::~CSealJournal()
{
    // Left in place on purpose when not committed: it is what recovery needs.
    if (m_fd >= 0)
        ::close(m_fd);
}

// Starts the journal with the magic, tail offset, tail length, the tail itself and its check
// value, and syncs it before returning. The kept tail later tells recovery whether the new end of
// the recording was saved.
bool CSealJournal::Begin(const std::string& recPath, IMPfFile& f, uint64_t tailOffset, CMessError* pErr)
{
    if (!pErr)
        pErr = &g_MessErr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_path = SealJournalPath(recPath);
    std::vector<uint8_t> tail;
    if (!ReadTail(f, tailOffset, tail)) {
        pErr->SetError("WSEALJRNBEGIN01", kSealErrShortRead, "The end of the recording cannot be read.");
        return false;
    }
    // Truncates a journal left by an earlier run, so RecoverSealJournal has to run before this.
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        pErr->SetError("WSEALJRNBEGIN02", kErrNotUnlocked, "The journal \"" + m_path + "\" cannot be created.");
        return false;
    }
    std::vector<uint8_t> head(8 + 8 + 8);
    std::memcpy(head.data(), kJrnMagic, 8);
    PutU64(head.data() + 8, tailOffset);
    PutU64(head.data() + 16, tail.size());
    uint8_t sum[4];
    PutU32(sum, CalcChecksum(tail.data(), uint32_t(tail.size()), 0));
    if (!WriteFd(m_fd, head.data(), head.size()) || !WriteFd(m_fd, tail.data(), tail.size()) || !WriteFd(m_fd, sum, 4)
        || ::fdatasync(m_fd) != 0) {
        pErr->SetError("WSEALJRNBEGIN03", kErrNotUnlocked, "The journal \"" + m_path + "\" cannot be written.");
        Commit();
        return false;
    }
    return true;
}

bool CSealJournal::Add(uint64_t fileOffset, const uint8_t* oldBytes, size_t n, CMessError* pErr)
{
    if (!pErr)
        pErr = &g_MessErr;
    // Without an open journal this succeeds and does nothing, so journalling is optional for the
    // caller.
    if (m_fd < 0)
        return true;
    // A piece is 20 bytes of head, the old bytes and a 4-byte check value. The offset counts from
    // the start of the file, as recovery seeks to it directly.
    uint8_t head[8 + 8 + 4], sum[4];
    std::memcpy(head, kJrnPiece, 8);
    PutU64(head + 8, fileOffset);
    PutU32(head + 16, uint32_t(n));
    PutU32(sum, CalcChecksum(oldBytes, uint32_t(n), 0));
    // On the disk before the recording is touched.
    if (!WriteFd(m_fd, head, sizeof head) || !WriteFd(m_fd, oldBytes, n) || !WriteFd(m_fd, sum, 4)
        || ::fdatasync(m_fd) != 0) {
        pErr->SetError("WSEALJRNADD0001", kErrNotUnlocked, "The journal \"" + m_path + "\" cannot be written.");
        return false;
    }
    return true;
}

// Deleting the file makes the changes final, since recovery then finds nothing to put back. A
// second call does nothing.
void CSealJournal::Commit()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    ::unlink(m_path.c_str());
}

// Returns 1 when old bytes were put back, 0 when there was nothing to undo and -1 when reading or
// writing the recording failed. After -1 the journal stays, so recovery can be tried again.
int RecoverSealJournal(const std::string& recPath, IMPfFile& f, CMessError* pErr)
{
    if (!pErr)
        pErr = &g_MessErr;
    const std::string path = SealJournalPath(recPath);
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::vector<uint8_t> j;
    {
        uint8_t buf[65536];
        ssize_t r;
        while ((r = ::read(fd, buf, sizeof buf)) > 0 || (r < 0 && errno == EINTR))
            if (r > 0)
                j.insert(j.end(), buf, buf + r);
        ::close(fd);
    }
    auto drop = [&] {
        ::unlink(path.c_str());
        return 0;
    };
    // 28 bytes is the shortest complete start: 24 of head, an empty tail and 4 of check value.
    if (j.size() < 28 || std::memcmp(j.data(), kJrnMagic, 8) != 0)
        return drop(); // cut short before anything was rewritten
    const uint64_t tailOffset = U64(j.data() + 8), tailLen = U64(j.data() + 16);
    // The cap is tested first so that the sum cannot overflow, and the size before the check value
    // so that nothing is read beyond the journal.
    if (tailLen > kJrnMaxTail || 24 + tailLen + 4 > j.size()
        || CalcChecksum(j.data() + 24, uint32_t(tailLen), 0) != U32(j.data() + 24 + tailLen))
        return drop();
    std::vector<uint8_t> now;
    if (!ReadTail(f, tailOffset, now)) {
        pErr->SetError("WSEALJRNRECOV01", kSealErrShortRead, "The end of the recording cannot be read.");
        return -1;
    }
    if (now.size() != tailLen || (tailLen != 0 && std::memcmp(now.data(), j.data() + 24, size_t(tailLen)) != 0))
        return drop(); // the footers of the new data were saved: the data are right as they are
    struct Piece {
        uint64_t off;
        size_t at, n;
    };
    std::vector<Piece> pieces;
    // With a tail of 100 bytes the first piece starts at 128; if it holds 50 bytes, the next one
    // starts at 128 + 20 + 50 + 4 = 202.
    for (size_t at = size_t(24 + tailLen + 4); at + 20 <= j.size();) {
        const uint8_t* p = j.data() + at;
        const size_t n = U32(p + 16);
        if (std::memcmp(p, kJrnPiece, 8) != 0 || at + 20 + n + 4 > j.size()
            || CalcChecksum(p + 20, uint32_t(n), 0) != U32(p + 20 + n))
            break; // a piece cut short was never written over
        const uint64_t off = U64(p + 8);
        // Journalled bytes all lie in the data before the kept tail; anything else is damage.
        if (off > tailOffset || n > tailOffset - off)
            return drop();
        pieces.push_back({off, at + 20, n});
        at += 20 + n + 4;
    }
    try {
        // Last first: a place rewritten twice gets its oldest bytes.
        for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
            f.Seek(int64_t(it->off), IMPfFile::begin);
            f.Write(j.data() + it->at, uint32_t(it->n));
        }
        // Flushed before the journal is deleted, because until then the journal is still needed
        // for another attempt.
        f.Flush();
    } catch (COneErrInfo* e) {
        pErr->SetFromOneErr("WSEALJRNRECOV02", e);
        delete e;
        return -1;
    }
    ::unlink(path.c_str());
    // A journal with a good start but no pieces means no bytes had to be restored.
    return pieces.empty() ? 0 : 1;
}

// ---- file store and session check values ---------------------------------------------------

CFileSealStore::CFileSealStore(IMPfFile* f, uint64_t dataStart, std::recursive_mutex& lock, CMessError* pErr)
    : m_f(f), m_start(dataStart), m_lock(lock), m_pErr(pErr ? pErr : &g_MessErr)
{ }

bool CFileSealStore::ReadAt(uint64_t pos, uint8_t* p, size_t n)
{
    // Seek and Read share the file position, so both stay under one lock.
    std::lock_guard lock(m_lock);
    if (!m_f)
        return false;
    try {
        // Positions given to the store count from the start of the data, not of the file.
        m_f->Seek(int64_t(m_start + pos), IMPfFile::begin);
        size_t got = 0;
        // Read may return less than asked, so it is repeated until n bytes are there or the file
        // ends. A short result returns false without setting an error, which is left to the
        // caller.
        while (got < n) {
            uint32_t r = m_f->Read(p + got, uint32_t(std::min<size_t>(n - got, 1u << 30)));
            if (!r)
                break;
            got += r;
        }
        return got == n;
    } catch (COneErrInfo* e) {
        m_pErr->SetFromOneErr("WSEALSTOREREAD1", e);
        delete e;
        return false;
    }
}

bool CFileSealStore::WriteAt(uint64_t pos, const uint8_t* p, size_t n)
{
    std::lock_guard lock(m_lock);
    if (!m_f)
        return false;
    try {
        m_f->Seek(int64_t(m_start + pos), IMPfFile::begin);
        m_f->Write(p, uint32_t(n));
        return true;
    } catch (COneErrInfo* e) {
        m_pErr->SetFromOneErr("WSEALSTOREWRIT1", e);
        delete e;
        return false;
    }
}

// Adjusts the check value of each session the bytes overlap. Null oldBytes means the bytes are
// new, so nothing is subtracted and the last session is taken to reach to the end even if its end
// is set.
bool SealUpdateEntrySums(CWorkRInf& rinf, uint64_t pos, const uint8_t* oldBytes, const uint8_t* newBytes, size_t n,
    bool mustCover, CMessError* pErr)
{
    if (!pErr)
        pErr = &g_MessErr;
    const uint32_t count = rinf.GetCount();
    bool covered = false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t b = rinf.GetBeginPos(i);
        uint64_t e = rinf.GetEndPos(i);
        // The last session of a recording whose end was never stamped reaches to the end.
        if (i + 1 == count && (e == 0 || e < b || !oldBytes))
            e = ~0ull;
        // For a session from 1000 to 5000 and 2000 bytes at 4000, the overlap is 4000 to 5000:
        // offset 0, length 1000, and position 3000 within the session. The rest falls to whichever
        // session covers it.
        const uint64_t from = std::max(b, pos), to = std::min(e, pos + n);
        if (from >= to)
            continue;
        covered = true;
        const size_t off = size_t(from - pos), len = size_t(to - from);
        uint32_t sum = uint32_t(rinf.GetCtrlSum(i));
        if (oldBytes)
            sum -= CalcChecksum(oldBytes + off, uint32_t(len), from - b);
        sum += CalcChecksum(newBytes + off, uint32_t(len), from - b);
        rinf.SetCtrlSum(i, int32_t(sum));
    }
    // One overlapping session is enough to count as covered, and an empty write never fails.
    if (!covered && mustCover && n) {
        char ext[64];
        std::snprintf(ext, sizeof ext, "pos=%llX", static_cast<unsigned long long>(pos));
        pErr->SetError("WSEALENTRYSUM01", kErrBadRecord, "No recording session holds the position.", std::string(ext));
        return false;
    }
    return true;
}

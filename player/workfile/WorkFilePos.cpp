// Positions in the data stream. From 3.00 the data carries in-band records between the audio
// frames, so a time becomes a data position only by walking the stream from the nearest
// position-table point; a recording in progress is scanned forward as it grows.
#include "WorkFile.h"
#include "SeTranslator.h"

#include "HvkBytes.h"
#include "HvkInBand.h"
#include "HvkPtc.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "STLHelper.h"
#include "WFmtUtil.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <limits>
#include <system_error>

namespace {

constexpr uint64_t TagOf(const char (&s)[9])
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | uint8_t(s[i]);
    return v;
}
constexpr uint64_t kTagAttx = TagOf("attx#bgn");
constexpr uint64_t kTagAttxEnd = TagOf("attx#end");
constexpr uint64_t kTagCadr = TagOf("cadr#bgn");
constexpr uint64_t kTagCadrEnd = TagOf("cadr#end");
constexpr uint64_t kTagMrk = TagOf("audi#mrk");
constexpr uint64_t kTagCrp = TagOf("audi#crp");
constexpr uint64_t kTagPtcStr = TagOf("ptch#str");
constexpr uint64_t kTagPtcStp = TagOf("ptch#stp");
constexpr uint64_t kTagDataEnd = TagOf("data#end");

constexpr uint64_t kNone = ~uint64_t(0);
constexpr uint64_t kEndless = uint64_t(std::numeric_limits<int64_t>::max());
constexpr uint32_t kKeyBlock = 2048; // backward key-frame search
constexpr uint32_t kMaxWalkBuf = 65535;
constexpr uint32_t kLocalScanBlock = 65536; // scan of a local recording in progress
constexpr uint32_t kMinScanBlock = 4096;

// Error codes of the system kind used here.
constexpr uint32_t kErrReadFault = 30;
constexpr uint32_t kErrCancelled = 1223;
constexpr uint32_t kErrShrunk = 1129;
constexpr uint32_t kErrDamaged = 2;

uint32_t DescrSize(uint32_t v)
{
    return v < 500 ? 1 : v < 1000 ? 2 : v < 1700 ? 3 : 5;
}
uint32_t CadrHeader(uint32_t v)
{
    return v < 600 ? 34 : 20;
}

bool IsPtc(uint64_t tag)
{
    return tag == kTagPtcStr || tag == kTagPtcStp;
}

// One entry of the key table: per video stream the chosen key-frame record.
struct KeyEnt {
    uint64_t pos = kNone;   // data position of the record
    uint64_t audio = kNone; // audio count when it was met, less one block
    bool inactive = false;
    bool Satisfied() const { return inactive || pos != kNone; }
};

bool Damaged(const char* site, uint64_t dataPos)
{
    g_MessErr.SetError(
        site, kErrDamaged, FormatStr("damaged in-band record at data position %llu", (unsigned long long)dataPos));
    return false;
}

// What starts at a place of the data stream: an in-band record or audio.
enum class RecKind : uint8_t { Audio, Attx, Cadr, Mark, Ptc };

struct InBandRec {
    RecKind kind = RecKind::Audio;
    uint64_t len = 0;     // the whole record, as its length field says
    bool damaged = false; // shorter than its own fields: no walk can step past it
};

// What tells the records of one recording apart.
struct RecShape {
    bool video;         // whether video records count; otherwise their tag is audio
    uint32_t cadrRoom;  // bytes a video record needs in the buffer before it is taken as one
    uint32_t cadrLeast; // the shortest sound video record
};

// Classifies what starts at b, rem bytes before the buffer ends. A record whose head is not
// in the buffer is taken as audio.
inline InBandRec ClassifyRec(const uint8_t* b, uint64_t rem, const RecShape& shape)
{
    const uint64_t tag = rem >= 8 ? HvkLe::U64(b) : 0;
    if (tag == kTagAttx && rem >= 16) {
        const uint64_t len = HvkLe::U64(b + 8);
        return {RecKind::Attx, len, int64_t(len) < int64_t(kHvkMinAttachRecord)};
    }
    if (tag == kTagCadr && shape.video && rem >= shape.cadrRoom) {
        const uint32_t len = HvkLe::U32(b + 8);
        return {RecKind::Cadr, len, len < shape.cadrLeast};
    }
    if (tag == kTagMrk || tag == kTagCrp)
        return {RecKind::Mark, 8, false};
    if (IsPtc(tag) && rem >= 12)
        return {RecKind::Ptc, 12 + uint64_t(HvkLe::U32(b + 8)), false};
    return {};
}

// Why the walk over one read buffer stopped.
enum class BufEnd : uint8_t {
    Used,   // used up, or a record reaches past it and `pos` was moved behind the record
    ReadOn, // what is left cannot be told yet: the next read starts at the stop
    PtcCut, // a description record reaches past the buffer
    Found,  // the frame hook ended the walk
    Failed, // the error is set
};

// The forward walk of a time look-up: audio frames counted in blocks, in-band records stepped
// over. The caller reads the buffers; Walk goes through one of them.
struct ForwardWalk {
    RecShape shape;
    uint32_t minRoom;        // less than this left in a buffer is read again with what follows
    uint32_t block;          // audio count of one frame
    uint64_t limit;          // where the walk's reads end
    const char* damagedSite; // error site of a damaged record
    uint64_t pos;            // where the next read starts
    uint64_t sum;            // audio count walked so far
    uint32_t frame;          // bytes of the next audio frame

    // Walks b[p, n), read from data position base, and leaves p at the stop. onCadr(record,
    // dataPos) sees every sound video record, onPtc(record, len, dataPos) every whole
    // description record (false fails the walk; it may change `frame`), onFrame(dataPos after
    // the frame) ends the walk by saying true.
    template<class OnCadr, class OnPtc, class OnFrame>
    BufEnd Walk(
        const uint8_t* b, uint64_t n, uint64_t base, uint64_t& p, OnCadr&& onCadr, OnPtc&& onPtc, OnFrame&& onFrame)
    {
        for (;;) {
            const uint64_t rem = n - p;
            if (rem == 0)
                return BufEnd::Used;
            if (rem < minRoom && pos < limit)
                return BufEnd::ReadOn;
            const InBandRec r = ClassifyRec(b + p, rem, shape);
            switch (r.kind) {
            case RecKind::Attx:
            case RecKind::Cadr:
                if (r.damaged) {
                    Damaged(damagedSite, base + p);
                    return BufEnd::Failed;
                }
                if (r.kind == RecKind::Cadr)
                    onCadr(b + p, base + p);
                if (r.len > rem) {
                    pos = std::min(limit, base + p + r.len);
                    return BufEnd::Used;
                }
                p += r.len;
                break;
            case RecKind::Mark: p += r.len; break;
            case RecKind::Ptc:
                if (r.len > rem)
                    return BufEnd::PtcCut;
                if (!onPtc(b + p, r.len, base + p))
                    return BufEnd::Failed;
                p += r.len;
                break;
            case RecKind::Audio:
                if (frame > rem)
                    return pos < limit ? BufEnd::ReadOn : BufEnd::Used;
                sum += block;
                p += frame;
                if (onFrame(base + p))
                    return BufEnd::Found;
                break;
            }
        }
    }
};

} // namespace

// ---- conversions and ends -------------------------------------------------------------------

uint64_t CWorkFile::WaveSecToBytes(double sec, int alignment) const
{
    // A format stored without its extra-size field reads as one with none.
    std::vector<uint8_t> bytes = pWaveFmt;
    if (bytes.size() < WFMT_HEAD_SIZE)
        bytes.resize(WFMT_HEAD_SIZE, 0);
    const auto fmt = WFmtFromBytes(bytes.data(), bytes.size());
    return fmt ? WFmtSecToBytes(fmt.get(), sec, alignment) : 0;
}

uint64_t CWorkFile::SecToPos(double sec) const
{
    const uint64_t pos = WaveSecToBytes(sec, -1);
    std::lock_guard lock(csPos);
    return std::min(pos, tabl.GetLength());
}

double CWorkFile::PosToSec(uint64_t pos) const
{
    if (pWaveFmt.size() < 16)
        return 0;
    const uint32_t avg = HvkLe::U32(&pWaveFmt[8]);
    return avg ? double(pos) / avg : 0.0;
}

uint64_t CWorkFile::GetEndPos(bool real) const
{
    if (bOnline && !real)
        return kEndless;
    return GetTablLength();
}

uint64_t CWorkFile::GetDataEnd(bool real) const
{
    if (bOnline && !real)
        return kEndless;
    std::lock_guard lock(csPos);
    return nDataEnd;
}

bool CWorkFile::TablPosToSec(uint64_t* pos, double* sec)
{
    if (bOnline && !FillTablPos(nullptr, pos)) {
        g_MessErr.AddPoint("WF:TPS1");
        return false;
    }
    tabl.FindByPos(pos, sec);
    return true;
}

bool CWorkFile::TablSecToPos(double* sec, uint64_t* pos)
{
    if (bOnline && !FillTablPos(sec, nullptr)) {
        g_MessErr.AddPoint("WF:TSP1");
        return false;
    }
    tabl.FindBySec(sec, pos);
    return true;
}

// ---- walk parameters ------------------------------------------------------------------------

uint32_t CWorkFile::BlockSize() const
{
    if (pWaveFmt.size() < 16)
        return 1;
    // MPEG Layer-3 keeps its block size in the extra bytes; its block align is 1.
    if (HvkLe::U16(&pWaveFmt[0]) == 0x55) {
        const uint16_t b = pWaveFmt.size() >= 26 ? HvkLe::U16(&pWaveFmt[24]) : 0;
        return b ? b : 1;
    }
    const uint16_t a = HvkLe::U16(&pWaveFmt[12]);
    return a ? a : 1;
}

uint32_t CWorkFile::WalkBufSize() const
{
    const uint32_t avg = pWaveFmt.size() >= 16 ? HvkLe::U32(&pWaveFmt[8]) : 0;
    const uint32_t prod = uint32_t(uint64_t(avg) * tabl.GetStep());
    const uint32_t n = std::min<uint32_t>(prod / 2, kMaxWalkBuf);
    // A table without a step cannot say how far one look-up reaches: take the largest piece.
    return n ? n : kMaxWalkBuf;
}

uint32_t CWorkFile::ScanBufSize() const
{
    const uint32_t b = pIFile ? pIFile->GetReadBlock() : 0;
    return std::max(b ? b : kLocalScanBlock, kMinScanBlock);
}

bool CWorkFile::IsVariableChnls() const
{
    return nVerMajor * 100 + nVerMinor >= 2000 && (bOnline || ptc.GetCount() > 0);
}

uint32_t CWorkFile::FrameSizeAt(uint64_t dataPos) const
{
    // The same frame rule as the format's own walker, so both walks count the same frames.
    if (IsVariableChnls())
        return HvkFrameSize(nChnlMask, ptc.GetChnlMaskAt(dataPos), BlockSize());
    return uint32_t(std::max(nChnlCnt, 1)) * BlockSize();
}

bool CWorkFile::ReadData(uint64_t pos, uint8_t* buf, uint32_t n, uint64_t walkEnd, const char* site)
{
    uint32_t got = 0;
    if (m_dataReadHook)
        m_dataReadHook();
    try {
        std::lock_guard lock(csFile);
        IMPfFile* f = hvk.GetFile();
        if (!f) {
            g_MessErr.SetError(site, 6);
            return false;
        }
        f->Seek(int64_t(nDataOffset + pos), IMPfFile::begin);
        got = f->Read(buf, n);
    } catch (COneErrInfo* e) {
        g_MessErr.SetFromOneErr(site, e);
        delete e;
        return false;
    }
    if (got < n) {
        g_MessErr.SetError(site, kErrReadFault, {},
            FormatStr("received=%08X requested=%08X realEnd=%016llX walkEnd=%016llX readPos=%016llX "
                      "dataStart=%016llX",
                got, n, (unsigned long long)GetDataEnd(true), (unsigned long long)walkEnd, (unsigned long long)pos,
                (unsigned long long)nDataOffset));
        return false;
    }
    return true;
}

// ---- time to position -----------------------------------------------------------------------

// One time-to-position look-up (v 3.00 and later): the key table, the forward walk from the
// table point and the backward key-frame search, each a step of its own.
struct CWorkFile::XPosWalk {
    CWorkFile& wf;
    const double sec;
    const uint32_t windowMs;
    const uint32_t v;
    const bool video;
    std::array<KeyEnt, 32> keys {};
    int nStreams = 0;
    double t0 = 0;
    uint64_t p0 = 0;
    uint64_t E = 0;
    uint32_t block = 0, descr = 0, hdr = 0;
    bool variable = false;
    double avg = 0;
    bool wantKeys = false, window = false;
    uint64_t audioBase = 0;
    RecShape shape {};
    ForwardWalk w {};
    bool haveF = false; // the first found place F and its audio count
    uint64_t F = 0, fSum = 0;
    bool backward = false;

    XPosWalk(CWorkFile& f, double s, uint32_t win)
        : wf(f), sec(s), windowMs(win), v(f.nVerMajor * 100 + f.nVerMinor), video(f.HasVideoStreams())
    { }
    bool AllSatisfied() const
    {
        for (int i = 0; i < nStreams; ++i)
            if (!keys[size_t(i)].Satisfied())
                return false;
        return true;
    }
    bool Cancelled() const
    {
        const LongOp& op = *wf.m_pLongOp;
        if (op.nKind.load() != kLongOpNetWait || !op.bCancel.load())
            return false;
        g_MessErr.SetError("WF:GXP3", kErrCancelled);
        return true;
    }
    void BuildKeyTable();
    bool TablePoint();
    bool Prepare(bool keyAsked);
    bool Forward();
    bool Candidate(uint64_t place);
    void KeyFrame(const uint8_t* rec, uint64_t at);
    bool Backward();
    void BackwardBlock(const uint8_t* kb, uint64_t from, uint32_t len);
};

// Step 4: the key table (one entry per video stream, those past the active ones inactive).
void CWorkFile::XPosWalk::BuildKeyTable()
{
    if (!video)
        return;
    nStreams = std::min(wf.GetVideoCnt(), 32);
    const int active = wf.GetActiveVideoCnt();
    for (int i = 0; i < nStreams; ++i)
        keys[size_t(i)].inactive = i >= active;
}

// Step 4: the key table and the table point at or before the time.
bool CWorkFile::XPosWalk::TablePoint()
{
    BuildKeyTable();
    t0 = sec;
    if (!wf.TablSecToPos(&t0, &p0)) {
        g_MessErr.AddPoint("WF:GXP1");
        return false;
    }
    return true;
}

// The forward walk's parameters.
bool CWorkFile::XPosWalk::Prepare(bool keyAsked)
{
    E = wf.GetDataEnd(true);
    block = wf.BlockSize();
    descr = DescrSize(v), hdr = CadrHeader(v);
    variable = wf.IsVariableChnls();
    avg = double(wf.pWaveFmt.size() >= 16 ? HvkLe::U32(&wf.pWaveFmt[8]) : 0);
    if (avg <= 0) {
        g_MessErr.SetError("WF:GXP2", 87);
        return false;
    }
    wantKeys = keyAsked && video && nStreams > 0;
    window = wantKeys && windowMs > 0;
    audioBase = wf.bOnline ? wf.SecToPos(t0) : 0;
    shape = {video, hdr + descr, hdr + descr + 8};
    const uint32_t minRoom = std::max<uint32_t>(16, descr + hdr);
    w = ForwardWalk {shape, minRoom, block, E, "WF:GXP5", p0, 0, wf.FrameSizeAt(p0)};
    return true;
}

// The candidate test at a place; true ends the forward walk.
bool CWorkFile::XPosWalk::Candidate(uint64_t place)
{
    const double t = t0 + double(w.sum) / avg;
    if (sec > t + 0.001)
        return false;
    if (!window) {
        w.pos = place;
        return true;
    }
    if (!haveF)
        haveF = true, F = place, fSum = w.sum > block ? w.sum - block : 0;
    return AllSatisfied() || t + 0.001 >= sec + windowMs / 1000.0;
}

void CWorkFile::XPosWalk::KeyFrame(const uint8_t* rec, uint64_t at)
{
    const uint8_t* d = rec + hdr;
    if (!wantKeys || d[0] == 0)
        return;
    const unsigned s = descr >= 3 ? d[2] : 0;
    // Before the wanted place the latest key frame wins; after it, the first.
    if (s < unsigned(nStreams) && (!haveF || keys[s].pos == kNone))
        keys[s].pos = at, keys[s].audio = w.sum > block ? w.sum - block : 0;
}

// Step 5: the forward walk from the table point up to the real data end.
bool CWorkFile::XPosWalk::Forward()
{
    auto description = [&](const uint8_t* rec, uint64_t len, uint64_t at) {
        if (wf.bOnline && !wf.OnPtcRecord(rec, uint32_t(len), audioBase + w.sum, at)) {
            g_MessErr.AddPoint("WF:GXP6");
            return false;
        }
        if (variable)
            w.frame = wf.FrameSizeAt(at);
        return true;
    };
    auto keyFrame = [&](const uint8_t* rec, uint64_t at) { KeyFrame(rec, at); };
    auto candidate = [&](uint64_t place) { return Candidate(place); };
    const uint32_t bufSize = wf.WalkBufSize();
    std::vector<uint8_t> buf(bufSize);
    bool first = true;
    for (;;) {
        if (Cancelled())
            return false;
        const uint64_t n = w.pos < E ? std::min<uint64_t>(bufSize, E - w.pos) : 0;
        if (n == 0)
            return true;
        if (!wf.ReadData(w.pos, buf.data(), uint32_t(n), E, "WF:GXP4"))
            return false;
        if (variable)
            w.frame = wf.FrameSizeAt(w.pos);
        const uint64_t base = w.pos;
        w.pos += n;
        if (first) {
            first = false;
            if (Candidate(base))
                return true;
        }
        uint64_t p = 0;
        const BufEnd end = w.Walk(buf.data(), n, base, p, keyFrame, description, candidate);
        if (end == BufEnd::Failed)
            return false;
        if (end == BufEnd::Found)
            return true;
        bool readOn = end == BufEnd::ReadOn;
        if (end == BufEnd::PtcCut) {
            if (w.pos >= E)
                w.pos = E;
            else
                readOn = true;
        }
        if (readOn) {
            if (p == 0)
                return Damaged("WF:GXP7", base);
            w.pos = base + p;
        }
    }
}

// One block of the backward search: only the streams still missing one at this block take its
// key frames; the last one in the block is the nearest before the table point.
void CWorkFile::XPosWalk::BackwardBlock(const uint8_t* kb, uint64_t from, uint32_t len)
{
    const uint32_t R = hdr + descr;
    uint32_t need = 0;
    for (int i = 0; i < nStreams; ++i)
        if (!keys[size_t(i)].Satisfied())
            need |= 1u << i;
    uint32_t i = 0;
    while (len - i >= R) {
        const InBandRec r = ClassifyRec(&kb[i], len - i, shape);
        uint64_t skip = 1;
        if (r.kind == RecKind::Attx) {
            skip = uint64_t(std::max<int64_t>(int64_t(r.len), 1));
        } else if (r.kind == RecKind::Cadr) {
            const uint8_t* d = &kb[i + hdr];
            const unsigned s = descr >= 3 ? d[2] : 0;
            if (d[0] != 0 && s < unsigned(nStreams) && (need >> s & 1))
                keys[s].pos = from + i;
            skip = std::max<uint64_t>(r.len, 1);
        } else if (r.kind != RecKind::Audio) {
            skip = r.len;
        }
        i = uint32_t(std::min<uint64_t>(uint64_t(i) + skip, len));
    }
}

// Step 7: streams without a key frame since the table point are searched backwards from it.
bool CWorkFile::XPosWalk::Backward()
{
    if (!wantKeys || AllSatisfied())
        return true;
    backward = true;
    haveF = false;
    const uint32_t R = hdr + descr;
    std::array<uint8_t, kKeyBlock> kb;
    uint64_t J = p0;
    while (!AllSatisfied() && J > 0) {
        if (Cancelled())
            return false;
        uint64_t from;
        uint32_t len;
        if (J <= kKeyBlock) {
            from = 0, len = uint32_t(J), J = 0;
        } else {
            from = J - kKeyBlock, len = kKeyBlock;
            J = J - kKeyBlock + R - 1; // blocks overlap so no record head is cut
        }
        if (!wf.ReadData(from, kb.data(), len, p0, "WF:GXP8"))
            return false;
        BackwardBlock(kb.data(), from, len);
    }
    return true;
}

bool CWorkFile::GetXPos(double sec, uint64_t* pData, double* pStart, uint64_t* pKey, uint32_t windowMs)
{
    auto put = [&](uint64_t d, uint64_t k, double s) {
        if (pData)
            *pData = d;
        if (pKey)
            *pKey = k;
        if (pStart)
            *pStart = s;
        return true;
    };
    // Steps 1-3: by arithmetic below 3.00, and near either end without a walk.
    const uint32_t v = nVerMajor * 100 + nVerMinor;
    if (v < 300) {
        const uint64_t p = SecToPos(sec) * uint64_t(std::max(nChnlCnt, 1));
        return put(p, p, sec);
    }
    if (sec - 0.49 <= 0)
        return put(0, 0, 0.0);
    const uint64_t dataEnd = GetDataEnd(false);
    const double endSec = GetEndSec(false);
    if (sec + 0.49 >= endSec)
        return put(dataEnd, dataEnd, endSec);

    XPosWalk x(*this, sec, windowMs);
    if (!x.TablePoint())
        return false;
    if (x.p0 >= dataEnd)
        return put(dataEnd, dataEnd, sec);
    if (!x.Prepare(pKey != nullptr) || !x.Forward())
        return false;
    // Step 6: the data position is the first found place when one was kept.
    const uint64_t dataPos = x.haveF ? x.F : x.w.pos;
    if (!x.Backward())
        return false;

    // Steps 8-9: the smallest key position and the time playback from it starts at.
    uint64_t J = kNone;
    int js = -1;
    for (int i = 0; i < x.nStreams; ++i)
        if (x.keys[size_t(i)].pos < J)
            J = x.keys[size_t(i)].pos, js = i;
    double fallback = 0;
    if (pStart && x.backward && js >= 0 && !XPosToSec(J, &fallback)) {
        g_MessErr.AddPoint("WF:GXP9");
        return false;
    }
    uint64_t I = kNone;
    if (x.video && js >= 0) {
        I = x.keys[size_t(js)].audio;
        if (!x.backward && x.haveF && I != kNone && x.F < J)
            I = x.fSum;
    }
    const double start = x.video && I != kNone ? x.t0 + double(I) / x.avg : fallback > 0 ? fallback : sec;
    return put(dataPos, js >= 0 ? J : dataPos, start);
}

// ---- position to time -----------------------------------------------------------------------

bool CWorkFile::XPosToSec(uint64_t a, double* pSec)
{
    if (!pSec) {
        g_MessErr.SetError("WF:XPS1", 87);
        return false;
    }
    const uint32_t v = nVerMajor * 100 + nVerMinor;
    if (v < 300) {
        *pSec = PosToSec(a / uint64_t(std::max(nChnlCnt, 1)));
        return true;
    }
    if (a == 0) {
        *pSec = 0;
        return true;
    }
    if (a >= GetDataEnd(false)) {
        *pSec = PosToSec(GetEndPos(true));
        return true;
    }
    uint64_t p0 = a;
    double t0 = 0;
    if (!TablPosToSec(&p0, &t0)) {
        g_MessErr.AddPoint("WF:XPS2");
        return false;
    }
    const double avg = double(pWaveFmt.size() >= 16 ? HvkLe::U32(&pWaveFmt[8]) : 0);
    if (avg <= 0) {
        g_MessErr.SetError("WF:XPS3", 87);
        return false;
    }
    const bool video = HasVideoStreams();
    const uint32_t block = BlockSize();
    const uint32_t descr = DescrSize(v), hdr = CadrHeader(v);
    const uint32_t minRoom = hdr;
    const bool variable = IsVariableChnls();
    const uint32_t bufSize = WalkBufSize();
    const uint64_t audioBase = bOnline ? SecToPos(t0) : 0;
    std::vector<uint8_t> buf(bufSize);
    ForwardWalk w {{video, hdr, hdr + descr + 8}, minRoom, block, a, "WF:XPS5", p0, 0, FrameSizeAt(p0)};
    auto description = [&](const uint8_t* rec, uint64_t len, uint64_t at) {
        if (bOnline && !OnPtcRecord(rec, uint32_t(len), audioBase + w.sum, at)) {
            g_MessErr.AddPoint("WF:XPS6");
            return false;
        }
        if (variable)
            w.frame = FrameSizeAt(at);
        return true;
    };
    bool stop = false;
    while (w.pos < a && !stop) {
        const uint64_t n = std::min<uint64_t>(bufSize, a - w.pos);
        if (n < minRoom)
            break; // a tail this short is not counted
        if (!ReadData(w.pos, buf.data(), uint32_t(n), a, "WF:XPS4"))
            return false;
        if (variable)
            w.frame = FrameSizeAt(w.pos);
        const uint64_t base = w.pos;
        w.pos += n;
        uint64_t p = 0;
        const BufEnd end = w.Walk(
            buf.data(), n, base, p, [](const uint8_t*, uint64_t) {}, description, [](uint64_t) { return false; });
        if (end == BufEnd::Failed)
            return false;
        bool readOn = end == BufEnd::ReadOn;
        if (end == BufEnd::PtcCut) {
            if (n < bufSize)
                stop = true; // the read was already short: nothing more comes
            else
                readOn = true;
        }
        if (readOn) {
            if (p == 0)
                return Damaged("WF:XPS7", base);
            w.pos = base + p;
        }
    }
    *pSec = t0 + double(w.sum) / avg;
    return true;
}

// ---- the network variant --------------------------------------------------------------------

void CWorkFile::GetXPosB_thread()
{
    const SeTranslatorRestore thr(SE_THR_NET_POS);
    Log("WFILE: GetXPosB_thread>>\r\n");
    bool res = false;
    uint64_t d = 0, k = 0;
    double sec = 0;
    {
        std::lock_guard lock(m_xbMx);
        sec = m_xbSec;
    }
    try {
        res = GetXPos(sec, &d, nullptr, &k, 0);
    } catch (...) {
        if (!g_MessErr.SetFromException("WF:GXT1"))
            g_MessErr.SetError("WF:GXT2", 1359);
        res = false;
    }
    Log("WFILE: GetXPosB_thread<<(res=%d)\r\n", int(res));
    {
        std::lock_guard lock(m_xbMx);
        m_xbResult = res;
        m_xbData = d;
        m_xbKey = k;
        m_xbDone = true;
    }
    m_xbCv.notify_all();
}

int CWorkFile::GetXPosB(double sec, uint64_t* pData, uint64_t* pKey)
{
    if (!pIFile) {
        g_MessErr.SetError("WF:GXB1", 87);
        return -1;
    }
    {
        std::lock_guard lock(m_xbMx);
        m_xbSec = sec;
        m_xbData = m_xbKey = 0;
        m_xbResult = false;
        m_xbDone = false;
    }
    pIFile->ResetReadEvent();
    LongOp& op = *m_pLongOp;
    // Armed before the worker starts, so it never sees a cancel left from an earlier wait.
    op.bStop = false;
    op.bCancel = false;
    op.bCancellable = true;
    op.nKind = kLongOpNetWait;
    std::thread worker;
    try {
        worker = std::thread([this] { GetXPosB_thread(); });
    } catch (const std::system_error&) {
        op.nKind = 0;
        op.bCancellable = false;
        uint64_t d = 0, k = 0;
        if (!GetXPos(sec, &d, nullptr, &k, 0)) {
            g_MessErr.AddPoint("WF:GXB2");
            return -1;
        }
        if (pData)
            *pData = d;
        if (pKey)
            *pKey = k;
        return 1;
    }
    Log("WFILE: threadGetXPosB (%llX)\r\n", (unsigned long long)worker.native_handle());
    nWaitState = 2;
    PostToView(WMUSER_UpdateView);
    PostToView(WMUSER_UpdateStatus);

    // Inside the user-interface thread's event loop its events keep being dispatched while the
    // worker runs; nothing of the file is locked meanwhile. Elsewhere the caller simply waits.
    QCoreApplication* app = QCoreApplication::instance();
    QThread* self = QThread::currentThread();
    const bool pump = app && self == app->thread() && self->loopLevel() > 0;
    {
        std::unique_lock lock(m_xbMx);
        while (!m_xbDone) {
            if (pump) {
                lock.unlock();
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                lock.lock();
            }
            m_xbCv.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_xbDone; });
        }
    }
    worker.join();

    nWaitState = 0;
    PostToView(WMUSER_UpdateView);
    PostToView(WMUSER_UpdateStatus);
    op.nKind = 0;
    op.bCancellable = false;
    if (op.bCancel)
        return 0;
    std::lock_guard lock(m_xbMx);
    if (!m_xbResult) {
        g_MessErr.AddPoint("WF:GXB3");
        return -1;
    }
    if (pData)
        *pData = m_xbData;
    if (pKey)
        *pKey = m_xbKey;
    return 1;
}

// ---- the scan of a recording in progress ----------------------------------------------------

void CWorkFile::ResetScan()
{
    nScanLength = nScanAudio = 0;
    std::lock_guard models(csModels); // the table's lock comes before csPos
    std::lock_guard lock(csPos);
    tabl.SetLength(0);
    nDataEnd = 0;
}

bool CWorkFile::FillTablPos(const double* pSec, const uint64_t* pPos)
{
    if (!pSec && !pPos)
        return true;
    std::lock_guard scanLock(m_csScan);
    uint64_t size = 0;
    auto shrunk = [&](const char* site) {
        g_MessErr.SetError(site, kErrShrunk, {},
            FormatStr("scanned=%016llX dataStart=%016llX size=%016llX", (unsigned long long)nScanLength,
                (unsigned long long)nDataOffset, (unsigned long long)size));
        ResetScan();
        return false;
    };
    if (!GetFileSize(&size)) {
        g_MessErr.AddPoint("WF:FTP1");
        return false;
    }
    if (size < nDataOffset + nScanLength)
        return shrunk("WF:FTP2");
    if (pSec) {
        if (*pSec <= PosToSec(GetTablLength()))
            return true;
        if (*pSec <= PosToSec(nScanAudio)) {
            const uint32_t avg = pWaveFmt.size() >= 16 ? HvkLe::U32(&pWaveFmt[8]) : 0;
            const double bytes = *pSec * avg;
            uint64_t b = bytes <= 0 ? 0 : uint64_t(bytes);
            b -= b % BlockSize();
            std::lock_guard models(csModels);
            std::lock_guard lock(csPos);
            tabl.SetLength(std::min(b, nScanAudio));
            return true;
        }
    } else if (*pPos <= tabl.GetLastPos()) {
        return true;
    }

    const uint32_t v = nVerMajor * 100 + nVerMinor;
    const uint32_t bufSize = ScanBufSize();
    const uint32_t descr = DescrSize(v), hdr = CadrHeader(v);
    const uint32_t minRoom = std::max<uint32_t>(16, hdr + 4 + descr);
    // Every record head fits in minRoom, so none is taken for audio.
    const RecShape shape {v >= 300 && HasVideoStreams(), hdr + descr, hdr + descr + 8};
    const uint32_t block = BlockSize();
    const bool variable = IsVariableChnls();
    const bool prot = IsKeyProtected();
    std::vector<uint8_t> buf(bufSize);
    bool done = false;
    // True when the 8 bytes that end a record at data position `end` carry the tag; false when
    // they are not there yet or the recorder holds them.
    auto endTagIs = [&](uint64_t end, uint64_t tag) {
        if (size < nDataOffset + end)
            return false;
        uint8_t t[8];
        try {
            std::lock_guard lock(csFile);
            IMPfFile* f = hvk.GetFile();
            if (!f)
                return false;
            f->Seek(int64_t(nDataOffset + end - 8), IMPfFile::begin);
            if (f->Read(t, 8) != 8)
                return false;
        } catch (COneErrInfo* e) {
            delete e;
            return false;
        }
        return HvkLe::U64(t) == tag;
    };

    while (!done) {
        if (!GetFileSize(&size)) {
            g_MessErr.AddPoint("WF:FTP3");
            return false;
        }
        if (size < nDataOffset + nScanLength)
            return shrunk("WF:FTP4");
        uint32_t got = 0;
        try {
            std::lock_guard lock(csFile);
            IMPfFile* f = hvk.GetFile();
            if (!f) {
                g_MessErr.SetError("WF:FTP5", 6);
                return false;
            }
            f->Seek(int64_t(nDataOffset + nScanLength), IMPfFile::begin);
            got = f->Read(buf.data(), bufSize);
        } catch (COneErrInfo* e) {
            const uint32_t code = e->GetCode();
            // The recorder holds a range for a moment: nothing more to read now.
            if (!(bOnline && (code == 6 || code == 33 || code == 59))) {
                g_MessErr.SetFromOneErr("WF:FTP6", e);
                delete e;
                return false;
            }
            delete e;
            got = 0;
        }
        const bool shortRead = got < bufSize;
        const uint64_t base = nScanLength;
        // What reaches the current end may close with the recorder's end marker: not audio.
        const bool atEnd = shortRead || nDataOffset + base + got >= size;
        const uint64_t n = atEnd ? HvkDropEndMarker(buf.data(), got) : got;
        uint32_t frame = FrameSizeAt(base);
        const uint8_t* b = buf.data();
        uint64_t p = 0, count = 0;
        uint64_t walked = kNone;  // set when the pass ends past the buffer
        uint64_t damaged = kNone; // a record no walk can step past; what came before it stays
        while (n - p >= minRoom) {
            const InBandRec r = ClassifyRec(b + p, n - p, shape);
            if (r.kind == RecKind::Attx || r.kind == RecKind::Cadr) {
                if (r.damaged) {
                    damaged = base + p;
                    break;
                }
                if (r.len <= n - p) {
                    p += r.len;
                    continue;
                }
                // The rest is beyond the buffer: taken only once its end tag has been written.
                walked = base + p;
                if (endTagIs(base + p + r.len, r.kind == RecKind::Attx ? kTagAttxEnd : kTagCadrEnd))
                    walked = base + p + r.len;
                else
                    done = true;
                break;
            }
            if (r.kind == RecKind::Mark) {
                if (prot)
                    book.FillSealMap(reinterpret_cast<const char*>(b + p), nScanAudio + count, base + p);
                p += r.len;
                continue;
            }
            if (r.kind == RecKind::Ptc) {
                if (r.len > n - p) {
                    if (p == 0 && !atEnd)
                        damaged = base;
                    if (atEnd)
                        done = true;
                    break;
                }
                if (!OnPtcRecord(b + p, uint32_t(r.len), nScanAudio + count, base + p)) {
                    g_MessErr.AddPoint("WF:FTP9");
                    return false;
                }
                if (variable)
                    frame = FrameSizeAt(base + p);
                p += r.len;
                continue;
            }
            if (HvkLe::U64(b + p) == kTagDataEnd) {
                done = true;
                break;
            }
            if (frame > n - p)
                break;
            count += block;
            p += frame;
        }
        nScanLength = walked != kNone ? walked : base + p;
        if (count) {
            nScanAudio += count;
            uint64_t dataEnd;
            {
                std::lock_guard models(csModels);
                std::lock_guard lock(csPos);
                tabl.SetLength(nScanAudio);
                nDataEnd = dataEnd = nScanLength;
            }
            const double t = PosToSec(nScanAudio);
            if (t > tabl.GetLastSec() + tabl.GetStep())
                tabl.AddPos(t, dataEnd);
            if ((pSec && t >= *pSec) || (pPos && dataEnd >= *pPos))
                done = true;
        }
        if (damaged != kNone)
            return Damaged("WF:FTP7", damaged);
        if (shortRead || nScanLength == base)
            done = true;
    }
    if (prot)
        book.LogSealMapLocked("map seal after FillTablPos");
    return true;
}

// ---- read-ahead of a network recording ------------------------------------------------------

void CWorkFile::QueueWebPrefetch()
{
    if (!pIFile)
        return;
    uint64_t end;
    {
        std::lock_guard lock(csPos);
        end = nDataEnd;
    }
    pIFile->QueueAreas(&book, nDataOffset, end, pIFile->GetReadBlock());
}

/*
 * Tells audio frames from the tagged records lying between them and uses this to turn a byte
 * position into a time. CHvkRecWalk::Step classifies the one item at the given bytes and keeps no
 * position; XPosToSec moves through the data piece by piece, counts the audio and sets the walk's
 * frame size anew where the channel mask can change. HvkDropEndMarker and ReadCadrInfo stand apart
 * from that walk.
 */
#include "HvkInBand.h"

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
bool Tag(const uint8_t* p, const char* t)
{
    // Reads eight bytes, so Step calls it only after its test for fewer than eight.
    return std::memcmp(p, t, 8) == 0;
}

// Whether the n bytes at p (fewer than eight) are the start of a record tag the walk knows.
bool TagStart(const uint8_t* p, size_t n, bool video)
{
    for (const char* t : {"attx#bgn", "cadr#bgn", "audi#mrk", "audi#crp", "ptch#str", "ptch#stp", "data#end"})
        if ((video || t[0] != 'c') && std::memcmp(p, t, n) == 0)
            return true;
    return false;
}
} // namespace

HvkRecStep CHvkRecWalk::Step(const uint8_t* p, size_t avail) const
{
    HvkRecStep s;
    // A record whose tag or header is cut by the end of the bytes read is no audio: the
    // answer is NeedMore, and the reader reads again from the record's start.
    if (avail < 8) {
        // With a frame of 2 and only "at" left, the answer is NeedMore, since "attx#bgn" may
        // follow; "ax" starts no tag and is one frame.
        if (avail >= m_frame && !TagStart(p, avail, m_video)) {
            s.kind = HvkRecKind::Audio;
            s.length = m_frame;
        }
        return s;
    }
    // Every record tag is eight bytes with a '#' as the fifth: anything else is a frame of
    // audio, told apart with one comparison instead of seven.
    if (p[4] == '#') {
        if (Tag(p, "attx#bgn")) {
            if (avail < 16)
                return s;
            const uint64_t len = HvkLe::U64(p + 8);
            // The length counts from the tag. A length of 0 passed on as valid would keep the loop
            // in XPosToSec on the same byte forever.
            s.kind = len < kHvkMinAttachRecord ? HvkRecKind::Damaged : HvkRecKind::Attach;
            s.length = len;
            return s;
        }
        if (m_video && Tag(p, "cadr#bgn")) {
            const uint32_t R = MinHeader();
            if (avail < R)
                return s;
            const uint64_t len = HvkLe::U32(p + 8);
            s.kind = len < uint64_t(R) + 8 ? HvkRecKind::Damaged : HvkRecKind::Video;
            s.length = len;
            return s;
        }
        if (Tag(p, "audi#mrk") || Tag(p, "audi#crp")) {
            s.kind = Tag(p, "audi#mrk") ? HvkRecKind::MarkClear : HvkRecKind::MarkSealed;
            s.length = 8;
            return s;
        }
        if (Tag(p, "ptch#str") || Tag(p, "ptch#stp")) {
            if (avail < 12)
                return s;
            s.kind = Tag(p, "ptch#str") ? HvkRecKind::PtcStart : HvkRecKind::PtcStop;
            s.payloadLen = HvkLe::U32(p + 8);
            // The stored length leaves out the 12 bytes before the payload: 20 gives a record of
            // 32. The sum is made in 64 bits so that a huge value cannot wrap. The payload pointer
            // is set only when the whole record is in the buffer.
            s.length = 12 + uint64_t(s.payloadLen);
            if (avail >= s.length)
                s.payload = p + 12;
            return s;
        }
        if (Tag(p, "data#end")) {
            s.kind = HvkRecKind::DataEnd;
            s.length = 8;
            return s;
        }
    }
    if (avail < m_frame)
        return s; // a frame that does not fit: read again from it
    s.kind = HvkRecKind::Audio;
    s.length = m_frame;
    return s;
}

size_t HvkDropEndMarker(const uint8_t* p, size_t len)
{
    if (len >= 8 && std::memcmp(p + len - 8, "mirr#act", 8) == 0)
        return len - 8;
    // This marker is followed by four more bytes, so 100 bytes become 88, against 92 for the one
    // above.
    if (len >= 12 && std::memcmp(p + len - 12, "hide#sum", 8) == 0)
        return len - 12;
    return len;
}

bool CHvkBase::XPosToSec(uint64_t a, const HvkAudioDesc& audio, double* pSec, COneErrInfo* pErr)
{
    if (!pSec)
        return false;
    *pSec = 0;
    const uint32_t avg = m_nAvgBytesPerSec;
    // Without a byte rate the result is false with *pSec at 0 and nothing recorded in pErr.
    if (!avg)
        return false;
    const uint32_t v = GetVersion();
    // Here the position converts directly, to whole milliseconds. Adding 0.49 rounds a half down:
    // 100 bytes at 8000 per second are 12.5 ms and give 0.012.
    if (v < 300) {
        *pSec = double(uint64_t(double(a) / avg * 1000.0 + 0.49)) / 1000.0;
        return true;
    }
    if (a == 0)
        return true;
    if (a >= m_nDataLen) {
        *pSec = double(LengthMs()) / 1000.0;
        return true;
    }
    int64_t f = int64_t(a);
    // t0 is the time at f, where the walk starts; the audio counted from there is added to it at
    // the end.
    const double t0 = m_tabl.FindByPos(f);
    const uint32_t step = m_tabl.Data().nPosStep;
    const uint64_t prod = uint64_t(step) * avg;
    // Half the product, at most 65535 bytes: a step of 2 at 16000 gives 16000. A product of 0
    // skips the loop and leaves t0 as the result.
    const size_t bufSize = prod < 131070 ? size_t(prod / 2) : 65535;
    const uint32_t align = m_nBlockAlign ? m_nBlockAlign : 1;
    const bool ptc = v >= 2000 && !m_ptc.Items().empty();
    auto frameAt = [&](uint64_t pos) -> uint32_t {
        if (ptc)
            return HvkFrameSize(audio.dwChnlMask, uint32_t(m_ptc.GetChnlMaskAt(pos)), align);
        return (audio.nChnlCount ? audio.nChnlCount : 1) * align;
    };
    CHvkRecWalk walk(v, !m_meta.m_video.items.empty(), frameAt(uint64_t(f)));
    std::unique_ptr<uint8_t[]> buf(new uint8_t[bufSize ? bufSize : 1]);
    uint64_t counted = 0;
    uint64_t pos = uint64_t(f);
    try {
        while (pos < a && bufSize) {
            const size_t n = size_t(std::min<uint64_t>(bufSize, a - pos));
            if (n < walk.MinHeader())
                break;
            m_pFile->Seek(int64_t(m_nDataStart + pos), IMPfFile::begin);
            m_pFile->ReadExact(buf.get(), uint32_t(n));
            if (ptc)
                walk.SetFrameSize(frameAt(pos));
            uint64_t i = 0;
            while (i < n) {
                const HvkRecStep s = walk.Step(buf.get() + i, size_t(n - i));
                if (s.kind == HvkRecKind::NeedMore)
                    break;
                if (s.kind == HvkRecKind::Damaged) {
                    HvkErrSet(pErr, "V8KQ2ZW0TX5MRJN", HvkErrDamaged,
                        FormatStr("record at %llu", (unsigned long long)(pos + i)));
                    return false;
                }
                // This leaves only the inner loop. The next piece would start at the marker, take
                // nothing and so end the outer loop as well.
                if (s.kind == HvkRecKind::DataEnd)
                    break;
                // A frame adds one align, not its full length, so the channel count does not
                // stretch the time: a 4-byte frame of two channels with align 2 adds 2.
                if (s.kind == HvkRecKind::Audio)
                    counted += align;
                // A record may run past the piece. At pos 1000, one of 5000 bytes at i 400 takes i
                // to 5400 and pos to 6400, so its rest is never read.
                i += s.length;
                // The new frame size applies from the first byte after the record.
                if ((s.kind == HvkRecKind::PtcStart || s.kind == HvkRecKind::PtcStop) && ptc)
                    walk.SetFrameSize(frameAt(pos + i));
            }
            if (i == 0)
                break; // nothing taken: a frame larger than the piece
            pos += i;
        }
    } catch (COneErrInfo* e) {
        // The exception arrives as a pointer, so it is owned here and freed once its contents are
        // copied.
        std::unique_ptr<COneErrInfo> own(e);
        if (pErr)
            pErr->CopyFrom(*e);
        HvkErrPoint(pErr, "N1QZ7WK3XT0MRJB");
        return false;
    }
    *pSec = double(uint64_t(double(counted) / avg * 1000.0 + 0.49)) / 1000.0 + t0;
    return true;
}

void ReadCadrInfo(HvkCadrInfo* out, const uint8_t* info, size_t len, uint32_t version)
{
    *out = {};
    if (!info)
        return;
    // Bytes past len read as 0, so a short block leaves the later fields at 0. The version tests
    // below do the same for fields an older file does not have.
    auto at = [&](size_t i) -> uint8_t { return i < len ? info[i] : 0; };
    out->bKey = at(0);
    if (version >= 500)
        out->bFlag2 = at(1);
    if (version >= 1000)
        out->nStream = at(2);
    if (version >= 1700)
        out->nValue = uint16_t(at(3) | at(4) << 8);
}

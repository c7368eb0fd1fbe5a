/*
 * Walks a buffer unit by unit without copying: each step starts where the previous NAL ends
 * (offset plus size), so that record is the whole cursor. DumpNals lets DetectLayout try the
 * length-prefixed reading first, then walks again in the chosen mode and prints the units and the
 * gaps between them. No state outlives a call.
 */
#include "H264Frame.h"

#include "ExceptionText.h"
#include "STLHelper.h"

#include <algorithm>

int CH264Frame::FindStartCode(const uint8_t* buf, uint32_t len, uint32_t* prefix)
{
    if (!buf || len < 2)
        return -1;
    uint32_t zeros = 0;
    for (uint32_t i = 0; i + 1 < len; ++i) {
        if (buf[i] == 0) {
            ++zeros;
        } else if (buf[i] == 1 && zeros >= 2) {
            // The prefix takes at most three of the zeros: in 00 00 00 00 00 01 the 1 is at index
            // 5, so the result is 2 and the two earlier zeros stay outside.
            const uint32_t p = zeros >= 3 ? 4 : 3;
            if (prefix)
                *prefix = p;
            return int(i + 1 - p);
        } else {
            zeros = 0;
        }
    }
    return -1;
}

bool CH264Frame::GetNextNal(const uint8_t* buf, uint32_t len, int mode, const NAL& prev, NAL& out, bool trim)
{
    const uint64_t start = uint64_t(prev.offset) + prev.size;
    if (!buf || start >= len)
        return false;
    NAL n;
    if (mode == kLengthPrefixed) {
        if (start + 4 >= len)
            return false;
        const uint8_t* p = buf + start;
        const uint32_t size = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        // The 64-bit start keeps this sum from wrapping, even for a size of 0x7FFFFFFF.
        if ((size & 0x80000000u) || size == 0 || start + 4 + size > len)
            return false;
        n.offset = uint32_t(start);
        n.size = size + 4;
        n.prefix = 4;
    } else {
        const int at = FindStartCode(buf + start, uint32_t(len - start), &n.prefix);
        if (at < 0)
            return false;
        n.offset = uint32_t(start) + uint32_t(at);
        // Two bytes on, at most one zero is left before the 1, so the unit's own prefix is not
        // found again. In 00 00 01 65 00 00 00 01 41 the next code lies 2 bytes from here, and
        // adding the skipped 2 gives size 4.
        const uint32_t from = n.offset + 2;
        const int next = from < len ? FindStartCode(buf + from, len - from, nullptr) : -1;
        n.size = next >= 0 ? uint32_t(next) + 2 : len - n.offset;
        if (trim)
            while (n.size > n.prefix && buf[n.offset + n.size - 1] == 0)
                --n.size;
        if (n.offset + n.prefix >= len)
            return false;
    }
    n.type = buf[n.offset + n.prefix] & 0x1F;
    // Written only on success, so a caller passing one record as prev and out keeps the last unit
    // when the walk ends.
    out = n;
    return true;
}

int CH264Frame::DetectLayout(const uint8_t* buf, uint32_t len)
{
    NAL n;
    uint64_t sum = 0;
    while (GetNextNal(buf, len, kLengthPrefixed, n, n, true))
        sum += n.size;
    return len > 0 && sum == len ? kLengthPrefixed : kAnnexB;
}

namespace {

void DumpPiece(CReleaseModeDebug* sink, const std::string& label, const uint8_t* p, uint32_t size)
{
    DumpHex(sink, DUMPHEX_NO_ADDRESS | DUMPHEX_NO_TEXT, label.c_str(), p, int(std::min<uint32_t>(size, 16)));
}

} // namespace

void CH264Frame::DumpNals(const uint8_t* buf, uint32_t len, CReleaseModeDebug* sink)
{
    if (!sink || !buf)
        return;
    const int mode = DetectLayout(buf, len);
    NAL n;
    uint32_t end = 0;
    for (int i = 0; GetNextNal(buf, len, mode, n, n, true); ++i) {
        if (n.offset > end)
            DumpPiece(sink, FormatStr("NoNAL sz%5i: ", int(n.offset - end)), buf + end, n.offset - end);
        DumpPiece(sink, FormatStr("NAL%2i sz%5i: ", i, int(n.size)), buf + n.offset, n.size);
        end = n.offset + n.size;
    }
    if (end < len)
        DumpPiece(sink, FormatStr("NoNAL sz%5i: ", int(len - end)), buf + end, len - end);
}

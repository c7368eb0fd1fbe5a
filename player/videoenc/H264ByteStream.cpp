/*
 * Walks Annex B data by start codes, with a caller-held cursor carrying the position from one unit
 * to the next.
 */
#include "H264ByteStream.h"

#include "H264Frame.h"

int FindStartCode(const uint8_t* bytes, uint32_t length, uint32_t* prefix)
{
    // Every byte is looked at, the last one too: 00 00 00 00 01 holds a code at offset 1.
    if (!bytes || length <= 1)
        return -1;
    uint32_t zeros = 0;
    for (uint32_t i = 0; i < length && i < uint32_t(INT32_MAX); ++i) {
        if (bytes[i] == 0) {
            ++zeros;
            continue;
        }
        if (bytes[i] == 1 && zeros >= 2) {
            // Three zeros at most belong to the code: for 00 00 00 00 01 the count is 4, capped to
            // 3, so prefix is 4 and the offset 1.
            const uint32_t capped = zeros > 3 ? 3 : zeros;
            if (prefix)
                *prefix = capped + 1;
            return int(i - capped);
        }
        zeros = 0;
    }
    return -1;
}

bool NextNalUnit(const uint8_t* bytes, uint32_t length, NalCursor& cursor)
{
    if (!bytes)
        return false;
    CH264Frame::NAL nal {cursor.start, cursor.length, cursor.prefix, cursor.type};
    if (!CH264Frame::GetNextNal(bytes, length, CH264Frame::kAnnexB, nal, nal, true))
        return false;
    cursor = {nal.offset, nal.size, nal.prefix, nal.type};
    return true;
}

bool HasSpsPps(const uint8_t* bytes, uint32_t length)
{
    bool sps = false, pps = false;
    NalCursor c;
    while (NextNalUnit(bytes, length, c)) {
        // Units ahead of the first parameter set are skipped. Data that ends right after both sets
        // still gives false, since only a following unit of another type settles the answer.
        if (c.type == 7)
            sps = true;
        else if (c.type == 8)
            pps = true;
        else if (sps || pps)
            return sps && pps;
    }
    return false;
}

/*
 * Matches a frame piecewise against the stored bytes: its leading sequence parameter set against
 * their front, then its picture parameter set against the bytes from spsLength on.
 */
#include "ExpSeqHead.h"

#include "H264Frame.h"

#include <algorithm>

namespace Exp {

bool _SeqHead::IsEqual(const uint8_t* frame, uint32_t length) const
{
    if (neverEqual || !frame)
        return false;
    CH264Frame::NAL nal;
    size_t spsLength = 0; // of the matching sequence parameter set, once found
    while (CH264Frame::GetNextNal(frame, length, CH264Frame::kAnnexB, nal, nal, true)) {
        const uint8_t* unit = frame + nal.offset + nal.prefix;
        const size_t unitLength = nal.size - nal.prefix;
        if (spsLength == 0) {
            // Nothing but the sequence parameter set may come first.
            if (nal.type != 7 || unitLength > data.size() || !std::equal(unit, unit + unitLength, data.begin()))
                return false;
            spsLength = unitLength;
            continue;
        }
        // Units of other types between the two sets are skipped, and the first picture parameter
        // set met decides the answer.
        if (nal.type == 8) {
            const size_t rest = data.size() - spsLength;
            return unitLength <= rest && std::equal(unit, unit + unitLength, data.begin() + long(spsLength));
        }
    }
    return false;
}

} // namespace Exp

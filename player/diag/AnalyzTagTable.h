// The framing tags of a recording as the file analyser finds them by their bytes: the 18
// identifiers by kind, the six suffixes, and the search for the next identifier in a block.
#pragma once
#include <cstddef>
#include <cstdint>

namespace AnalyzTag {

enum Kind : int {
    kChnl = 0,
    kWfmt,
    kData,
    kAudi,
    kCadr,
    kTabl,
    kInfo,
    kMark,
    kVdeo,
    kHead,
    kCrpt,
    kMeta,
    kAttx,
    kSign,
    kRinf,
    kBist,
    kPtci,
    kPtch,
    kKindCount
};

enum Suffix : int { kNone = -1, kBgn = 0, kEnd, kMrk, kCrp, kStr, kStp, kSuffixCount };

// The 4-character identifier of a kind ("chnl" ... "ptch").
const char* Name(int kind);
// The suffix at p (4 bytes), kNone when it is none of the six.
int SuffixAt(const uint8_t* p);

// The first offset o, start <= o <= count - 4, at which the bytes are one of the identifiers;
// its kind in *kind. -1 when there is none (also for count <= 2). One table look-up per byte
// and one 4-byte compare per candidate, so a block costs little more than reading it.
int64_t FindNext(const uint8_t* buf, size_t start, size_t count, int* kind);

} // namespace AnalyzTag

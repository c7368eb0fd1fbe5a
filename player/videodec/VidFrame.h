// The frame record that travels from the play loop (or the export) through a decoder to the
// consumer, the consumer callback, and the decode-delay parameters. The same record carries
// a compressed frame into PutFrame and a decoded picture out to the callback.
#pragma once
#include <cstdint>

class CMessError;

// The end records a decoder hands its consumer: it gives up (a failure), or it has given out
// every picture after a drain was asked for.
constexpr uint8_t kEndGivenUp = 1, kEndDrained = 2;

struct structVidFrame {
    const uint8_t* pData = nullptr; // may be null (a gap, or the end record)
    uint32_t nSize = 0;
    double dTime = 0.0; // presentation time in seconds on the recording's axis
    uint8_t bKey = 0;
    uint8_t bDeliver = 0; // the user wants the decoded picture
    uint8_t bAbort = 0;   // end records only: kEndGivenUp or kEndDrained
    uint64_t nFilePos = 0;
};

// (record, user value, the decoder's error object) → nonzero when accepted. Runs on the
// decoder's worker (or the user's thread for passed-through frames and the end record).
using VidFrameCallback = int (*)(const structVidFrame* frame, void* user, CMessError* err);

struct structDecDelayPrm {
    uint32_t nMinDelayMs = 0; // 0 switches the delay bookkeeping off
    uint32_t nDeltaMs = 0;
    uint32_t nCheckIntervalSec = 0;
    uint32_t nBufferedFrames = 0;
};

constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t kFourCC_H264 = MakeFourCC('H', '2', '6', '4');
constexpr uint32_t kFourCC_AVC1 = MakeFourCC('A', 'V', 'C', '1');
constexpr uint32_t kFourCC_YUY2 = MakeFourCC('Y', 'U', 'Y', '2');
constexpr uint32_t kFourCC_I420 = MakeFourCC('I', '4', '2', '0');

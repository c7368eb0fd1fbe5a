// A video frame record met by the forward reader, handed to the play slot of its stream.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

class CWorkFile;
struct VPlayFrame;

// The frame of a whole "cadr" record (rec points at its tag) of a recording of the given
// version: its stream, its bytes and its time (the audio position's time plus the frame's
// time offset). None for a record whose lengths do not fit, or whose bytes are enciphered.
struct PlayVideoFrame {
    int nStream = 0;
    const uint8_t* pData = nullptr;
    uint32_t nSize = 0;
    bool bKey = false;
    double dOffsetSec = 0;
};
std::optional<PlayVideoFrame> ParseVideoRecord(const uint8_t* rec, size_t len, uint32_t version);

// Hands the record to its stream's play slot when that plays; false when the slot refused it.
bool HandVideoRecord(CWorkFile& wf, const uint8_t* rec, size_t len, uint64_t apos, uint64_t xpos, bool deliver);

// Small routines on H.264 Annex B byte streams: the start-code search, a cursor over the NAL
// units and the test whether an access unit begins with its parameter sets.
#pragma once
#include <cstdint>

struct NalCursor {
    uint32_t start = 0;  // offset of the unit's start code
    uint32_t length = 0; // including the start code, without trailing zero bytes
    uint32_t prefix = 0; // start-code length, 3 or 4
    uint32_t type = 0;   // low five bits of the first byte after the start code
};

// Offset of the first start code (its first zero byte), or -1; prefix receives 3 or 4.
int FindStartCode(const uint8_t* bytes, uint32_t length, uint32_t* prefix);
// Moves the cursor to the next unit (the first for a fresh cursor); false at the end.
bool NextNalUnit(const uint8_t* bytes, uint32_t length, NalCursor& cursor);
// Whether a sequence and a picture parameter set come before the first unit of another type
// that follows one of them.
bool HasSpsPps(const uint8_t* bytes, uint32_t length);

// Splits one H.264 access unit into its NAL units, in either layout: Annex B byte streams
// with start codes (mode 1) and units with 4-byte big-endian length prefixes, as MP4 files
// hold them (mode 2). Works on the caller's buffer in place; a malformed buffer only ends the
// walk early.
#pragma once
#include <cstdint>

class CReleaseModeDebug;

class CH264Frame {
public:
    static constexpr int kAnnexB = 1;
    static constexpr int kLengthPrefixed = 2;

    // One unit found in a buffer; also the cursor of the walk (zeroed: before the first).
    struct NAL {
        uint32_t offset = 0; // of the unit's prefix
        uint32_t size = 0;   // including the prefix
        uint32_t prefix = 0; // 3 or 4
        uint32_t type = 0;   // first byte after the prefix AND 0x1F
    };

    // The unit after prev (prev and out may be the same record). trim: trailing zero bytes of
    // an Annex B unit belong to no unit.
    static bool GetNextNal(const uint8_t* buf, uint32_t len, int mode, const NAL& prev, NAL& out, bool trim);
    // Index of the first zero of the first start code (prefix 3 or 4), or -1. The last byte
    // is never looked at, so a 0x01 there starts nothing.
    static int FindStartCode(const uint8_t* buf, uint32_t len, uint32_t* prefix);
    // 2 when length-prefixed units cover the buffer exactly, else 1.
    static int DetectLayout(const uint8_t* buf, uint32_t len);
    // The unit structure as log lines: "NAL%2i sz%5i: " and "NoNAL sz%5i: " (bytes of no
    // unit) each followed by the hex of at most the first 16 bytes.
    static void DumpNals(const uint8_t* buf, uint32_t len, CReleaseModeDebug* sink);
};

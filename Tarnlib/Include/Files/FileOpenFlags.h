// Open flags shared by the file classes (IMPfFile implementations, CFile64 and its kin). The
// bit values are those the callers have always passed, so stored option values and call sites
// keep their meaning.
#pragma once
#include <cstdint>

struct FileOpenFlags {
    enum : uint32_t {
        // access, bits 0-1
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        modeNoAccess = 0x0003,
        modeAccessMask = 0x0003,
        // sharing, bits 4-6
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        shareMask = 0x0070,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
        osNoBuffer = 0x10000,
        osWriteThrough = 0x20000,
        osRandomAccess = 0x40000,
        osSequentialScan = 0x80000,
        // IMPfFile only: a delete-on-close temporary file; the name and every other bit are ignored
        modeTemporary = 0x100000,
    };
};

// One MP4 box record, for reading and writing alike, and the reading of box headers.
//
// A box is a big-endian header followed by its content: size (0 = to the end of the parent,
// 1 = the 64-bit size after the type follows), type, for "uuid" a 16-byte extended type. A
// box whose content parses entirely as well-formed boxes with valid types is a container; any
// other box is a leaf. That is how containers are told from leaves for every type.
#pragma once
#include "ErrDescr.h"
#include "MuBlock.h"

#include <cstdint>

class CFileBuf;

namespace CMP4 {

// Where a box sequence stopped being well formed, and why (a static text).
struct CBoxReason {
    uint64_t offset = 0;
    const char* reason = nullptr;
};

class CBox {
public:
    enum : uint8_t { kEmpty = 0, kRoot = 1, kBox = 2 };
    enum : int { kFromContent = 2 }; // ReadData: the offset counts from the end of the header
    enum : int { kReadDone = 1, kReadMalformed = 255, kReadError = 0 };

    CFileBuf* file = nullptr; // not owned
    uint8_t type[4] {};
    uint32_t headerSize = 0; // 0 for the root, else 8, 16, 24 or 32
    uint64_t start = 0;      // offset of the first header byte
    uint64_t size = 0;       // header included; for the root the file size
    uint8_t extType[16] {};
    uint32_t flags = 0;  // low 24 bits of a full box
    uint8_t version = 0; // full-box version
    uint8_t state = kEmpty;
    uint64_t cursor = 0; // just past the bytes of the last ReadData

    void Clear() { *this = CBox(); }
    bool IsType(const char* t) const;
    uint64_t ContentStart() const { return start + headerSize; }
    uint64_t ContentSize() const { return size - headerSize; }

    // The whole file as the root box.
    static bool SetRoot(CFileBuf* file, CBox& box, ErPr_ERR_DESCR* d);
    // The child of parent after prev (prev empty or not a box: the first child) into out; prev
    // may be out itself. kReadDone with out a box or, when none is left, empty; kReadMalformed
    // (reason given when asked for); kReadError.
    static int ReadNextChild(const CBox& parent, const CBox& prev, CBox& out, CBoxReason* reason, ErPr_ERR_DESCR* d);
    // Children with valid types up to the end (allWell true) or to the first malformed one
    // (allWell false; without allWell the count becomes 0, so the box is a leaf). False only
    // on a read error.
    bool CountChildren(uint32_t& count, bool* allWell, CBoxReason* reason, ErPr_ERR_DESCR* d) const;
    // Every type byte is a blank, a to z or 0 to 9.
    bool IsTypeValid() const;
    // count bytes at offset (kFromContent: past the header): 1 all read, -1 short (the rest
    // of buffer zeroed), 0 error.
    int ReadData(int flags, uint64_t offset, uint32_t count, void* buffer, ErPr_ERR_DESCR* d);
    // The content in a new block; null from 1 GiB on or on a failure.
    MuBlock ReadContent(ErPr_ERR_DESCR* d);
    // "[type] offs N size N file [name]", cut to 255 characters.
    const char* Describe(char (&buf)[256]) const;
    // Appends the box (mode 1) or its content (any other mode) to dest (CFileBuf::AppendFrom).
    bool CopyTo(int mode, CFileBuf& dest, ErPr_ERR_DESCR* d) const;
};

// The next child after child (or the first when child is empty); a malformed child or none
// left is the error "CMP4::GetNextCheckedBox".
bool GetNextCheckedBox(const CBox& parent, CBox& child, ErPr_ERR_DESCR* d);

} // namespace CMP4

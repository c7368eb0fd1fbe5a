/*
 * Growth goes through Reserve, which Append calls with the exact total, so no spare room builds
 * up: two appends of 10 bytes to an empty buffer allocate 26 and then 36 bytes. Errors from either
 * end in Fail, which fills the caller's description or throws.
 */
#include "MemBuf.h"

#include "StdClasses2.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

CMemBuf::~CMemBuf()
{
    Free();
}

void CMemBuf::Free()
{
    FreeAndNull(&block);
    capacity = 0;
    data = nullptr;
    length = 0;
}

bool CMemBuf::Fail(uint64_t size, ErPr_ERR_DESCR* err, int line)
{
    char arg[48];
    std::snprintf(arg, sizeof arg, "%" PRIu64 "+%u", size, 16u);
    if (err) {
        ErPr_SetErrDescr(err, 1, 14, "malloc", arg, __FILE__, line);
        return false;
    }
    ErPr_ERR_DESCR* d = ErPr_AllocErrDescr();
    if (!d)
        throw ErPr_RARE_ERR_EXC {__FILE__, static_cast<uint32_t>(line), 14};
    ErPr_SetErrDescr(d, 1, 14, "malloc", arg, __FILE__, line);
    throw d;
}

bool CMemBuf::Reserve(uint32_t size, ErPr_ERR_DESCR* err, bool keep)
{
    if (size > kMaxSize)
        return Fail(size, err, __LINE__);
    uint8_t* old = nullptr;
    if (capacity < size) {
        auto* fresh = static_cast<uint8_t*>(std::malloc(size_t(size) + 16));
        if (!fresh)
            return Fail(size, err, __LINE__);
        old = block;
        block = fresh;
    }
    // Set even when the block is larger: after Reserve(100) and Reserve(10), Reserve(50) allocates
    // again.
    capacity = size;
    if (keep && length != 0 && capacity != 0 && data && data != block) {
        // Without a new block the contents may overlap their new place.
        std::memmove(block, data, length < capacity ? length : capacity);
    }
    data = block;
    // Freed only now because data may have pointed into the old block until the move was done.
    FreeAndNull(&old);
    return true;
}

bool CMemBuf::Append(const void* bytes, uint32_t count, ErPr_ERR_DESCR* err)
{
    if (count == 0)
        return true;
    const uint64_t need = uint64_t(length) + count;
    if (need > kMaxSize)
        return Fail(need, err, __LINE__);
    if (!Reserve(uint32_t(need), err, true))
        return false;
    if (bytes)
        std::memcpy(data + length, bytes, count);
    else
        std::memset(data + length, 0, count);
    // Raised last: Reserve needs the old length to know how much to move, and a failed append
    // leaves it as it was.
    length = uint32_t(need);
    return true;
}

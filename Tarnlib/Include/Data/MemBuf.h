// Growable byte buffer in C-runtime memory. Users fill it by reserving and copying: Reserve
// the needed size, copy to data and set length; or Append, which keeps what is there.
// The owner guards it; no lock of its own.
#pragma once
#include "ErrDescr.h"

#include <cstdint>

class CMemBuf {
public:
    // Largest size Reserve accepts: the block holds 16 bytes more, and neither figure may wrap
    // in 32 bits.
    static constexpr uint32_t kMaxSize = UINT32_MAX - 16;

    CMemBuf() = default;
    ~CMemBuf();
    CMemBuf(const CMemBuf&) = delete;
    CMemBuf& operator=(const CMemBuf&) = delete;

    // Makes capacity the size, allocating size + 16 bytes when the capacity is smaller. With
    // keep, the current contents (min(length, capacity) bytes at data) move to the block.
    // Afterwards data is the block. A failed allocation, or a size above kMaxSize, leaves the
    // buffer unchanged and fills err (kind 1, code 14, function "malloc", argument
    // "size+16") and returns false; without err the description is thrown by pointer
    // (free with ErPr_FreeErrDescr), or ErPr_RARE_ERR_EXC by value when even that fails.
    bool Reserve(uint32_t size, ErPr_ERR_DESCR* err = nullptr, bool keep = false);
    // Adds count bytes behind the contents (Reserve of length + count with keep); fails like
    // Reserve, also when length + count would pass kMaxSize.
    bool Append(const void* bytes, uint32_t count, ErPr_ERR_DESCR* err = nullptr);
    // Releases the block; the buffer is empty.
    void Free();

    uint8_t* block = nullptr; // capacity + 16 bytes, or null
    uint32_t capacity = 0;    // usable size as last reserved
    uint8_t* data = nullptr;  // the contents; the block after every Reserve
    uint32_t length = 0;      // valid bytes at data

private:
    bool Fail(uint64_t size, ErPr_ERR_DESCR* err, int line);
};

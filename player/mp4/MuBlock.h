// A malloc block that frees itself: box contents and sample tables are read into one block
// each and may be large, so they are not zero-filled first as a vector would be.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>

struct MuFree {
    void operator()(void* p) const { std::free(p); }
};
using MuBlock = std::unique_ptr<uint8_t[], MuFree>;

inline MuBlock MuAlloc(size_t size)
{
    return MuBlock(static_cast<uint8_t*>(std::malloc(size ? size : 1)));
}

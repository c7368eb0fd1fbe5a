// The output end of the byte-stream stages: processed bytes wait in a buffer until a play
// block is complete.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// Hands held bytes of out to dst: nothing while fewer than playLen bytes are held (unless
// flush), else one play block (all held bytes when playLen <= 0). The rest moves to the front.
inline void TakeStageOutput(
    std::vector<uint8_t>& out, uint32_t& held, int playLen, uint8_t* dst, uint32_t* outLen, bool flush)
{
    if (!outLen)
        return;
    *outLen = 0;
    if (!dst)
        return;
    if (held == 0 || (held < uint32_t(std::max(playLen, 0)) && !flush))
        return;
    const uint32_t n = playLen > 0 ? std::min(held, uint32_t(playLen)) : held;
    std::memcpy(dst, out.data(), n);
    std::memmove(out.data(), out.data() + n, held - n);
    held -= n;
    *outLen = n;
}

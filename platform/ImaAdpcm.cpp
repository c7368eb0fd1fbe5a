#include "ImaAdpcm.h"

namespace hvk::platform {

namespace {

constexpr unsigned kImaSteps = 89;
constexpr unsigned kImaMaxIndex = kImaSteps - 1;

constexpr int kImaStep[kImaSteps] = {7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50,
    55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494,
    544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327,
    3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500,
    20350, 22385, 24623, 27086, 29794, 32767};

// How a nibble's magnitude moves the step index.
constexpr int kImaIndexMove[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// The tables are laid out [nibble or byte][step index], so that the look-up of the next
// index is one addition and one load.
struct ImaTables {
    int32_t diff[16 * kImaSteps];   // what a nibble adds to the predictor at a step index
    uint8_t next[16 * kImaSteps];   // the step index after a nibble
    uint8_t next2[256 * kImaSteps]; // the step index after both nibbles of a byte
};

constexpr unsigned ImaNextIndex(unsigned index, unsigned nibble)
{
    const int n = int(index) + kImaIndexMove[nibble & 7];
    return n < 0 ? 0 : n > int(kImaMaxIndex) ? kImaMaxIndex : unsigned(n);
}

constexpr ImaTables MakeImaTables()
{
    ImaTables t {};
    for (unsigned nib = 0; nib < 16; ++nib)
        for (unsigned i = 0; i < kImaSteps; ++i) {
            const int d = (2 * int(nib & 7) + 1) * kImaStep[i] >> 3;
            t.diff[nib * kImaSteps + i] = nib & 8 ? -d : d;
            t.next[nib * kImaSteps + i] = uint8_t(ImaNextIndex(i, nib));
        }
    for (unsigned v = 0; v < 256; ++v)
        for (unsigned i = 0; i < kImaSteps; ++i)
            t.next2[v * kImaSteps + i] = uint8_t(ImaNextIndex(ImaNextIndex(i, v & 15), v >> 4));
    return t;
}

constexpr ImaTables kImaTab = MakeImaTables();

// Limits the predictor to 16 bits. It seldom reaches the limits, so a branch the processor
// predicts keeps the clamp out of the chain of additions.
inline int ImaClamp16(int v)
{
    if (__builtin_expect(unsigned(v + 32768) > 65535u, 0))
        v = v < 0 ? -32768 : 32767;
    return v;
}

uint16_t ImaWord(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// One channel's samples after its header sample: `groups` runs of four bytes, `stride`
// bytes apart, written every `channels` samples.
void DecodeImaChannel(
    const uint8_t* p, size_t groups, size_t stride, unsigned channels, int pred, unsigned index, int16_t* out)
{
    for (size_t g = 0; g < groups; ++g, p += stride)
        for (unsigned k = 0; k < 4; ++k) {
            const unsigned v = p[k], lo = v & 15, hi = v >> 4;
            const int first = kImaTab.diff[lo * kImaSteps + index];
            const int second = kImaTab.diff[hi * kImaSteps + kImaTab.next[lo * kImaSteps + index]];
            index = kImaTab.next2[v * kImaSteps + index];
            pred = ImaClamp16(pred + first);
            *out = int16_t(pred);
            out += channels;
            pred = ImaClamp16(pred + second);
            *out = int16_t(pred);
            out += channels;
        }
}

} // namespace

size_t ImaAdpcm::BlockFrames(size_t len, unsigned channels)
{
    const size_t head = 4 * size_t(channels);
    if (channels == 0 || len < head)
        return 0;
    return 1 + (len - head) / head * 8;
}

bool ImaAdpcm::DecodeBlock(const uint8_t* in, size_t len, unsigned channels, int16_t* out)
{
    const size_t frames = BlockFrames(len, channels);
    if (frames == 0)
        return false;
    for (unsigned c = 0; c < channels; ++c)
        if (ImaWord(in + 4 * c + 2) > kImaMaxIndex)
            return false;
    const size_t head = 4 * size_t(channels);
    for (unsigned c = 0; c < channels; ++c) {
        const int pred = int16_t(ImaWord(in + 4 * c));
        out[c] = int16_t(pred);
        DecodeImaChannel(
            in + head + 4 * c, (frames - 1) / 8, head, channels, pred, ImaWord(in + 4 * c + 2), out + channels + c);
    }
    return true;
}

} // namespace hvk::platform

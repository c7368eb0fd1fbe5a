// Walks any bytes as the audio data of a recording: every step must advance and stay inside
// the bytes, whatever the record tags and lengths say.
#include "HvkInBand.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes pick the version gate and the frame size.
    const uint32_t version = data[0] & 1 ? 2100 : 500;
    const uint32_t frame = 1 + (data[1] & 15);
    CHvkRecWalk walk(version, (data[0] & 2) != 0, frame);
    size_t p = 2;
    while (p < size) {
        const HvkRecStep s = walk.Step(data + p, size - p);
        if (s.kind == HvkRecKind::NeedMore || s.kind == HvkRecKind::Damaged || s.kind == HvkRecKind::DataEnd)
            break;
        if (s.length == 0)
            std::abort();
        if (s.payload && s.payload + s.payloadLen > data + size)
            std::abort();
        if (s.length > size - p)
            break; // a record reaching past the bytes read
        p += size_t(s.length);
    }
    return 0;
}

// Feeds any bytes to the audio codec layer as a recording's channel: the first bytes pick the
// format (tag, rate, channels, block align, codec data), the rest is the data in chunks of
// sizes the input also picks. The layer must take damaged data without reading outside it,
// crashing or hanging, and keep its output whole sample frames of the play format.
#include "AudioCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace pf = hvk::platform;

namespace {

std::vector<uint8_t> Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t avg, uint16_t align, uint16_t bits,
    const uint8_t* extra, size_t extraLen)
{
    std::vector<uint8_t> b = {uint8_t(tag), uint8_t(tag >> 8), uint8_t(channels), 0, uint8_t(rate), uint8_t(rate >> 8),
        uint8_t(rate >> 16), 0, uint8_t(avg), uint8_t(avg >> 8), uint8_t(avg >> 16), 0, uint8_t(align),
        uint8_t(align >> 8), uint8_t(bits), 0, uint8_t(extraLen), 0};
    for (size_t i = 0; i < extraLen; ++i)
        b.push_back(extra[i]);
    return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint16_t kTags[] = {0x55, 0x02, 0x11, 0x06, 0x07, 0x31, 0xA109, 0x01};
    static const uint32_t kRates[] = {8000, 11025, 16000, 22050, 44100, 48000};
    if (size < 8)
        return 0;
    const uint16_t tag = kTags[data[0] % 8];
    const uint16_t channels = uint16_t(1 + data[1] % 2);
    const uint32_t rate = kRates[data[2] % 6];
    const uint16_t align = uint16_t(data[3] | (data[4] & 0x07) << 8);
    const uint16_t bits = uint16_t(data[5] % 2 ? 4 : 16);
    const size_t extraLen = std::min<size_t>(data[6] % 40, size - 8);
    const unsigned chunkSel = data[7];
    const std::vector<uint8_t> src = Fmt(tag, channels, rate, rate, align, bits, data + 8, extraLen);
    const uint32_t outRate = chunkSel & 0x80 ? 22050 : rate;
    const std::vector<uint8_t> dst = Fmt(1, 2, outRate, outRate * 4, 4, 16, nullptr, 0);

    pf::AudioCodecStream s;
    if (s.Open(src.data(), src.size(), dst.data(), dst.size()) != 0)
        return 0;
    const uint8_t* feed = data + 8 + extraLen;
    const size_t feedLen = size - 8 - extraLen;
    const size_t chunk = 1 + (chunkSel & 0x7F) * 37;
    std::vector<uint8_t> gather, out;
    size_t at = 0;
    for (int guard = 0; guard < 100000; ++guard) {
        const size_t take = std::min(chunk, feedLen - at);
        gather.insert(gather.end(), feed + at, feed + at + take);
        at += take;
        const bool end = at == feedLen;
        size_t used = 0;
        out.clear();
        s.Convert(gather.data(), gather.size(), end ? pf::kConvEnd : pf::kConvBlockAlign, out, used);
        if (used > gather.size() || out.size() % 4 != 0)
            std::abort();
        gather.erase(gather.begin(), gather.begin() + long(used));
        if (end)
            break;
    }
    return 0;
}

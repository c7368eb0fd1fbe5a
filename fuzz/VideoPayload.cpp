// Feeds any bytes as compressed video frames to the decoders a recording's streams use
// (H.264, MJPEG, MPEG-4 part 2, by their bitmap codes): the first byte picks the codec, the
// next two the frame size in 16-pixel steps, the rest are frames of up to 4 KiB. Every frame
// must be taken, refused or end the stream with an error, never crash; a picture out has the
// converted size.
#include "AvVideoDecoder.h"
#include "ErrDescr.h"
#include "VidFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
const uint32_t kCodes[] = {FourCC('H', '2', '6', '4'), FourCC('M', 'J', 'P', 'G'), FourCC('X', 'V', 'I', 'D')};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > (1u << 18))
        return 0;
    const uint32_t code = kCodes[data[0] % std::size(kCodes)];
    CVidFormat in = CVidFormat::Picture(16 * (1 + data[1] % 20), 16 * (1 + data[2] % 12), 24, code);
    ErPr_ERR_DESCR d {};
    CAvVideoDecoder dec;
    const int id = CAvVideoDecoder::CodecIdForFourCC(code);
    if (!id || !dec.Open(id, in, (data[0] & 0x80) ? VidPicture::Yuy2 : VidPicture::Rgb24, false, true, &d))
        return 0;
    std::vector<uint8_t> out;
    int64_t stamp = 0;
    auto drain = [&] {
        for (;;) {
            const CAvVideoDecoder::Got g = dec.Receive(out, stamp, &d);
            if (g != CAvVideoDecoder::Got::Picture)
                return g != CAvVideoDecoder::Got::Failed;
            if (out.size() != dec.PictureSize())
                std::abort();
        }
    };
    for (size_t at = 3, n = 0; at < size; at += n) {
        n = std::min<size_t>(size - at, 1 + data[at] * 16u);
        if (!dec.Send(data + at, n, int64_t(at), at == 3, &d) || !drain())
            return 0;
    }
    dec.Send(nullptr, 0, 0, false, &d);
    drain();
    return 0;
}

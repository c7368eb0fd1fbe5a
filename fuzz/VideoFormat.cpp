// Reads any bytes as the format block of a recording's video stream: a block that is refused
// must be refused with an error; one that is taken must give its texts, its media type and
// (for small pictures) a conversion without reading or writing outside the buffers.
#include "FrameToImage.h"
#include "HvkMeta.h"
#include "MediaTypeText.h"
#include "MessError.h"
#include "SampleQueue.h"
#include "VideoFilePrm.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HvkVideoStrm d;
    d.nResX = 320;
    d.nResY = 240;
    d.nBits = 24;
    d.bmi.assign(data, data + size);
    CVideoFilePrm p(0);
    CMessError err(1);
    if (!p.SetFromMeta(400, d, &err))
        return err.IsError() ? 0 : (__builtin_trap(), 0);
    (void)p.GetInfoText();
    HvkVideoStrm back;
    p.GetMeta(&back);
    SampleQueue q(0);
    q.SetSource(p.m_bmi, 25);
    const CMediaType mt = q.GetMediaType();
    (void)MediaTypeText("", "T", &mt);
    (void)q.GetBufferSize();
    const CBitmapInfo::Header* h = p.GetBmiHeader();
    CFrameToImage conv;
    if (h && CBitmapInfo::GetImageSize(h) <= (1u << 22) && conv.Init(*h)) {
        std::vector<uint8_t> frame(size_t(conv.GetFrameSize()) + CFrameToImage::kPadding, 0x55);
        (void)conv.Convert(frame.data(), frame.size());
    }
    return 0;
}

/*
 * Converts uncompressed pictures to 32-bit RGB of the same size through a swscale context. Init
 * derives the source layout, stride and frame size from the bitmap header, and the conversions
 * rely on those members, so it must succeed first. Convert allocates a buffer, lets ConvertInto
 * fill it and hands it to a QImage; ConvertInto can also be used alone with a caller's buffer.
 */
#include "FrameToImage.h"

#include <cstdlib>
#include <limits>

extern "C" {
#include <libavcodec/defs.h>
#include <libswscale/swscale.h>
}

static_assert(CFrameToImage::kPadding >= AV_INPUT_BUFFER_PADDING_SIZE);

using hvk::platform::BI_BITFIELDS;
using hvk::platform::BI_RGB;

namespace {

// Bitmap RGB24 and RGB32 pixels lie in memory as blue, green, red, which FFmpeg names BGR24 and
// BGR0; hence the apparent swap.
AVPixelFormat SourceFormat(const CBitmapInfo::Header& h)
{
    switch (CBitmapInfo::GetPixFmt(&h)) {
    case PIXFMT_RGB24: return AV_PIX_FMT_BGR24;
    case PIXFMT_RGB32: return AV_PIX_FMT_BGR0;
    case PIXFMT_RGB555: return AV_PIX_FMT_RGB555LE;
    case PIXFMT_RGB565: return AV_PIX_FMT_RGB565LE;
    case PIXFMT_YUY2: return AV_PIX_FMT_YUYV422;
    default: return AV_PIX_FMT_NONE;
    }
}

} // namespace

CFrameToImage::~CFrameToImage()
{
    sws_freeContext(m_sws);
}

bool CFrameToImage::CanConvert(const CBitmapInfo::Header& h)
{
    return SourceFormat(h) != AV_PIX_FMT_NONE && h.biWidth > 0 && h.biHeight != 0;
}

bool CFrameToImage::Init(const CBitmapInfo::Header& h)
{
    // Freeing and nulling the old context first means that a failed Init leaves ConvertInto
    // refusing pictures instead of using the previous format.
    sws_freeContext(m_sws);
    m_sws = nullptr;
    if (!CanConvert(h))
        return false;
    m_width = h.biWidth;
    m_height = int(std::llabs(int64_t(h.biHeight)));
    m_stride = int(CBitmapInfo::Stride(h.biWidth, h.biBitCount));
    m_frameSize = CBitmapInfo::GetImageSize(&h);
    // RGB pictures are bottom-up unless their height is negative; YUY2 is always top-down.
    m_bottomUp = CBitmapInfo::GetPixFmt(&h) != PIXFMT_YUY2 && h.biHeight > 0;
    m_sws = sws_getContext(
        m_width, m_height, SourceFormat(h), m_width, m_height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    return m_sws != nullptr;
}

size_t CFrameToImage::GetImageBufferSize() const
{
    return m_sws ? size_t(m_width) * 4 * size_t(m_height) + kPadding : 0;
}

bool CFrameToImage::ConvertInto(const uint8_t* data, size_t size, uint8_t* image, size_t imageSize)
{
    if (!m_sws || !data || size < m_frameSize + kPadding || !image || imageSize < GetImageBufferSize()
        || uint64_t(m_width) * 4 > uint64_t(std::numeric_limits<int>::max()))
        return false;
    // The top row of a bottom-up picture is the last in memory. For 640 x 480 in RGB24 the stride
    // is 1920, so reading starts at byte 479 * 1920 = 919680 and steps back 1920 bytes a row,
    // which makes the output top-down.
    const uint8_t* src[4]
        = {m_bottomUp ? data + size_t(m_height - 1) * size_t(m_stride) : data, nullptr, nullptr, nullptr};
    const int srcStride[4] = {m_bottomUp ? -m_stride : m_stride, 0, 0, 0};
    uint8_t* dst[4] = {image, nullptr, nullptr, nullptr};
    const int dstStride[4] = {m_width * 4, 0, 0, 0};
    sws_scale(m_sws, src, srcStride, 0, m_height, dst, dstStride);
    return true;
}

QImage CFrameToImage::Convert(const uint8_t* data, size_t size)
{
    const size_t bytes = GetImageBufferSize();
    if (bytes == 0)
        return {};
    auto* image = static_cast<uint8_t*>(std::malloc(bytes));
    if (!image)
        return {};
    if (!ConvertInto(data, size, image, bytes)) {
        // No QImage owns the buffer yet, so it must be freed here.
        std::free(image);
        return {};
    }
    // The picture owns the buffer, padding and all, and frees it when its last copy goes.
    return QImage(
        image, m_width, m_height, qsizetype(m_width) * 4, QImage::Format_RGB32, [](void* p) { std::free(p); }, image);
}

/*
 * Copies a packed picture into a reused padded buffer and scales it from there.
 */
#include "ScalerSource.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

const uint8_t* CScalerSource::Padded(const uint8_t* picture, size_t size)
{
    m_buf.resize(size + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(m_buf.data(), picture, size);
    std::fill(m_buf.begin() + std::ptrdiff_t(size), m_buf.end(), uint8_t(0));
    return m_buf.data();
}

int CScalerSource::Scale(SwsContext* sws, const uint8_t* picture, int stride, int height, bool bottomUp, AVFrame* out)
{
    // Negative sizes count as zero, so the size_t product cannot wrap to a huge length.
    const size_t rows = size_t(std::max(height, 0)), row = size_t(std::max(stride, 0));
    const uint8_t* data = Padded(picture, row * rows);
    // A bitmap keeps its bottom row first: start at the top row and walk back.
    const uint8_t* src[4] = {bottomUp && rows ? data + row * (rows - 1) : data};
    // With stride 8 and 3 rows, a bottom-up source starts at offset 16 and the negative stride
    // steps to 8, then 0.
    const int srcStride[4] = {bottomUp ? -stride : stride};
    return sws_scale(sws, src, srcStride, 0, height, out->data, out->linesize);
}

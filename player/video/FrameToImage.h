// Turns pictures of a stream's format into the surfaces' format (32-bit RGB) through swscale:
// the bottom-up RGB formats are read with a negated stride, YUY2 as YUYV 4:2:2.
#pragma once
#include "BmpInfo.h"

#include <QImage>

struct SwsContext;

class CFrameToImage {
public:
    CFrameToImage() = default;
    ~CFrameToImage();
    CFrameToImage(const CFrameToImage&) = delete;
    CFrameToImage& operator=(const CFrameToImage&) = delete;

    // Bytes that must follow a frame handed to Convert: the scaler reads whole words and runs
    // past the end of the last row it reads (FFmpeg's AV_INPUT_BUFFER_PADDING_SIZE).
    static constexpr size_t kPadding = 64;

    // False for a format it cannot convert.
    bool Init(const CBitmapInfo::Header& h);
    // size counts the padding: a null image for fewer than the format's frame plus kPadding.
    QImage Convert(const uint8_t* data, size_t size);
    // Bytes of a picture Convert writes: its rows of width * 4 bytes and kPadding behind them,
    // since the scaler's output can run past the last row too (8 bytes for a YUY2 picture two
    // pixels wide); 0 before Init.
    size_t GetImageBufferSize() const;
    // Convert into the caller's buffer of GetImageBufferSize() bytes (rows of width * 4 bytes);
    // false, writing nothing, for a smaller frame or buffer.
    bool ConvertInto(const uint8_t* data, size_t size, uint8_t* image, size_t imageSize);
    uint64_t GetFrameSize() const { return m_frameSize; }
    static bool CanConvert(const CBitmapInfo::Header& h);

private:
    SwsContext* m_sws = nullptr;
    int m_width = 0, m_height = 0, m_stride = 0;
    bool m_bottomUp = false;
    uint64_t m_frameSize = 0;
};

// The converter of pictures for the surfaces reads a frame only with its padding behind it: a
// frame whose last byte lies against a page the process may not read converts when its padding
// is there, and is refused (never read past) when it is not.
#include "BmpInfo.h"
#include "FrameToImage.h"
#include "GuardedBuffer.h"
#include "SampleQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

CBitmapInfo::Header Format(int32_t width, int32_t height, uint16_t bits, uint32_t compression)
{
    CBitmapInfo::Header h {};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bits;
    h.biCompression = compression;
    return h;
}

struct FrameCase {
    const char* name;
    CBitmapInfo::Header h;
};

// The decoders' own formats at the sizes where the scaler overran the frame.
const FrameCase kCases[] = {
    {"BGR24 640x480", Format(640, 480, 24, hvk::platform::BI_RGB)},
    {"BGR24 1280x720", Format(1280, 720, 24, hvk::platform::BI_RGB)},
    {"BGR24 1920x1080", Format(1920, 1080, 24, hvk::platform::BI_RGB)},
    {"YUY2 854x480", Format(854, 480, 16, kFourCcYuy2Code)},
    {"YUY2 1366x768", Format(1366, 768, 16, kFourCcYuy2Code)},
};

TEST(FrameToImage, APaddedFrameAgainstAProtectedPageConverts)
{
    for (const FrameCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFrameToImage conv;
        ASSERT_TRUE(conv.Init(c.h));
        const size_t n = size_t(conv.GetFrameSize()) + CFrameToImage::kPadding;
        GuardedBuffer buf(n);
        const QImage img = conv.Convert(buf.Data(), n);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.width(), c.h.biWidth);
        EXPECT_EQ(img.height(), std::abs(c.h.biHeight));
    }
}

// Without its padding a frame is refused: the scaler would read past its end.
TEST(FrameToImage, AFrameWithoutItsPaddingIsRefused)
{
    for (const FrameCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFrameToImage conv;
        ASSERT_TRUE(conv.Init(c.h));
        const size_t n = size_t(conv.GetFrameSize());
        EXPECT_EXIT(
            {
                GuardedBuffer buf(n);
                _exit(conv.Convert(buf.Data(), n).isNull() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// The scaler writes past the last row of a YUY2 picture two pixels wide (8 bytes): the picture
// is written with its padding, so a buffer of the size the converter gives, ending against a page
// the process may not write, takes it; one byte less is refused.
TEST(FrameToImage, ThePicturesPaddingTakesTheScalersOverrun)
{
    for (const FrameCase& c : {FrameCase {"YUY2 2x3", Format(2, 3, 16, kFourCcYuy2Code)},
             FrameCase {"BGR24 3x2", Format(3, 2, 24, hvk::platform::BI_RGB)}, kCases[3]}) {
        SCOPED_TRACE(c.name);
        CFrameToImage conv;
        ASSERT_TRUE(conv.Init(c.h));
        const size_t rows = size_t(c.h.biWidth) * 4 * size_t(std::abs(c.h.biHeight));
        ASSERT_EQ(conv.GetImageBufferSize(), rows + CFrameToImage::kPadding);
        const size_t n = size_t(conv.GetFrameSize()) + CFrameToImage::kPadding;
        GuardedBuffer frame(n), image(conv.GetImageBufferSize());
        EXPECT_FALSE(conv.ConvertInto(frame.Data(), n, image.Data(), conv.GetImageBufferSize() - 1));
        ASSERT_TRUE(conv.ConvertInto(frame.Data(), n, image.Data(), conv.GetImageBufferSize()));
        // The picture Convert gives holds the same rows.
        const QImage img = conv.Convert(frame.Data(), n);
        ASSERT_FALSE(img.isNull());
        const size_t rowBytes = size_t(img.width()) * 4;
        for (int y = 0; y < img.height(); ++y)
            EXPECT_EQ(std::memcmp(img.constScanLine(y), image.Data() + size_t(y) * rowBytes, rowBytes), 0) << y;
    }
}

// Pictures wait in the source queue with their padding, so the presenter hands them on as they are.
TEST(FrameToImage, TheSourceQueueKeepsEachPicturePadded)
{
    SampleQueue q(0);
    q.StartStreaming();
    const uint8_t pic[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(q.AddSample(pic, sizeof pic, 0, 0.04, true));
    const std::optional<VideoSample> s = q.Take(std::chrono::milliseconds(0));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->data.size(), sizeof pic + CFrameToImage::kPadding);
    EXPECT_EQ(std::memcmp(s->data.data(), pic, sizeof pic), 0);
    for (size_t i = sizeof pic; i < s->data.size(); ++i)
        EXPECT_EQ(s->data[i], 0) << i;
}

} // namespace

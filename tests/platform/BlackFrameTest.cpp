/*
 * Checks that filling a black frame depends on the header's compression and bit depth, and writes
 * exactly the given number of bytes.
 */
#include "BlackFrame.h"

#include <gtest/gtest.h>
#include <vector>

using namespace hvk::platform;

namespace {

// The alternating 0x10, 0x80 bytes are expected only for YUY2 with 16 bits; YUY2 with 12 bits gets
// zeros like RGB.
struct FrameCase {
    uint32_t compression;
    uint16_t bits;
    uint32_t length;
    bool yuy2Pattern;
};

TEST(BlackFrame, PatternOrZerosAndNothingPastTheLength)
{
    const FrameCase cases[] = {
        {kFourCcYuy2, 16, 8, true},
        {kFourCcYuy2, 16, 16, true}, // 3 x 2 pixels, rows of 8
        {kFourCcYuy2, 16, 7, true},
        {kFourCcYuy2, 12, 8, false},
        {BI_RGB, 32, 12, false},
        {BI_RGB, 24, 9, false},
        {kFourCcYuy2, 16, 0, true},
        {BI_RGB, 16, 0, false},
    };
    for (const FrameCase& c : cases) {
        BITMAPINFOHEADER h {};
        h.biCompression = c.compression;
        h.biBitCount = c.bits;
        // Four extra 0xEE bytes reveal a write past the end. With length 7 the pattern must stop
        // after a 0x10 at index 6, halfway through a pair.
        std::vector<uint8_t> buf(c.length + 4, 0xEE);
        FillBlackFrame(&h, buf.data(), c.length);
        for (uint32_t i = 0; i < c.length; ++i)
            EXPECT_EQ(buf[i], c.yuy2Pattern ? (i % 2 ? 0x80 : 0x10) : 0) << c.compression << " at " << i;
        for (size_t i = c.length; i < buf.size(); ++i)
            EXPECT_EQ(buf[i], 0xEE) << "written past the length at " << i;
    }
}

TEST(BlackFrame, NullHeaderOrBufferWritesNothing)
{
    BITMAPINFOHEADER h {};
    uint8_t buf[4] = {1, 2, 3, 4};
    FillBlackFrame(nullptr, buf, 4);
    FillBlackFrame(&h, nullptr, 4);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[3], 4);
}

} // namespace

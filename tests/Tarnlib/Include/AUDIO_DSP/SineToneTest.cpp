/*
 * Checks the WAV image that a tone object builds in memory: header sizes, sample values, added
 * silence and when the image is replaced. Set builds or drops the image, and the getters only
 * report its present state.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "DspTestUtil.h"
#include "SineTone.h"

namespace {

// Reads little-endian whatever the host's order. The top byte is widened first, as shifting 128 or
// more by 24 would overflow an int.
uint32_t Get32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

TEST(SineTone, ImageOfAShortTone)
{
    CSineTone t;
    t.Set(1, 1000, 50, 100, 8000, 16, 0, 1);
    ASSERT_NE(t.GetImage(), nullptr);
    // 100 ms at 8000 Hz are 800 frames of 2 bytes. The header adds 58 bytes, and the RIFF size of
    // 1650 leaves out the first 8 bytes of the 1658.
    EXPECT_EQ(t.GetDataSize(), 1600u);
    EXPECT_EQ(t.GetImageSize(), 1658u);
    const uint8_t* img = t.GetImage();
    EXPECT_EQ(std::memcmp(img, "RIFF", 4), 0);
    EXPECT_EQ(Get32(img + 4), 1650u);
    EXPECT_EQ(Get32(img + 46), 800u); // fact: sample frames
    EXPECT_EQ(Get32(img + 54), 1600u);
    EXPECT_EQ(t.GetData(), img + 58);
    // 1000 Hz at 8000 Hz gives eight samples a period, 45 degrees apart. Half of 32767 is cut to
    // 16383, and times 0.7071 it gives 11584.
    const int16_t want[] = {0, 11584, 16383, 11584, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(int16_t(t.GetData()[2 * i] | (t.GetData()[2 * i + 1] << 8)), want[i]) << i;
}

TEST(SineTone, RebuiltOnlyWhenSomethingChanges)
{
    CSineTone t;
    t.Set(1, 1000, 50, 100, 8000, 16, 0, 1);
    const uint8_t* first = t.GetImage();
    t.Set(1, 1000, 50, 100, 8000, 16, 0, 1);
    EXPECT_EQ(t.GetImage(), first);
    t.Set(1, 1000, 50, 100, 8000, 16, 0, 2);
    EXPECT_EQ(t.GetDataSize(), 3200u);
    t.Set(0, 1000, 50, 100, 8000, 16, 0, 2);
    EXPECT_EQ(t.GetImage(), nullptr);
    EXPECT_EQ(t.GetDataSize(), 0u);
}

TEST(SineTone, LongerAddsSilenceAndLevelZeroIsSilent)
{
    CSineTone t;
    t.Set(1, 1000, 50, 100, 8000, 16, 1, 1);
    // The 100 ms tone takes 1600 bytes; the other 800 are 50 ms of silence behind it.
    ASSERT_EQ(t.GetDataSize(), 2400u);
    for (uint32_t i = 1600; i < 2400; ++i)
        ASSERT_EQ(t.GetData()[i], 0) << i;
    CSineTone q;
    q.Set(1, 440, 0, 50, 8000, 8, 0, 1);
    ASSERT_EQ(q.GetDataSize(), 400u);
    for (uint32_t i = 0; i < 400; ++i)
        ASSERT_EQ(q.GetData()[i], 128) << i;
}

TEST(SineTone, EightBitIsOffsetBinary)
{
    CSineTone t;
    t.Set(1, 1000, 50, 10, 8000, 8, 0, 1);
    EXPECT_EQ(t.GetData()[0], 128);
    // 16383 >> 8 is 63, giving 191; -16383 >> 8 rounds down to -64, giving 64. Samples 2 and 6 are
    // the positive and negative peaks.
    EXPECT_EQ(t.GetData()[2], uint8_t((16383 >> 8) + 128));
    EXPECT_EQ(t.GetData()[6], uint8_t((-16383 >> 8) + 128));
}

} // namespace

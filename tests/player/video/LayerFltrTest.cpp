/*
 * Checks that the layer filter draws its text into a picture only when a text is set, the format
 * can be drawn on and the picture has its full size; otherwise the bytes stay as they were.
 */
#include "VidLayerPlayFltr.h"
#include "VideoTestApp.h"

#include <gtest/gtest.h>

class LayerFltrTest : public ::testing::Test {
protected:
    void SetUp() override { VideoTestApp(); }

    static VideoSample Black(size_t size)
    {
        VideoSample s;
        s.data.assign(size, 0);
        return s;
    }
};

TEST_F(LayerFltrTest, TextOnlyWhileSetAndNeverIntoShortPictures)
{
    CVidLayerPlayFltr f(2);
    f.Run(CBitmapInfo::Create(0, 160, 120, 24));
    ASSERT_TRUE(f.HasFrameText());
    // A row of 480 bytes needs no padding, so this is the full 57600.
    const size_t frame = 160 * 120 * 3;
    VideoSample s = Black(frame);
    f.Transform(s);
    EXPECT_EQ(s.data, std::vector<uint8_t>(frame, 0)); // no text: untouched
    f.SetLayerText("Video stream 2 is not active");
    f.Transform(s);
    EXPECT_NE(s.data, std::vector<uint8_t>(frame, 0));
    // The text is still set here, so only the size keeps the filter from drawing.
    VideoSample shortPic = Black(frame / 2);
    f.Transform(shortPic);
    EXPECT_EQ(shortPic.data, std::vector<uint8_t>(frame / 2, 0));
    f.SetLayerText("");
    VideoSample again = Black(frame);
    f.Transform(again);
    EXPECT_EQ(again.data, std::vector<uint8_t>(frame, 0));
}

TEST_F(LayerFltrTest, UndrawableFormatRunsWithoutText)
{
    CVidLayerPlayFltr f(2);
    f.Run(CBitmapInfo::Create(0x30323449, 160, 120, 12)); // I420
    EXPECT_FALSE(f.HasFrameText());
    f.SetLayerText("not active");
    // I420 takes 12 bits per pixel, so 28800 bytes make a full picture.
    VideoSample s = Black(160 * 120 * 3 / 2);
    f.Transform(s);
    EXPECT_EQ(s.data, std::vector<uint8_t>(160 * 120 * 3 / 2, 0));
}

// The sample recording's first picture as the stream's presenter hands it to its surface,
// against ffmpeg's decode of the same stored frames converted by ffmpeg to the surface's
// format: the same to the byte, whether the decoders give RGB24 or YUY2.
#include "player/video/NullSurface.h"
#include "CodecFixtures.h"
#include "VideoSamplePlay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <mutex>

namespace {

// Keeps the first picture that is not one flat colour (the presenter may start with black).
class FirstPictureSurface : public videotest::NullSurface {
public:
    using NullSurface::NullSurface;
    bool SetFrame(const QImage& img) override
    {
        std::lock_guard lock(m);
        if (first.isNull() && !Flat(img))
            first = img.copy();
        return true;
    }
    QImage First()
    {
        std::lock_guard lock(m);
        return first;
    }

private:
    static bool Flat(const QImage& img)
    {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) != img.pixel(0, 0))
                    return false;
        return true;
    }
    std::mutex m;
    QImage first;
};

class FirstPictureFactory : public IVideoSurfaceFactory {
public:
    std::unique_ptr<CVideoWndCtrl> CreateSurface(int, bool, int index, CMessError*) override
    {
        auto s = std::make_unique<FirstPictureSurface>(index);
        made = s.get();
        return s;
    }
    FirstPictureSurface* made = nullptr;
};

// The stream's output, keeping the stored frames it is handed in their order: the stream
// ffmpeg decodes.
class StreamKeepingOut : public CWorkVPlay {
public:
    using CWorkVPlay::CWorkVPlay;
    bool DecodeFrame(const structVidFrame& block) override
    {
        if (block.pData && block.nSize) {
            std::lock_guard lock(m_m);
            m_stream.insert(m_stream.end(), block.pData, block.pData + block.nSize);
        }
        return CWorkVPlay::DecodeFrame(block);
    }
    std::vector<uint8_t> Stream()
    {
        std::lock_guard lock(m_m);
        return m_stream;
    }

private:
    std::mutex m_m;
    std::vector<uint8_t> m_stream;
};

class VideoPresenterTest : public videotest::SamplePlayTest<StreamKeepingOut> {
protected:
    VideoPresenterTest() : SamplePlayTest(factory) { }
    // Plays the sample from its start until the surface has its first picture.
    void PlayToFirstPicture(bool rgb)
    {
        opts.PutInt("VidDSDecH264toRgb", rgb ? 1 : 0);
        ASSERT_NO_FATAL_FAILURE(OpenSample());
        if (IsSkipped())
            return;
        ASSERT_NO_FATAL_FAILURE(Start(false));
        ASSERT_NE(factory.made, nullptr);
        ASSERT_TRUE(playtest::WaitLong([&] { return !factory.made->First().isNull(); })) << g_MessErr.GetText();
        eng->StopPlay(0);
    }

    FirstPictureFactory factory;
};

TEST_F(VideoPresenterTest, TheFirstPictureIsFfmpegsDecodeInBothFormats)
{
    for (const bool rgb : {true, false}) {
        SCOPED_TRACE(rgb ? "RGB24" : "YUY2");
        ASSERT_NO_FATAL_FAILURE(PlayToFirstPicture(rgb));
        if (IsSkipped())
            return;
        const QImage got = factory.made->First();
        const std::vector<uint8_t> stream = out->Stream();
        ASSERT_FALSE(stream.empty());
        const codecfx::FixtureDir own;
        {
            std::ofstream f(own.File("sample.h264"), std::ios::binary);
            f.write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
        }
        // The decoders' scaler rule, then the presenter's conversion to the surface's format (its
        // nearest-neighbour rule).
        const std::string decoded = own.File("first.raw"), shown = own.File("first.bgra");
        const char* fmt = rgb ? "bgr24" : "yuyv422";
        ASSERT_TRUE(codecfx::Run("ffmpeg -v error -y -f h264 -i '" + own.File("sample.h264")
            + "' -frames:v 1 -sws_flags bilinear -f rawvideo -pix_fmt " + fmt + " '" + decoded + "'"));
        ASSERT_TRUE(codecfx::Run("ffmpeg -v error -y -f rawvideo -pix_fmt " + std::string(fmt) + " -s "
            + std::to_string(got.width()) + "x" + std::to_string(got.height()) + " -i '" + decoded
            + "' -sws_flags neighbor -f rawvideo -pix_fmt bgra '" + shown + "'"));
        const std::vector<uint8_t> want = codecfx::ReadAll(shown);
        ASSERT_EQ(got.format(), QImage::Format_RGB32);
        const size_t row = size_t(got.width()) * 4;
        ASSERT_EQ(want.size(), row * size_t(got.height()));
        size_t differing = 0;
        for (int y = 0; y < got.height(); ++y)
            differing += std::memcmp(got.constScanLine(y), want.data() + row * size_t(y), row) != 0;
        EXPECT_EQ(differing, 0u) << "rows that differ from ffmpeg's";
        Close();
        factory.made = nullptr;
    }
}

// The sample's pictures show their number in four digits, all inside the picture: no
// digit's bright segment reaches the picture's left or right edge (at 320 x 240 they were
// wider than the picture and cut at both).
TEST_F(VideoPresenterTest, TheSamplesDigitsStayInsideThePicture)
{
    ASSERT_NO_FATAL_FAILURE(PlayToFirstPicture(true));
    if (IsSkipped())
        return;
    const QImage got = factory.made->First();
    ASSERT_FALSE(got.isNull());
    constexpr int kEdge = 8, kBright = 150;
    int atEdges = 0, inside = 0;
    // Above the bar that runs along the bottom.
    for (int y = 0; y < got.height() - 16; ++y)
        for (int x = 0; x < got.width(); ++x) {
            const bool bright = qGray(got.pixel(x, y)) > kBright;
            (x < kEdge || x >= got.width() - kEdge ? atEdges : inside) += bright;
        }
    EXPECT_EQ(atEdges, 0) << "bright pixels within " << kEdge << " pixels of the left and right edges";
    EXPECT_GT(inside, 1000) << "the digits are drawn";
}

} // namespace

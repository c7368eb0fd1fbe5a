/*
 * Checks the two picture mixers of the export, the grid of streams and the picture in picture, on
 * generated BGR24 frames. Sizes, grid shapes and inset rectangles are compared with fixed numbers.
 * For pixels, a test runs Init, Setup and then Compose or Mix, copies the result out, and has
 * ffmpeg build the same picture from the same raw inputs. Mixer buffers are bottom-up with padded
 * rows while ffmpeg's are top-down and packed, so pictures pass through TopDownPacked before Psnr
 * compares them. Failure cases use an error object of their own, so their codes do not mix with
 * earlier ones.
 */
#include "ExpMosaicMix.h"
#include "ExpPiPMix.h"

#include "MessError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Rows are padded to a multiple of four bytes: a width of 10 needs 30 bytes and takes 32.
size_t Stride24(int w)
{
    return (size_t(w) * 3 + 3) & ~size_t(3);
}

// Bottom-up BGR24 with a pattern that differs per stream.
Bytes Picture(int w, int h, int seed)
{
    Bytes p(Stride24(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Blue and green run from 40 to 189, and red stays at 30 or above for the seeds used
            // here. No picture byte is zero, so a zero in a mixed picture marks a black area.
            uint8_t* q = &p[size_t(y) * Stride24(w) + size_t(x) * 3];
            q[0] = uint8_t(40 + (x * 150) / w);
            q[1] = uint8_t(40 + (y * 150) / h);
            q[2] = uint8_t(60 + seed * 40 + int(30 * std::sin(x * 0.05 + y * 0.03)));
        }
    return p;
}

// Top-down rows without padding, as ffmpeg's bgr24 holds them.
Bytes TopDownPacked(const Bytes& p, int w, int h)
{
    Bytes out;
    // The last row in memory is the top one, so rows are taken from the end; copying only w * 3
    // bytes drops the padding.
    for (int y = h - 1; y >= 0; --y)
        out.insert(out.end(), p.begin() + long(size_t(y) * Stride24(w)),
            p.begin() + long(size_t(y) * Stride24(w) + size_t(w) * 3));
    return out;
}

struct Scratch {
    Scratch()
    {
        // mkdtemp writes the final name into this array, so it cannot be a string literal.
        char t[] = "/tmp/hvk_mosaic_XXXXXX";
        if (mkdtemp(t))
            path = t;
    }
    ~Scratch() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string File(const std::string& n) const { return path + "/" + n; }
    void Write(const std::string& n, const Bytes& b) const
    {
        std::ofstream(File(n), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), long(b.size()));
    }
    Bytes Read(const std::string& n) const
    {
        std::ifstream f(File(n), std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    std::string path;
};

// Peak signal-to-noise ratio in decibels. Different sizes or empty input give 0, so a missing
// reference fails the threshold; identical data gives 99 instead of dividing by zero. A mean
// squared error of 1 gives about 48.
double Psnr(const Bytes& a, const Bytes& b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i)
        se += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(a.size()) / se);
}

// Takes the row as seen on screen: row 119 of a 480-line picture is row 360 in memory. The pointer
// is valid only as long as the picture it points into.
const uint8_t* PixelAt(const Bytes& pic, int w, int h, int x, int yFromTop)
{
    return &pic[size_t(h - 1 - yFromTop) * Stride24(w) + size_t(x) * 3];
}

TEST(ExpMosaicMix, GridRuleAndLimits)
{
    struct Case {
        // The column count is the square root rounded up: 9 streams fit in 3 columns, 10 need 4.
        // The last entry, 31, is the largest count tried that Init accepts; 32 is refused with an
        // error.
        int streams, columns;
    } const cases[] = {{1, 1}, {2, 2}, {4, 2}, {5, 3}, {9, 3}, {10, 4}, {25, 5}, {26, 6}, {31, 6}};
    for (const Case& c : cases) {
        EXPECT_EQ(CExpMosaicMix::GridColumns(c.streams), c.columns) << c.streams;
        CMessError err;
        CExpMosaicMix m(&err);
        EXPECT_TRUE(m.Init(c.streams));
        EXPECT_EQ(m.GetColumns(), c.columns);
    }
    CMessError err;
    CExpMosaicMix m(&err);
    EXPECT_FALSE(m.Init(32));
    EXPECT_TRUE(err.IsError());

    // The work file's size and rate rule over masked streams.
    const uint32_t sizes[] = {240u << 16 | 320u, 480u << 16 | 640u, 100u << 16 | 100u};
    int w = 0, h = 0;
    // The mask picks streams by bit, and sizes hold the height in the high 16 bits. Bits 0 and 1
    // give 320 + 640 = 960 wide and the taller 480 high; an empty mask gives width 0.
    ExpMosaicSize(w, h, sizes, 3, 0b011);
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 480);
    ExpMosaicSize(w, h, sizes, 3, 0b101); // two streams side by side
    EXPECT_EQ(w, 420);
    EXPECT_EQ(h, 240);
    ExpMosaicSize(w, h, sizes, 3, 0);
    EXPECT_EQ(w, 0);
    const double fps[] = {3, 4, 30};
    // Rates 3 and 4 together give 5, more than either stream has alone.
    EXPECT_EQ(ExpMosaicFps(fps, 3, 0b011), 5);
    EXPECT_EQ(ExpMosaicFps(fps, 3, 0b111), 30);
}

TEST(ExpMosaicMix, PutsStreamsSideBySideLikeAReferenceStack)
{
    const Bytes a = Picture(320, 240, 0), b = Picture(640, 480, 1);
    CMessError err;
    CExpMosaicMix m(&err);
    ASSERT_TRUE(m.Init(2));
    ASSERT_TRUE(m.Setup({CBitmapInfo::Create(0, 320, 240, 24), CBitmapInfo::Create(0, 640, 480, 24)}));
    const CBitmapInfo::Header out = CBitmapInfo::Read(m.GetOutFormat());
    EXPECT_EQ(out.biWidth, 960);
    EXPECT_EQ(out.biHeight, 480);
    m.Compose({a.data(), b.data()});
    const Bytes pic(m.GetPixels(), m.GetPixels() + m.GetImageSize());
    // The small frame is centred vertically in its 480-line cell: black above and below.
    EXPECT_EQ(PixelAt(pic, 960, 480, 10, 119)[0], 0);
    // The margin is (480 - 240) / 2 = 120 lines, so the frame covers rows 120 to 359 and both
    // neighbours of that range are black.
    EXPECT_NE(PixelAt(pic, 960, 480, 10, 120)[0], 0);
    EXPECT_EQ(PixelAt(pic, 960, 480, 10, 360)[0], 0);

    Scratch dir;
    dir.Write("a.raw", TopDownPacked(a, 320, 240));
    dir.Write("b.raw", TopDownPacked(b, 640, 480));
    // The reference pads the small frame to 320x480 with the same offset of 120, then places the
    // second stream at the first one's width.
    const std::string cmd = "ffmpeg -nostdin -v error -f rawvideo -pix_fmt bgr24 -s 320x240 -i " + dir.File("a.raw")
        + " -f rawvideo -pix_fmt bgr24 -s 640x480 -i " + dir.File("b.raw")
        + " -filter_complex '[0]pad=320:480:0:120:black[p];[p][1]xstack=inputs=2:layout=0_0|w0_0' -f rawvideo "
          "-pix_fmt bgr24 -y "
        + dir.File("ref.raw");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Nothing is scaled here, so the limit is strict: 60 dB allows a mean squared error of only
    // about 0.065.
    EXPECT_GT(Psnr(TopDownPacked(pic, 960, 480), dir.Read("ref.raw")), 60.0);

    // A stream without a frame leaves its cell black in that picture only.
    m.Compose({a.data(), nullptr});
    // Column 500 lies in the second cell, which begins at column 320.
    EXPECT_EQ(PixelAt(Bytes(m.GetPixels(), m.GetPixels() + m.GetImageSize()), 960, 480, 500, 240)[1], 0);
}

TEST(ExpMosaicMix, FiveStreamsLeaveTheLastCellBlackAndMissingInfosFail)
{
    CMessError err;
    CExpMosaicMix m(&err);
    ASSERT_TRUE(m.Init(5));
    std::vector<BmiBytes> infos(5, CBitmapInfo::Create(0, 32, 16, 24));
    ASSERT_TRUE(m.Setup(infos));
    const CBitmapInfo::Header out = CBitmapInfo::Read(m.GetOutFormat());
    EXPECT_EQ(out.biWidth, 96);  // three columns
    EXPECT_EQ(out.biHeight, 32); // two rows
    const Bytes f = Picture(32, 16, 2);
    m.Compose(std::vector<const uint8_t*>(5, f.data()));
    const Bytes pic(m.GetPixels(), m.GetPixels() + m.GetImageSize());
    EXPECT_NE(PixelAt(pic, 96, 32, 40, 20)[2], 0); // row 1, column 1
    EXPECT_EQ(PixelAt(pic, 96, 32, 70, 20)[2], 0); // row 1, column 2: no stream

    // Four formats for five streams: Init knows the count, so Setup must refuse the shorter list.
    infos.pop_back();
    CMessError err2;
    CExpMosaicMix m2(&err2);
    ASSERT_TRUE(m2.Init(5));
    EXPECT_FALSE(m2.Setup(infos));
    EXPECT_EQ(err2.GetCode(), 13u);
}

TEST(ExpPiPMix, InsetSizesAndCorners)
{
    int w = 0, h = 0;
    CExpPiPMix::InsetSize(0, 640, 320, 240, w, h);
    EXPECT_EQ(w, 268);
    EXPECT_EQ(h, 200);
    CExpPiPMix::InsetSize(2, 352, 352, 288, w, h);
    EXPECT_EQ(w, 104);
    // Rows count from the top, and right and bottom are exclusive. The border is one pixel wider
    // on each side, 270x202 around 268x200, so at the right edge it starts at 640 - 270 = 370.
    // Positions 0 to 3 are bottom left, bottom right, top left and top right.
    struct Case {
        int position;
        ExpRect picture, border;
    } const cases[] = {
        {0, {1, 279, 269, 479}, {0, 278, 270, 480}},
        {1, {371, 279, 639, 479}, {370, 278, 640, 480}},
        {2, {1, 1, 269, 201}, {0, 0, 270, 202}},
        {3, {371, 1, 639, 201}, {370, 0, 640, 202}},
    };
    for (const Case& c : cases) {
        ExpRect p, b;
        CExpPiPMix::InsetRects(c.position, 640, 480, 268, 200, p, b);
        EXPECT_EQ(std::tie(p.left, p.top, p.right, p.bottom),
            std::tie(c.picture.left, c.picture.top, c.picture.right, c.picture.bottom))
            << c.position;
        EXPECT_EQ(std::tie(b.left, b.top, b.right, b.bottom),
            std::tie(c.border.left, c.border.top, c.border.right, c.border.bottom))
            << c.position;
    }
    // A position outside 0 to 3 is not an error; it falls back to 0.
    CExpPiPMix noCorner;
    ASSERT_TRUE(noCorner.Init(4, 0));
    EXPECT_EQ(noCorner.GetPosition(), 0);
}

TEST(ExpPiPMix, MixesTheInsetWithItsBorderLikeAReferenceOverlay)
{
    const Bytes host = Picture(640, 480, 0), inset = Picture(320, 240, 2);
    CMessError err;
    CExpPiPMix mix(&err);
    ASSERT_TRUE(mix.Init(0, 0));
    ASSERT_TRUE(mix.Setup(CBitmapInfo::Create(0, 640, 480, 24), CBitmapInfo::Create(0, 320, 240, 24)))
        << err.GetInfoText();
    mix.Mix(host.data(), inset.data());
    const Bytes pic(mix.GetPixels(), mix.GetPixels() + mix.GetImageSize());
    // One point on each side of the border: left, right, top and bottom. The AND of the three
    // channels is 0xFF only if each of them is.
    for (auto [x, y] : {std::pair {0, 300}, {269, 300}, {100, 278}, {100, 479}}) {
        const uint8_t* p = PixelAt(pic, 640, 480, x, y);
        EXPECT_EQ(p[0] & p[1] & p[2], 0xFF) << x << "," << y; // white border
    }

    // The inset keeps its own aspect: 320 x 240 fits 268 x 200 as 267 x 200, padded black.
    Scratch dir;
    dir.Write("h.raw", TopDownPacked(host, 640, 480));
    dir.Write("i.raw", TopDownPacked(inset, 320, 240));
    // The color source never ends, so -frames:v 1 is what stops ffmpeg after one picture.
    const std::string cmd = "ffmpeg -nostdin -v error -f rawvideo -pix_fmt bgr24 -s 640x480 -i " + dir.File("h.raw")
        + " -f rawvideo -pix_fmt bgr24 -s 320x240 -i " + dir.File("i.raw")
        + " -filter_complex '[1]scale=267:200:flags=bilinear,pad=268:200:0:0:black[s];"
          "color=c=white:s=270x202,format=bgr24[w];[0][w]overlay=0:278:format=rgb[b];[b][s]overlay=1:279:format=rgb'"
          " -frames:v 1 -f rawvideo -pix_fmt bgr24 -y "
        + dir.File("ref.raw");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The limit is lower than for the grid because two different scalers shrink the inset.
    EXPECT_GT(Psnr(TopDownPacked(pic, 640, 480), dir.Read("ref.raw")), 35.0);

    // An inset that is not RGB24 cannot be shrunk.
    CMessError err2;
    CExpPiPMix bad(&err2);
    ASSERT_TRUE(bad.Init(0, 0));
    EXPECT_FALSE(bad.Setup(CBitmapInfo::Create(0, 640, 480, 24), CBitmapInfo::Create(0, 320, 240, 32)));
    EXPECT_EQ(err2.GetCode(), 87u);
}

} // namespace

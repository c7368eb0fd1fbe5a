/*
 * Pins down by example a mixed set of free helpers: rounding, rates, times, short texts, bitmap
 * headers, sample and block copying, releasing resources, and error descriptions. Much of it
 * concerns the edges, where a helper has to give a fixed value such as 0, -1 or the maximum
 * instead of wrapping or dividing by zero. The release helpers take the address of the caller's
 * variable and reset it, so that a second call finds nothing to do. Each test builds its own data,
 * so their order does not matter.
 */
#include "StdClasses2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using hvk::platform::BI_BITFIELDS;
using hvk::platform::BITMAPINFO;

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

TEST(Rounding, ExamplesAndLimits)
{
    struct Case {
        uint64_t (*fn)(uint64_t, uint64_t);
        const char* name;
        uint64_t v, step, want;
    };
    // A step of 0 or 1 leaves the value alone. RoundUp is bounded by v + step: kMax - 4 + 4 still
    // fits and gives kMax - 3, while one more saturates at kMax. RoundDownNonZero gives one whole
    // step where rounding down would give 0, so 3 becomes 4.
    const Case cases[] = {
        {RoundUp, "up", 10, 4, 12},
        {RoundUp, "up", 12, 4, 12},
        {RoundUp, "up", 10, 1, 10},
        {RoundUp, "up", 10, 0, 10},
        {RoundUp, "up", kMax, 4, kMax},
        {RoundUp, "up", kMax - 3, 4, kMax}, // v + s overflows
        {RoundUp, "up", kMax - 4, 4, kMax - 3},
        {RoundDown, "down", 11, 4, 8},
        {RoundDown, "down", 11, 1, 11},
        {RoundNearest, "nearest", 10, 4, 8}, // a tie goes down
        {RoundNearest, "nearest", 11, 4, 12},
        {RoundNearest, "nearest", 9, 4, 8},
        {RoundDownNonZero, "nonzero", 3, 4, 4},
        {RoundDownNonZero, "nonzero", 9, 4, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fn(c.v, c.step), c.want) << c.name << "(" << c.v << ", " << c.step << ")";
}

TEST(RatePair, RoundsWithPoint49)
{
    // ToB computes v * b / a, adds 0.49 and cuts off the fraction, so an exact half goes down: 150
    // / 100 gives 1.99 and thus 1, while 151 / 100 gives 2.00 and thus 2.
    const RatePair twoToOne {2, 1};
    EXPECT_EQ(RatePair_ToB(1, &twoToOne), 0u); // 0.5 + 0.49
    EXPECT_EQ(RatePair_ToB(3, &twoToOne), 1u); // 1.5 + 0.49
    const RatePair hundredToOne {100, 1};
    EXPECT_EQ(RatePair_ToB(151, &hundredToOne), 2u); // 1.51 goes up
    EXPECT_EQ(RatePair_ToB(150, &hundredToOne), 1u); // 1.50 goes down
    // For ToB the first member is the divisor, for ToA the second; a zero there gives 0, as a null
    // pair does in ToB.
    const RatePair zeroA {0, 1};
    EXPECT_EQ(RatePair_ToB(3, &zeroA), 0u);
    EXPECT_EQ(RatePair_ToB(3, nullptr), 0u);
    EXPECT_EQ(RatePair_ToB(-10, &twoToOne), 0u); // negative results saturate at 0

    const RatePair samplesPerMark {8000, 1000};
    EXPECT_EQ(RatePair_ToA(1, &samplesPerMark), 8u);
    const RatePair zeroB {5, 0};
    EXPECT_EQ(RatePair_ToA(10, &zeroB), 0u);
    // Seconds divides by the second member: 500 / 1000 = 0.5.
    EXPECT_DOUBLE_EQ(RatePair_Seconds(500, &samplesPerMark), 0.5);
    EXPECT_DOUBLE_EQ(RatePair_Seconds(500, &zeroB), 0.0);
    EXPECT_DOUBLE_EQ(CountToSeconds(-8000, 8000), -1.0);
    EXPECT_DOUBLE_EQ(CountToSeconds(8000, 0), 0.0);
}

TEST(Times, FileTimeDifferencesAndHms)
{
    // File times count units of 100 ns, 10000 to the millisecond. The difference of 15000 is 1.5
    // ms and is cut towards zero in both directions, to 1 and -1.
    const uint64_t a = 130000000015000, b = 130000000000000;
    EXPECT_EQ(FileTimeDiffMs(&a, &b), 1);
    EXPECT_EQ(FileTimeDiffMs(&b, &a), -1);
    EXPECT_EQ(FileTimeDiffMs(&a, nullptr), 0);
    const uint64_t big = kMax, zero = 0;
    // The raw difference does not fit into a signed 64-bit value, so it has to be divided by 10000
    // before it gets its sign.
    EXPECT_EQ(FileTimeDiffMs(&zero, &big), -int64_t(kMax / 10000));
    // The seconds come from whole milliseconds: -1.5 ms counts as -1 ms, which gives -0.001 and
    // not -0.0015.
    EXPECT_DOUBLE_EQ(FileTimeDiffSec(&b, &a), -0.001);

    EXPECT_EQ(HmsToSec(1, 60, 0), -1);
    EXPECT_EQ(HmsToSec(1, 0, 60), -1);
    EXPECT_EQ(HmsToSec(1, 2, 3), 3723);
    EXPECT_EQ(HmsToSec(INT32_MAX, 59, 59), int64_t(INT32_MAX) * 3600 + 3599); // no wrap

    uint64_t h = 0;
    uint32_t m = 0, s = 0;
    SecToHms(3723, &h, &m, &s);
    EXPECT_EQ(h, 1u);
    EXPECT_EQ(m, 2u);
    EXPECT_EQ(s, 3u);
    // Outputs the caller does not want may be null.
    SecToHms(59, nullptr, nullptr, &s);
    EXPECT_EQ(s, 59u);
}

TEST(Texts, FourCCRandomCodeHexDigit)
{
    // The lowest byte is the first character: 0x48, 0x32, 0x36, 0x34 reads "H264". Bytes that are
    // not printable, such as 0x01, 0x00 and 0x7F below, become spaces.
    EXPECT_EQ(FourCCToText(0x34363248), "H264");
    EXPECT_EQ(FourCCToText(0x7F004101), " A  ");

    EXPECT_EQ(MakeRandomCode(0), "");
    EXPECT_EQ(MakeRandomCode(-3), "");
    const std::string alphabet = "23456789ABCDEFGHIJKLMNPRSTUVWXYZ";
    std::set<char> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string code = MakeRandomCode(15);
        ASSERT_EQ(code.size(), 15u);
        for (char c : code) {
            EXPECT_NE(alphabet.find(c), std::string::npos) << c;
            seen.insert(c);
        }
    }
    EXPECT_GT(seen.size(), 25u); // 750 draws reach nearly all 32 characters
    // With 32 characters and 15 places, two even draws agree once in 2^75 cases, so this does not
    // fail by chance.
    EXPECT_NE(MakeRandomCode(15), MakeRandomCode(15));

    EXPECT_EQ(HexDigit(0), '0');
    EXPECT_EQ(HexDigit(11), 'b');
    EXPECT_EQ(HexDigit(15), 'f');
}

TEST(Bitmap, ColourCountAndInfoSize)
{
    BITMAPINFO bi {};
    bi.bmiHeader.biSize = 40;
    bi.bmiHeader.biBitCount = 8;
    // With no colour count given, 8 bits mean 256 entries of 4 bytes: 40 + 1024 = 1064.
    EXPECT_EQ(GetBitmapInfoSize(&bi), 1064u);
    bi.bmiHeader.biClrUsed = 16;
    EXPECT_EQ(GetBitmapInfoSize(&bi), 40u + 64u);
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biClrUsed = 0;
    bi.bmiHeader.biCompression = BI_BITFIELDS;
    // BI_BITFIELDS adds three colour masks of 4 bytes: 40 + 12.
    EXPECT_EQ(GetBitmapInfoSize(&bi), 52u);
    bi.bmiHeader.biCompression = 0;
    bi.bmiHeader.biSize = 124; // a larger header still counts as 40 bytes
    EXPECT_EQ(GetBitmapInfoSize(&bi), 40u);
    bi.bmiHeader.biClrUsed = 0xFFFFFFFF; // damaged: no 32-bit wrap
    EXPECT_EQ(GetBitmapInfoSize(&bi), 40u + 4u * 0xFFFFFFFFull);
    EXPECT_EQ(GetBitmapInfoSize(nullptr), 0u);
    EXPECT_EQ(GetBitmapColourCount(nullptr), 0u);

    // A 24-bit header with 2 table entries, copied with its table.
    std::vector<uint8_t> src(48);
    BITMAPINFO h {};
    h.bmiHeader.biSize = 40;
    h.bmiHeader.biBitCount = 24;
    h.bmiHeader.biClrUsed = 2;
    h.bmiHeader.biWidth = 320;
    // Only the 40 header bytes are copied, as BITMAPINFO also contains a first table entry. The
    // marks in bytes 40 and 47, the first and last of the table, show that the copy below takes in
    // all of it.
    std::memcpy(src.data(), &h, 40);
    src[40] = 0x11;
    src[47] = 0x77;
    BITMAPINFO* copy = nullptr;
    CopyBitmapInfoGlobal(&copy, reinterpret_cast<const BITMAPINFO*>(src.data()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy, src.data(), 48), 0);
    FreeAndNull(&copy);
    EXPECT_EQ(copy, nullptr);
}

TEST(Blocks, SpreadToChannels)
{
    const int16_t mono[3] = {1000, -2, 3};
    int16_t stereo[6] = {};
    // The mask picks the channels that get the sound, bit 0 being the first. Mask 2 fills only the
    // second channel, and the first gets silence.
    ASSERT_TRUE(SpreadToChannels(16, 2, 2, mono, sizeof mono, stereo, sizeof stereo));
    const int16_t want[6] = {0, 1000, 0, -2, 0, 3};
    EXPECT_EQ(std::memcmp(stereo, want, sizeof want), 0);

    const uint8_t mono8[2] = {10, 250};
    uint8_t three[6] = {};
    ASSERT_TRUE(SpreadToChannels(8, 3, 0b101, mono8, 2, three, sizeof three));
    // Silence is 128 in unsigned 8-bit samples, not 0; mask 0b101 leaves the middle channel
    // silent.
    const uint8_t want8[6] = {10, 128, 10, 250, 128, 250};
    EXPECT_EQ(std::memcmp(three, want8, 6), 0);

    uint8_t copy[2] = {};
    ASSERT_TRUE(SpreadToChannels(24, 1, 0, mono8, 2, copy, 2)); // one channel: plain copy
    EXPECT_EQ(copy[1], 250);

    uint8_t untouched[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(SpreadToChannels(24, 2, 3, mono8, 2, untouched, 6)); // unknown depth
    // Two samples for three channels need 6 bytes. The size is checked before anything is written.
    EXPECT_FALSE(SpreadToChannels(8, 3, 7, mono8, 2, untouched, 5));  // output too small
    EXPECT_EQ(untouched[0], 9);
}

TEST(Blocks, CopyBlocksReversed)
{
    const char src[] = "abcdefgh"; // 8 bytes
    char out[9] = {};
    // Blocks are cut from the end of the source: "fgh", "cde", then the remaining "ab". The ninth
    // byte of out stays zero and ends the string.
    CopyBlocksReversed(src, out, 8, 3);
    EXPECT_STREQ(out, "fghcdeab"); // the short piece "ab" from the start comes last
    char exact[7] = {};
    CopyBlocksReversed("abcdef", exact, 6, 2);
    EXPECT_STREQ(exact, "efcdab");
}

TEST(Release, PointersAndDescriptorsEndNull)
{
    char* p = static_cast<char*>(std::malloc(32));
    std::strcpy(p, "secret");
    WipeFreeAndNull(&p);
    EXPECT_EQ(p, nullptr);
    WipeFreeAndNull(&p); // null stays null

    int* q = new int(5);
    DeleteAndNull(&q);
    EXPECT_EQ(q, nullptr);

    int fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    CloseHandleSafe(&fd);
    EXPECT_EQ(fd, -1);
    // The -1 left by the first call makes this one do nothing. Closing the old number again could
    // hit a descriptor opened in the meantime.
    CloseHandleSafe(&fd);
    EXPECT_EQ(fd, -1);
}

TEST(ErrDescr, ClearAndCopyRepointTheFileName)
{
    ErPr_ERR_DESCR src;
    ErPr_SetErrDescr(&src, 1, 5, "open", "/tmp/x", "/work/src/Reader.cpp", 42);
    EXPECT_STREQ(src.fileName, "Reader.cpp");

    ErPr_ERR_DESCR dst;
    ErPr_CopyErrDescr(&dst, &src);
    EXPECT_EQ(dst.code, 5u);
    EXPECT_STREQ(dst.function, "open");
    // fileName points into the sourceFile buffer of its own object. A plain member copy would
    // leave it pointing into src, so the copy has to set it to the same offset in dst.
    EXPECT_EQ(dst.fileName, dst.sourceFile + (src.fileName - src.sourceFile));
    // Copying onto itself and copying to null have to be tolerated.
    ErPr_CopyErrDescr(&dst, &dst);
    ErPr_CopyErrDescr(nullptr, &src);

    std::strcpy(dst.extra[0].text, "kept");
    ErPr_ClearErrDescr(&dst);
    EXPECT_EQ(dst.kind, 0u);
    EXPECT_EQ(dst.code, 0u);
    EXPECT_STREQ(dst.function, "");
    EXPECT_STREQ(dst.fileName, "");
    // Clearing resets the main fields but leaves the extra texts as they are.
    EXPECT_STREQ(dst.extra[0].text, "kept");
    ErPr_ClearErrDescr(nullptr);
}

} // namespace

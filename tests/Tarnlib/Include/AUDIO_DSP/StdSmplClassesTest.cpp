// The sample converters against values worked out by hand from the rounding and clamping rules,
// and the MPEG Layer-3 frame sizes.
#include "Mp3WaveFmt.h"
#include "SmplMinMax.h"
#include "StdSmplClasses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Lays out the low bytes of v in little-endian order, as a sample of the given type sits in
// memory. Going through uint64_t keeps the two's complement pattern of negative values: -129 as
// 16-bit becomes 7F FF.
std::vector<uint8_t> Bytes(int type, int64_t v)
{
    std::vector<uint8_t> b(SmplBytes(type));
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = uint8_t(uint64_t(v) >> (8 * i));
    return b;
}

// Copies the bit pattern, since the table holds inputs as raw bytes; a cast would convert the
// number instead.
std::vector<uint8_t> FloatBytes(float f)
{
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &f, 4);
    return b;
}

// The inverse of Bytes for integer types. 8-bit samples are unsigned and returned as stored; the
// wider ones need their sign restored. A float input comes back as its bit pattern read as an
// integer, which is what a failure message shows for such a row.
int64_t Value(int type, const std::vector<uint8_t>& b)
{
    if (type == SMPL_U8)
        return b[0];
    uint64_t u = 0;
    for (size_t i = 0; i < b.size(); ++i)
        u |= uint64_t(b[i]) << (8 * i);
    const int bits = int(8 * b.size());
    // Moves the sample's top bit to bit 63, then shifts back down so the sign fills the upper
    // bits: 00 FF FF gives 0xFFFF00 and so -256.
    return int64_t(u << (64 - bits)) >> (64 - bits);
}

// One conversion of a single sample: in holds the raw source bytes, want the result as a number on
// the destination type's own scale, so 128 is silence for an 8-bit destination.
struct One {
    int dst, src;
    std::vector<uint8_t> in;
    int64_t want;
};

TEST(StdSmplClasses, OneSampleTable)
{
    // Narrowing rounds and must then clamp: 24-bit 0x7FFFFF lies nearest to 0x8000, one above the
    // 16-bit maximum. Widening only scales, so 8-bit 255 becomes (255 - 128) * 256 = 32512 and not
    // 32767. Float 1.0 scales to one past the integer maximum and is clamped; for 32 bits the
    // expected value is the largest float below 2^31, as INT32_MAX has no exact float.
    const One cases[] = {
        {SMPL_U8, SMPL_S16, Bytes(SMPL_S16, 32767), 255},
        {SMPL_U8, SMPL_S16, Bytes(SMPL_S16, -32768), 0},
        {SMPL_U8, SMPL_S16, Bytes(SMPL_S16, 0), 128},
        {SMPL_U8, SMPL_S16, Bytes(SMPL_S16, 0x7EFF), 255}, // (0x7EFF + 127) >> 8 = 127
        {SMPL_U8, SMPL_S16, Bytes(SMPL_S16, -129), 127},   // rounds toward +inf at the half
        {SMPL_U8, SMPL_S24, Bytes(SMPL_S24, 0x7FFFFF), 255},
        {SMPL_U8, SMPL_S32, Bytes(SMPL_S32, INT32_MAX), 255},
        {SMPL_U8, SMPL_F32, FloatBytes(1.0f), 255},
        {SMPL_U8, SMPL_F32, FloatBytes(-1.0f), 0},
        {SMPL_U8, SMPL_F32, FloatBytes(2.5f), 255},
        {SMPL_S16, SMPL_U8, Bytes(SMPL_U8, 0), -32768},
        {SMPL_S16, SMPL_U8, Bytes(SMPL_U8, 255), 32512},
        {SMPL_S16, SMPL_S24, Bytes(SMPL_S24, 0x7FFFFF), 0x7FFF},
        {SMPL_S16, SMPL_S24, Bytes(SMPL_S24, 0x7FFF7F), 0x7FFF},
        {SMPL_S16, SMPL_S24, Bytes(SMPL_S24, -0x800000), -32768},
        {SMPL_S16, SMPL_S32, Bytes(SMPL_S32, 0x7FFF8000), 0x7FFF},
        {SMPL_S16, SMPL_S32, Bytes(SMPL_S32, 0x00018000), 1}, // a half rounds down: (0x18000 + 0x7FFF) >> 16
        {SMPL_S16, SMPL_S32, Bytes(SMPL_S32, 0x00018001), 2},
        {SMPL_S16, SMPL_F32, FloatBytes(1.0f), 32767},
        {SMPL_S16, SMPL_F32, FloatBytes(-1.0f), -32768},
        {SMPL_S16, SMPL_F32, FloatBytes(0.5f), 16384},
        {SMPL_S16, SMPL_F32, FloatBytes(-3.0f), -32768},
        {SMPL_S24, SMPL_S16, Bytes(SMPL_S16, -1), -256},
        {SMPL_S24, SMPL_U8, Bytes(SMPL_U8, 0), -0x800000},
        {SMPL_S24, SMPL_S32, Bytes(SMPL_S32, INT32_MAX), 0x7FFFFF},
        {SMPL_S24, SMPL_F32, FloatBytes(1.0f), 0x7FFFFF},
        {SMPL_S32, SMPL_F32, FloatBytes(1.0f), 2147483520}, // 2^31 - 128
        {SMPL_S32, SMPL_F32, FloatBytes(-1.0f), INT32_MIN},
        {SMPL_S32, SMPL_U8, Bytes(SMPL_U8, 0), INT32_MIN},
        {SMPL_S32, SMPL_S16, Bytes(SMPL_S16, -32768), INT32_MIN},
        {SMPL_S32, SMPL_S24, Bytes(SMPL_S24, 1), 256},
    };
    for (const One& c : cases) {
        // Filled with a value no row expects. With zeros, a converter that wrote nothing would
        // still pass the rows that want 0.
        std::vector<uint8_t> out(SmplBytes(c.dst), 0xEE);
        // The last argument counts destination bytes, here exactly one sample.
        ConvSmpl(c.dst, c.src, out.data(), 1, c.in.data(), 1, out.size());
        EXPECT_EQ(Value(c.dst, out), c.want) << "dst " << c.dst << " src " << c.src << " in " << Value(c.src, c.in);
    }
}

// Each value is its distance from silence divided by half the type's range, such as (192 - 128) /
// 128 = 0.5. The divisors are powers of two, so these results are exact and can be compared for
// equality.
TEST(StdSmplClasses, IntegersToFloat)
{
    struct {
        int src;
        int64_t v;
        float want;
    } cases[] = {
        {SMPL_U8, 0, -1.0f},
        {SMPL_U8, 192, 0.5f},
        {SMPL_S16, -32768, -1.0f},
        {SMPL_S16, 16384, 0.5f},
        {SMPL_S24, 0x400000, 0.5f},
        {SMPL_S32, INT32_MIN, -1.0f},
    };
    for (const auto& c : cases) {
        const auto in = Bytes(c.src, c.v);
        // Outside the range of the expected results, so an untouched output is noticed.
        float f = 7;
        ConvSmpl(SMPL_F32, c.src, &f, 1, in.data(), 1, 4);
        EXPECT_EQ(f, c.want) << c.src;
    }
}

TEST(StdSmplClasses, StereoAveragedTowardZero)
{
    // The pairs probe the sum and the rounding. 32767 + 32767 does not fit in 16 bits, so the sum
    // needs a wider type. -5 + 0 must give -2, and 3 - 4 must give 0, where an arithmetic right
    // shift would give -3 and -1.
    const int16_t in[] = {32767, 32767, 3, -4, -3, 4, -32768, -32768, -5, 0};
    int16_t out[5] = {};
    ConvSmpl(SMPL_S16, SMPL_S16, out, 1, in, 2, sizeof(out));
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], -32768);
    EXPECT_EQ(out[4], -2);
    // 8-bit: around 128, so 0 and 255 (-128 and 127) give -0.5 cut to 0 -> 128.
    const uint8_t u8[] = {0, 255, 0, 0};
    uint8_t m8[2] = {};
    ConvSmpl(SMPL_U8, SMPL_U8, m8, 1, u8, 2, 2);
    EXPECT_EQ(m8[0], 128);
    EXPECT_EQ(m8[1], 0);
}

TEST(StdSmplClasses, ChannelMappings)
{
    // Mono to stereo doubles each sample, converted.
    const uint8_t mono[] = {0, 255};
    int16_t st[4] = {};
    // Eight destination bytes are two stereo frames, which use up both mono samples.
    ConvSmpl(SMPL_S16, SMPL_U8, st, 2, mono, 1, sizeof(st));
    EXPECT_EQ(st[0], -32768);
    EXPECT_EQ(st[1], -32768);
    EXPECT_EQ(st[2], 32512);
    EXPECT_EQ(st[3], 32512);
    // Three channels to two keep the first two.
    const int16_t three[] = {1, 2, 3, 4, 5, 6};
    int16_t two[4] = {};
    ConvSmpl(SMPL_S16, SMPL_S16, two, 2, three, 3, sizeof(two));
    EXPECT_EQ(std::vector<int16_t>(two, two + 4), (std::vector<int16_t> {1, 2, 4, 5}));
    // Equal types and counts convert in place (nothing moves) and stop at the bytes given.
    int16_t same[3] = {9, 8, 7};
    // Source and destination are the same array, and four bytes cover only the first two of its
    // three samples.
    ConvSmpl(SMPL_S16, SMPL_S16, same, 1, same, 1, 4);
    EXPECT_EQ(same[0], 9);
    // The 77 lies just past the four bytes converted and must survive.
    int16_t dst[3] = {0, 0, 77};
    ConvSmpl(SMPL_S16, SMPL_S16, dst, 1, same, 1, 4);
    EXPECT_EQ(dst[1], 8);
    EXPECT_EQ(dst[2], 77);
    // Unknown types and zero bytes do nothing.
    ConvSmpl(0, SMPL_S16, dst, 1, same, 1, 4);
    ConvSmpl(6, SMPL_S16, dst, 1, same, 1, 4);
    ConvSmpl(SMPL_S16, SMPL_U8, dst, 1, mono, 1, 0);
    // The 9 was put there by the four-byte copy above, so finding it still in place shows that
    // none of the three calls changed the first sample.
    EXPECT_EQ(dst[0], 9);
}

TEST(StdSmplClasses, WeightedStereoToMono)
{
    const int16_t in[] = {16384, -16384, 32767, 32767};
    int16_t out[2] = {};
    // The weights apply to the left and right sample in that order, and the byte count again
    // refers to the output.
    ConvSmplStereoToMono(SMPL_S16, SMPL_S16, out, in, 0.75, 0.25, sizeof(out));
    EXPECT_EQ(out[0], 8192); // 0.75 * 0.5 - 0.25 * 0.5 = 0.25
    EXPECT_EQ(out[1], 32767);
    // 32-bit integers convert too (both sides).
    const int32_t in32[] = {1 << 30, 0, INT32_MIN, INT32_MIN};
    int32_t out32[2] = {};
    ConvSmplStereoToMono(SMPL_S32, SMPL_S32, out32, in32, 0.5, 0.5, sizeof(out32));
    EXPECT_EQ(out32[0], 1 << 29);
    EXPECT_EQ(out32[1], INT32_MIN);
    float f[2] = {};
    // Weights 1 and 0 pick out the left channel: 2^30 / 2^31 = 0.5.
    ConvSmplStereoToMono(SMPL_F32, SMPL_S32, f, in32, 1.0, 0.0, sizeof(f));
    EXPECT_EQ(f[0], 0.5f);
}

TEST(StdSmplClasses, ClipFloat)
{
    // Covers both sides just outside and far outside the range; 0.25 and the limit 1.0 itself must
    // come through unchanged.
    float v[] = {1.5f, -1.0001f, 0.25f, -7.0f, 1.0f};
    ClipFloatSmpl(v, 5);
    EXPECT_EQ(std::vector<float>(v, v + 5), (std::vector<float> {1.0f, -1.0f, 0.25f, -1.0f, 1.0f}));
}

TEST(StdSmplClasses, Mp3FrameAndFormat)
{
    // Frame sizes are cut down, not rounded: 144 * 128000 / 44100 = 417.96 gives 417. At 22050 Hz
    // the factor is 72, so 208.98 gives 208. 44000 Hz is not a Layer-3 rate and yields 0.
    EXPECT_EQ(Mp3FrameSize(44100, 128), 417);
    EXPECT_EQ(Mp3FrameSize(22050, 64), 208);
    EXPECT_EQ(Mp3FrameSize(44000, 128), 0);
    WAVEFORMATEX f;
    ASSERT_TRUE(Mp3WaveFmtInit(f, 44100, 128, 2));
    const auto b = WFmtToBytes(f);
    // 18 bytes of WAVEFORMATEX plus the 12 bytes of the MP3 extension.
    ASSERT_EQ(b.size(), 30u);
    const uint8_t want[30] = {0x55, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x80, 0x3E, 0, 0, 1, 0, 0, 0, 12, 0, 1, 0, 2, 0, 0, 0,
        0xA1, 0x01, 1, 0, 0x71, 0x05};
    EXPECT_EQ(0, std::memcmp(b.data(), want, 30));
    // f still holds the valid format from the call above, so the zero tag shows that a failed call
    // clears it and does not leave the old format looking usable.
    EXPECT_FALSE(Mp3WaveFmtInit(f, 44000, 128, 2));
    EXPECT_EQ(f.wFormatTag, 0);
}

} // namespace

// Chunk descriptors, framing and the little-endian readers.
#include "HvkBytes.h"
#include "HvkChunk.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(HvkChunkDesc, RequiredByVersion)
{
    // The rows stand on both sides of each change: WFMT is required through 2099 and not at 2100,
    // CRPT not at 499 but at 500, META from 2100 on.
    struct Row {
        HvkChunkKind kind;
        uint32_t v;
        bool required;
    } rows[] = {
        {HvkChunkWfmt, 200, true},
        {HvkChunkWfmt, 2099, true},
        {HvkChunkWfmt, 2100, false},
        {HvkChunkChnl, 2000, true},
        {HvkChunkCrpt, 499, false},
        {HvkChunkCrpt, 500, true},
        {HvkChunkCrpt, 2100, false},
        {HvkChunkMeta, 2099, false},
        {HvkChunkMeta, 2100, true},
        {HvkChunkMeta, 2199, true},
        {HvkChunkTabl, 2100, false},
        {HvkChunkPtci, 2000, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(HvkChunkRequired(*HvkChunkDescOf(r.kind), r.v), r.required) << HvkChunkDescOf(r.kind)->id << r.v;
    // Goes from kind to descriptor to id and back, which ties the order of the descriptors to the
    // values of the kinds; an id used twice would fail here.
    for (int k = 0; k < HvkChunkKindCount; ++k) {
        EXPECT_EQ(HvkChunkDescOf(k)->kind, k);
        EXPECT_EQ(HvkChunkKindOf(HvkChunkDescOf(k)->id), k);
    }
    // Upper case finds the kind too, while an id of three letters finds none.
    EXPECT_EQ(HvkChunkKindOf("VDEO"), HvkChunkVdeo);
    EXPECT_EQ(HvkChunkKindOf("vde"), HvkChunkNone);
    EXPECT_EQ(HvkChunkDescOf(HvkChunkKindCount), nullptr);
}

TEST(HvkChunkFrame, Framing)
{
    auto c = HvkFrameChunk("info", 7, "abc", 3);
    // 8 bytes of opening mark, 4 of instance, 3 of data and 8 of closing mark.
    ASSERT_EQ(c.size(), 23u);
    EXPECT_EQ(HvkLe::I32(c.data() + 8), 7);
    EXPECT_TRUE(HvkCheckFraming("INFO", c.data(), c.size()));
    EXPECT_FALSE(HvkCheckFraming("mark", c.data(), c.size()));
    // 19 bytes are one short of a frame around no data at all (8 + 4 + 8).
    EXPECT_FALSE(HvkCheckFraming("info", c.data(), 19));
    // Damages the last byte of the closing mark only, so that mark must be compared to its end.
    c[c.size() - 1] = 'x';
    EXPECT_FALSE(HvkCheckFraming("info", c.data(), c.size()));
}

TEST(HvkChunkFrame, EntriesRoundTrip)
{
    HvkChunkEntry e;
    e.SetId("tabl");
    e.instance = -2;
    // Wider than 32 bits, so a shortened offset would not come back.
    e.offset = 0x0123456789ABLL;
    e.size = -1;
    uint8_t b[24];
    e.Write(b);
    HvkChunkEntry r = HvkChunkEntry::Parse(b);
    EXPECT_EQ(r.Id(), "tabl");
    EXPECT_EQ(r.instance, -2);
    EXPECT_EQ(r.offset, e.offset);
    EXPECT_EQ(r.size, -1);
    HvkHeadEntry h {1000, 68};
    uint8_t hb[20];
    h.Write(hb);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(hb), 4), "head");
    // The trailer form lacks the four letters "head" and starts with the offset, hence the 4.
    HvkHeadEntry t = HvkHeadEntry::ParseTrailer(hb + 4);
    EXPECT_EQ(t.offset, 1000);
    EXPECT_EQ(t.size, 68);
}

TEST(HvkChunkScale, SamplesAndBytesRoundAndEndAtTheLimits)
{
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    const HvkWaveFields pcm16k8 {16000, 256000, 16}; // 8 channels of 16-bit samples
    // One sample is 4055 / 8000 = 0.507 byte and gives 0, two are 1.01 and give 1; one byte is
    // 1.97 samples and gives 2.
    const HvkWaveFields adpcm {8000, 4055, 256};
    const struct {
        HvkWaveFields w;
        // samplesBack is computed from bytes, not from samples, so it need not equal the count the
        // row starts with. A rate of zero gives 0 both ways.
        int64_t samples, bytes, samplesBack;
    } cases[] = {
        {pcm16k8, 16000, 256000, 16000},
        {pcm16k8, -1, -15, 0},
        {adpcm, 8000, 4055, 8000},
        {adpcm, 1, 0, 0},
        {adpcm, 2, 1, 2},
        {{0, 256000, 16}, 16000, 0, 0},
        // A damaged count: the product leaves the range and ends at its limit, not at whatever
        // the conversion of an out-of-range double gives.
        {pcm16k8, kMax, kMax, int64_t(1) << 59},
        {pcm16k8, kMin, kMin, -(int64_t(1) << 59)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HvkSamplesToBytes(c.w, c.samples), c.bytes) << c.samples;
        EXPECT_EQ(HvkBytesToSamples(c.w, c.bytes), c.samplesBack) << c.bytes;
    }
}

TEST(HvkBytes, ReaderStopsAtTheEnd)
{
    const uint8_t b[] = {1, 2, 3, 4, 5, 'a', 0, 'b'};
    CHvkByteReader r(b, sizeof b);
    uint32_t v = 0;
    ASSERT_TRUE(r.U32(v));
    EXPECT_EQ(v, 0x04030201u);
    // Eight bytes are asked for with four left: the read fails and must change neither the value
    // nor the position.
    uint64_t big = 7;
    EXPECT_FALSE(r.U64(big));
    EXPECT_EQ(big, 7u);
    EXPECT_EQ(r.Pos(), 4u);
    // Takes the 5, so that the string read next starts at the letter.
    uint8_t one;
    ASSERT_TRUE(r.Bytes(&one, 1));
    std::string s;
    ASSERT_TRUE(r.CString(s));
    EXPECT_EQ(s, "a");
    EXPECT_FALSE(r.CString(s)) << "no terminating zero before the end";
    // The failed string read has not consumed the last byte.
    EXPECT_EQ(r.Remaining(), 1u);
    uint64_t sum;
    EXPECT_FALSE(HvkAddU64(UINT64_MAX, 1, sum));
}

} // namespace

/*
 * Checks the arithmetic between encoder quality and bit rate, and the scanning of H.264 byte
 * streams for start codes and units. The tests are tables of inputs and expected results, so a new
 * case is a new row. The conversions are tried first alone and then through CompleteVidEncPrm,
 * which settles which of the two values wins. The stream tests go from finding one start code, to
 * walking units with a cursor, to deciding whether parameter sets come before other data.
 */
#include "H264ByteStream.h"
#include "VidEncPrm.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The expected numbers fit width x height x fps x quality / 200: 640 x 480 x 25 x 70 / 200 =
// 2,688,000. At quality 0 the product is 0, yet the result is 1.
TEST(VidEncPrm, QualityAndBitRateConvertBothWays)
{
    struct Case {
        int quality;
        int w, h;
        double fps;
        uint32_t bitRate;
    } const toRate[] = {
        {70, 640, 480, 25, 2'688'000}, {70, 640, 480, 0, 2'688'000}, // no rate counts as 25
        {70, 640, 480, -3, 2'688'000},                               // nor does a negative one
        {1, 320, 240, 10, 3'840}, {0, 320, 240, 10, 1},              // never 0
    };
    for (const Case& c : toRate)
        EXPECT_EQ(BitRateFromQuality(c.quality, c.w, c.h, c.fps), c.bitRate) << c.quality << " " << c.fps;

    // The way back is rate x 200 / (width x height x fps), held to 0..100. For 1,000,000 at 320 x
    // 240 and 10 fps that is 260.4, so 100 is expected.
    struct Back {
        uint32_t bitRate;
        int w, h;
        double fps;
        int quality;
    } const toQuality[] = {
        {2'688'000, 640, 480, 25, 70}, {1'000'000, 320, 240, 10, 100}, // 260 clamped
        {0, 320, 240, 10, 0}, {1'900, 320, 240, 10, 0},                // 0.49 rounds down
    };
    for (const Back& c : toQuality)
        EXPECT_EQ(QualityFromBitRate(c.bitRate, c.w, c.h, c.fps), c.quality) << c.bitRate;
}

TEST(VidEncPrm, CompletingMakesQualityAndRateConsistent)
{
    // Zero means not set for both fields. In the fourth row 1,000,000 x 200 / 7,680,000 = 26.04,
    // so the given quality 50 is replaced by 26.
    struct Case {
        int quality, bitRate;
        int wantQuality, wantBitRate;
    } const cases[] = {
        {0, 0, 70, 2'688'000},             // neither: quality 70 and its rate
        {101, 0, 70, 2'688'000},           // quality out of range
        {50, 0, 50, 1'920'000},            // rate follows quality
        {50, 1'000'000, 26, 1'000'000},    // a set rate gives the quality and stays
        {50, 90'000'000, 100, 90'000'000}, // clamped quality, rate untouched
    };
    for (const Case& c : cases) {
        VidEncPrm p;
        p.quality = c.quality;
        p.bitRate = c.bitRate;
        CompleteVidEncPrm(p, 640, 480, 25);
        EXPECT_EQ(p.quality, c.wantQuality) << c.quality << "/" << c.bitRate;
        EXPECT_EQ(p.bitRate, c.wantBitRate) << c.quality << "/" << c.bitRate;
    }
}

TEST(H264ByteStream, FindsStartCodes)
{
    // With more than three zeros before the 1, the offset points at the last three of them: five
    // zeros from index 3 give offset 5 and a prefix of 4.
    struct Case {
        std::vector<uint8_t> bytes;
        int offset;
        uint32_t prefix;
    } const cases[] = {
        {{0, 0, 0, 0, 1}, 1, 4},
        {{0, 0, 1, 0x67}, 0, 3},
        {{0, 0, 0, 1, 0x67}, 0, 4},
        {{5, 0, 0, 1}, 1, 3}, // the last byte counts
        {{5, 0, 0, 1, 9}, 1, 3},
        {{0, 0, 2, 0, 0, 0, 0, 0, 1}, 5, 4},
        {{0, 1, 0, 0}, -1, 0},
        {{1}, -1, 0},
        {{}, -1, 0},
    };
    for (const Case& c : cases) {
        uint32_t prefix = 0;
        EXPECT_EQ(FindStartCode(c.bytes.data(), uint32_t(c.bytes.size()), &prefix), c.offset);
        // The prefix length is compared only when a start code was found.
        if (c.offset >= 0) {
            EXPECT_EQ(prefix, c.prefix);
        }
    }
}

TEST(H264ByteStream, WalksUnitsAndTellsWhetherParameterSetsLead)
{
    const std::vector<uint8_t> au
        = {0, 0, 0, 1, 0x09, 0x10, 0, 0, 0, 1, 0x67, 1, 2, 0, 0, 1, 0x68, 3, 0, 0, 0, 1, 0x65, 7, 7, 0};
    std::vector<uint32_t> types, lengths;
    // The cursor carries the position between calls, so one fresh cursor walks the buffer once
    // from its start.
    NalCursor c;
    while (NextNalUnit(au.data(), uint32_t(au.size()), c)) {
        types.push_back(c.type);
        lengths.push_back(c.length);
    }
    EXPECT_EQ(types, (std::vector<uint32_t> {9, 7, 8, 5}));
    // A length counts the start code too: 4 + 2, 4 + 3, 3 + 2 and 4 + 3 bytes, which leaves one of
    // the 26 bytes over.
    EXPECT_EQ(lengths, (std::vector<uint32_t> {6, 7, 5, 7})); // trailing zeros left out

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool has;
    } const cases[] = {
        {"delimiter, sps, pps, slice", au, true},
        {"sps and pps only", {0, 0, 1, 0x67, 1, 0, 0, 1, 0x68, 2}, false}, // no unit after them
        {"sps then slice", {0, 0, 1, 0x67, 1, 0, 0, 1, 0x65, 2}, false},
        {"slice only", {0, 0, 1, 0x41, 1, 2}, false},
        {"pps, sps, slice", {0, 0, 1, 0x68, 1, 0, 0, 1, 0x67, 2, 0, 0, 1, 0x65, 3}, true},
    };
    for (const Case& k : cases)
        EXPECT_EQ(HasSpsPps(k.bytes.data(), uint32_t(k.bytes.size())), k.has) << k.what;
}

} // namespace

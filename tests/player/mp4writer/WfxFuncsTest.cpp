/*
 * Checks the wave format helpers on PCM and MP3 formats: validity, the PCM form of a compressed
 * format, conversion between bytes and milliseconds, and the extensible form. Formats come from
 * WFmtPcm or Mp3, and some are then altered by a field. Failed conversions show as a zero result
 * with code 87 in the descriptor.
 */
#include "ErrDescr.h"
#include "WfxFuncs.h"

#include <gtest/gtest.h>

namespace {

// The block size goes low byte first into extra[6] and extra[7]: 209 gives 0xD1 and 0. nBlockAlign
// stays 1, so rounding to whole blocks has to use the extra bytes.
WAVEFORMATEX Mp3(uint16_t blockSize)
{
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    f.nChannels = 1;
    f.nSamplesPerSec = 22050;
    f.nAvgBytesPerSec = 4000;
    f.nBlockAlign = 1;
    f.cbSize = 12;
    f.extra.assign(12, 0);
    f.extra[6] = uint8_t(blockSize);
    f.extra[7] = uint8_t(blockSize >> 8);
    return f;
}

TEST(WfxFuncs, ValidPcmNeedsConsistentFields)
{
    WAVEFORMATEX ok = WFmtPcm(2, 48000, 16);
    EXPECT_TRUE(WfxIsValidPcm(&ok));
    // Each copy breaks one rule; here the block should be 2 channels * 2 bytes = 4, not 3.
    WAVEFORMATEX badAlign = ok;
    badAlign.nBlockAlign = 3;
    WAVEFORMATEX badRate = ok;
    badRate.nAvgBytesPerSec += 1;
    WAVEFORMATEX bits12 = WFmtPcm(1, 8000, 16);
    bits12.wBitsPerSample = 12;
    WAVEFORMATEX extra = ok;
    extra.cbSize = 2;
    for (const WAVEFORMATEX* f : {&badAlign, &badRate, &bits12, &extra})
        EXPECT_FALSE(WfxIsValidPcm(f));
    EXPECT_FALSE(WfxIsValidPcm(nullptr));
}

TEST(WfxFuncs, PcmOfCompressedIs16BitOfItsLayout)
{
    WAVEFORMATEX mp3 = Mp3(209), pcm;
    WfxPcmOf(&pcm, &mp3);
    EXPECT_TRUE(WfxIsValidPcm(&pcm));
    EXPECT_EQ(pcm.nSamplesPerSec, 22050u);
    EXPECT_EQ(pcm.wBitsPerSample, 16);
    EXPECT_EQ(pcm.nAvgBytesPerSec, 44100u);
}

TEST(WfxFuncs, TimeAndBytesRoundUpToWholeUnits)
{
    const WAVEFORMATEX pcm = WFmtPcm(2, 48000, 16); // 192000 bytes/s, block 4
    const WAVEFORMATEX mp3 = Mp3(209);              // 4000 bytes/s, block 209
    // 193 bytes at 192 per ms are just over 1 ms, hence 2; 1 ms of the MP3 is 4 bytes, hence one
    // block of 209.
    struct Case {
        const WAVEFORMATEX* f;
        uint32_t bytes, ms;     // WfxMsForBytes(bytes) == ms
        uint32_t forMs, result; // WfxBytesForMs(forMs) == result
    } cases[] = {
        {&pcm, 0, 0, 0, 0}, {&pcm, 1, 1, 1, 192}, {&pcm, 192, 1, 100, 19200}, {&pcm, 193, 2, 3, 576},
        {&mp3, 4000, 1000, 1000, 4180}, // 4000 bytes rounded up to 20 blocks
        {&mp3, 4001, 1001, 1, 209}, {&pcm, 0xFFFFFFFFu, 22369622, 0xFFFFFFFFu, 0xFFFFFFFFu}, // saturates, no wrap
    };
    for (const Case& c : cases) {
        ErPr_ERR_DESCR d;
        EXPECT_EQ(WfxMsForBytes(c.f, c.bytes, &d), c.ms) << c.bytes;
        EXPECT_EQ(WfxBytesForMs(c.f, c.forMs, &d), c.result) << c.forMs;
        // Saturation is not an error: the code stays 0 there too.
        EXPECT_EQ(d.code, 0u);
    }
}

TEST(WfxFuncs, UnsetFormatOrZeroBlockFailsWith87)
{
    WAVEFORMATEX unset;
    WAVEFORMATEX zeroBlock = Mp3(0);
    zeroBlock.nBlockAlign = 0; // not set either: the helpers must not divide by it
    for (const WAVEFORMATEX* f : std::initializer_list<const WAVEFORMATEX*> {nullptr, &unset, &zeroBlock}) {
        // One descriptor per call, so one call's code cannot stand in for the other's.
        ErPr_ERR_DESCR a, b;
        EXPECT_EQ(WfxMsForBytes(f, 100, &a), 0u);
        EXPECT_EQ(WfxBytesForMs(f, 100, &b), 0u);
        EXPECT_EQ(a.code, 87u);
        EXPECT_EQ(b.code, 87u);
    }
}

TEST(WfxFuncs, ExtensibleCarriesMaskAndSubFormat)
{
    WAVEFORMATEX f = WFmtPcm(2, 44100, 24), x;
    // The 22 extra bytes are 2 of valid bits, 4 of channel mask and 16 of sub-format, whose first
    // byte follows the source's format tag.
    WfxToExtensible(&x, &f, 3);
    EXPECT_EQ(x.wFormatTag, 0xFFFE);
    ASSERT_EQ(x.cbSize, 22);
    EXPECT_EQ(x.extra[0], 24);
    EXPECT_EQ(x.extra[2], 3);
    EXPECT_EQ(x.extra[6], 1); // KSDATAFORMAT_SUBTYPE_PCM
    f.wFormatTag = 3;
    WfxToExtensible(&x, &f, 3);
    EXPECT_EQ(x.extra[6], 3);
}

} // namespace

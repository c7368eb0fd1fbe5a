/*
 * Checks the helpers for wave-format records and raw PCM against small inputs with results worked
 * out by hand. Records come from WFmtPcm or the local Mp3 function and are compared, measured,
 * used to convert between bytes and seconds, or written out as bytes and headers. The PCM tests
 * pass raw bytes with a record or a sample size and check levels or reordered samples. Null
 * records, zero rates, short buffers and partial frames are included, so the results at these
 * edges are fixed too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "WFmtUtil.h"

namespace {

// The codec data is 12 bytes, zero but for the block size at offset 6, low byte first: 417 goes in
// as 0xA1, 0x01. cbSize is set apart from the real length of extra, so a test can claim less codec
// data than there is.
WAVEFORMATEX Mp3(uint16_t cbSize, uint16_t blockSize)
{
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    f.nChannels = 1;
    f.nSamplesPerSec = 44100;
    f.nAvgBytesPerSec = 2000;
    f.nBlockAlign = 1;
    f.cbSize = cbSize;
    f.extra.assign(12, 0);
    f.extra[6] = uint8_t(blockSize);
    f.extra[7] = uint8_t(blockSize >> 8);
    return f;
}

TEST(WFmt, EqualityRules)
{
    WAVEFORMATEX a = WFmtPcm(2, 44100, 16), b = a;
    b.wBitsPerSample = 8; // PCM formats differing only in bits compare equal
    EXPECT_TRUE(WFmtIsEqual(&a, &b));
    b = a;
    b.nSamplesPerSec = 48000;
    EXPECT_FALSE(WFmtIsEqual(&a, &b));
    EXPECT_TRUE(WFmtIsEqual(nullptr, nullptr));
    EXPECT_FALSE(WFmtIsEqual(&a, nullptr));
    WAVEFORMATEX c = a;
    c.wFormatTag = 2; // same head, not PCM
    EXPECT_FALSE(WFmtIsEqual(&a, &c));
    WAVEFORMATEX m1 = Mp3(12, 417), m2 = Mp3(12, 417);
    EXPECT_TRUE(WFmtIsEqual(&m1, &m2));
    // One changed byte of codec data is enough to make two records with the same head differ.
    m2.extra[0] = 1;
    EXPECT_FALSE(WFmtIsEqual(&m1, &m2));
}

TEST(WFmt, BlockAlignOfMp3)
{
    // The block size fills bytes 6 and 7 of the codec data, so a cbSize of 7 cuts it off and b
    // falls back to nBlockAlign, which is 1. The stored size of 0 in c falls back the same way.
    const WAVEFORMATEX a = Mp3(12, 417), b = Mp3(7, 417), c = Mp3(12, 0);
    EXPECT_EQ(WFmtBlockAlign(&a), 417);
    EXPECT_EQ(WFmtBlockAlign(&b), 1);
    EXPECT_EQ(WFmtBlockAlign(&c), 1);
    EXPECT_EQ(WFmtBlockAlign(nullptr), 0);
}

TEST(WFmt, BlockDuration)
{
    const WAVEFORMATEX pcm = WFmtPcm(2, 8000, 16), mp3 = Mp3(12, 417), bare = Mp3(7, 417);
    WAVEFORMATEX silent = pcm;
    // With no byte rate the duration must be 0, not a division by zero.
    silent.nAvgBytesPerSec = 0;
    EXPECT_DOUBLE_EQ(WFmtBlockDuration(&pcm), 4.0 / 32000);
    EXPECT_DOUBLE_EQ(WFmtBlockDuration(&mp3), 417.0 / mp3.nAvgBytesPerSec);
    EXPECT_DOUBLE_EQ(WFmtBlockDuration(&bare), 1.0 / bare.nAvgBytesPerSec); // no block size: 1 byte
    EXPECT_DOUBLE_EQ(WFmtBlockDuration(&silent), 0.0);
    EXPECT_DOUBLE_EQ(WFmtBlockDuration(nullptr), 0.0);
}

TEST(WFmt, SecondsAndBytes)
{
    const WAVEFORMATEX f = WFmtPcm(2, 44100, 16);
    struct Case {
        double sec;
        // Below 0 rounds down to whole 4-byte frames, above 0 rounds up to them, and 0 works in
        // single bytes. 0.000003 s at 176400 bytes a second is 0.53 bytes, which gives 0, 4 and 1.
        int align;
        uint64_t want;
    } cases[] = {{0.5, 0, 88200}, {0.000003, -1, 0}, {0.000003, 1, 4}, {0.000003, 0, 1}, {1.0, 1, 176400}};
    for (const auto& c : cases)
        EXPECT_EQ(WFmtSecToBytes(&f, c.sec, c.align), c.want) << c.sec << " " << c.align;
    // 195980 / 176400 = 1.110998, or 1.111 at three decimals. Asking for 7 gives the same, so the
    // digits are held at 3, while -1 below turns rounding off.
    EXPECT_DOUBLE_EQ(WFmtBytesToSec(&f, 176400 + 17640 + 1764 + 176, 7), 1.111);
    EXPECT_DOUBLE_EQ(WFmtBytesToSec(&f, 176400 + 17640 + 1764 + 176, 3), 1.111);
    EXPECT_DOUBLE_EQ(WFmtBytesToSec(&f, 88, -1), 88.0 / 176400);
    EXPECT_DOUBLE_EQ(WFmtBytesToSec(&f, 88200, 0), 0.0); // 0.5 + 0.49 truncates to 0
    EXPECT_DOUBLE_EQ(WFmtBytesToSec(nullptr, 88200, 2), 0.0);
}

TEST(WFmt, PcmLevelStats)
{
    const WAVEFORMATEX f = WFmtPcm(1, 8000, 16);
    const uint8_t data[] = {0x00, 0x80, 0x00, 0x40}; // -32768, 16384
    PcmLevels lv;
    PcmLevelStats(data, sizeof data, &f, lv, 15);
    // Levels are twice the sample's magnitude, here 65536 and 32768. Only the peak is held at
    // 65535; the mean uses the full value and gives 49152, and the RMS of 51810.76 plus 0.49 is
    // cut to 51811.
    EXPECT_EQ(lv.peak, 65535u);
    EXPECT_EQ(lv.mean, (65536u + 32768u) / 2);
    EXPECT_EQ(lv.rms, uint32_t(std::sqrt((65536.0 * 65536 + 32768.0 * 32768) / 2) + 0.49));
    // lv still holds the mean from the call before, so this shows that a statistic not asked for
    // comes back as 0.
    PcmLevelStats(data, sizeof data, &f, lv, PCM_LEVEL_PEAK);
    EXPECT_EQ(lv.mean, 0u);
    const WAVEFORMATEX f8 = WFmtPcm(2, 8000, 8);
    const uint8_t d8[] = {128, 0, 128, 255};
    PcmLevelStats(d8, sizeof d8, &f8, lv, PCM_LEVEL_PEAK | PCM_LEVEL_MEAN);
    EXPECT_EQ(lv.peak, 65535u); // 128 * 512 = 65536 held at 65535
    // 8-bit samples are centred on 128 and scaled by 512. The left channel is 0, the right one
    // averages 65536 and 65024 to 65280, and the mean over both channels is 32640.
    EXPECT_EQ(lv.mean, (0u + (65536u + 127u * 512u) / 2) / 2);
}

// The peak alone (one pass over every sample) is the peak the whole statistics find channel
// by channel, for either sample size, any channel count and a trailing partial frame.
TEST(WFmt, PcmPeakAloneMatchesChannelPeaks)
{
    std::mt19937 gen(5);
    const struct {
        int channels, bits;
        // Length in bytes, often not whole frames: 966 bytes of 8 channels at 16 bits are 60
        // frames of 16 bytes and 6 bytes over.
        size_t len;
    } cases[]
        = {{1, 16, 2}, {1, 16, 962}, {8, 16, 960}, {8, 16, 966}, {3, 16, 1000}, {1, 8, 31}, {2, 8, 481}, {8, 8, 4003}};
    for (const auto& c : cases) {
        const WAVEFORMATEX f = WFmtPcm(c.channels, 8000, c.bits);
        std::vector<uint8_t> data(c.len);
        for (uint8_t& b : data)
            b = uint8_t(gen());
        // A loud sample in the last channel of the first frame, and the most negative one.
        if (c.bits == 16 && c.len >= 4 * size_t(c.channels)) {
            // Writes 0x8000, which is -32768, low byte first; with 8 channels it lands in bytes 14
            // and 15.
            data[2 * size_t(c.channels - 1)] = 0x00, data[2 * size_t(c.channels - 1) + 1] = 0x80;
        }
        PcmLevels alone, all;
        PcmLevelStats(data.data(), data.size(), &f, alone, PCM_LEVEL_PEAK);
        PcmLevelStats(data.data(), data.size(), &f, all, PCM_LEVEL_PEAK | PCM_LEVEL_MEAN);
        EXPECT_EQ(alone.peak, all.peak) << c.channels << " ch " << c.bits << " bit " << c.len << " bytes";
        EXPECT_EQ(alone.mean, 0u);
    }
    const WAVEFORMATEX f = WFmtPcm(2, 8000, 16);
    const uint8_t quiet[] = {0, 0, 0, 0, 1, 0, 0xFF, 0xFF}; // 0, 0, 1, -1
    PcmLevels lv;
    PcmLevelStats(quiet, sizeof quiet, &f, lv, PCM_LEVEL_PEAK);
    EXPECT_EQ(lv.peak, 2u);
    // lv still holds a peak of 2, so 0 shows that the result is written even when there is nothing
    // to measure.
    PcmLevelStats(quiet, 2, &f, lv, PCM_LEVEL_PEAK); // no whole frame
    EXPECT_EQ(lv.peak, 0u);
}

TEST(WFmt, StereoSplitAndJoin)
{
    const uint8_t st[] = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0}; // a trailing left sample only
    uint8_t l[6], r[6];
    // Ten bytes are two stereo frames and one left sample, so the third right sample is filled
    // with 0, the 16-bit silence.
    PcmSplitStereo(st, sizeof st, 16, l, r, 6, 6);
    const uint8_t wantL[] = {1, 0, 3, 0, 5, 0}, wantR[] = {2, 0, 4, 0, 0, 0};
    EXPECT_EQ(std::memcmp(l, wantL, 6), 0);
    EXPECT_EQ(std::memcmp(r, wantR, 6), 0);
    const uint8_t left[] = {10, 11, 12, 13}, right[] = {20, 21};
    uint8_t out[8];
    // The right side is two samples short and is padded with 128, the 8-bit silence.
    PcmJoinStereo(left, right, 4, 2, 8, out, 8);
    const uint8_t want[] = {10, 20, 11, 21, 12, 128, 13, 128};
    EXPECT_EQ(std::memcmp(out, want, 8), 0);
    PcmJoinStereo(left, right, 4, 2, 8, out, 7); // too small: silence only
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(out[i], 128);
}

TEST(WFmt, WavHeaderOfPcmIgnoresAGarbageExtraSize)
{
    WAVEFORMATEX f = WFmtPcm(1, 8000, 16);
    f.cbSize = 0x5555;
    WavHeaderOffsets ofs;
    const auto h = WFmtWavHeader(f, ofs);
    // 12 bytes of RIFF head, 8 + 18 of fmt, 12 of fact and 8 of data head make 58. The record
    // starts at 20, which puts its extra size at 36. Twelve bytes of codec data move what follows
    // them, hence 70 and 66 below.
    ASSERT_EQ(h.size(), 58u);
    EXPECT_EQ(ofs.headerLen, 58u);
    EXPECT_EQ(ofs.factValueOfs, 46u);
    EXPECT_EQ(ofs.dataSizeOfs, 54u);
    EXPECT_EQ(h[36], 0); // extra size written as 0
    EXPECT_EQ(h[37], 0);
    EXPECT_EQ(std::memcmp(h.data() + 50, "data", 4), 0);
    EXPECT_EQ(f.cbSize, 0x5555); // the caller's record is left alone
    const WAVEFORMATEX m = Mp3(12, 417);
    const auto hm = WFmtWavHeader(m, ofs);
    EXPECT_EQ(hm.size(), 70u);
    EXPECT_EQ(ofs.dataSizeOfs, 66u);
}

TEST(WFmt, RecordBytesRoundTrip)
{
    const WAVEFORMATEX m = Mp3(12, 417);
    const auto bytes = WFmtToBytes(m);
    // 18 bytes of head and 12 of codec data. The 29 bytes tried below are one fewer than cbSize
    // promises, so they give no record.
    ASSERT_EQ(bytes.size(), 30u);
    const auto back = WFmtFromBytes(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    EXPECT_TRUE(WFmtIsEqual(&m, back.get()));
    EXPECT_FALSE(WFmtFromBytes(bytes.data(), 29)); // codec data cut short
    const auto d = WFmtNewDefault();
    EXPECT_EQ(d->nAvgBytesPerSec, 176400u);
    EXPECT_EQ(d->nBlockAlign, 4);
    EXPECT_EQ(WFmtSize(d.get()), 18u);
}

} // namespace

/*
 * Runs the audio codec stream and the wave-format functions around it on encoded speech and on
 * hand-built records. For the encoded cases MakeFixture turns shared speech into a format record
 * and coded bytes, WFmtStreamOpen ties that record to a PCM target, and DecodeAll pushes the bytes
 * through; the tests then check duration, loudness and samples. Cases whose encoder ffmpeg lacks
 * are skipped. Other tests cover refused input, conversion plans, buffer sizes, texts and drivers.
 * Errors are read from an object passed in or from the shared g_MessErr, which is cleared around
 * its use.
 */
#include "AudioCodec.h"
#include "CodecFixtures.h"
#include "MessError.h"
#include "Mp3WaveFmt.h"
#include "WFmtCodec.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace pf = hvk::platform;
using namespace codecfx;

namespace {

// Feeds the data in chunks the way a decode worker does (whole chunks, the unconsumed rest
// kept for the next call, the end flagged on the last one).
std::vector<uint8_t> DecodeAll(
    pf::AudioCodecStream& s, const std::vector<uint8_t>& data, size_t chunk, bool* failed = nullptr)
{
    // On failure the result holds what was decoded up to then. failed is only ever set to true, so
    // a caller that passes it must start it at false. The same out goes uncleared into each call,
    // which relies on Convert appending to it.
    std::vector<uint8_t> out, gather;
    size_t at = 0;
    while (true) {
        // Tops gather up to chunk bytes: with a chunk of 195 and 65 bytes left over, 130 more are
        // taken. A full gather takes nothing, so chunk must be large enough for the stream to use
        // some of it, or the loop would stop advancing.
        const size_t take = std::min(chunk - std::min(chunk, gather.size()), data.size() - at);
        gather.insert(gather.end(), data.begin() + long(at), data.begin() + long(at + take));
        at += take;
        // Decided before Convert, so that the last bytes go in together with the end flag. Empty
        // data still gets one call, which ends the stream.
        const bool end = at == data.size();
        size_t used = 0;
        if (s.Convert(gather.data(), gather.size(), end ? pf::kConvEnd : pf::kConvBlockAlign, out, used) != 0) {
            if (failed)
                *failed = true;
            break;
        }
        // Only what the stream reports as used is dropped; a partial block stays at the front and
        // is completed in the next round.
        gather.erase(gather.begin(), gather.begin() + long(used));
        if (end)
            break;
    }
    return out;
}

double Rms16(const std::vector<uint8_t>& pcm)
{
    double sum = 0;
    // An odd last byte is left out, and empty input gives 0 instead of a division by zero. Samples
    // have their low byte first: 0x00, 0x80 makes 0x8000, which is -32768.
    const size_t n = pcm.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        const int16_t v = int16_t(pcm[2 * i] | (pcm[2 * i + 1] << 8));
        sum += double(v) * v;
    }
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

// The encoder name does three jobs: it selects the ffmpeg encoder, tells MakeFixture whether to
// expect raw MP3 frames or a WAV file, and becomes the name of the test case.
struct EncCase {
    const char* encoder;
    const char* args;
    int rate;
    double slack; // seconds of priming and frame padding allowed
};

// The 32k for libmp3lame has to agree with the 32 that MakeFixture passes to Mp3WaveFmtInit,
// because raw frames bring no format record along. The A-law and mu-law rows code sample by
// sample, so their slack is only 8 samples at 8000 Hz.
const EncCase kEncCases[] = {
    {"adpcm_ms", "", 22050, 0.03},
    {"adpcm_ima_wav", "", 22050, 0.03},
    {"pcm_alaw", "", 8000, 0.001},
    {"pcm_mulaw", "", 8000, 0.001},
    {"libgsm_ms", "", 8000, 0.05},
    {"libmp3lame", "-b:a 32k", 22050, 0.15},
};

// The format and the data of an encoded fixture (an MPEG Layer-3 record for raw MP3 frames).
bool MakeFixture(const FixtureDir& dir, const EncCase& c, int channels, WAVEFORMATEX& fmt, std::vector<uint8_t>& data,
    double& seconds)
{
    std::string speech, enc;
    if (!SharedSpeech(c.rate, channels, speech) || !Encode(dir, speech, c.encoder, c.args, enc))
        return false;
    WavParts src;
    if (!ReadWav(speech, src))
        return false;
    // Taken from the uncompressed 16-bit source, hence 2 bytes per sample and channel, so the
    // decoded length is held against a figure the codec had no part in.
    seconds = double(src.data.size()) / (2.0 * channels * c.rate);
    if (std::string(c.encoder) == "libmp3lame") {
        data = ReadAll(enc);
        return Mp3WaveFmtInit(fmt, uint32_t(c.rate), 32, uint16_t(channels));
    }
    WavParts w;
    if (!ReadWav(enc, w))
        return false;
    // Null when the bytes end before the codec data the record promises. On success the record is
    // copied to fmt, so it outlives f.
    auto f = WFmtFromBytes(w.fmt.data(), w.fmt.size());
    if (!f)
        return false;
    fmt = *f;
    data = std::move(w.data);
    return true;
}

} // namespace

// Holds no state; it only lets each TEST_P below run once per row of kEncCases.
class EncodedSpeech : public ::testing::TestWithParam<EncCase> { };

TEST_P(EncodedSpeech, DecodesToThePlayFormatWithTheSpeechDuration)
{
    const EncCase& c = GetParam();
    if (!HaveEncoder(c.encoder))
        GTEST_SKIP() << "ffmpeg has no encoder " << c.encoder;
    FixtureDir dir;
    WAVEFORMATEX fmt;
    std::vector<uint8_t> data;
    double seconds = 0;
    ASSERT_TRUE(MakeFixture(dir, c, 1, fmt, data, seconds));
    EXPECT_TRUE(WFmtIsAcmKnown(&fmt)) << WFmtText(&fmt);

    // The decoded format the layer suggests: the source's rate and channels, 16 bit.
    std::unique_ptr<WAVEFORMATEX> first, second;
    const auto pcm = WFmtPcm(1, c.rate, 16);
    ASSERT_EQ(WFmtConvChain(&fmt, first, second, &pcm, nullptr), 1);
    EXPECT_EQ(first, nullptr); // the suggestion is the target itself
    // The same plan, with null for both intermediate formats, must also pass the check.
    EXPECT_EQ(WFmtConvCheck(&fmt, nullptr, nullptr, &pcm, nullptr), 1);

    pf::AudioCodecStream s;
    ASSERT_EQ(WFmtStreamOpen(s, &fmt, &pcm), 0u);
    // A tenth of a second, rounded up to whole blocks. At 1625 bytes a second in 65-byte blocks,
    // 162 becomes 195, which is three blocks.
    const size_t chunk = size_t(DspRoundUp(WFmtAvgBytes(&fmt) / 10, WFmtBlockAlign(&fmt)));
    const auto out = DecodeAll(s, data, chunk);
    const double got = double(out.size()) / (2.0 * c.rate);
    EXPECT_NEAR(got, seconds, c.slack) << c.encoder;
    EXPECT_GT(Rms16(out), 300.0) << "speech, not silence";

    // Other chunk boundaries give the same samples: decoding keeps no state tied to them.
    pf::AudioCodecStream s2;
    // A fresh stream, since the first one has already been given its end flag. The new chunk is
    // still made of whole blocks: 195 turns into 585 + 455 = 1040 bytes, or 16 blocks of 65.
    ASSERT_EQ(WFmtStreamOpen(s2, &fmt, &pcm), 0u);
    EXPECT_EQ(DecodeAll(s2, data, chunk * 3 + WFmtBlockAlign(&fmt) * 7), out);

    // Played at 48000 Hz stereo through the same stream kind: the duration stays.
    const auto play = WFmtPcm(2, 48000, 16);
    pf::AudioCodecStream s3;
    ASSERT_EQ(WFmtStreamOpen(s3, &fmt, &play), 0u);
    const auto out3 = DecodeAll(s3, data, chunk);
    // A stereo frame of 16-bit samples takes 4 bytes. The added 0.01 s leaves room for the rate
    // change on top of the codec's own padding.
    EXPECT_NEAR(double(out3.size()) / (4.0 * 48000), seconds, c.slack + 0.01);
}

TEST_P(EncodedSpeech, TwoEqualChannelsDecodeToIdenticalAlignedPcm)
{
    const EncCase& c = GetParam();
    if (!HaveEncoder(c.encoder))
        GTEST_SKIP() << "ffmpeg has no encoder " << c.encoder;
    FixtureDir dir;
    WAVEFORMATEX fmt;
    std::vector<uint8_t> data;
    double seconds = 0;
    ASSERT_TRUE(MakeFixture(dir, c, 2, fmt, data, seconds));
    const auto pcm = WFmtPcm(2, c.rate, 16);
    pf::AudioCodecStream s;
    ASSERT_EQ(WFmtStreamOpen(s, &fmt, &pcm), 0u);
    // The whole blocks that fit in 4096 bytes plus one more, so the chunk is not empty even for a
    // block above 4096. Blocks of 65 bytes give 4095 + 65 = 4160.
    const auto out = DecodeAll(s, data, 4096 / WFmtBlockAlign(&fmt) * WFmtBlockAlign(&fmt) + WFmtBlockAlign(&fmt));
    // At least 1000 whole frames must be there, so that zero differences cannot come from an empty
    // result.
    ASSERT_GT(out.size(), 4000u);
    size_t differ = 0;
    // A frame is left low, left high, right low, right high, so equal channels make bytes 0 and 2
    // and bytes 1 and 3 match. This relies on SharedSpeech putting the same speech in both
    // channels.
    for (size_t i = 0; i + 4 <= out.size(); i += 4)
        differ += out[i] != out[i + 2] || out[i + 1] != out[i + 3];
    EXPECT_EQ(differ, 0u) << c.encoder;
}

// The encoder name becomes part of the gtest name, so the names in kEncCases must be unique and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(WFmtCodec, EncodedSpeech, ::testing::ValuesIn(kEncCases),
    [](const auto& info) { return std::string(info.param.encoder); });

TEST(WFmtCodec, SpeexFramesDecodeWithTheSpeechDuration)
{
    // ffmpeg's WAV writer gives Speex no frame layout (its own reader fails on it), so the
    // fixture comes from an Ogg stream: the header packet is the codec data and the
    // constant-size frames of constant bit rate are the blocks.
    if (!HaveEncoder("libspeex"))
        GTEST_SKIP() << "ffmpeg has no encoder libspeex";
    FixtureDir dir;
    std::string speech;
    ASSERT_TRUE(SharedSpeech(8000, 1, speech));
    const std::string ogg = dir.File("speex.ogg");
    ASSERT_TRUE(codecfx::Run("ffmpeg -v error -y -i '" + speech + "' -c:a libspeex -f ogg '" + ogg + "'"));
    WavParts src;
    ASSERT_TRUE(ReadWav(speech, src));
    const double seconds = double(src.data.size()) / (2.0 * 8000);
    const auto packets = ReadOggPackets(ogg);
    ASSERT_GT(packets.size(), 3u);
    WAVEFORMATEX speex;
    speex.wFormatTag = WAVE_FORMAT_SPEEX;
    speex.nChannels = 1;
    speex.nSamplesPerSec = 8000;
    // In an Ogg Speex stream packet 0 is the header and packet 1 the comments, so the audio starts
    // at packet 2, whose size stands for the whole stream.
    speex.nBlockAlign = uint16_t(packets[2].size());
    speex.nAvgBytesPerSec = speex.nBlockAlign * 50; // 20 ms frames
    speex.cbSize = uint16_t(packets[0].size());
    speex.extra = packets[0];
    std::vector<uint8_t> data;
    for (size_t i = 2; i < packets.size(); ++i) {
        // Once the packets are joined, only nBlockAlign tells where a frame starts. One packet of
        // another size would shift the frames after it.
        ASSERT_EQ(packets[i].size(), speex.nBlockAlign);
        data.insert(data.end(), packets[i].begin(), packets[i].end());
    }
    EXPECT_EQ(WFmtTagText(&speex), "SPEEX");
    EXPECT_TRUE(WFmtIsAcmKnown(&speex));
    const auto pcm = WFmtPcm(1, 8000, 16);
    pf::AudioCodecStream s;
    ASSERT_EQ(WFmtStreamOpen(s, &speex, &pcm), 0u);
    const auto out = DecodeAll(s, data, size_t(DspRoundUp(speex.nAvgBytesPerSec / 10, speex.nBlockAlign)));
    EXPECT_NEAR(double(out.size()) / (2.0 * 8000), seconds, 0.05);
    EXPECT_GT(Rms16(out), 300.0);
}

TEST(WFmtCodec, BadInputGetsAClearResultNeverACrash)
{
    const auto pcm = WFmtPcm(1, 8000, 16);
    const auto pcmBytes = WFmtToBytes(pcm);
    pf::AudioCodecStream s;

    WAVEFORMATEX unknown = WFmtPcm(1, 8000, 16);
    // Only the tag is changed; the other fields still form a valid PCM record, so the tag is the
    // reason for the refusal.
    unknown.wFormatTag = 0x7777;
    auto u = WFmtToBytes(unknown);
    EXPECT_EQ(s.Open(u.data(), u.size(), pcmBytes.data(), pcmBytes.size()), pf::kCodecNotEnabled);

    // Extra size beyond the record's bytes.
    WAVEFORMATEX gsm = WFmtPcm(1, 8000, 0);
    gsm.wFormatTag = 0x31;
    gsm.nBlockAlign = 65;
    gsm.nAvgBytesPerSec = 1625;
    gsm.cbSize = 2;
    gsm.extra = {0x40, 0x01};
    auto g = WFmtToBytes(gsm);
    // Byte 16 is the low byte of cbSize in the 18-byte record head. It now claims 200 extra bytes
    // where 2 follow.
    g[16] = 200;
    EXPECT_EQ(s.Open(g.data(), g.size(), pcmBytes.data(), pcmBytes.size()), pf::kCodecInvalParam);
    // Ten bytes do not even cover the 18-byte head.
    EXPECT_EQ(s.Open(g.data(), 10, pcmBytes.data(), pcmBytes.size()), pf::kCodecInvalParam);

    // A target the play path cannot take.
    const auto wide = WFmtToBytes(WFmtPcm(1, 8000, 24));
    // Puts the true extra size back, so that the 24-bit target is the one reason left to refuse.
    g[16] = 2;
    EXPECT_EQ(s.Open(g.data(), g.size(), wide.data(), wide.size()), pf::kCodecNotPossible);
    EXPECT_FALSE(s.IsOpen());
    // Starts at 1 to show that Convert on a closed stream sets it to 0.
    size_t used = 1;
    std::vector<uint8_t> out;
    EXPECT_EQ(s.Convert(pcmBytes.data(), pcmBytes.size(), 0, out, used), pf::kCodecInvalParam);
    EXPECT_EQ(used, 0u);

    // Garbage MP3 bytes: all consumed, no sound made of them.
    WAVEFORMATEX mp3;
    ASSERT_TRUE(Mp3WaveFmtInit(mp3, 44100, 64, 1));
    const auto pcm44 = WFmtPcm(1, 44100, 16);
    ASSERT_EQ(WFmtStreamOpen(s, &mp3, &pcm44), 0u);
    std::vector<uint8_t> junk(20000);
    // A linear congruential generator with a fixed seed, wrapping at 32 bits, so each run gets the
    // same junk. Bits 16 to 23 are used because the lowest bits of such a generator repeat after
    // short periods.
    uint32_t x = 12345;
    for (auto& b : junk) {
        x = x * 1103515245 + 12345;
        b = uint8_t(x >> 16);
    }
    EXPECT_EQ(s.Convert(junk.data(), junk.size(), pf::kConvEnd, out, used), 0u);
    EXPECT_EQ(used, junk.size());
    // Some output is allowed; the bound rules out an RMS at or above about 0.61 of the 16-bit full
    // scale.
    EXPECT_LT(Rms16(out), 20000.0);
}

TEST(WFmtCodec, WidePcmIsConvertedToSixteenBits)
{
    // 24-bit samples 0x123456 and -0x123456 become their top 16 bits.
    const auto src = WFmtPcm(1, 8000, 24);
    const auto dst = WFmtPcm(1, 8000, 16);
    pf::AudioCodecStream s;
    ASSERT_EQ(WFmtStreamOpen(s, &src, &dst), 0u);
    const std::vector<uint8_t> in = {0x56, 0x34, 0x12, 0xAA, 0xCB, 0xED};
    std::vector<uint8_t> out;
    size_t used = 0;
    ASSERT_EQ(s.Convert(in.data(), in.size(), pf::kConvEnd, out, used), 0u);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(int16_t(out[0] | out[1] << 8), 0x1234);
    // The low byte is dropped, which rounds downward: -0x123456 is 0xEDCBAA, its top 16 bits are
    // 0xEDCB, and that is -0x1235, not -0x1234.
    EXPECT_EQ(int16_t(out[2] | out[3] << 8), -0x1235);
}

TEST(WFmtCodec, Mp3WaveFmtInitWithAndWithoutAFrameSize)
{
    struct Case {
        uint32_t rate, kbps;
        uint16_t channels;
        bool ok;
        // Frame size in bytes, rounded down: 144 * bit rate / sample rate from 32000 Hz up, and 72
        // in place of 144 below. 144 * 128000 / 44100 = 417.96 gives 417, and 72 * 64000 / 22050 =
        // 208.98 gives 208.
        uint16_t block;
    } const cases[] = {
        {44100, 128, 2, true, 417},
        {48000, 320, 2, true, 960},
        {32000, 32, 1, true, 144},
        {22050, 64, 1, true, 208},
        {8000, 8, 1, true, 72},
        {11025, 16, 1, true, 104},
        {44000, 128, 2, false, 0},
        {96000, 128, 2, false, 0},
        {44100, 0, 1, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        // Starts as a filled PCM record, so the all-zero check after a refusal shows that
        // Mp3WaveFmtInit wiped it.
        WAVEFORMATEX f = WFmtPcm(2, 44100, 16);
        EXPECT_EQ(Mp3WaveFmtInit(f, c.rate, c.kbps, c.channels), c.ok);
        const auto b = WFmtToBytes(f);
        if (!c.ok) {
            EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](uint8_t v) { return v == 0; }));
            EXPECT_TRUE(f.extra.empty());
            continue;
        }
        ASSERT_EQ(b.size(), 30u);
        const std::vector<uint8_t> head = {0x55, 0, uint8_t(c.channels), 0};
        EXPECT_TRUE(std::equal(head.begin(), head.end(), b.begin()));
        EXPECT_EQ(f.nAvgBytesPerSec, c.kbps * 125);
        // The record itself says 1, while WFmtBlockAlign finds the real frame size in the codec
        // data.
        EXPECT_EQ(f.nBlockAlign, 1);
        EXPECT_EQ(f.wBitsPerSample, 0);
        EXPECT_EQ(WFmtBlockAlign(&f), c.block);
        // id 1, flags 2, block size, frames per block 1, codec delay 1393
        const std::vector<uint8_t> extra
            = {1, 0, 2, 0, 0, 0, uint8_t(c.block), uint8_t(c.block >> 8), 1, 0, 0x71, 0x05};
        EXPECT_EQ(f.extra, extra);
    }
}

TEST(WFmtCodec, ConversionPlans)
{
    WAVEFORMATEX mp3;
    ASSERT_TRUE(Mp3WaveFmtInit(mp3, 44100, 64, 1));
    const auto pcm22 = WFmtPcm(1, 22050, 16), pcm44 = WFmtPcm(1, 44100, 16), pcm44s = WFmtPcm(2, 44100, 16);
    // Reused by the calls below, so a call has to replace or clear what the one before left. The
    // refused source at the end follows a plan with both set and must leave both empty.
    std::unique_ptr<WAVEFORMATEX> first, second;

    EXPECT_EQ(WFmtConvChain(&pcm22, first, second, &pcm44s, nullptr), 1); // PCM to PCM: direct
    EXPECT_FALSE(first || second);

    // Compressed to other PCM: through the codec's own PCM.
    EXPECT_EQ(WFmtConvChain(&mp3, first, second, &pcm22, nullptr), 1);
    ASSERT_TRUE(first);
    EXPECT_TRUE(WFmtIsEqual(first.get(), &pcm44));
    EXPECT_FALSE(second);
    EXPECT_EQ(WFmtConvCheck(&mp3, first.get(), nullptr, &pcm22, nullptr), 1);

    // Compressed to compressed: decode, then the PCM side of the encoder.
    WAVEFORMATEX gsm = WFmtPcm(1, 8000, 0);
    gsm.wFormatTag = 0x31;
    gsm.nBlockAlign = 65;
    gsm.nAvgBytesPerSec = 1625;
    gsm.cbSize = 2;
    gsm.extra = {0x40, 0x01};
    // first is the PCM the source decodes to and second the PCM the target is encoded from, so the
    // change from 8000 to 44100 Hz falls between the two.
    EXPECT_EQ(WFmtConvChain(&gsm, first, second, &mp3, nullptr), 1);
    ASSERT_TRUE(first && second);
    const auto pcm8 = WFmtPcm(1, 8000, 16);
    EXPECT_TRUE(WFmtIsEqual(first.get(), &pcm8));
    EXPECT_TRUE(WFmtIsEqual(second.get(), &pcm44));
    // 0x55 is the MPEG Layer-3 tag. The full chain can be checked only where an encoder for it is
    // present.
    if (pf::AudioCodecCanEncode(0x55)) {
        CMessError err(1);
        // Without the second intermediate the rate change is left to the encoder step, which
        // does not make it: that step fails, not the decoding.
        EXPECT_EQ(WFmtConvCheck(&gsm, first.get(), second.get(), &mp3, &err), 1);
        EXPECT_EQ(WFmtConvCheck(&gsm, first.get(), nullptr, &mp3, &err), 0);
        EXPECT_EQ(err.GetPoint().substr(0, 15), "RZMVZPPUN4JG93S");
    }

    // A source nobody decodes.
    WAVEFORMATEX unknown = WFmtPcm(1, 8000, 16);
    unknown.wFormatTag = 0x7777;
    CMessError err(1);
    EXPECT_EQ(WFmtConvChain(&unknown, first, second, &pcm22, &err), 0);
    EXPECT_FALSE(first || second);
    EXPECT_EQ(err.GetCode(), 3u);
    EXPECT_EQ(err.GetPoint().substr(0, 15), "8JC7KYLS9MKTEF9");
    CMessError err2(1);
    // The results tell failures apart: -1 for a source that cannot be decoded, 0 above for the
    // encoder step.
    EXPECT_EQ(WFmtConvCheck(&unknown, nullptr, nullptr, &pcm22, &err2), -1);
    EXPECT_EQ(err2.GetPoint().substr(0, 15), "EXT8INCFGY556JF");
    EXPECT_NE(err2.GetTextExt().find("WFMT: "), std::string::npos);
}

TEST(WFmtCodec, StreamBufferSizes)
{
    WAVEFORMATEX mp3;
    ASSERT_TRUE(Mp3WaveFmtInit(mp3, 44100, 16, 1)); // 2000 bytes a second, 52-byte blocks
    const auto pcm = WFmtPcm(1, 44100, 16);
    pf::AudioCodecStream s;
    ASSERT_EQ(WFmtStreamOpen(s, &mp3, &pcm), 0u);
    size_t srcLen = 0, dstLen = 0;
    ASSERT_EQ(AcmStreamBufSizes(s, &mp3, &pcm, srcLen, dstLen), 1);
    EXPECT_EQ(srcLen, 1976u); // a second of source in whole blocks
    // 2000 / 52 gives 38 whole blocks, and 38 * 52 = 1976. PCM runs at 88200 bytes a second, so
    // the same stretch needs at least 87141 bytes.
    EXPECT_GE(dstLen, 88200u * 1976 / 2000);
    // 300 is no multiple of 52, so this shows that a length other than 0 is not rounded to blocks.
    srcLen = 300;
    ASSERT_EQ(AcmStreamBufSizes(s, &mp3, &pcm, srcLen, dstLen), 1);
    EXPECT_EQ(srcLen, 300u); // a given length is kept
    // The failing call below reports into the shared error object. Clearing it first makes sure
    // the point read is from that call, and clearing it afterwards keeps it out of later tests.
    g_MessErr.Clear();
    pf::AudioCodecStream closed;
    EXPECT_EQ(AcmStreamBufSizes(closed, &mp3, &pcm, srcLen, dstLen), 0);
    EXPECT_EQ(g_MessErr.GetPoint().substr(0, 15), "ZWACZ2CR6P57MNN");
    g_MessErr.Clear();
}

TEST(WFmtCodec, TextsAndDrivers)
{
    WAVEFORMATEX mp3;
    ASSERT_TRUE(Mp3WaveFmtInit(mp3, 44100, 128, 2));
    EXPECT_EQ(WFmtText(&mp3), "MPEG Layer-3 128 kBit/s, 44100 Hz, Stereo");
    const auto pcm = WFmtPcm(1, 8000, 16);
    EXPECT_EQ(WFmtText(&pcm), "PCM 8000 Hz, 16 Bit, Mono");
    EXPECT_EQ(WFmtText(nullptr), "");
    // Starts non-empty so that the check shows the text being cleared for a null format.
    std::string t = "x";
    EXPECT_EQ(WFmtTagText(nullptr, t), 0u);
    EXPECT_EQ(t, "");
    WAVEFORMATEX unknown = pcm;
    unknown.wFormatTag = 0x7777;
    EXPECT_NE(WFmtTagText(&unknown, t), 0u);
    EXPECT_EQ(t, "");
    EXPECT_FALSE(WFmtIsAcmKnown(&unknown));
    EXPECT_TRUE(WFmtIsAcmKnown(&pcm));

    const AcmDriverId id = Mp3CodecLoad(nullptr);
    ASSERT_NE(id, ACM_DRIVER_NONE);
    std::string name;
    // The name makes a round trip: it is asked for by id, then searched for, and the search must
    // lead back to the same id.
    ASSERT_EQ(AcmDriverName(id, name, true), 0u);
    EXPECT_NE(name.find("MP3"), std::string::npos) << name;
    AcmDriverFind find;
    find.name = name;
    EXPECT_TRUE(AcmDriverFindByName(find));
    EXPECT_EQ(find.found, id);
    find.name = "no such codec";
    EXPECT_FALSE(AcmDriverFindByName(find));
    EXPECT_NE(AcmDriverName(ACM_DRIVER_TAG_BASE + 0x7777, name, true), 0u);

    Mp3FmtRequest req;
    Mp3BestFormat(req);
    // The checks after this need an MP3 encoder; those above have already run without one.
    if (pf::AudioCodecMp3BestBitRate(44100, 1) == 0)
        GTEST_SKIP() << "no libmp3lame";
    ASSERT_TRUE(req.fmt);
    EXPECT_EQ(req.driverId, id);
    EXPECT_EQ(req.fmt->wFormatTag, WAVE_FORMAT_MPEGLAYER3);
    EXPECT_EQ(req.fmt->nChannels, 1);
    EXPECT_EQ(req.fmt->nSamplesPerSec, 44100u);
    // A request left at its defaults comes back as mono, 44100 Hz and 320 kbit/s, where 1 kbit/s
    // is 125 bytes a second.
    EXPECT_EQ(req.fmt->nAvgBytesPerSec, 320u * 125);
}

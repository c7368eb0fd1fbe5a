// The IMA ADPCM block decoder against libavcodec's: the same samples bit for bit, and the
// same blocks refused, on speech encoded by ffmpeg, on random blocks, on blocks driven to the
// limits of the step index and the predictor, on block sizes that leave bytes over, and on
// damaged and short blocks; and the conversion stream that uses it against libavcodec's
// samples taken as PCM.
#include "AudioCodec.h"
#include "CodecFixtures.h"
#include "ImaAdpcm.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>

namespace pf = hvk::platform;
using namespace codecfx;

namespace {

using Samples = std::vector<int16_t>;

// libavcodec's decoding of one packet of `len` bytes (interleaved samples), nothing when it
// refuses the packet.
std::optional<Samples> LavDecode(const uint8_t* in, size_t len, unsigned channels, unsigned align)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_IMA_WAV);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ctx->sample_rate = 16000;
    av_channel_layout_default(&ctx->ch_layout, int(channels));
    ctx->block_align = int(align);
    ctx->bits_per_coded_sample = 4;
    std::optional<Samples> got;
    if (avcodec_open2(ctx, codec, nullptr) >= 0 && av_new_packet(pkt, int(len)) >= 0) {
        if (len != 0)
            std::memcpy(pkt->data, in, len);
        if (avcodec_send_packet(ctx, pkt) >= 0)
            while (avcodec_receive_frame(ctx, frame) >= 0) {
                got = got.value_or(Samples {});
                const size_t at = got->size(), n = size_t(frame->nb_samples);
                got->resize(at + n * channels);
                for (unsigned c = 0; c < channels; ++c)
                    for (size_t i = 0; i < n; ++i)
                        (*got)[at + i * channels + c] = reinterpret_cast<const int16_t*>(frame->extended_data[c])[i];
                av_frame_unref(frame);
            }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return got;
}

std::optional<Samples> OurDecode(const uint8_t* in, size_t len, unsigned channels)
{
    Samples s(pf::ImaAdpcm::BlockFrames(len, channels) * channels, 0x5555);
    if (!pf::ImaAdpcm::DecodeBlock(in, len, channels, s.data())) {
        for (int16_t v : s)
            EXPECT_EQ(v, 0x5555) << "a refused block leaves the output untouched";
        return std::nullopt;
    }
    return s;
}

void ExpectSameAsLibavcodec(const std::vector<uint8_t>& block, unsigned channels, unsigned align, const char* what)
{
    const std::optional<Samples> lav = LavDecode(block.data(), block.size(), channels, align);
    const std::optional<Samples> ours = OurDecode(block.data(), std::min<size_t>(block.size(), align), channels);
    ASSERT_EQ(ours.has_value(), lav.has_value()) << what << ": refused by one decoder only";
    if (!lav)
        return;
    ASSERT_EQ(ours->size(), lav->size()) << what;
    for (size_t i = 0; i < lav->size(); ++i)
        ASSERT_EQ((*ours)[i], (*lav)[i]) << what << ": sample " << i;
}

void PutImaHeader(std::vector<uint8_t>& b, unsigned c, int pred, unsigned index)
{
    b[4 * c] = uint8_t(pred), b[4 * c + 1] = uint8_t(unsigned(pred) >> 8);
    b[4 * c + 2] = uint8_t(index), b[4 * c + 3] = uint8_t(index >> 8);
}

// A block whose headers are set and whose data bytes are all `fill` (random ones when fill
// is negative).
std::vector<uint8_t> ImaBlock(size_t len, unsigned channels, int pred, unsigned index, int fill, std::mt19937& rng)
{
    std::vector<uint8_t> b(len);
    for (uint8_t& v : b)
        v = fill < 0 ? uint8_t(rng()) : uint8_t(fill);
    for (unsigned c = 0; c < channels && 4 * c + 3 < len; ++c)
        PutImaHeader(b, c, pred, index);
    return b;
}

struct ImaBlockCase {
    const char* what;
    unsigned channels, align;
    size_t len;
    int pred;
    unsigned index; // of every channel
    int fill;       // every data byte; negative: random bytes
};

const ImaBlockCase kImaBlockCases[] = {
    {"random, mono", 1, 1024, 1024, 0, 40, -1},
    {"random, stereo", 2, 2048, 2048, -1200, 20, -1},
    {"random from the lowest step", 1, 512, 512, 32767, 0, -1},
    {"random from the highest step", 2, 512, 512, -32768, 88, -1},
    {"largest rises: the step index and the predictor at their tops", 1, 256, 256, 0, 0, 0x77},
    {"largest falls: the predictor at its bottom", 2, 256, 256, 0, 40, 0xFF},
    {"smallest steps: the step index at 0", 1, 256, 256, 100, 88, 0x00},
    {"alternating largest rise and fall", 1, 256, 256, 0, 60, 0xF7},
    {"the highest step, large nibbles", 1, 64, 64, 32000, 88, 0x8F},
    {"a partial group after the last whole one", 1, 1023, 1023, 0, 30, -1},
    {"two bytes over", 1, 1022, 1022, 0, 30, -1},
    {"stereo, a partial group", 2, 1021, 1021, -5, 10, -1},
    {"a block shorter than its align", 1, 1024, 1000, 7, 9, -1},
    {"only the header", 1, 1024, 4, 1234, 5, -1},
    {"header and a partial group", 1, 1024, 7, -1234, 5, -1},
    {"stereo, only the headers", 2, 2048, 8, 99, 1, -1},
    {"damaged: step index 89", 1, 1024, 1024, 0, 89, -1},
    {"damaged: a step index with its high byte set", 2, 2048, 2048, 0, 0x105, -1},
    {"damaged: step index 0xFFFF", 1, 1024, 1024, 0, 0xFFFF, -1},
    {"short: less than a header", 1, 1024, 3, 0, 0, -1},
    {"short: stereo, less than two headers", 2, 2048, 7, 0, 0, -1},
    {"short: no bytes", 1, 1024, 0, 0, 0, -1},
    {"an align below the header", 1, 3, 3, 0, 0, -1},
};

} // namespace

TEST(ImaAdpcm, DecodesBlocksAsLibavcodecDoes)
{
    std::mt19937 rng(91);
    for (const ImaBlockCase& c : kImaBlockCases)
        ExpectSameAsLibavcodec(ImaBlock(c.len, c.channels, c.pred, c.index, c.fill, rng), c.channels, c.align, c.what);
}

// Random headers and data: every predictor region, step index and nibble in every place.
TEST(ImaAdpcm, RandomBlocksDecodeAsLibavcodecDoes)
{
    std::mt19937 rng(1991);
    for (int i = 0; i < 200; ++i) {
        const unsigned channels = 1 + rng() % 2;
        const size_t len = 4 * channels + rng() % 300;
        std::vector<uint8_t> b = ImaBlock(len, channels, 0, 0, -1, rng);
        for (unsigned c = 0; c < channels; ++c)
            PutImaHeader(b, c, int(int16_t(rng())), rng() % 89);
        ExpectSameAsLibavcodec(b, channels, unsigned(len), ("random block " + std::to_string(i)).c_str());
    }
    // The second channel damaged alone refuses the whole block.
    std::vector<uint8_t> b = ImaBlock(64, 2, 0, 10, -1, rng);
    PutImaHeader(b, 1, 0, 89);
    ExpectSameAsLibavcodec(b, 2, 64, "the second channel's step index 89");
}

namespace {

// IMA ADPCM of the speech, one and two channels, encoded by ffmpeg.
struct SpeechAdpcm : ::testing::TestWithParam<int> {
    FixtureDir dir;
    WavParts wav;
    unsigned channels = 0, align = 0;
    void SetUp() override
    {
        if (!HaveEncoder("adpcm_ima_wav"))
            GTEST_SKIP() << "ffmpeg has no IMA ADPCM encoder";
        std::string speech, enc;
        ASSERT_TRUE(SharedSpeech(16000, GetParam(), speech));
        ASSERT_TRUE(Encode(dir, speech, "adpcm_ima_wav", "", enc));
        ASSERT_TRUE(ReadWav(enc, wav));
        channels = unsigned(GetParam());
        align = unsigned(wav.fmt[12] | wav.fmt[13] << 8);
        wav.data.resize(wav.data.size() / align * align);
        ASSERT_GE(wav.data.size() / align, 4u);
    }
    // libavcodec's samples of every block.
    Samples Reference() const
    {
        Samples all;
        for (size_t at = 0; at < wav.data.size(); at += align) {
            const std::optional<Samples> s = LavDecode(&wav.data[at], align, channels, align);
            EXPECT_TRUE(s.has_value());
            all.insert(all.end(), s->begin(), s->end());
        }
        return all;
    }
    // The stream's conversion of the data to the target format, in calls of `step` bytes.
    static std::vector<uint8_t> Convert(
        const std::vector<uint8_t>& from, const std::vector<uint8_t>& data, const std::vector<uint8_t>& to, size_t step)
    {
        pf::AudioCodecStream s;
        EXPECT_EQ(s.Open(from.data(), from.size(), to.data(), to.size()), pf::kCodecOk);
        std::vector<uint8_t> out;
        for (size_t at = 0; at < data.size(); at += step) {
            const size_t n = std::min(step, data.size() - at);
            size_t used = 0;
            EXPECT_EQ(s.Convert(&data[at], n, at + n == data.size() ? pf::kConvEnd : 0, out, used), pf::kCodecOk);
            EXPECT_EQ(used, n);
        }
        return out;
    }
};

std::vector<uint8_t> ImaPcmFormat(uint32_t rate, uint16_t channels, uint16_t bits)
{
    const uint32_t align = channels * bits / 8u;
    std::vector<uint8_t> f(18, 0);
    const auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            f[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put(0, 1, 2), put(2, channels, 2), put(4, rate, 4), put(8, rate * align, 4), put(12, align, 2), put(14, bits, 2);
    return f;
}

} // namespace

TEST_P(SpeechAdpcm, BlocksDecodeAsLibavcodecDoes)
{
    for (size_t at = 0; at < wav.data.size(); at += align) {
        const std::vector<uint8_t> block(wav.data.begin() + long(at), wav.data.begin() + long(at + align));
        ExpectSameAsLibavcodec(block, channels, align, ("block at " + std::to_string(at)).c_str());
    }
}

// The stream gives libavcodec's samples, as they are in the source's own layout, and converted
// (averaged to one channel, another rate, 8 bits) exactly as the same samples given as PCM.
TEST_P(SpeechAdpcm, TheStreamGivesLibavcodecsSamples)
{
    const Samples ref = Reference();
    std::vector<uint8_t> refBytes(ref.size() * 2);
    std::memcpy(refBytes.data(), ref.data(), refBytes.size());
    // Ten blocks a call, and the same sample frames a call as PCM.
    const size_t step = 10 * size_t(align), pcmStep = 10 * (refBytes.size() / (wav.data.size() / align));
    const std::vector<uint8_t> same = ImaPcmFormat(16000, uint16_t(channels), 16);
    EXPECT_EQ(Convert(wav.fmt, wav.data, same, step), refBytes);
    const std::vector<uint8_t> other = ImaPcmFormat(8000, 1, 8);
    EXPECT_EQ(Convert(wav.fmt, wav.data, other, step), Convert(same, refBytes, other, pcmStep));
}

INSTANTIATE_TEST_SUITE_P(ImaAdpcm, SpeechAdpcm, ::testing::Values(1, 2),
    [](const auto& info) { return info.param == 1 ? std::string("mono") : std::string("stereo"); });

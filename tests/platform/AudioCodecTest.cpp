#include "AudioCodec.h"
#include "CodecFixtures.h"

#include <gtest/gtest.h>

namespace pf = hvk::platform;
using namespace codecfx;

namespace {

uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// The 16-bit PCM of the format's rate and channels.
std::vector<uint8_t> PcmOf(const std::vector<uint8_t>& fmt)
{
    const uint16_t channels = Le16(&fmt[2]);
    const uint32_t rate = Le32(&fmt[4]);
    std::vector<uint8_t> pcm(18, 0);
    const auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            pcm[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put(0, 1, 2), put(2, channels, 2), put(4, rate, 4), put(8, rate * channels * 2, 4);
    put(12, channels * 2u, 2), put(14, 16, 2);
    return pcm;
}

// Decodes the data in calls of `step` bytes (whole blocks), the end flagged on the last.
std::vector<uint8_t> Decode(const WavParts& w, size_t step)
{
    pf::AudioCodecStream s;
    const std::vector<uint8_t> pcm = PcmOf(w.fmt);
    EXPECT_EQ(s.Open(w.fmt.data(), w.fmt.size(), pcm.data(), pcm.size()), pf::kCodecOk);
    std::vector<uint8_t> out;
    for (size_t at = 0; at < w.data.size(); at += step) {
        const size_t n = std::min(step, w.data.size() - at);
        size_t used = 0;
        const bool end = at + n == w.data.size();
        EXPECT_EQ(s.Convert(w.data.data() + at, n, end ? pf::kConvEnd : pf::kConvBlockAlign, out, used), pf::kCodecOk);
        EXPECT_EQ(used, n);
    }
    return out;
}

struct BlockCase {
    const char* encoder;
    int channels;
    size_t damageAt; // byte of a block header that, set to 0xFF, makes the decoder refuse the block
};

const BlockCase kBlockCases[] = {
    {"adpcm_ima_wav", 1, 2}, // the step index
    {"adpcm_ima_wav", 2, 6},
    {"adpcm_ms", 1, 0}, // the predictor
    {"adpcm_ms", 2, 1},
};

} // namespace

class BlockCodec : public ::testing::TestWithParam<BlockCase> { };

// Blocks decoded many to a call, as the decode workers hand them, give the samples of the
// same blocks decoded one by one; a damaged block among them loses only itself.
TEST_P(BlockCodec, ARunOfBlocksDecodesAsTheBlocksOneByOne)
{
    const BlockCase& c = GetParam();
    if (!HaveEncoder(c.encoder))
        GTEST_SKIP() << "ffmpeg has no encoder " << c.encoder;
    FixtureDir dir;
    std::string speech, enc;
    ASSERT_TRUE(SharedSpeech(22050, c.channels, speech));
    ASSERT_TRUE(Encode(dir, speech, c.encoder, "", enc));
    WavParts w;
    ASSERT_TRUE(ReadWav(enc, w));
    const size_t align = Le16(&w.fmt[12]);
    w.data.resize(w.data.size() / align * align);
    ASSERT_GE(w.data.size() / align, 8u);

    const std::vector<uint8_t> oneByOne = Decode(w, align);
    ASSERT_FALSE(oneByOne.empty());
    EXPECT_EQ(Decode(w, 10 * align), oneByOne);
    EXPECT_EQ(Decode(w, w.data.size()), oneByOne);

    // The fourth block damaged.
    w.data[3 * align + c.damageAt] = 0xFF;
    const std::vector<uint8_t> damaged = Decode(w, align);
    EXPECT_LT(damaged.size(), oneByOne.size()) << "the damaged block is refused";
    EXPECT_EQ(Decode(w, 10 * align), damaged);
}

INSTANTIATE_TEST_SUITE_P(AudioCodec, BlockCodec, ::testing::ValuesIn(kBlockCases),
    [](const auto& info) { return std::string(info.param.encoder) + "_" + std::to_string(info.param.channels); });

// Compressed channels, encoded by ffmpeg at test time, go through the codec layer: a tone
// burst lands in the slots of its time on every codec and on each channel of two.
#include "SndImgTestUtil.h"

#include "HvkBytes.h"
#include "Mp3WaveFmt.h"

using namespace sndimgtest;

namespace {

constexpr int kRate = 16000;

// 10 s of room noise with a 1 kHz burst from `at` for 0.5 s.
std::vector<int16_t> Burst(double at)
{
    std::vector<int16_t> s(size_t(10 * kRate));
    uint32_t noise = 5;
    for (size_t i = 0; i < s.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double t = double(i) / kRate;
        const double tone = t >= at && t < at + 0.5 ? 12000 * std::sin(2 * M_PI * 1000 * t) : 0.0;
        s[i] = int16_t(tone + int(noise >> 24) % 61 - 30);
    }
    return s;
}

struct Encoded {
    std::vector<uint8_t> fmt, data;
};

class CodecChnls : public WorkerTest {
protected:
    bool Encode(const std::vector<int16_t>& pcm, const std::string& encoder, Encoded& out)
    {
        const std::string raw = Raw(Bytes(pcm));
        const bool mp3 = encoder == "libmp3lame";
        const std::string enc = raw + (mp3 ? ".mp3" : ".wav");
        files.push_back(enc);
        const std::string args = mp3 ? " -b:a 32k -write_xing 0 -id3v2_version 0 -f mp3" : " -f wav";
        if (!codecfx::Run("ffmpeg -v error -y -f s16le -ar 16000 -ac 1 -i '" + raw + "' -c:a " + encoder + args + " '"
                + enc + "'"))
            return false;
        if (mp3) {
            WAVEFORMATEX f;
            if (!Mp3WaveFmtInit(f, kRate, 32, 1))
                return false;
            out.fmt = WFmtToBytes(f);
            out.data = codecfx::ReadAll(enc);
            return !out.data.empty();
        }
        codecfx::WavParts w;
        if (!codecfx::ReadWav(enc, w))
            return false;
        out.fmt = w.fmt, out.data = w.data;
        // The byte rate of the blocks, as a recorder writes it (ffmpeg's WAV header gives the
        // codec's nominal rate).
        if (out.fmt.size() >= 20) {
            const uint32_t block = HvkLe::U16(&out.fmt[12]), perBlock = HvkLe::U16(&out.fmt[18]);
            if (perBlock)
                HvkLe::PutU32(&out.fmt[8], uint32_t((uint64_t(kRate) * block + perBlock / 2) / perBlock));
        }
        return true;
    }
    // Writes the channels' blocks interleaved, one block of each in turn.
    void WriteChannels(const std::vector<Encoded>& chnls)
    {
        const auto f = WFmtFromBytes(chnls[0].fmt.data(), chnls[0].fmt.size());
        ASSERT_TRUE(f);
        const size_t block = WFmtBlockAlign(f.get());
        size_t len = chnls[0].data.size();
        for (const auto& c : chnls)
            len = std::min(len, c.data.size());
        len = len / block * block;
        std::vector<uint8_t> bytes;
        for (size_t at = 0; at < len; at += block)
            for (const auto& c : chnls)
                bytes.insert(bytes.end(), c.data.begin() + long(at), c.data.begin() + long(at + block));
        CHvkMeta meta = hvktest::PcmMeta(chnls.size() == 1 ? 1 : 3);
        meta.m_audio.wfmt = chnls[0].fmt;
        Write(meta, len, bytes);
    }
    // The slots whose maximum is above the threshold.
    std::vector<int> Loud(double threshold)
    {
        std::vector<int> l;
        const auto cells = data.CopySlots();
        for (size_t i = 0; i < cells.size(); ++i)
            if (cells[i].state && cells[i].levels[1] > threshold)
                l.push_back(int(i));
        return l;
    }
};

std::vector<int> Range(int from, int to)
{
    std::vector<int> r;
    for (int i = from; i <= to; ++i)
        r.push_back(i);
    return r;
}

TEST_F(CodecChnls, AToneBurstLandsInItsSlotsOnEveryCodec)
{
    const struct {
        const char* encoder;
        int lastSlot; // the encoder's delay may carry the burst's end into one slot more
    } cases[] = {{"adpcm_ima_wav", 44}, {"adpcm_ms", 44}, {"libmp3lame", 45}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoder);
        if (!codecfx::HaveEncoder(c.encoder))
            continue;
        Encoded e;
        ASSERT_TRUE(Encode(Burst(4.0), c.encoder, e));
        worker.Close();
        data.Clear();
        WriteChannels({e});
        ASSERT_TRUE(RunFrom(0)) << g_MessErr.GetText();
        EXPECT_TRUE(data.IsComplete());
        const auto loud = Loud(0.1);
        ASSERT_FALSE(loud.empty());
        EXPECT_EQ(loud.front(), 40);
        EXPECT_GE(loud.back(), 44);
        EXPECT_LE(loud.back(), c.lastSlot);
        EXPECT_EQ(loud.size(), size_t(loud.back() - 39)) << "one burst, no gaps";
    }
}

TEST_F(CodecChnls, EachOfTwoChannelsBringsItsOwnBurst)
{
    if (!codecfx::HaveEncoder("adpcm_ima_wav"))
        GTEST_SKIP() << "no IMA ADPCM encoder";
    Encoded a, b;
    ASSERT_TRUE(Encode(Burst(4.0), "adpcm_ima_wav", a));
    ASSERT_TRUE(Encode(Burst(6.0), "adpcm_ima_wav", b));
    WriteChannels({a, b});
    // From the middle first: the run from 5.0 s, then the one from the start.
    ASSERT_TRUE(RunFrom(5.0)) << g_MessErr.GetText();
    EXPECT_EQ(Loud(0.1), Range(60, 64));
    ASSERT_TRUE(worker.RestartDue(worker.FinishTick() + CWorkSndImg::kRestartMs));
    worker.WaitFinished();
    std::vector<int> want = Range(40, 44);
    for (int i : Range(60, 64))
        want.push_back(i);
    EXPECT_EQ(Loud(0.1), want);
    EXPECT_TRUE(data.IsComplete());
}

} // namespace

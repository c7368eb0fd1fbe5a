/*
 * Drives CVidMTEncH264 through whole encodes of generated YUY2 pictures and checks the samples
 * that come out. The order of calls is OpenMTLib, InitMTEncH264, StartEncode, then PutFrame and
 * GetSample in turn, StopEncode, and a last round of GetSample. EncodeStream holds the part from
 * the first PutFrame on, so a test that uses it gets back a stopped encoder. Another run on the
 * same object goes through ReInit and StartEncode. The tests are skipped where libx264 is not
 * available.
 */
#include "H264Units.h"
#include "VideoEncFixtures.h"
#include "VidMTEncH264.h"

#include "MessError.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// The four bytes spell YUY2, lowest byte first.
constexpr uint32_t kYuy2 = 0x32595559;
constexpr int kW = 160, kH = 120;

// YUY2 takes two bytes a pixel, so 160 x 120 gives an image size of 38,400 bytes.
CBitmapInfo::Header Yuy2Header(int w, int h)
{
    CBitmapInfo::Header hd {};
    hd.biSize = 40;
    hd.biWidth = w;
    hd.biHeight = h;
    hd.biPlanes = 1;
    hd.biBitCount = 16;
    hd.biCompression = kYuy2;
    hd.biSizeImage = uint32_t(w * 2 * h);
    return hd;
}

struct Sample {
    std::vector<uint8_t> data;
    bool key;
    int64_t time;
};

// Puts frames 0..count-1 at 25 fps and collects every sample, the delayed ones after the stop.
std::vector<Sample> EncodeStream(CVidMTEncH264& enc, int count)
{
    std::vector<Sample> out;
    // Takes samples until the length is 0. GetSample still returns true then, so an empty result
    // means nothing is ready yet and is no failure.
    auto take = [&] {
        for (;;) {
            const uint8_t* data = nullptr;
            uint32_t len = 0;
            bool key = false;
            int64_t time = -1;
            // EXPECT and not ASSERT, because an ASSERT returns without a value and would not
            // compile in a function that returns one.
            EXPECT_TRUE(enc.GetSample(&data, &len, &key, &time));
            if (len == 0)
                return;
            // The bytes are copied, so the collected samples do not depend on the encoder's buffer
            // after the next call.
            out.push_back({std::vector<uint8_t>(data, data + len), key, time});
        }
    };
    for (int n = 0; n < count; ++n) {
        const auto pic = vefx::Yuy2Picture(kW, kH, n);
        // Times count units of 100 ns: 400,000 of them are 40 ms, one frame at 25 fps.
        EXPECT_TRUE(enc.PutFrame(pic.data(), pic.size(), int64_t(n) * 400'000));
        take();
    }
    EXPECT_TRUE(enc.StopEncode());
    take();
    return out;
}

class VidMTEncH264Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running.
        if (!X264Session::Available())
            GTEST_SKIP() << "no libx264";
    }
    CMessError err;
};

TEST_F(VidMTEncH264Test, EncodesABaselineStreamAtTheAskedRateWithKeysAndParameterSets)
{
    CVidMTEncH264 enc(&err, 1);
    ASSERT_TRUE(enc.OpenMTLib());
    ASSERT_TRUE(enc.OpenMTLib()); // a second open is harmless
    VidEncPrm prm;
    // One key frame a second at 25 fps puts the keys at frames 0, 25 and 50 of the 75.
    prm.keySec = 1;
    prm.bitRate = 400'000;
    const auto in = Yuy2Header(kW, kH);
    BmiBytes out;
    ASSERT_TRUE(enc.InitMTEncH264(&in, &prm, 25, true, &out)) << err.GetInfoText();
    EXPECT_EQ(CBitmapInfo::Read(out).biCompression, 0x34363248u);
    // The 40 bytes of the header and 4 more behind it.
    EXPECT_EQ(out.size(), 44u);
    ASSERT_TRUE(enc.StartEncode());
    constexpr int kFrames = 75;
    const auto samples = EncodeStream(enc, kFrames);
    ASSERT_EQ(samples.size(), size_t(kFrames)); // the delayed frames come out after the stop

    vefx::Bytes stream;
    std::vector<int> keys;
    for (size_t n = 0; n < samples.size(); ++n) {
        // Samples must come out in the order the frames went in, with the times unchanged, even
        // those delivered after the stop.
        EXPECT_EQ(samples[n].time, int64_t(n) * 400'000);
        if (samples[n].key) {
            keys.push_back(int(n));
            // Type 7 is a sequence and type 8 a picture parameter set. With both in a key sample,
            // decoding can start at any key frame.
            const auto units = SplitH264Units(samples[n].data);
            std::vector<int> types;
            for (const auto& u : units)
                types.push_back(u.type);
            EXPECT_NE(std::find(types.begin(), types.end(), 7), types.end()) << n;
            EXPECT_NE(std::find(types.begin(), types.end(), 8), types.end()) << n;
        }
        stream.insert(stream.end(), samples[n].data.begin(), samples[n].data.end());
    }
    EXPECT_EQ(keys, (std::vector<int> {0, 25, 50}));
    EXPECT_FALSE(enc.GetSeqHeader().empty());

    // What an independent reader makes of it.
    vefx::ScratchDir dir;
    const std::string path = dir.File("out.h264");
    vefx::WriteAll(path, stream);
    const std::string frames
        = vefx::Capture("ffprobe -v error -show_streams -show_entries frame=key_frame -of compact " + path);
    // One ffprobe run prints both the stream fields and the frame lines, so both searches read the
    // same text.
    const std::string& streams = frames;
    EXPECT_NE(streams.find("profile=Constrained Baseline"), std::string::npos) << streams;
    EXPECT_NE(streams.find("has_b_frames=0"), std::string::npos);
    std::vector<int> probedKeys;
    int index = 0;
    // The text "key_frame=" is 10 characters long, so the digit stands at offset 10. The index
    // counts the frames that are not keys as well.
    for (size_t at = frames.find("key_frame="); at != std::string::npos; at = frames.find("key_frame=", at + 1))
        if (frames.compare(at + 10, 1, "1") == 0)
            probedKeys.push_back(index++);
        else
            ++index;
    EXPECT_EQ(probedKeys, keys) << frames;
    const double seconds = kFrames / 25.0;
    const double rate = stream.size() * 8 / seconds;
    // 75 frames last 3 seconds. The tolerance of 35 percent lets the measured rate lie between
    // 260,000 and 540,000 bits a second.
    EXPECT_NEAR(rate, 400'000, 400'000 * 0.35) << rate;
}

TEST_F(VidMTEncH264Test, EqualSettingsGiveEqualParameterSetsAcrossStreams)
{
    // MP4 pass-through decisions compare the parameter sets of separate encodes.
    std::vector<uint8_t> heads[2];
    for (auto& head : heads) {
        CVidMTEncH264 enc(&err, 2);
        VidEncPrm prm;
        prm.quality = 60;
        const auto in = Yuy2Header(kW, kH);
        ASSERT_TRUE(enc.OpenMTLib());
        ASSERT_TRUE(enc.InitMTEncH264(&in, &prm, 25, false, nullptr));
        ASSERT_TRUE(enc.StartEncode());
        EncodeStream(enc, 2);
        // The header is read after the encode has stopped and before the encoder goes out of
        // scope.
        head = enc.GetSeqHeader();
    }
    // Two empty headers would be equal as well, so the comparison means something only with this
    // check.
    EXPECT_FALSE(heads[0].empty());
    EXPECT_EQ(heads[0], heads[1]);
}

TEST_F(VidMTEncH264Test, RestartsWithAFreshStreamAndRefusesWrongInput)
{
    CVidMTEncH264 enc(&err, 3);
    ASSERT_TRUE(enc.OpenMTLib());
    VidEncPrm prm;
    const auto in = Yuy2Header(kW, kH);
    ASSERT_TRUE(enc.InitMTEncH264(&in, &prm, 25, false, nullptr));
    EXPECT_EQ(enc.GetPrm().quality, 70);
    // With neither value set, quality becomes 70 and the rate 160 x 120 x 25 x 70 / 200 = 168,000.
    EXPECT_EQ(enc.GetPrm().bitRate, int(BitRateFromQuality(70, kW, kH, 25)));
    ASSERT_TRUE(enc.StartEncode());
    EXPECT_EQ(EncodeStream(enc, 3).size(), 3u);
    // EncodeStream has stopped the encoder. ReInit makes it ready for StartEncode again without
    // another InitMTEncH264.
    ASSERT_TRUE(enc.ReInit());
    ASSERT_TRUE(enc.StartEncode());
    const auto again = EncodeStream(enc, 2);
    ASSERT_EQ(again.size(), 2u);
    // A restarted stream must not refer to pictures of the one before, so its first sample has to
    // be a key.
    EXPECT_TRUE(again[0].key);

    // A frame shorter than one image fails and is recorded.
    ASSERT_TRUE(enc.ReInit());
    ASSERT_TRUE(enc.StartEncode());
    const auto pic = vefx::Yuy2Picture(kW, kH, 0);
    // Two bytes less is one YUY2 pixel less.
    EXPECT_FALSE(enc.PutFrame(pic.data(), pic.size() - 2, 0));
    EXPECT_TRUE(err.IsError());

    // A second error object, because the first already holds the failure of the short frame and
    // would hide what this encoder reports.
    CMessError err2;
    CVidMTEncH264 rgb(&err2, 4);
    ASSERT_TRUE(rgb.OpenMTLib());
    auto notYuy2 = in;
    notYuy2.biCompression = 0;
    notYuy2.biBitCount = 24;
    EXPECT_FALSE(rgb.InitMTEncH264(&notYuy2, &prm, 25, false, nullptr));
    EXPECT_EQ(err2.GetCode(), 13u);
}

} // namespace

// The writing profiles built from the codec lists of FFmpeg's Windows Media encoders: stream
// numbers, exclusions, bit rates and timing, the failures before anything is built, and the
// dialogs' text form.
#include "MessError.h"
#include "WmProfile.h"

#include <gtest/gtest.h>

namespace {

class WmProfileBuild : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(wm.InitCodecs(1, 1, 0)) << err.GetText();
        // The codec lists depend on how FFmpeg was built, so empty lists skip the test instead of
        // failing it.
        if (wm.WmaCodecs().empty() || wm.WmvCodecs().empty())
            GTEST_SKIP() << "this FFmpeg has no Windows Media encoders";
        // Looked up by FourCC because its place in the list is not fixed. It stays -1 when WMV2 is
        // missing, which the assertion below catches.
        wmv2 = -1;
        for (size_t i = 0; i < wm.WmvCodecs().size(); ++i)
            if (wm.WmvCodecs()[i]->fourcc == WmFourCC("WMV2"))
                wmv2 = int(i);
        ASSERT_GE(wmv2, 0);
    }
    static std::vector<uint16_t> Numbers(const CWmWriterProfile& p, WmMajor major)
    {
        std::vector<uint16_t> n;
        // Keeps the order in which the profile holds its streams, so the comparisons check order
        // as well as numbers.
        for (const WmStreamCfg& s : p.streams)
            if (s.major == major)
                n.push_back(s.number);
        return n;
    }
    CMessError err;
    CWmProfile wm {&err};
    int wmv2 = -1;
};

TEST_F(WmProfileBuild, StreamNumbersAndExclusionsFollowTheStreamSets)
{
    struct Case {
        int sets;
        bool video;
        std::vector<uint16_t> audio, videoNumbers;
        size_t exclusions;
    };
    // Numbers run through the sets, audio before video: three sets with video give 1 2, 3 4, 5 6.
    // From two sets on, the audio streams exclude one another, and so do the video streams if
    // there are any.
    const Case cases[] = {
        {1, false, {1}, {}, 0},
        {1, true, {1}, {2}, 0},
        {3, true, {1, 3, 5}, {2, 4, 6}, 2},
        {2, false, {1, 2}, {}, 1},
    };
    for (const Case& c : cases) {
        std::vector<CWmProfile::StrmSetPrm> sets(size_t(c.sets));
        for (auto& s : sets)
            s.videoQuality = 50, s.width = 320, s.height = 240, s.fps = 15;
        CWmWriterProfile p;
        // -1 in place of a video codec asks for an audio-only profile.
        ASSERT_TRUE(wm.CreateProfile(0, c.video ? wmv2 : -1, sets.data(), c.sets, 3000, 100, 3000, &p, 0))
            << err.GetText();
        EXPECT_EQ(c.audio, Numbers(p, WmMajor::Audio)) << c.sets;
        EXPECT_EQ(c.videoNumbers, Numbers(p, WmMajor::Video)) << c.sets;
        // Fatal, as the lists are indexed below: audio comes first, video second.
        ASSERT_EQ(c.exclusions, p.bitrateExclusions.size()) << c.sets;
        if (c.exclusions) {
            EXPECT_EQ(c.audio, p.bitrateExclusions[0]);
            if (c.video) {
                EXPECT_EQ(c.videoNumbers, p.bitrateExclusions[1]);
            }
        }
        for (const WmStreamCfg& s : p.streams) {
            EXPECT_EQ(s.major == WmMajor::Audio ? "Audio" : "Video", s.name);
            EXPECT_EQ(3000u, s.bufferWindowMs);
            EXPECT_EQ(3u, s.language.size());
        }
    }
}

TEST_F(WmProfileBuild, VideoRatesAndKeySpacingReachTheStream)
{
    CWmProfile::StrmSetPrm set;
    // A quality of -1 makes the bit rate given beside it count.
    set.videoQuality = -1, set.videoBitRate = 300000, set.width = 320, set.height = 240, set.fps = 15;
    CWmWriterProfile p;
    ASSERT_TRUE(wm.CreateProfile(0, wmv2, &set, 1, 3000, 90, 8000, &p, 0)) << err.GetText();
    const WmStreamCfg* v = p.Find(WmMajor::Video);
    ASSERT_TRUE(v);
    EXPECT_EQ(300000u, v->bitRate);
    // 8000 ms in units of 100 ns.
    EXPECT_EQ(80000000, v->maxKeySpacing);
    // 10,000,000 / 15 = 666,666.67, with the fraction cut off.
    EXPECT_EQ(666666, v->avgTimePerFrame);
    EXPECT_EQ(90u, v->quality);
    // A quality is turned into a bit rate for the picture: WMV2 counts half.
    wm.SetVideoSize(320, 240, 15);
    ASSERT_TRUE(wm.GetFormat(0, 0, wmv2, 50, 3000, 100, 3000, &p));
    // 320 * 240 * 15 = 1,152,000; quality 50 takes half of that and WMV2 half again, which leaves
    // 288,000.
    EXPECT_EQ(288000u, p.Find(WmMajor::Video)->bitRate);
    EXPECT_EQ(wm.WmaCodecs()[0]->formats[0].bitRate, p.Find(WmMajor::Audio)->bitRate);
}

TEST_F(WmProfileBuild, BadChoicesFailBeforeAProfileIsMade)
{
    CWmWriterProfile p;
    // One empty stream serves as a marker: if a failing call cleared or filled the profile, the
    // count would change.
    p.streams.resize(1);
    CWmProfile::StrmSetPrm set;
    // The size is one past the last valid index, the smallest value that must be refused.
    set.audioFormat = int32_t(wm.WmaCodecs()[0]->formats.size());
    EXPECT_FALSE(wm.CreateProfile(0, -1, &set, 1, 3000, 100, 3000, &p, 0));
    EXPECT_TRUE(err.IsError());
    EXPECT_EQ(1u, p.streams.size()); // untouched
    err.Clear();
    set.audioFormat = 0;
    EXPECT_FALSE(wm.CreateProfile(int(wm.WmaCodecs().size()), -1, &set, 1, 3000, 100, 3000, &p, 0));
    EXPECT_FALSE(wm.CreateProfile(0, int(wm.WmvCodecs().size()), &set, 1, 3000, 100, 3000, &p, 0));
    // Wipes the errors of the calls above, so the final check covers just the three calls that
    // follow.
    err.Clear();
    // No receiver, no codec or no sets: false and nothing recorded.
    EXPECT_FALSE(wm.GetFormat(0, 0, -1, 50, 3000, 100, 3000, nullptr));
    EXPECT_FALSE(wm.CreateProfile(-1, -1, &set, 1, 3000, 100, 3000, &p, 0));
    EXPECT_FALSE(wm.CreateProfile(0, -1, &set, 0, 3000, 100, 3000, &p, 0));
    EXPECT_FALSE(err.IsError());
}

TEST_F(WmProfileBuild, TheDialogsTextNamesTheProfile)
{
    // Copies: reading a profile reads the codec tables again, so what they held is gone.
    const std::string wmaSubtype = ClsidToStr(wm.WmaCodecs()[0]->subtype);
    const CWmProfile::CWmaFrmt f = wm.WmaCodecs()[0]->formats.back();
    // Pairs of key=value, each closed by a semicolon. The audio format is chosen by its
    // description, so the text must match the codec's own wording.
    const std::string text = "wma=" + wmaSubtype + ";wmafmt=" + f.description
        + ";wmv=WMV2;quality=50;buffer=2000;streamq=80;keyspacing=8000;size=320x240;rate=15;";
    CWmWriterProfile p;
    ASSERT_TRUE(wm.ProfileFromText(text, &p)) << err.GetText();
    ASSERT_TRUE(p.Find(WmMajor::Audio) && p.Find(WmMajor::Video));
    EXPECT_EQ(f.bitRate, p.Find(WmMajor::Audio)->bitRate);
    EXPECT_EQ(f.sampleRate, p.Find(WmMajor::Audio)->format.sampleRate);
    // The same size, rate and quality as in the format test above, so the same bit rate results.
    EXPECT_EQ(288000u, p.Find(WmMajor::Video)->bitRate);
    EXPECT_EQ(80000000, p.Find(WmMajor::Video)->maxKeySpacing);
    EXPECT_EQ(2000u, p.Find(WmMajor::Video)->bufferWindowMs);
    // An audio-only profile, and a video codec this program cannot write.
    ASSERT_TRUE(wm.ProfileFromText("wma=" + wmaSubtype + ";wmafmt=" + f.description + ";", &p));
    // p still held a video stream from the first text, so this also shows that a new text replaces
    // the old profile.
    EXPECT_FALSE(p.Find(WmMajor::Video));
    EXPECT_FALSE(wm.ProfileFromText("wmv=WMV3;", &p));
    // The message has to name the codec that was refused.
    EXPECT_NE(std::string::npos, err.GetText().find("WMV3"));
}

} // namespace

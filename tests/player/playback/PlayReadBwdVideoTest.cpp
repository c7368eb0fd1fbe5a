// Backward play of a recording with a video stream: the reader's frame lists and their
// hand-off to the stream's output.
#include "PlayReadBwd.h"

#include "HvkBytes.h"
#include "PlayReadTestData.h"
#include "VPlayProc.h"

namespace {

using namespace playtest;

constexpr uint32_t kPerFrame = 800; // audio frames between two pictures: 0.1 s
constexpr int kPictures = 10;
constexpr size_t kPayloadAt = 20 + 5 + 4; // where the sealing's payload starts

// The bytes of picture n: its number throughout.
std::vector<uint8_t> Picture(int n, size_t size)
{
    return std::vector<uint8_t>(size, uint8_t(0x40 + n));
}

// Ten pictures, one every 0.1 s, each just before the audio of its time; where each record
// starts in the data.
struct VideoData {
    std::vector<uint8_t> data;
    std::vector<uint64_t> at;
    std::vector<std::vector<uint8_t>> pics;
    VideoData(const std::vector<int>& keys, const std::vector<size_t>& sizes = {})
    {
        for (int n = 0; n < kPictures; ++n) {
            pics.push_back(Picture(n, size_t(n) < sizes.size() ? sizes[size_t(n)] : 300 + 17 * size_t(n)));
            at.push_back(data.size());
            Append(data, FrameRecord(pics.back(), std::find(keys.begin(), keys.end(), n) != keys.end()));
            Append(data, Frames(uint32_t(n) * kPerFrame, uint32_t(n + 1) * kPerFrame));
        }
    }
    // Seals pictures from..to (and the audio between) as the sealing of a protected
    // recording does: each unit on its own, the frame records flagged.
    BookArea Seal(int from, int to)
    {
        for (int n = from; n <= to; ++n) {
            uint8_t* rec = data.data() + at[size_t(n)];
            rec[21] = 1;
            const size_t len = FrameRecord(pics[size_t(n)], false).size();
            CryptData_CryptOnceInPlace(kContent, rec + kPayloadAt, int32_t(len - kPayloadAt - 8));
            for (size_t f = at[size_t(n)] + len; f + 4 <= at[size_t(n)] + len + 4 * kPerFrame; f += 4)
                CryptData_CryptOnceInPlace(kContent, data.data() + f, 4);
        }
        const uint64_t end = at[size_t(to)] + FrameRecord(pics[size_t(to)], false).size() + 4 * kPerFrame;
        BookArea a = Area(at[size_t(from)], end, SAS_MARKS);
        a.SetBegin(at[size_t(from)], uint64_t(from) * kPerFrame * 2, 0);
        a.SetEnd(end, uint64_t(to + 1) * kPerFrame * 2, 0);
        return a;
    }
};

// A 320x240 H.264 stream of 10 pictures a second.
HvkVideoStrm Stream()
{
    HvkVideoStrm v;
    v.nResX = 320, v.nResY = 240, v.nBits = 24, v.nRate = 10;
    v.dwFourCC = 'H' | '2' << 8 | '6' << 16 | '4' << 24;
    v.strCodec = "H.264";
    v.bmi.assign(40, 0);
    const uint32_t fields[] = {40, 320, 240};
    for (size_t i = 0; i < 3; ++i)
        HvkLe::PutU32(v.bmi.data() + 4 * i, fields[i]);
    HvkLe::PutU16(v.bmi.data() + 12, 1);
    HvkLe::PutU16(v.bmi.data() + 14, 24);
    HvkLe::PutU32(v.bmi.data() + 16, v.dwFourCC);
    HvkLe::PutU32(v.bmi.data() + 20, 320 * 240 * 3);
    return v;
}

class PlayReadBwdVideoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hvktest::App();
        InstallWorkPlayback();
    }
    void TearDown() override
    {
        if (wf)
            wf->videoPlay[0].reset();
        std::remove(path.c_str());
    }
    void Open(const std::vector<uint8_t>& data)
    {
        CHvkMeta meta = hvktest::PcmMeta(3);
        HvkVideoStrmList streams;
        streams.items.push_back(Stream());
        meta.SetVideoStrms(streams);
        if (protect) {
            HvkCryptInfo info;
            CWorkKey::MakeBlock(kContent, "secret", "override", info);
            meta.SetCrypt(info);
        }
        WritePcmRecording(path, meta, uint64_t(kPictures) * kPerFrame * 2, data);
        wf = std::make_unique<CWorkFile>(nullptr);
        wf->SetOptions(&opts);
        ASSERT_TRUE(wf->OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
        ASSERT_TRUE(wf->HasVideoStreams());
        if (protect) {
            EXPECT_NE(wf->CheckWPassword("secret"), WKEY_WRONG);
        }
        if (!areas.empty())
            wf->book.SetSealMap(areas);
        wf->videoPlay[0] = std::make_unique<CVPlayProc>();
        wf->videoPlay[0]->bActive = true;
        wf->videoPlay[0]->pVideo = &video;
        wf->play->bVideoPlay = true;
        rd = std::make_unique<CPlayReadBwd>(*wf, [this](uint32_t bit, const uint8_t* d, uint32_t len, double) {
            if (bit == 1)
                chnl1.insert(chnl1.begin(), d, d + len);
            return true;
        });
    }
    int ReadBackFrom(uint64_t xpos, uint64_t apos) { return ReadBackToStop(*rd, xpos, apos); }
    int ReadBack(const std::vector<uint8_t>& data)
    {
        Open(data);
        return ReadBackFrom(wf->GetEndXPos(true), wf->GetEndPos(true));
    }
    // The pictures shown, by the number they carry.
    std::vector<int> ShownNumbers() const
    {
        std::vector<int> n;
        for (const Shown& s : video.shown)
            n.push_back(s.data.empty() ? -1 : s.data[0] - 0x40);
        return n;
    }
    void ExpectShownWhole(const VideoData& v) const
    {
        for (const Shown& s : video.shown) {
            const int n = s.data.empty() ? -1 : s.data[0] - 0x40;
            ASSERT_TRUE(n >= 0 && n < kPictures);
            EXPECT_EQ(s.data, v.pics[size_t(n)]) << n;
            EXPECT_NEAR(s.time, n * 0.1, 1e-9) << n;
        }
    }

    std::string path = TempPath("bwdv");
    TestOpts opts;
    FakeVideo video;
    std::unique_ptr<CWorkFile> wf;
    std::unique_ptr<CPlayReadBwd> rd;
    std::vector<uint8_t> chnl1;
    std::vector<BookArea> areas;
    bool protect = false;
};

TEST_F(PlayReadBwdVideoTest, RunsFromTheirKeyFrameLatestRunFirst)
{
    const VideoData v({0, 4, 7});
    EXPECT_EQ(ReadBack(v.data), 0) << g_MessErr.GetText();
    EXPECT_TRUE(rd->IsStart());
    EXPECT_EQ(ShownNumbers(), (std::vector<int> {7, 8, 9, 4, 5, 6, 0, 1, 2, 3}));
    ExpectShownWhole(v);
    for (const Shown& s : video.shown)
        EXPECT_EQ(s.key, s.data[0] - 0x40 == 0 || s.data[0] - 0x40 == 4 || s.data[0] - 0x40 == 7);
    // No byte of a frame record was taken for audio.
    EXPECT_EQ(chnl1, Chnl(1, 0, kPictures * kPerFrame));
    ASSERT_TRUE(rd->VideoFrames(0));
    EXPECT_TRUE(rd->VideoFrames(0)->Empty());
}

TEST_F(PlayReadBwdVideoTest, StartInsideARunSendsItFromItsKeyFrame)
{
    const VideoData v({0, 5});
    Open(v.data);
    // Picture 7's time: the run 5, 6 is shown (7 and later lie after the position).
    EXPECT_EQ(ReadBackFrom(v.at[7], 7 * kPerFrame * 2), 0) << g_MessErr.GetText();
    EXPECT_EQ(ShownNumbers(), (std::vector<int> {5, 6, 0, 1, 2, 3, 4}));
    ExpectShownWhole(v);
}

// Pictures larger than a window (and than a chunk of the head search) are cut by window
// starts: each is completed from the data before the window and shown whole.
TEST_F(PlayReadBwdVideoTest, FramesCutByTheWindowStartAreCompleted)
{
    const VideoData v({0, 3, 6}, {300, 30000, 500, 150000, 20, 9700, 70000, 1, 12000, 400});
    EXPECT_EQ(ReadBack(v.data), 0) << g_MessErr.GetText();
    EXPECT_EQ(ShownNumbers(), (std::vector<int> {6, 7, 8, 9, 3, 4, 5, 0, 1, 2}));
    ExpectShownWhole(v);
    EXPECT_EQ(chnl1, Chnl(1, 0, kPictures * kPerFrame));
}

TEST_F(PlayReadBwdVideoTest, NoKeyFrameWithinTheLimitFails)
{
    const VideoData v({0});
    opts.SetOptDouble("PlayBackNoKeyLimit", 0.5);
    g_MessErr.Clear();
    EXPECT_EQ(ReadBack(v.data), -1);
    EXPECT_NE(g_MessErr.GetPoint().find("B2MW9ICBVCWMLKE"), std::string::npos) << g_MessErr.FormatInfo(true, false);
    EXPECT_NE(g_MessErr.GetText().find("no key frame was found within 0.5 seconds"), std::string::npos)
        << g_MessErr.GetText();
    EXPECT_TRUE(video.shown.empty());
}

TEST_F(PlayReadBwdVideoTest, KeyFrameWithinTheLimitPlays)
{
    const VideoData v({0});
    opts.SetOptDouble("PlayBackNoKeyLimit", 1.0);
    EXPECT_EQ(ReadBack(v.data), 0) << g_MessErr.GetText();
    EXPECT_EQ(ShownNumbers(), (std::vector<int> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(PlayReadBwdVideoTest, FramesBeforeTheFirstKeyFrameAreDropped)
{
    const VideoData v({3});
    EXPECT_EQ(ReadBack(v.data), 0) << g_MessErr.GetText();
    EXPECT_EQ(ShownNumbers(), (std::vector<int> {3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(PlayReadBwdVideoTest, RefusedFrameFailsThePlay)
{
    const VideoData v({0, 5});
    video.refuse = true;
    g_MessErr.Clear();
    EXPECT_EQ(ReadBack(v.data), -1);
    EXPECT_NE(g_MessErr.GetPoint().find("SM8H9NW64V8H72A"), std::string::npos) << g_MessErr.FormatInfo(true, false);
    // Forward the same: the read fails at the first picture, nothing after it is read.
    video.shown.clear();
    g_MessErr.Clear();
    CPlayReadFwd fwd(*wf, [](uint32_t, const uint8_t*, uint32_t, double) { return true; });
    fwd.Start(0, 0, 0);
    int r = 0;
    for (int i = 0; i < 1000 && (r = fwd.ReadForward()) == 1;)
        ++i;
    EXPECT_EQ(r, -1);
    EXPECT_FALSE(fwd.IsEnd());
    EXPECT_EQ(ShownNumbers(), (std::vector<int> {0}));
    EXPECT_NE(g_MessErr.GetPoint().find("U9HWSAW5PN2XWBP"), std::string::npos) << g_MessErr.FormatInfo(true, false);
}

TEST_F(PlayReadBwdVideoTest, UnlockedRecordingShowsSealedFramesDeciphered)
{
    VideoData v({0, 3, 6});
    protect = true;
    areas = {v.Seal(4, 5)};
    EXPECT_EQ(ReadBack(v.data), 0) << g_MessErr.GetText();
    EXPECT_EQ(ShownNumbers(), (std::vector<int> {6, 7, 8, 9, 3, 4, 5, 0, 1, 2}));
    ExpectShownWhole(v);
    EXPECT_EQ(chnl1, Chnl(1, 0, kPictures * kPerFrame));
}

TEST_F(PlayReadBwdVideoTest, LockedRecordingShowsNoSealedFrame)
{
    VideoData v({0, 3, 6});
    areas = {v.Seal(4, 5)}; // no password given
    Open(v.data);
    EXPECT_EQ(ReadBackFrom(wf->GetEndXPos(true), wf->GetEndPos(true)), 0) << g_MessErr.GetText();
    EXPECT_TRUE(rd->IsSkipMet());
    // The skip goes on before the area: the reader starts again there.
    EXPECT_EQ(ReadBackFrom(v.at[4], 4 * kPerFrame * 2), 0) << g_MessErr.GetText();
    EXPECT_TRUE(rd->IsStart());
    EXPECT_EQ(ShownNumbers(), (std::vector<int> {6, 7, 8, 9, 3, 0, 1, 2}));
    ExpectShownWhole(v);
}

} // namespace

namespace {

// The forward reader shows the same sealed frames deciphered (and none while locked).
TEST_F(PlayReadBwdVideoTest, ForwardPlayShowsSealedFramesDecipheredWhenUnlocked)
{
    for (const bool unlocked : {true, false}) {
        SCOPED_TRACE(unlocked ? "unlocked" : "locked");
        VideoData v({0, 3, 6});
        protect = unlocked;
        areas = {v.Seal(4, 5)};
        video.shown.clear();
        Open(v.data);
        {
            CPlayReadFwd fwd(*wf, [](uint32_t, const uint8_t*, uint32_t, double) { return true; });
            fwd.Start(0, 0, 0);
            for (int i = 0; i < 1000 && fwd.ReadForward() == 1;)
                ++i;
            if (!unlocked) {
                // The skip of the area goes on after it.
                EXPECT_TRUE(fwd.IsSkipMet());
                fwd.Start(areas[0].EndDataPos, 6 * kPerFrame * 2, 6 * kPerFrame * 2);
                for (int i = 0; i < 1000 && fwd.ReadForward() == 1;)
                    ++i;
            }
            EXPECT_TRUE(fwd.IsEnd()) << g_MessErr.GetText();
            const std::vector<int> all {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, clear {0, 1, 2, 3, 6, 7, 8, 9};
            EXPECT_EQ(ShownNumbers(), unlocked ? all : clear);
            ExpectShownWhole(v);
        }
        wf->videoPlay[0].reset();
        rd.reset();
        wf.reset();
        std::remove(path.c_str());
    }
}

// After the skip of a sealed area has blanked the output, the forward reader hands on
// pictures again only from the next key frame; the frames before it would decode against
// pictures the decoder never had.
TEST_F(PlayReadBwdVideoTest, ABlankedOutputTakesPicturesFromTheNextKeyFrame)
{
    const VideoData v({3, 7});
    Open(v.data);
    wf->play->MarkVideoBlanked(0);
    CPlayReadFwd fwd(*wf, [](uint32_t, const uint8_t*, uint32_t, double) { return true; });
    fwd.Start(0, 0, 0);
    for (int i = 0; i < 1000 && fwd.ReadForward() == 1;)
        ++i;
    EXPECT_TRUE(fwd.IsEnd()) << g_MessErr.GetText();
    EXPECT_EQ(ShownNumbers(), (std::vector<int> {3, 4, 5, 6, 7, 8, 9}));
    ExpectShownWhole(v);
    EXPECT_FALSE(wf->play->videoBlanked[0]);
    EXPECT_TRUE(wf->play->videoKeySeen[0]);
}

} // namespace

namespace {

// A frame record's trailer without its head before it: the stream is damaged.
TEST_F(PlayReadBwdVideoTest, TrailerWithoutItsHeadIsAFormatError)
{
    auto data = Frames(0, 6000);
    Append(data, {'c', 'a', 'd', 'r', '#', 'e', 'n', 'd'});
    Append(data, Frames(6000, kPictures * kPerFrame - 2));
    g_MessErr.Clear();
    EXPECT_EQ(ReadBack(data), -1);
    EXPECT_EQ(g_MessErr.GetCode(), 13u);
    EXPECT_NE(g_MessErr.GetPoint().find("P4LRPBD263X4TKW"), std::string::npos) << g_MessErr.FormatInfo(true, false);
    EXPECT_TRUE(video.shown.empty());
}

} // namespace

namespace {

// A restart (the play loop's reset after a jump) begins the frame lists anew.
TEST_F(PlayReadBwdVideoTest, RestartSendsTheRunsOfTheNewPositionAgain)
{
    const VideoData v({0, 5});
    EXPECT_EQ(ReadBack(v.data), 0) << g_MessErr.GetText();
    video.shown.clear();
    // The run holding the new position goes out with the first audio, as in a new play.
    rd->Start(v.at[7], 7 * kPerFrame * 2);
    ASSERT_EQ(rd->ReadBackward(), 1) << g_MessErr.GetText();
    EXPECT_EQ(ShownNumbers(), (std::vector<int> {5, 6}));
}

} // namespace

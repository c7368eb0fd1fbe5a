#include "PlayReadFwd.h"

#include "PlayReadTestData.h"

#include <map>

namespace {

using namespace playtest;

class PlayReadFwdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hvktest::App();
        InstallWorkPlayback();
    }
    // Reads the whole recording; the result of the last read.
    int ReadAll(const std::vector<uint8_t>& data, uint64_t aStart = 0)
    {
        rec = std::make_unique<TwoChnlRecording>(data, protect, ptc.empty() ? nullptr : &ptc);
        wf = std::make_unique<CWorkFile>(nullptr);
        wf->SetOptions(&opts);
        EXPECT_TRUE(wf->OpenWFile(rec->path, false, 0, false)) << g_MessErr.GetText();
        if (!password.empty()) {
            EXPECT_NE(wf->CheckWPassword(password), WKEY_WRONG);
        }
        if (!areas.empty())
            wf->book.SetSealMap(areas);
        CPlayReadFwd rd(*wf, [this](uint32_t bit, const uint8_t* d, uint32_t len, double) {
            got[bit].insert(got[bit].end(), d, d + len);
            ++handOffs;
            return true;
        });
        rd.Start(0, 0, aStart);
        int r = 0;
        for (int i = 0; i < 10000 && (r = rd.ReadForward()) == 1;)
            ++i;
        end = rd.IsEnd();
        return r;
    }
    TestOpts opts;
    std::unique_ptr<TwoChnlRecording> rec;
    std::unique_ptr<CWorkFile> wf;
    std::map<uint32_t, std::vector<uint8_t>> got;
    int handOffs = 0;
    std::vector<BookArea> areas;
    bool protect = false;
    std::string password;
    HvkPtcList ptc;
    bool end = false;
};

TEST_F(PlayReadFwdTest, ChannelsAreHandedOnApartToTheEnd)
{
    EXPECT_EQ(ReadAll(Frames(0, kFrames)), 0) << g_MessErr.GetText();
    EXPECT_TRUE(end);
    EXPECT_EQ(got[1], Chnl(1, 0, kFrames));
    EXPECT_EQ(got[2], Chnl(2, 0, kFrames));
    EXPECT_GT(handOffs, 2);
}

TEST_F(PlayReadFwdTest, AttachmentSplitAcrossReadsIsSteppedOver)
{
    // The read is 3 blocks of both channels (2880 bytes): the record starts in the first read
    // and ends in the third.
    auto data = Frames(0, 600);
    const auto att = Attachment(5000);
    data.insert(data.end(), att.begin(), att.end());
    const auto rest = Frames(600, kFrames);
    data.insert(data.end(), rest.begin(), rest.end());
    EXPECT_EQ(ReadAll(data), 0) << g_MessErr.GetText();
    EXPECT_EQ(got[1], Chnl(1, 0, kFrames));
    EXPECT_EQ(got[2], Chnl(2, 0, kFrames));
}

TEST_F(PlayReadFwdTest, AudioBeforeTheStartIsNotHandedOn)
{
    EXPECT_EQ(ReadAll(Frames(0, kFrames), 2 * 1000), 0) << g_MessErr.GetText();
    EXPECT_EQ(got[1], Chnl(1, 1000, kFrames));
}

TEST_F(PlayReadFwdTest, LockedRecordingStopsAtASealedAreaAndAsksForTheSkip)
{
    areas = {Area(4000, 8000, SAS_MARKS)};
    EXPECT_EQ(ReadAll(Frames(0, kFrames)), 0) << g_MessErr.GetText();
    EXPECT_FALSE(end);
    // Nothing of the area is handed on; the skip waits until what was read before it has
    // played.
    EXPECT_EQ(got[1], Chnl(1, 0, 1000));
    std::lock_guard lock(wf->play->csSkip);
    EXPECT_FALSE(wf->play->bSkipPosted);
    EXPECT_TRUE(wf->play->bSkipPending);
    EXPECT_NEAR(wf->play->dSkipSec, wf->PosToSec(2000), 1e-9);
}

TEST_F(PlayReadFwdTest, UnlockedRecordingPlaysSealedAudioDeciphered)
{
    protect = true;
    password = "secret";
    areas = {Area(4000, 8000, SAS_MARKS)};
    EXPECT_EQ(ReadAll(SealedFrames()), 0) << g_MessErr.GetText();
    EXPECT_TRUE(end);
    EXPECT_EQ(got[1], Chnl(1, 0, kFrames));
    EXPECT_EQ(got[2], Chnl(2, 0, kFrames));
}

TEST_F(PlayReadFwdTest, ProtectedRecordingWithoutPasswordSkipsTheSealedArea)
{
    protect = true;
    areas = {Area(4000, 8000, SAS_MARKS)};
    EXPECT_EQ(ReadAll(SealedFrames()), 0) << g_MessErr.GetText();
    EXPECT_EQ(got[1], Chnl(1, 0, 1000));
}

// Channel 2 joins at a channel-set record in the middle of the data: frames before it hold
// channel 1 alone, after it both.
TEST_F(PlayReadFwdTest, ChannelSetChangeMidDataIsFollowed)
{
    const auto data = ChannelJoinsAt1000(ptc);
    EXPECT_EQ(ReadAll(data), 0) << g_MessErr.GetText();
    EXPECT_TRUE(end);
    EXPECT_EQ(got[1], Chnl(1, 0, 2000));
    EXPECT_EQ(got[2], Chnl(2, 1000, 2000));
}

TEST_F(PlayReadFwdTest, AreaMetUnsealedPlays)
{
    areas = {Area(4000, 8000, SAS_UNKNOWN)};
    EXPECT_EQ(ReadAll(Frames(0, kFrames)), 0) << g_MessErr.GetText();
    EXPECT_EQ(got[1], Chnl(1, 0, kFrames));
}

// Lengths from the stream are checked: a record beyond the data end, one below its minimum,
// and a stream that ends inside a frame stop the read with a format error.
struct BadCase {
    const char* name;
    std::vector<uint8_t> tail;
    const char* site;
};

class PlayReadFwdBad : public PlayReadFwdTest, public testing::WithParamInterface<BadCase> { };

TEST_P(PlayReadFwdBad, FailsWithFormatError)
{
    auto data = Frames(0, 100);
    data.insert(data.end(), GetParam().tail.begin(), GetParam().tail.end());
    g_MessErr.Clear();
    EXPECT_EQ(ReadAll(data), -1);
    EXPECT_EQ(g_MessErr.GetCode(), 13u);
    EXPECT_NE(g_MessErr.GetPoint().find(GetParam().site), std::string::npos) << g_MessErr.FormatInfo(true, false);
}

std::vector<uint8_t> AttachmentClaiming(uint64_t len)
{
    auto r = Attachment(64);
    std::memcpy(r.data() + 8, &len, 8);
    return r;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayReadFwdBad,
    testing::Values(BadCase {"AttachmentBeyondEnd", AttachmentClaiming(1ull << 40), "RF1ATTACHLENGTH"},
        BadCase {"AttachmentBelowMinimum", AttachmentClaiming(20), "RF2DAMAGEDRECRD"},
        BadCase {"PartFrameAtEnd", {1, 2}, "RF4TRUNCATEDEND"}),
    [](const testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

} // namespace

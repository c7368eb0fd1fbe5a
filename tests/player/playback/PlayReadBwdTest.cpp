/*
 * Checks that reading a recording backward hands over the same audio as the recording holds, in
 * blocks that run from the latest to the earliest. The fixture opens a built recording, starts a
 * reader at a chosen position and gathers what its callback receives; the blocks are then joined
 * in reverse and compared with the expected samples of a channel. Other cases stop the reader
 * early, at a sealed area, on a hold or on a bad length, and look at the state it leaves. The last
 * test needs no built data: it reads a sample file both ways and compares the two results.
 */
#include "PlayReadBwd.h"

#include "PlayReadTestData.h"

#include <map>

namespace {

using namespace playtest;

struct Handed {
    uint32_t bit;
    std::vector<uint8_t> data;
    double time;
};

// A test sets protect, password, areas or ptc first, because Open reads them once while it builds
// the recording, the work file and the reader.
class PlayReadBwdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hvktest::App();
        InstallWorkPlayback();
    }
    void Open(const std::vector<uint8_t>& data)
    {
        rec = std::make_unique<TwoChnlRecording>(data, protect, ptc.empty() ? nullptr : &ptc);
        wf = std::make_unique<CWorkFile>(nullptr);
        wf->SetOptions(&opts);
        ASSERT_TRUE(wf->OpenWFile(rec->path, false, 0, false)) << g_MessErr.GetText();
        // The password is tried only after the file is open; left empty, the recording stays
        // locked and a sealed area ends the read instead of being played.
        if (!password.empty()) {
            EXPECT_NE(wf->CheckWPassword(password), WKEY_WRONG);
        }
        if (!areas.empty())
            wf->book.SetSealMap(areas);
        rd = std::make_unique<CPlayReadBwd>(*wf, [this](uint32_t bit, const uint8_t* d, uint32_t len, double t) {
            // The block is copied, since the tests look at it long after the callback has
            // returned.
            handed.push_back({bit, std::vector<uint8_t>(d, d + len), t});
            return true;
        });
    }
    int ReadBackFrom(uint64_t xpos, uint64_t apos) { return ReadBackToStop(*rd, xpos, apos); }
    int ReadBack(const std::vector<uint8_t>& data)
    {
        Open(data);
        return ReadBackFrom(wf->GetEndXPos(true), wf->GetEndPos(true));
    }
    // The channel's blocks put back in forward order.
    std::vector<uint8_t> Forward(uint32_t bit) const
    {
        std::vector<uint8_t> all;
        // Only the order of the blocks is reversed; the samples inside a block already run
        // forward. Samples 7760 to 7999 arrive first and so end up last.
        for (auto it = handed.rbegin(); it != handed.rend(); ++it)
            if (it->bit == bit)
                all.insert(all.end(), it->data.begin(), it->data.end());
        return all;
    }
    // Members are destroyed in reverse order, so the reader goes before the work file it was built
    // on, and the work file before these options, to which it was given a pointer.
    TestOpts opts;
    std::unique_ptr<TwoChnlRecording> rec;
    std::unique_ptr<CWorkFile> wf;
    std::unique_ptr<CPlayReadBwd> rd;
    std::vector<Handed> handed;
    std::vector<BookArea> areas;
    bool protect = false;
    std::string password;
    HvkPtcList ptc;
};

TEST_F(PlayReadBwdTest, HandsBlocksLatestFirstAndEndsAtTheStart)
{
    EXPECT_EQ(ReadBack(Frames(0, kFrames)), 0) << g_MessErr.GetText();
    EXPECT_TRUE(rd->IsStart());
    EXPECT_EQ(rd->GetXPos(), 0u);
    EXPECT_EQ(rd->GetAPos(), 0u);
    EXPECT_EQ(Forward(1), Chnl(1, 0, kFrames));
    EXPECT_EQ(Forward(2), Chnl(2, 0, kFrames));
    // One share (30 ms of a channel) at a time, each at the time of its end.
    ASSERT_FALSE(handed.empty());
    EXPECT_NEAR(handed.front().time, 1.0, 1e-9);
    // Any value above the 1.0 s of the first block will do. Equal times must pass, as both
    // channels have a block ending at the same moment.
    double last = 2;
    for (const Handed& h : handed) {
        // 30 ms at 8000 samples a second is 240 samples, or 480 bytes of 16-bit audio.
        EXPECT_LE(h.data.size(), 480u);
        EXPECT_LE(h.time, last);
        last = h.time;
    }
    // The first block handed is the recording's last 30 ms.
    EXPECT_EQ(handed.front().data, Chnl(1, kFrames - 240, kFrames));
}

TEST_F(PlayReadBwdTest, RecordsBetweenTheFramesAreSteppedOver)
{
    // An attachment larger than a window, and seal marks: each one aligns the window that
    // holds it, and none of their bytes is taken for audio.
    auto data = Frames(0, 600);
    Append(data, AttachmentWithTrailer(5001)); // the frames after it lie off the 4-byte grid
    Append(data, Frames(600, 1300));
    // A mark is eight bytes, the size of two frames: taken for audio, it would add two samples to
    // each channel and the comparisons below would fail.
    Append(data, {'a', 'u', 'd', 'i', '#', 'c', 'r', 'p'});
    Append(data, Frames(1300, 5001));
    Append(data, {'a', 'u', 'd', 'i', '#', 'm', 'r', 'k'});
    Append(data, Frames(5001, kFrames));
    EXPECT_EQ(ReadBack(data), 0) << g_MessErr.GetText();
    EXPECT_TRUE(rd->IsStart());
    EXPECT_EQ(Forward(1), Chnl(1, 0, kFrames));
    EXPECT_EQ(Forward(2), Chnl(2, 0, kFrames));
}

TEST_F(PlayReadBwdTest, ChannelSetChangeIsFollowedBackward)
{
    // Passing ptc here comes before ReadBack because Open hands the list to the recording only if
    // it is not empty.
    const auto data = ChannelJoinsAt1000(ptc);
    EXPECT_EQ(ReadBack(data), 0) << g_MessErr.GetText();
    EXPECT_TRUE(rd->IsStart());
    EXPECT_EQ(Forward(1), Chnl(1, 0, 2000));
    EXPECT_EQ(Forward(2), Chnl(2, 1000, 2000));
}

TEST_F(PlayReadBwdTest, LockedRecordingSkipsASealedAreaBackward)
{
    // Positions in the data count four bytes a frame, so 4000 to 8000 covers frames 1000 to 1999,
    // and the audio after it begins at frame 2000.
    areas = {Area(4000, 8000, SAS_MARKS)};
    EXPECT_EQ(ReadBack(Frames(0, kFrames)), 0) << g_MessErr.GetText();
    EXPECT_FALSE(rd->IsStart());
    EXPECT_TRUE(rd->IsSkipMet());
    EXPECT_EQ(Forward(1), Chnl(1, 2000, kFrames));
    {
        std::lock_guard lock(wf->play->csSkip);
        EXPECT_TRUE(wf->play->bSkipPending); // posted once what was read before has played
        EXPECT_EQ(wf->play->nSkipKind, 0);
        // Going backward, the skip is noted at the last byte inside the area, 8000 - 1.
        EXPECT_EQ(wf->play->nSkipXPos, 7999);
    }
    // The skip goes on before the area's start.
    handed.clear();
    // Data position 4000 is frame 1000, which is 2000 bytes into a single channel's audio.
    EXPECT_EQ(ReadBackFrom(4000, 2000), 0) << g_MessErr.GetText();
    EXPECT_TRUE(rd->IsStart());
    EXPECT_EQ(Forward(1), Chnl(1, 0, 1000));
}

TEST_F(PlayReadBwdTest, UnlockedRecordingPlaysSealedAudioDeciphered)
{
    protect = true;
    password = "secret";
    areas = {Area(4000, 8000, SAS_MARKS)};
    EXPECT_EQ(ReadBack(SealedFrames()), 0) << g_MessErr.GetText();
    EXPECT_EQ(Forward(1), Chnl(1, 0, kFrames));
    EXPECT_EQ(Forward(2), Chnl(2, 0, kFrames));
}

TEST_F(PlayReadBwdTest, HoldStopsTheReadAndKeepsThePosition)
{
    Open(Frames(0, kFrames));
    rd->Start(wf->GetEndXPos(true), wf->GetEndPos(true));
    wf->play->bHold = true;
    // A return of 0 also stands for reaching the start or meeting a skip, so IsStart is needed to
    // tell the hold apart.
    EXPECT_EQ(rd->ReadBackward(), 0);
    EXPECT_FALSE(rd->IsStart());
    EXPECT_TRUE(handed.empty());
    wf->play->bHold = false;
    EXPECT_EQ(rd->ReadBackward(), 1);
}

// Lengths from the stream are checked as in forward play.
TEST_F(PlayReadBwdTest, RecordBeyondTheDataEndIsAFormatError)
{
    auto data = Frames(0, 100);
    auto att = Attachment(64);
    const uint64_t huge = 1ull << 40;
    // The eight bytes at offset 8 of the record now give a length of 2^40, far beyond the few
    // hundred frames of data.
    std::memcpy(att.data() + 8, &huge, 8);
    Append(data, att);
    Append(data, Frames(100, 300));
    g_MessErr.Clear();
    EXPECT_EQ(ReadBack(data), -1);
    EXPECT_EQ(g_MessErr.GetCode(), 13u);
    EXPECT_NE(g_MessErr.GetPoint().find("RB1ATTACHLENGTH"), std::string::npos) << g_MessErr.FormatInfo(true, false);
}

} // namespace

namespace {

// The demonstration recording the build writes: backward play hands the same audio as forward
// play, channel by channel.
TEST(PlayReadBwdSample, SameAudioAsForwardPlay)
{
    hvktest::App();
    InstallWorkPlayback();
    TestOpts opts;
    CWorkFile wf(nullptr);
    wf.SetOptions(&opts);
    ASSERT_TRUE(wf.OpenWFile(std::string(HVK_TEST_BINARY_DIR) + "/sample/court-sample.hvk", false, 0, false))
        << g_MessErr.GetText();
    ASSERT_TRUE(wf.book.GetSealMapCopy().empty());
    std::map<uint32_t, std::vector<uint8_t>> fwd;
    CPlayReadFwd f(wf, [&](uint32_t bit, const uint8_t* d, uint32_t len, double) {
        fwd[bit].insert(fwd[bit].end(), d, d + len);
        return true;
    });
    f.Start(0, 0, 0);
    while (f.ReadForward() == 1)
        ;
    ASSERT_TRUE(f.IsEnd()) << g_MessErr.GetText();
    std::map<uint32_t, std::vector<std::vector<uint8_t>>> bwd;
    CPlayReadBwd b(wf, [&](uint32_t bit, const uint8_t* d, uint32_t len, double) {
        bwd[bit].emplace_back(d, d + len);
        return true;
    });
    // The forward read must have finished first: its final audio position is where the backward
    // read begins.
    b.Start(wf.GetEndXPos(true), f.GetAPos());
    while (b.ReadBackward() == 1)
        ;
    ASSERT_TRUE(b.IsStart()) << g_MessErr.GetText();
    ASSERT_EQ(bwd.size(), fwd.size());
    for (auto& [bit, blocks] : bwd) {
        std::vector<uint8_t> all;
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
            all.insert(all.end(), it->begin(), it->end());
        EXPECT_EQ(all, fwd[bit]) << "channel bit " << bit;
    }
}

} // namespace

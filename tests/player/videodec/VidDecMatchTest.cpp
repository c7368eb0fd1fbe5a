// Matching decoded pictures back to the frames they came from: by sample number for the
// H.264 kind (on a scripted converter), by stamp with the frame-parameter list for the
// filter-graph kind.
#include "ReleaseModeDebug.h"
#include "VidDSDec.h"
#include "VidDecMFTWrap.h"
#include "VidDecTestUtil.h"

#include <gtest/gtest.h>

#include <map>

using namespace viddectest;

namespace {

// Gives out, after each submitted number, the outputs the script names for it.
class ScriptedConverter : public VideoConverter {
public:
    std::map<int64_t, std::vector<int64_t>> afterSubmit;
    std::vector<int64_t> submitted;
    std::deque<int64_t> ready;
    int calls = 0;

    bool Free() override { return true; }
    bool ListDecoders(uint32_t, CReleaseModeDebug*, ErPr_ERR_DESCR*) override { return ++calls, true; }
    bool InitMFDecoder(const CVidFormat&, const hvk::platform::BITMAPINFOHEADER*, ErPr_ERR_DESCR*) override
    {
        return ++calls, true;
    }
    bool StartEncDec(ErPr_ERR_DESCR*) override { return true; }
    bool Drain(ErPr_ERR_DESCR*) override { return true; }
    bool SubmitToConversion(const uint8_t*, uint32_t, int64_t time, uint64_t, ErPr_ERR_DESCR*) override
    {
        submitted.push_back(time);
        for (int64_t n : afterSubmit[time])
            ready.push_back(n);
        return true;
    }
    bool GetConvertedData(MediaSamplePtr& out, ErPr_ERR_DESCR*) override
    {
        out.reset();
        if (ready.empty())
            return true;
        out = std::make_unique<CConverterSample>();
        out->time = ready.front();
        out->data = {uint8_t(ready.front()), 0, 0, 0};
        ready.pop_front();
        return true;
    }
    void DumpStreamInfo(CReleaseModeDebug*, const char*) override { }
    bool HasCodecAPI() const override { return false; }
};

structVidFrame MatchFrame(double time, uint32_t size = 4)
{
    static const uint8_t kData[4] = {9, 9, 9, 9};
    structVidFrame f;
    f.pData = size ? kData : nullptr;
    f.nSize = size;
    f.dTime = time;
    f.bKey = 1;
    f.bDeliver = 1;
    return f;
}

struct Delivered {
    double time;
    uint32_t picture; // the output's number, 0 without data
    bool operator==(const Delivered&) const = default;
    friend std::ostream& operator<<(std::ostream& o, const Delivered& d)
    {
        return o << "(" << d.time << ", " << d.picture << ")";
    }
};

std::vector<Delivered> Pictures(FrameSink& sink)
{
    std::lock_guard lock(sink.m);
    std::vector<Delivered> v;
    for (const auto& g : sink.frames)
        v.push_back({g.time, g.hasData ? g.firstBytes : 0});
    return v;
}

// Runs frames at times 1, 2, ... (or the times given) through the H.264 kind; kinds: K key
// frame, N other frame, G gap (no data). All key frames when no kinds are given.
std::vector<Delivered> RunMft(std::map<int64_t, std::vector<int64_t>> script, size_t frames, size_t expect,
    const std::string& kinds = {}, const std::vector<double>& times = {})
{
    auto conv = std::make_unique<ScriptedConverter>();
    conv->afterSubmit = std::move(script);
    CMessError err;
    CVidDecMFTWrap dec(&err, 0, &g_ReleaseModeDebProt, std::move(conv));
    FrameSink sink;
    EXPECT_TRUE(dec.StartDecode(&FrameSink::Callback, &sink, TempFolder(), 1));
    for (size_t i = 1; i <= frames; ++i) {
        const char kind = i <= kinds.size() ? kinds[i - 1] : 'K';
        auto f = MatchFrame(i <= times.size() ? times[i - 1] : double(i), kind == 'G' ? 0 : 4);
        f.bKey = kind == 'K';
        EXPECT_TRUE(dec.PutFrame(&f));
    }
    EXPECT_TRUE(sink.WaitFor([&] { return sink.frames.size() >= expect; }));
    dec.StopDecode();
    return Pictures(sink);
}

} // namespace

TEST(VidDecMFTWrapMatch, AFirstOutputNumberedZeroBelongsToTheFirstFrame)
{
    EXPECT_EQ(RunMft({{1, {0}}, {2, {2}}}, 2, 2), (std::vector<Delivered> {{1, 0}, {2, 2}}));
}

TEST(VidDecMFTWrapMatch, AFrameTheDecoderDroppedIsRemovedUndelivered)
{
    EXPECT_EQ(RunMft({{1, {1}}, {2, {2}}, {3, {3}}, {5, {5}}}, 5, 4),
        (std::vector<Delivered> {{1, 1}, {2, 2}, {3, 3}, {5, 5}}));
}

// Frames stored I P B B, shown I B B P: the pictures leave in that order, each with its own
// frame's record (the reference frame's record is not taken for dropped).
TEST(VidDecMFTWrapMatch, ReorderedPicturesTakeTheirOwnFramesRecords)
{
    EXPECT_EQ(RunMft({{1, {1}}, {3, {3}}, {4, {4, 2}}}, 4, 4, "KNNN", {1, 4, 2, 3}),
        (std::vector<Delivered> {{1, 1}, {2, 3}, {3, 4}, {4, 2}}));
}

TEST(VidDecMFTWrapMatch, AnOutputNobodyWaitsForIsDiscarded)
{
    EXPECT_EQ(RunMft({{1, {1}}, {2, {}}, {3, {0, 2, 3}}}, 3, 3), (std::vector<Delivered> {{1, 1}, {2, 2}, {3, 3}}));
}

TEST(VidDecMFTWrapMatch, AGapReachesTheConsumerInItsPlaceWithoutData)
{
    // Frame 3 has no data: it takes sample number 3 but is never submitted; after it the
    // skeleton waits for a key frame, which frame 4 is not, so frame 5 is sample 4.
    EXPECT_EQ(RunMft({{1, {1}}, {2, {}}, {4, {2, 4}}}, 5, 4, "KKGNK"),
        (std::vector<Delivered> {{1, 1}, {2, 2}, {3, 0}, {5, 4}}));
}

TEST(VidDecMFTWrapMatch, DecodedFormatFollowsTheRequestedPictureKind)
{
    const struct {
        VidPicture picture;
        uint16_t bits;
        uint32_t compression, size;
    } cases[] = {
        {VidPicture::Yuy2, 16, kFourCC_YUY2, 640 * 480 * 2}, {VidPicture::Rgb24, 24, 0, 640 * 480 * 3},
        {VidPicture::I420, 12, kFourCC_I420, 640 * 480 * 3 / 2}, // three planes, no padding
    };
    for (const auto& c : cases) {
        CMessError err;
        auto conv = std::make_unique<ScriptedConverter>();
        CVidDecMFTWrap dec(&err, 0, &g_ReleaseModeDebProt, std::move(conv));
        CVidFormat in;
        in.hdr.biSize = 40;
        in.hdr.biWidth = 640;
        in.hdr.biHeight = 480;
        in.hdr.biCompression = kFourCC_H264;
        CVidFormat out;
        ASSERT_TRUE(dec.InitDecoder(c.picture, &in, &out, nullptr));
        EXPECT_EQ(out.hdr.biWidth, 640);
        EXPECT_EQ(out.hdr.biHeight, 480);
        EXPECT_EQ(out.hdr.biBitCount, c.bits);
        EXPECT_EQ(out.hdr.biCompression, c.compression);
        EXPECT_EQ(out.hdr.biSizeImage, c.size);
    }
}

TEST(VidDecMFTWrapMatch, AStreamThatIsNotH264NeverReachesTheConverter)
{
    CMessError err;
    auto conv = std::make_unique<ScriptedConverter>();
    ScriptedConverter* seen = conv.get();
    CVidDecMFTWrap dec(&err, 0, &g_ReleaseModeDebProt, std::move(conv));
    CVidFormat in;
    in.hdr.biSize = 40;
    in.hdr.biWidth = 64;
    in.hdr.biHeight = 64;
    in.hdr.biCompression = MakeFourCC('M', 'J', 'P', 'G');
    CVidFormat out;
    EXPECT_FALSE(dec.InitDecoder(VidPicture::Yuy2, &in, &out, nullptr));
    EXPECT_EQ(seen->calls, 0);
}

namespace {

struct DsFixture {
    CMessError err;
    CVidFormat fmt;
    std::unique_ptr<CVidDSDec> dec;
    FrameSink sink;

    DsFixture()
    {
        fmt.hdr.biSize = 40;
        fmt.hdr.biWidth = 16;
        fmt.hdr.biHeight = 16;
        fmt.hdr.biBitCount = 24;
        dec = std::make_unique<CVidDSDec>(&err, &fmt, 0);
        // An uncompressed stream starts without a worker, which leaves the matching to us.
        EXPECT_TRUE(dec->StartDecode(&FrameSink::Callback, &sink, TempFolder(), 1));
    }
    void Records(std::vector<std::pair<int64_t, uint32_t>> framesAndSizes)
    {
        for (auto [n, size] : framesAndSizes)
            dec->PushFrameParam({n, size, double(n), 1, 1, 0});
    }
    bool Picture(int64_t stamp, int32_t length = 4, uint32_t timeResult = 0)
    {
        const uint8_t data[4] = {uint8_t(stamp / 400000 ? stamp / 400000 : stamp), 0, 0, 0};
        CVidDSDec::DecodedSample s {stamp, stamp + 1, timeResult, data, length};
        return dec->OnDecodedSample(&s);
    }
};

} // namespace

TEST(VidDSDecMatch, ARecordWithoutPictureIsRemovedWhenALaterPictureArrives)
{
    DsFixture f;
    f.Records({{1, 4}, {2, 4}, {3, 4}, {4, 4}});
    for (int64_t stamp : {1, 2, 4})
        EXPECT_TRUE(f.Picture(stamp));
    EXPECT_EQ(Pictures(f.sink), (std::vector<Delivered> {{1, 1}, {2, 2}, {4, 4}}));
    EXPECT_EQ(f.dec->FrameParamCount(), 0u);
}

// Frames stored I P B B (shown I B B P): each picture finds its own frame's record, the
// reference frame's record waits for its picture, and a frame that shows before a picture
// already out never will.
TEST(VidDSDecMatch, ReorderedPicturesTakeTheirOwnFramesRecords)
{
    struct Case {
        std::vector<int64_t> pictures;
        std::vector<Delivered> delivered;
        size_t left;
    } cases[] = {
        {{1, 3, 4, 2}, {{0, 1}, {1, 3}, {2, 4}, {3, 2}}, 0},
        {{1, 4, 2}, {{0, 1}, {2, 4}, {3, 2}}, 0}, // the first B-frame gave none
        {{1, 3}, {{0, 1}, {1, 3}}, 2},
    };
    for (const Case& c : cases) {
        DsFixture f;
        for (auto [n, time] : {std::pair<int64_t, double> {1, 0}, {2, 3}, {3, 1}, {4, 2}})
            f.dec->PushFrameParam({n, 4, time, 1, 1, 0});
        for (int64_t stamp : c.pictures)
            EXPECT_TRUE(f.Picture(stamp));
        EXPECT_EQ(Pictures(f.sink), c.delivered);
        EXPECT_EQ(f.dec->FrameParamCount(), c.left);
    }
}

TEST(VidDSDecMatch, PicturesOnTheDecodersOwnClockTakeTheRecordsInOrder)
{
    DsFixture f;
    f.Records({{1, 4}, {2, 4}, {3, 4}});
    for (int64_t stamp : {400000, 800000, 1200000})
        EXPECT_TRUE(f.Picture(stamp));
    EXPECT_EQ(Pictures(f.sink), (std::vector<Delivered> {{1, 1}, {2, 2}, {3, 3}}));
}

TEST(VidDSDecMatch, AGapRecordFollowsThePictureBeforeIt)
{
    DsFixture f;
    f.Records({{1, 4}, {2, 0}, {3, 4}});
    EXPECT_TRUE(f.Picture(1));
    EXPECT_EQ(Pictures(f.sink), (std::vector<Delivered> {{1, 1}, {2, 0}}));
    EXPECT_EQ(f.dec->FrameParamCount(), 1u);
}

TEST(VidDSDecMatch, AnEmptyOrUnstampedPictureEndsDecoding)
{
    for (auto [length, timeResult] : {std::pair {0, 0u}, std::pair {4, 0x40000u}}) {
        DsFixture f;
        f.Records({{1, 4}});
        EXPECT_FALSE(f.Picture(1, length, timeResult));
        std::lock_guard lock(f.sink.m);
        EXPECT_EQ(f.sink.aborts, 1);
        EXPECT_TRUE(f.sink.frames.empty());
    }
}

// The decoder kinds on real clips made at test time by ffmpeg: H.264 with avcC set-up data
// and as Annex B, MPEG-4 part 2 and motion JPEG, each through the selector's choice.
#include "CodecFixtures.h"
#include "StdClasses2.h"
#include "VidDecSel.h"
#include "VidDecTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <thread>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace viddectest;

namespace {

struct Clip {
    CVidFormat format;
    struct Packet {
        std::vector<uint8_t> data;
        bool key;
        double time;
    };
    std::vector<Packet> packets;
};

// The stream's format as a recording would describe it, and its packets in stored order.
bool Demux(const std::string& path, Clip& clip)
{
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0)
        return false;
    avformat_find_stream_info(ctx, nullptr);
    const AVStream* st = ctx->streams[0];
    const AVCodecParameters* par = st->codecpar;
    auto& h = clip.format.hdr;
    h.biSize = 40;
    h.biWidth = par->width;
    h.biHeight = par->height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = par->codec_id == AV_CODEC_ID_H264 ? kFourCC_H264 : par->codec_tag;
    if (par->extradata_size > 0)
        clip.format.tail.assign(par->extradata, par->extradata + par->extradata_size);
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(ctx, pkt) >= 0) {
        // The time the frame shows, as recordings keep it (with B-frames not the stored order).
        const int64_t at = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        const double t = at == AV_NOPTS_VALUE ? 0 : double(at) * av_q2d(st->time_base);
        clip.packets.push_back({{pkt->data, pkt->data + pkt->size}, (pkt->flags & AV_PKT_FLAG_KEY) != 0, t});
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&ctx);
    return !clip.packets.empty();
}

class Clips : public ::testing::Test {
protected:
    // The clips, made once per test run and shared by the suite's processes.
    static void SetUpTestSuite()
    {
        const std::string src = "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 2 ";
        const std::pair<const char*, std::string> made[] = {
            {"avcc", "-c:v libx264 -pix_fmt yuv420p -g 25 -f matroska"},
            {"annexb", "-c:v libx264 -pix_fmt yuv420p -g 25 -bf 0 -f mpegts"},
            {"mpeg4", "-c:v mpeg4 -vtag XVID -g 25 -f avi"},
            {"mjpeg", "-c:v mjpeg -pix_fmt yuvj420p -f avi"},
            {"bframes",
                "-s 64x48 -frames:v 12 -c:v libx264 -pix_fmt yuv420p -g 12 -x264-params bframes=2:b-adapt=0 -f "
                "matroska"},
        };
        for (const auto& [name, args] : made) {
            const std::string cmd = src + args;
            const std::string file = FileOf(name);
            s_dirs[name] = std::make_unique<codecfx::SharedFixtureDir>(cmd + "|" + file,
                [&](const codecfx::SharedFixtureDir& d) { return codecfx::Run(cmd + " '" + d.File(file) + "'"); });
        }
    }
    static void TearDownTestSuite() { s_dirs.clear(); }

    static std::string FileOf(const std::string& name)
    {
        static const std::map<std::string, std::string> files = {{"avcc", "avcc.mkv"}, {"annexb", "annexb.ts"},
            {"mpeg4", "mpeg4.avi"}, {"mjpeg", "mjpeg.avi"}, {"bframes", "bframes.mkv"}};
        return files.at(name);
    }
    static std::string ClipPath(const std::string& name) { return s_dirs.at(name)->File(FileOf(name)); }

    static Clip Load(const std::string& name)
    {
        Clip c;
        EXPECT_TRUE(s_dirs.at(name)->Made()) << "ffmpeg could not make " << name;
        EXPECT_TRUE(Demux(ClipPath(name), c)) << name;
        return c;
    }

    // Hands every packet to the decoder, waits until it has taken them all (or ended), and
    // stops it.
    static void Feed(
        CVidDecBase* dec, const Clip& clip, FrameSink& sink, VidFrameCallback callback = &FrameSink::Callback)
    {
        ASSERT_TRUE(dec);
        auto* mft = dynamic_cast<CVidDecMFTWrap*>(dec);
        auto* ds = dynamic_cast<CVidDSDec*>(dec);
        auto* vcm = dynamic_cast<CVidVCMDec*>(dec);
        const std::string tmp = TempFolder();
        const bool started = mft ? mft->StartDecode(callback, &sink, tmp, 2)
            : ds                 ? ds->StartDecode(callback, &sink, tmp, 2)
                                 : vcm->StartDecode(callback, &sink, tmp, 2);
        ASSERT_TRUE(started);
        for (size_t i = 0; i < clip.packets.size(); ++i) {
            const auto& p = clip.packets[i];
            structVidFrame f;
            f.pData = p.data.data();
            f.nSize = uint32_t(p.data.size());
            f.dTime = p.time;
            f.bKey = p.key;
            f.bDeliver = 1;
            f.nFilePos = i;
            ASSERT_TRUE(dec->PutFrame(&f));
        }
        // Everything taken in (or the end), then stopping ends the worker, which gives out
        // what the decoder still holds.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (dec->GetQueuedCnt() > 0 && !dec->IsEnded() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        dec->StopDecode();
    }

    static std::map<std::string, std::unique_ptr<codecfx::SharedFixtureDir>> s_dirs;
};

std::map<std::string, std::unique_ptr<codecfx::SharedFixtureDir>> Clips::s_dirs;

// The same units with four-byte lengths in place of start codes.
std::vector<uint8_t> LengthPrefixed(const std::vector<uint8_t>& annexB)
{
    std::vector<size_t> starts; // first byte of each unit
    for (size_t i = 0; i + 3 <= annexB.size(); ++i)
        if (annexB[i] == 0 && annexB[i + 1] == 0 && annexB[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 2;
        }
    std::vector<uint8_t> out;
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : annexB.size();
        while (end > starts[k] && annexB[end - 1] == 0)
            --end; // the zero before a four-byte start code
        const uint32_t len = uint32_t(end - starts[k]);
        for (int b = 3; b >= 0; --b)
            out.push_back(uint8_t(len >> (8 * b)));
        out.insert(out.end(), annexB.begin() + long(starts[k]), annexB.begin() + long(end));
    }
    return out;
}

// A picture with something in it: the test source is never one flat colour.
bool Varied(const std::vector<uint8_t>& p)
{
    return p.size() > 1 && std::any_of(p.begin(), p.end(), [&](uint8_t b) { return b != p[0]; });
}

// Keeps every picture with its record's time.
struct AllPicturesSink : FrameSink {
    static int Callback(const structVidFrame* f, void* user, CMessError* e)
    {
        auto* self = static_cast<AllPicturesSink*>(user);
        {
            std::lock_guard lock(self->m);
            if (f->pData)
                self->pictures.push_back({f->dTime, {f->pData, f->pData + f->nSize}});
        }
        return FrameSink::Callback(f, user, e);
    }
    std::vector<std::pair<double, std::vector<uint8_t>>> pictures;
};

struct PictureSink : FrameSink {
    static int Callback(const structVidFrame* f, void* user, CMessError* e)
    {
        auto* self = static_cast<PictureSink*>(user);
        {
            std::lock_guard lock(self->m);
            if (f->pData && self->first.empty())
                self->first.assign(f->pData, f->pData + f->nSize);
        }
        return FrameSink::Callback(f, user, e);
    }
    std::vector<uint8_t> first;
};

} // namespace

TEST_F(Clips, EveryKindDecodesThePicturesAtTheirSizeInBothFormats)
{
    struct Case {
        const char* clip;
        int choice;
        bool rgb;
        const char* held;
        uint16_t bits;
    } cases[] = {
        {"avcc", 4, false, "MFT", 16},
        {"avcc", 4, true, "MFT", 24},
        {"annexb", 4, false, "MFT", 16},
        {"avcc", 2, false, "DS", 16}, // kind 1: YUY2 first
        {"avcc", 2, true, "DS", 24},  // kind 4: RGB first
        {"annexb", 2, false, "DS", 16},
        {"mpeg4", 0, false, "VCM", 24},
        {"mpeg4", 2, false, "DS", 24},
        {"mjpeg", 1, false, "VCM", 24},
        {"mjpeg", 3, false, "DS", 24},
    };
    for (const Case& c : cases) {
        const Clip clip = Load(c.clip);
        CMessError err;
        CVidDecSel sel(&err, 0);
        CVidFormat decoded;
        const std::string what = std::string(c.clip) + " choice " + std::to_string(c.choice) + (c.rgb ? " rgb" : "");
        ASSERT_TRUE(sel.Open(c.choice, &clip.format, "", c.rgb, &decoded)) << what << ": " << err.GetText();
        const std::string held = sel.Vcm() ? "VCM" : sel.Ds() ? "DS" : "MFT";
        EXPECT_EQ(held, c.held) << what;
        EXPECT_EQ(decoded.hdr.biWidth, 320) << what;
        EXPECT_EQ(decoded.hdr.biHeight, 240) << what;
        EXPECT_EQ(decoded.hdr.biBitCount, c.bits) << what;
        EXPECT_EQ(decoded.hdr.biSizeImage, 320u * 240u * c.bits / 8) << what;

        PictureSink sink;
        Feed(sel.Decoder(), clip, sink, &PictureSink::Callback);
        std::lock_guard lock(sink.m);
        EXPECT_EQ(sink.aborts, 0) << what << ": " << err.FormatInfo(false, false);
        EXPECT_FALSE(err.IsError()) << what << ": " << err.GetText();
        EXPECT_EQ(sink.frames.size(), clip.packets.size()) << what;
        for (const auto& g : sink.frames)
            ASSERT_EQ(g.size, decoded.hdr.biSizeImage) << what;
        EXPECT_TRUE(Varied(sink.first)) << what;
        // Pictures go out in the order they show, each with its own frame's record.
        std::set<uint64_t> records;
        for (size_t i = 0; i < sink.frames.size(); ++i) {
            records.insert(sink.frames[i].filePos);
            if (i > 0) {
                ASSERT_GT(sink.frames[i].time, sink.frames[i - 1].time) << what << " picture " << i;
            }
        }
        EXPECT_EQ(records.size(), clip.packets.size()) << what;
    }
}

TEST_F(Clips, PicturesForTheEncoderAreDecodedOnTheWorkerAloneOthersOnFrameThreads)
{
    // The encoder's I420 comes from one codec thread (the encoder is the slower stage); the
    // pictures shown keep their frame threads.
    const unsigned processors = std::thread::hardware_concurrency();
    const struct Case {
        VidPicture picture;
        bool oneThread;
        uint32_t size;
    } cases[] = {
        {VidPicture::I420, true, 320 * 240 * 3 / 2},
        {VidPicture::Yuy2, processors < 2, 320 * 240 * 2},
    };
    const Clip clip = Load("annexb");
    for (const Case& c : cases) {
        CMessError err;
        CVidDecSel sel(&err, 0);
        CVidFormat decoded;
        ASSERT_TRUE(sel.Open(2, &clip.format, "", c.picture, &decoded)) << err.GetText();
        ASSERT_TRUE(sel.Ds());
        EXPECT_EQ(sel.Ds()->CodecThreads() == 1, c.oneThread) << sel.Ds()->CodecThreads();
        PictureSink sink;
        Feed(sel.Decoder(), clip, sink, &PictureSink::Callback);
        std::lock_guard lock(sink.m);
        EXPECT_EQ(sink.frames.size(), clip.packets.size());
        for (const auto& g : sink.frames)
            ASSERT_EQ(g.size, c.size);
        EXPECT_TRUE(Varied(sink.first));
    }
}

TEST_F(Clips, LengthPrefixedFramesWithoutSetUpDataTakeItFromTheKeyFrame)
{
    Clip clip = Load("annexb");
    clip.format.tail.clear();
    for (auto& p : clip.packets)
        p.data = LengthPrefixed(p.data);
    for (int choice : {4, 2}) {
        CMessError err;
        CVidDecSel sel(&err, 0);
        CVidFormat decoded;
        ASSERT_TRUE(sel.Open(choice, &clip.format, "", false, &decoded));
        FrameSink sink;
        Feed(sel.Decoder(), clip, sink);
        std::lock_guard lock(sink.m);
        EXPECT_EQ(sink.aborts, 0) << choice << ": " << err.GetText();
        EXPECT_EQ(sink.frames.size(), clip.packets.size()) << choice;
    }
}

// A frame cut short (a damaged recording) is refused by the codec: the decoders drop it and
// the frames that depend on it, show pictures again from the next key frame, and neither end
// nor report a failure, so the play goes on.
TEST_F(Clips, ADamagedFrameIsDroppedAndPicturesResumeAtTheNextKeyFrame)
{
    // Length-prefixed units, as recordings hold them: a cut unit no longer adds up.
    Clip clip = Load("avcc");
    constexpr size_t kDamaged = 4, kNextKey = 25;
    ASSERT_GT(clip.packets.size(), kNextKey);
    ASSERT_TRUE(clip.packets[kNextKey].key);
    clip.packets[kDamaged].data.resize(clip.packets[kDamaged].data.size() / 3);
    for (int choice : {4, 2}) {
        SCOPED_TRACE(choice == 4 ? "MFT" : "DS");
        CMessError err;
        CVidDecSel sel(&err, 0);
        CVidFormat decoded;
        ASSERT_TRUE(sel.Open(choice, &clip.format, "", false, &decoded));
        FrameSink sink;
        Feed(sel.Decoder(), clip, sink);
        std::lock_guard lock(sink.m);
        EXPECT_EQ(sink.aborts, 0) << err.GetText();
        EXPECT_FALSE(err.IsError()) << err.GetText();
        std::set<uint64_t> shown;
        for (const auto& f : sink.frames)
            shown.insert(f.filePos);
        for (size_t i = kDamaged; i < kNextKey; ++i)
            EXPECT_EQ(shown.count(i), 0u) << "frame " << i << " depends on the damaged one";
        for (size_t i = kNextKey; i < clip.packets.size(); ++i)
            EXPECT_EQ(shown.count(i), 1u) << "frame " << i;
    }
}

// The first picture as ffmpeg itself decodes and converts the same stream (the same scaler
// rule): ours is the same to the byte, in both picture formats (RGB rows bottom-up).
TEST_F(Clips, TheFirstPictureIsFfmpegsDecodeInBothFormats)
{
    const Clip clip = Load("annexb");
    const codecfx::FixtureDir own;
    for (const bool rgb : {true, false}) {
        SCOPED_TRACE(rgb ? "RGB24" : "YUY2");
        const std::string raw = own.File(rgb ? "first.bgr" : "first.yuyv");
        ASSERT_TRUE(codecfx::Run("ffmpeg -v error -y -i '" + ClipPath("annexb")
            + "' -frames:v 1 -sws_flags bilinear -f rawvideo -pix_fmt " + (rgb ? "bgr24" : "yuyv422") + " '" + raw
            + "'"));
        std::ifstream in(raw, std::ios::binary);
        const std::vector<uint8_t> want {std::istreambuf_iterator<char>(in), {}};
        ASSERT_EQ(want.size(), 320u * 240u * (rgb ? 3 : 2));
        for (int choice : {4, 2}) {
            SCOPED_TRACE(choice == 4 ? "MFT" : "DS");
            CMessError err;
            CVidDecSel sel(&err, 0);
            CVidFormat decoded;
            ASSERT_TRUE(sel.Open(choice, &clip.format, "", rgb, &decoded)) << err.GetText();
            PictureSink sink;
            Feed(sel.Decoder(), clip, sink, &PictureSink::Callback);
            std::lock_guard lock(sink.m);
            ASSERT_EQ(sink.first.size(), want.size());
            std::vector<uint8_t> got = sink.first;
            if (rgb) {
                got.clear();
                for (int y = 239; y >= 0; --y)
                    got.insert(got.end(), sink.first.begin() + y * 960, sink.first.begin() + (y + 1) * 960);
            }
            EXPECT_TRUE(got == want);
        }
    }
}

// A stream with B-frames stores its frames in another order than they show. Each picture
// comes out with the record of its own frame: its time is the frame's, and it is the
// picture ffmpeg decodes for that time (pictures took the records in stored order before).
TEST_F(Clips, BFramePicturesCarryTheRecordsOfTheirOwnFrames)
{
    const Clip clip = Load("bframes");
    ASSERT_FALSE(clip.packets.empty());
    bool reordered = false;
    for (size_t i = 1; i < clip.packets.size(); ++i)
        reordered = reordered || clip.packets[i].time < clip.packets[i - 1].time;
    ASSERT_TRUE(reordered) << "the clip holds B-frames";
    const codecfx::FixtureDir own;
    const std::string raw = own.File("all.bgr");
    ASSERT_TRUE(codecfx::Run("ffmpeg -v error -y -i '" + ClipPath("bframes")
        + "' -sws_flags bilinear -f rawvideo -pix_fmt bgr24 '" + raw + "'"));
    std::ifstream in(raw, std::ios::binary);
    const std::vector<uint8_t> all {std::istreambuf_iterator<char>(in), {}};
    constexpr size_t kRow = 64 * 3, kPicture = kRow * 48;
    ASSERT_EQ(all.size(), clip.packets.size() * kPicture);
    std::vector<double> times;
    for (const auto& p : clip.packets)
        times.push_back(p.time);
    std::sort(times.begin(), times.end());
    for (int choice : {4, 2}) {
        SCOPED_TRACE(choice == 4 ? "MFT" : "DS");
        CMessError err;
        CVidDecSel sel(&err, 0);
        CVidFormat decoded;
        ASSERT_TRUE(sel.Open(choice, &clip.format, "", true, &decoded)) << err.GetText();
        AllPicturesSink sink;
        Feed(sel.Decoder(), clip, sink, &AllPicturesSink::Callback);
        std::lock_guard lock(sink.m);
        ASSERT_EQ(sink.pictures.size(), clip.packets.size()) << err.GetText();
        for (size_t i = 0; i < sink.pictures.size(); ++i) {
            const auto& [time, bottomUp] = sink.pictures[i];
            EXPECT_DOUBLE_EQ(time, times[i]) << "picture " << i;
            ASSERT_EQ(bottomUp.size(), kPicture);
            std::vector<uint8_t> topDown;
            for (size_t y = 48; y-- > 0;)
                topDown.insert(
                    topDown.end(), bottomUp.begin() + long(y * kRow), bottomUp.begin() + long((y + 1) * kRow));
            EXPECT_TRUE(std::equal(topDown.begin(), topDown.end(), all.begin() + long(i * kPicture)))
                << "picture " << i << " at " << time;
        }
    }
}

// A drain asked for after the last frame: the worker decodes the queue, the codec gives out the
// pictures it holds back (a B-frame stream holds some), and the end record of the drain comes
// after every picture, while the decoder still runs (no stop, nothing lost).
TEST_F(Clips, ADrainGivesOutEveryPictureBeforeItsEndRecord)
{
    struct DrainSink : FrameSink {
        static int Callback(const structVidFrame* f, void* user, CMessError* e)
        {
            auto* self = static_cast<DrainSink*>(user);
            if (f->bAbort) {
                std::lock_guard lock(self->m);
                self->endKind = f->bAbort;
                self->picturesAtEnd = self->frames.size();
            }
            return FrameSink::Callback(f, user, e);
        }
        int endKind = 0;
        size_t picturesAtEnd = 0;
    };
    for (auto [name, choice] : {std::pair {"bframes", 4}, std::pair {"bframes", 2}, std::pair {"avcc", 4}}) {
        SCOPED_TRACE(std::string(name) + " choice " + std::to_string(choice));
        const Clip clip = Load(name);
        CMessError err;
        CVidDecSel sel(&err, 0);
        CVidFormat decoded;
        ASSERT_TRUE(sel.Open(choice, &clip.format, "", true, &decoded)) << err.GetText();
        CVidDecBase* dec = sel.Decoder();
        DrainSink sink;
        ASSERT_TRUE(dec->StartDecode(&DrainSink::Callback, &sink, TempFolder(), 2));
        for (size_t i = 0; i < clip.packets.size(); ++i) {
            const auto& p = clip.packets[i];
            structVidFrame f;
            f.pData = p.data.data(), f.nSize = uint32_t(p.data.size()), f.dTime = p.time, f.bKey = p.key;
            f.bDeliver = 1, f.nFilePos = i;
            ASSERT_TRUE(dec->PutFrame(&f));
        }
        dec->RequestDrain();
        ASSERT_TRUE(sink.WaitFor([&] { return sink.aborts > 0; })) << err.GetText();
        {
            std::lock_guard lock(sink.m);
            EXPECT_EQ(kEndDrained, sink.endKind);
            EXPECT_EQ(clip.packets.size(), sink.picturesAtEnd);
            EXPECT_EQ(1, sink.aborts);
        }
        EXPECT_TRUE(dec->IsRunning());
        EXPECT_FALSE(err.IsError()) << err.GetText();
        dec->StopDecode();
    }
}

TEST_F(Clips, EveryKindDecodesAgainAfterItsStop)
{
    for (auto [name, choice] : {std::pair {"avcc", 4}, std::pair {"avcc", 2}, std::pair {"mjpeg", 0}}) {
        const Clip clip = Load(name);
        CMessError err;
        CVidDecSel sel(&err, 0);
        CVidFormat decoded;
        ASSERT_TRUE(sel.Open(choice, &clip.format, "", false, &decoded));
        for (int run = 0; run < 2; ++run) {
            FrameSink sink;
            Feed(sel.Decoder(), clip, sink);
            std::lock_guard lock(sink.m);
            EXPECT_EQ(sink.frames.size(), clip.packets.size()) << name << " choice " << choice << " run " << run;
        }
    }
}

TEST_F(Clips, TheCodecManagerKindDecodesH264FromItsSetUpData)
{
    for (const char* name : {"avcc", "annexb"}) {
        const Clip clip = Load(name);
        CMessError err;
        CVidVCMDec dec(&err, 0, &clip.format, "");
        CVidFormat decoded;
        ASSERT_TRUE(dec.InitDecoder(&decoded)) << err.GetText();
        FrameSink sink;
        Feed(&dec, clip, sink);
        std::lock_guard lock(sink.m);
        EXPECT_EQ(sink.aborts, 0) << name;
        // A codec that holds frames back for reordering gives those pictures late, and the
        // last of them not at all; every picture that comes has the full size.
        EXPECT_GE(sink.frames.size(), clip.packets.size() - 4) << name;
        for (const auto& g : sink.frames)
            ASSERT_EQ(g.size, 320u * 240u * 3) << name;
    }
}

// A frame that is no picture at all is dropped like a cut one: the stream goes on without it.
TEST_F(Clips, AGarbledFrameIsDroppedAndTheStreamGoesOn)
{
    for (int choice : {0, 2}) {
        Clip clip = Load("mjpeg");
        auto& bad = clip.packets[3].data;
        std::fill(bad.begin(), bad.end(), uint8_t(0x5A));
        CMessError err;
        CVidDecSel sel(&err, 0);
        CVidFormat decoded;
        ASSERT_TRUE(sel.Open(choice, &clip.format, "", false, &decoded));
        FrameSink sink;
        Feed(sel.Decoder(), clip, sink);
        std::lock_guard lock(sink.m);
        EXPECT_EQ(sink.aborts, 0) << choice;
        EXPECT_FALSE(err.IsError()) << choice << ": " << err.GetText();
        EXPECT_EQ(sink.frames.size(), clip.packets.size() - 1) << choice;
        for (const auto& f : sink.frames)
            EXPECT_NE(f.filePos, 3u) << choice;
    }
}

TEST_F(Clips, AnUnknownCompressionNamesTheMissingCodec)
{
    CVidFormat f;
    f.hdr = {40, 320, 240, 1, 24, MakeFourCC('Q', 'Z', 'X', '9'), 0, 0, 0, 0, 0};
    CMessError err;
    CVidDecSel sel(&err, 0);
    CVidFormat decoded;
    EXPECT_FALSE(sel.Open(0, &f, "", false, &decoded));
    EXPECT_EQ(err.GetCode(), 15u);
    EXPECT_NE(err.GetText().find("\"QZX9\" video codec is not installed"), std::string::npos) << err.GetText();
    EXPECT_EQ(sel.Decoder(), nullptr);
}

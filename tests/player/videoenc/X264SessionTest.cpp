/*
 * Runs X264Session on synthetic 64x48 pictures and checks the packets it returns by unit type, key
 * flag and stamp, and in one test by decoding them with libavcodec. Picture and Params make the
 * input, EncodeAll passes the frames to Encode in order and then drains, and Headers and
 * DecodedCorners read the packets back. A session has to be opened before it encodes, and after
 * Drain it refuses pictures until it is opened again. Each test skips itself when
 * X264Session::Available() is false.
 */
#include "H264Units.h"
#include "X264Session.h"

#include "ErrDescr.h"

#include <gtest/gtest.h>

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// Both sizes are multiples of 16, so the picture is exactly 4 by 3 macroblocks and needs no
// cropping.
constexpr int kX264W = 64, kX264H = 48;
// 10,000,000 / 25 = 400,000, which must agree with the fps that Params sets. The 64-bit type also
// makes n * kTick a 64-bit product.
constexpr int64_t kTick = 400'000; // 25 fps in 100 ns units

// A picture that moves with n, so the encoder has something to code.
std::vector<uint8_t> Picture(X264Session::Input input, int n)
{
    std::vector<uint8_t> p(X264Session::PictureSize(input, kX264W, kX264H));
    // Each n shifts the whole ramp by 13: byte 0 is 0, 13, 26 for n = 0, 1, 2. As 13 is odd, a
    // picture repeats only after 256 steps.
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = uint8_t((i * 7 + size_t(n) * 13) & 0xFF);
    return p;
}

X264Session::Params Params(X264Session::Input input, int keyInterval, bool lowLatency = false)
{
    X264Session::Params p;
    p.width = kX264W;
    p.height = kX264H;
    p.fps = 25;
    p.bitRate = 200'000;
    p.keyInterval = keyInterval;
    p.lowLatency = lowLatency;
    p.input = input;
    return p;
}

// Encodes frames 0..count-1 (forced key frames in keys) and drains.
std::vector<X264Session::Packet> EncodeAll(
    X264Session& s, X264Session::Input input, int count, const std::vector<int>& keys = {})
{
    std::vector<X264Session::Packet> out;
    ErPr_ERR_DESCR d;
    for (int n = 0; n < count; ++n) {
        // The picture dies at the end of each pass, so the session cannot rely on it after Encode
        // returns.
        const auto pic = Picture(input, n);
        const bool key = std::find(keys.begin(), keys.end(), n) != keys.end();
        // EXPECT rather than ASSERT, because the fatal form needs a function that returns void.
        EXPECT_TRUE(s.Encode(pic.data(), pic.size(), n * kTick, key, out, &d)) << d.function;
    }
    // Packets the encoder still holds come out here and land behind the others in the same vector,
    // so the callers can index it by frame.
    EXPECT_TRUE(s.Drain(out, &d)) << d.function;
    return out;
}

// The parameter sets at the head of a packet (empty when it has none).
std::vector<uint8_t> Headers(const X264Session::Packet& p)
{
    std::vector<uint8_t> h;
    // Type 7 is a sequence parameter set, type 8 a picture parameter set. They are joined in
    // packet order, so two results compare equal only if the order matches too.
    for (const H264Unit& u : SplitH264Units(p.data))
        if (u.type == 7 || u.type == 8)
            h.insert(h.end(), u.bytes.begin(), u.bytes.end());
    return h;
}

class X264SessionTest : public ::testing::TestWithParam<X264Session::Input> {
protected:
    // A skip in SetUp also keeps the test body from running, so the body needs no check of its
    // own.
    void SetUp() override
    {
        if (!X264Session::Available())
            GTEST_SKIP() << "no libx264";
    }
};

TEST_P(X264SessionTest, OnePacketPerPictureWithKeysOnTheGridAndParameterSetsOnEachKey)
{
    X264Session s;
    ErPr_ERR_DESCR d;
    ASSERT_TRUE(s.Open(Params(GetParam(), 5), &d)) << d.function << " " << d.argument;
    const auto packets = EncodeAll(s, GetParam(), 12, {7});
    // Fatal, since a missing packet would shift all the later comparisons.
    ASSERT_EQ(packets.size(), 12u);
    for (size_t n = 0; n < packets.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(packets[n].stamp, int64_t(n) * kTick);
        // The forced key at 7 restarts the interval of 5: after 0 and 5 comes 7, then 7 + 5 = 12,
        // so frame 10 is no key. The last index here is 11.
        const bool wantKey = n == 0 || n == 5 || n == 7 || n == 12;
        EXPECT_EQ(packets[n].key, wantKey);
        const auto units = SplitH264Units(packets[n].data);
        ASSERT_FALSE(units.empty());
        // Type 5 is a slice of an IDR picture. The key flag has to agree with the coded data, not
        // just with the request.
        const bool idr = std::any_of(units.begin(), units.end(), [](const H264Unit& u) { return u.type == 5; });
        EXPECT_EQ(idr, wantKey);
        if (wantKey) {
            const auto sps = std::find_if(units.begin(), units.end(), [](const H264Unit& u) { return u.type == 7; });
            ASSERT_NE(sps, units.end());
            // Byte 0 is the unit's header, byte 1 the profile and byte 2 the constraint flags, so
            // three bytes are needed for the checks below.
            ASSERT_GE(sps->bytes.size(), 3u);
            EXPECT_EQ(sps->bytes[1], 66);      // baseline
            EXPECT_TRUE(sps->bytes[2] & 0x40); // constrained
            EXPECT_TRUE(std::any_of(units.begin(), units.end(), [](const H264Unit& u) { return u.type == 8; }));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, X264SessionTest,
    ::testing::Values(X264Session::Input::Yuy2, X264Session::Input::Rgb24BottomUp, X264Session::Input::Yuv420p));

TEST(X264Session, OpensTwiceAndAgainAfterDrainingWithTheSameParameterSets)
{
    if (!X264Session::Available())
        GTEST_SKIP() << "no libx264";
    X264Session s;
    ErPr_ERR_DESCR d;
    const auto p = Params(X264Session::Input::Yuy2, 10);
    ASSERT_TRUE(s.Open(p, &d));
    // A second Open with nothing encoded or drained in between has to succeed as well.
    ASSERT_TRUE(s.Open(p, &d)) << d.function;
    const auto first = EncodeAll(s, p.input, 3);
    ASSERT_TRUE(s.IsDrained());
    ASSERT_TRUE(s.Open(p, &d)) << d.function;
    const auto second = EncodeAll(s, p.input, 3);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    // Without this check two packets that both lack parameter sets would compare as equal below.
    EXPECT_FALSE(Headers(first[0]).empty());
    EXPECT_EQ(Headers(first[0]), Headers(second[0]));
}

// The luma of the decoded first packet's top-left and bottom-left corners.
std::pair<int, int> DecodedCorners(const X264Session::Packet& p)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    // Stays at -1 when any step fails. The caller's lower limit on the top corner then fails the
    // test.
    std::pair<int, int> corners {-1, -1};
    if (ctx && pkt && f && avcodec_open2(ctx, codec, nullptr) == 0 && av_new_packet(pkt, int(p.data.size())) == 0) {
        std::memcpy(pkt->data, p.data.data(), p.data.size());
        // The null packet starts draining, so the decoder hands out its single picture instead of
        // waiting for more input.
        if (avcodec_send_packet(ctx, pkt) == 0 && avcodec_send_packet(ctx, nullptr) == 0
            && avcodec_receive_frame(ctx, f) == 0)
            corners = {f->data[0][0], f->data[0][size_t(f->linesize[0]) * (f->height - 1)]};
    }
    // These calls accept a null pointer, so one exit path serves however far the setup got.
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return corners;
}

TEST(X264Session, KeepsEachInputTheRightWayUpAndDoneWithOnceEncodeReturns)
{
    if (!X264Session::Available())
        GTEST_SKIP() << "no libx264";
    // The top half white, the bottom half black, in each format's own row order.
    struct Case {
        X264Session::Input input;
        std::vector<uint8_t> picture;
    } cases[]
        = {{X264Session::Input::Yuy2, {}}, {X264Session::Input::Rgb24BottomUp, {}}, {X264Session::Input::Yuv420p, {}}};
    for (Case& c : cases) {
        const bool planar = c.input == X264Session::Input::Yuv420p;
        // For the planar format PictureSize would count chroma too, while a luma row is just one
        // byte per pixel.
        const size_t row = planar ? kX264W : X264Session::PictureSize(c.input, kX264W, 1);
        c.picture.assign(X264Session::PictureSize(c.input, kX264W, kX264H), 0);
        for (int y = 0; y < kX264H / 2; ++y) {
            // Bottom-up rows are stored last first: y = 0 goes to memory row 47 and y = 23 to row
            // 24, so the white half fills the end of the buffer.
            const int memRow = c.input == X264Session::Input::Rgb24BottomUp ? kX264H - 1 - y : y;
            std::memset(c.picture.data() + row * size_t(memRow), 0xFF, row);
        }
        // YUY2 stores Y U Y V, so chroma sits at the odd offsets. The white half keeps 0xFF there,
        // which does no harm because only luma is checked.
        if (c.input == X264Session::Input::Yuy2)
            for (size_t i = row * (kX264H / 2) + 1; i < c.picture.size(); i += 2)
                c.picture[i] = 0x80; // black: neutral chroma
        if (planar)
            std::fill(c.picture.begin() + kX264W * kX264H, c.picture.end(), 0x80); // neutral chroma
    }
    // The planes of yuv420p go to libx264 without a copy of ours: the picture is overwritten
    // as soon as Encode returns, as the export reuses its buffer, with and without the
    // encoder's look-ahead.
    for (const bool lowLatency : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(int(c.input));
            SCOPED_TRACE(lowLatency);
            X264Session s;
            ErPr_ERR_DESCR d;
            ASSERT_TRUE(s.Open(Params(c.input, 0, lowLatency), &d));
            std::vector<X264Session::Packet> out;
            // A copy, because the case's own picture is needed again in the second low-latency
            // setting.
            std::vector<uint8_t> picture = c.picture;
            ASSERT_TRUE(s.Encode(picture.data(), picture.size(), 0, false, out, &d)) << d.function << d.argument;
            // Zeroed before it is released, since freed memory could still hold the old picture
            // and hide a late read.
            std::fill(picture.begin(), picture.end(), 0);
            picture.clear();
            picture.shrink_to_fit();
            ASSERT_TRUE(s.Drain(out, &d));
            ASSERT_EQ(out.size(), 1u);
            const auto [top, bottom] = DecodedCorners(out[0]);
            // Video-range white is 235 and black 16, so the limits leave room for coding loss. An
            // upside-down picture would fail both.
            EXPECT_GT(top, 200);
            EXPECT_LT(bottom, 40);
        }
}

TEST(X264Session, LowLatencyGivesEachPacketAtOnce)
{
    if (!X264Session::Available())
        GTEST_SKIP() << "no libx264";
    X264Session s;
    ErPr_ERR_DESCR d;
    const auto p = Params(X264Session::Input::Yuy2, 0, true);
    ASSERT_TRUE(s.Open(p, &d));
    for (int n = 0; n < 4; ++n) {
        // A new vector for each picture: the one packet found must come from this very call, with
        // no Drain to push it out.
        std::vector<X264Session::Packet> out;
        const auto pic = Picture(p.input, n);
        ASSERT_TRUE(s.Encode(pic.data(), pic.size(), n * kTick, false, out, &d));
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].stamp, n * kTick);
    }
}

TEST(X264Session, RefusesBadParametersAndPictures)
{
    if (!X264Session::Available())
        GTEST_SKIP() << "no libx264";
    struct Case {
        const char* what;
        void (*change)(X264Session::Params&);
    } const cases[] = {
        {"odd width", [](X264Session::Params& p) { p.width = 63; }},
        {"zero height", [](X264Session::Params& p) { p.height = 0; }},
        {"no bit rate", [](X264Session::Params& p) { p.bitRate = 0; }},
        {"no frame rate", [](X264Session::Params& p) { p.fps = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from parameters that Open accepts and changes one field, so a refusal can be put
        // down to that field.
        auto p = Params(X264Session::Input::Yuy2, 0);
        c.change(p);
        X264Session s;
        ErPr_ERR_DESCR d;
        EXPECT_FALSE(s.Open(p, &d));
        EXPECT_EQ(d.kind, uint32_t(ERPR_KIND_FFMPEG));
        EXPECT_FALSE(s.IsOpen());
    }
    X264Session s;
    ErPr_ERR_DESCR d;
    std::vector<X264Session::Packet> out;
    const auto pic = Picture(X264Session::Input::Yuy2, 0);
    EXPECT_FALSE(s.Encode(pic.data(), pic.size(), 0, false, out, &d)); // not open
    ASSERT_TRUE(s.Open(Params(X264Session::Input::Yuy2, 0), &d));
    // One byte short of the size that PictureSize gives.
    EXPECT_FALSE(s.Encode(pic.data(), pic.size() - 1, 0, false, out, &d));
    // Draining a session that took no picture succeeds and adds no packet, as the last check
    // confirms.
    ASSERT_TRUE(s.Drain(out, &d));
    EXPECT_FALSE(s.Encode(pic.data(), pic.size(), 0, false, out, &d)); // drained
    EXPECT_TRUE(out.empty());
}

} // namespace

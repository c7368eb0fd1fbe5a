/*
 * Runs CVidVCMEnc with several codecs and checks key frame placement, decodable output, direct
 * I420 input and refusals. An encoder is used in the order OpenEncoder with a four-character code,
 * GetOutFormat to derive the output header from the input header, StartEncode with both, then
 * EncodeFrame for one picture at a time. Results are checked from outside the class, by ffprobe or
 * by a libavcodec decoder. Codecs that the libavcodec build lacks are passed over in the tables
 * that ask IsSupported.
 */
#include "VideoEncFixtures.h"
#include "VidVCMEnc.h"

#include "MessError.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

constexpr int kVcmW = 64, kVcmH = 48;

// The array of five takes just four characters and the terminator, so a literal of another length
// does not compile. The casts to uint8_t keep a character above 127 from spreading its sign into
// the higher bytes.
constexpr uint32_t Fcc(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16
        | uint32_t(uint8_t(s[3])) << 24;
}

// The same packing for text known only at run time. The length is not checked, so the caller must
// pass at least four characters.
uint32_t FccText(const char* s)
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16
        | uint32_t(uint8_t(s[3])) << 24;
}

// The positive height means bottom-up rows, which is how Rgb24Picture stores them.
BmiBytes Rgb24Format(int w, int h)
{
    return CBitmapInfo::Create(hvk::platform::BI_RGB, w, h, 24);
}

// Opens, starts and encodes frames at the times (seconds); the key flags in order.
std::vector<bool> KeysAt(uint32_t handler, uint32_t keySec, const std::vector<double>& seconds, vefx::Bytes* stream)
{
    CMessError err;
    CVidVCMEnc enc(&err, 1);
    const BmiBytes in = Rgb24Format(kVcmW, kVcmH);
    BmiBytes out;
    std::vector<bool> keys;
    EXPECT_TRUE(enc.OpenEncoder(handler));
    EXPECT_TRUE(enc.GetOutFormat(in, out)) << err.GetInfoText();
    // The last argument is the quality in percent.
    EXPECT_TRUE(enc.StartEncode(in, out, keySec, 75)) << err.GetInfoText();
    for (size_t n = 0; n < seconds.size(); ++n) {
        const auto pic = vefx::Rgb24Picture(kVcmW, kVcmH, int(n));
        const uint8_t* data = nullptr;
        uint32_t len = 0;
        bool key = false;
        // Seconds become units of 100 ns. Adding 0.5 rounds to the nearest unit, since a product
        // such as 8.6 x 1e7 may fall just below the whole number and would be cut down.
        EXPECT_TRUE(enc.EncodeFrame(pic.data(), pic.size(), int64_t(seconds[n] * 1e7 + 0.5), &data, &len, &key))
            << err.GetInfoText();
        // One picture in gives one frame out at once, so the flags line up with the times by
        // index.
        EXPECT_GT(len, 0u);
        keys.push_back(key);
        if (stream)
            stream->insert(stream->end(), data, data + len);
    }
    return keys;
}

// The results are copies of entries in the given times, so they can be compared with the expected
// doubles exactly.
std::vector<double> Seconds(std::vector<bool> keys, const std::vector<double>& times)
{
    std::vector<double> out;
    for (size_t n = 0; n < keys.size(); ++n)
        if (keys[n])
            out.push_back(times[n]);
    return out;
}

TEST(VidVCMEnc, ForcesKeyFramesOnTheTimeGrid)
{
    // With a key every 2 seconds, the frame at exactly 2.0 is not yet a key but the one at 2.5 is.
    // The next comes at 4.5 and not at 5, so the wait is counted from the grid point 2 and not
    // from the late key. After the gap the count starts anew at 6: 6.5 is no key, and 8.6 is the
    // first frame past 8.
    struct Case {
        const char* what;
        std::vector<double> times;
        std::vector<double> keys;
    };
    std::vector<double> everyHalf;
    // 19 frames cover 0 to 9 seconds, and multiples of 0.5 have no rounding error in a double.
    for (int n = 0; n < 19; ++n)
        everyHalf.push_back(n * 0.5);
    const Case cases[] = {
        {"every 0.5 s", everyHalf, {0, 2.5, 4.5, 6.5, 8.5}},
        {"a gap restarts the grid", {0, 0.5, 1, 6, 6.5, 7, 8.6}, {0, 6, 8.6}},
    };
    for (const Case& c : cases) {
        vefx::Bytes stream;
        const auto keys = KeysAt(Fcc("XVID"), 2, c.times, &stream);
        EXPECT_EQ(Seconds(keys, c.times), c.keys) << c.what;
        // An independent reader sees the same key frames.
        vefx::ScratchDir dir;
        // The frames are written one after another as a bare elementary stream, which is why
        // ffprobe is told the format with -f m4v.
        vefx::WriteAll(dir.File("v.m4v"), stream);
        const std::string probed
            = vefx::Capture("ffprobe -v error -f m4v -show_entries frame=key_frame -of compact " + dir.File("v.m4v"));
        std::vector<bool> probedKeys;
        for (size_t at = probed.find("key_frame="); at != std::string::npos; at = probed.find("key_frame=", at + 1))
            probedKeys.push_back(probed.compare(at + 10, 1, "1") == 0);
        EXPECT_EQ(probedKeys, keys) << c.what;
    }
}

TEST(VidVCMEnc, EachSupportedCodecEncodesFramesItsDecoderReads)
{
    // Several codes may share a decoder. The code itself is handed on as the codec tag, so the
    // decoder knows which variant it reads.
    struct Case {
        const char* fourcc;
        AVCodecID decoder;
    } const cases[] = {
        {"MJPG", AV_CODEC_ID_MJPEG},
        {"XVID", AV_CODEC_ID_MPEG4},
        {"DX50", AV_CODEC_ID_MPEG4},
        {"DIV3", AV_CODEC_ID_MSMPEG4V3},
        {"WMV1", AV_CODEC_ID_WMV1},
        {"WMV2", AV_CODEC_ID_WMV2},
        {"H264", AV_CODEC_ID_H264},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fourcc);
        const uint32_t handler = FccText(c.fourcc);
        if (!CVidVCMEnc::IsSupported(handler))
            continue; // the library was built without that encoder
        CMessError err;
        CVidVCMEnc enc(&err, 2);
        const BmiBytes in = Rgb24Format(kVcmW, kVcmH);
        BmiBytes out;
        ASSERT_TRUE(enc.OpenEncoder(handler));
        ASSERT_TRUE(enc.GetOutFormat(in, out)) << err.GetInfoText();
        EXPECT_EQ(CBitmapInfo::Read(out).biCompression, handler);
        ASSERT_TRUE(enc.StartEncode(in, out, 1, 75)) << err.GetInfoText();
        // The quality of 75 percent appears here on a scale of 10,000.
        EXPECT_EQ(enc.GetVcmQuality(), 7500);
        const auto pic = vefx::Rgb24Picture(kVcmW, kVcmH, 0);
        const uint8_t* data = nullptr;
        uint32_t len = 0;
        bool key = false;
        ASSERT_TRUE(enc.EncodeFrame(pic.data(), pic.size(), 0, &data, &len, &key)) << err.GetInfoText();
        // The first frame has nothing to refer to, so it must be a key and decode alone.
        EXPECT_TRUE(key);
        ASSERT_GT(len, 0u);
        EXPECT_TRUE(vefx::DecodesToPicture(c.decoder, handler, data, len, kVcmW, kVcmH));
    }
}

// The luma plane of the first picture the data decodes to, rows without padding (empty when
// it does not decode).
vefx::Bytes DecodedLuma(AVCodecID id, uint32_t tag, const uint8_t* data, uint32_t size)
{
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    vefx::Bytes luma;
    if (ctx && pkt && f) {
        // The size and tag are set before the open, as a bare frame has no container to supply
        // them.
        ctx->width = kVcmW, ctx->height = kVcmH, ctx->codec_tag = tag;
        // av_new_packet adds the zeroed padding that libavcodec needs behind the data. The
        // caller's buffer may lack it, hence the copy.
        if (avcodec_open2(ctx, codec, nullptr) == 0 && av_new_packet(pkt, int(size)) == 0) {
            std::copy(data, data + size, pkt->data);
            // The null packet ends the stream, so a decoder that holds pictures back hands this
            // one out.
            if (avcodec_send_packet(ctx, pkt) == 0 && avcodec_send_packet(ctx, nullptr) == 0
                && avcodec_receive_frame(ctx, f) == 0 && f->width == kVcmW && f->height == kVcmH)
                for (int y = 0; y < kVcmH; ++y)
                    luma.insert(luma.end(), f->data[0] + y * f->linesize[0], f->data[0] + y * f->linesize[0] + kVcmW);
        }
    }
    // These free functions accept null pointers, so the path on which an allocation failed ends
    // here too.
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return luma;
}

// A decoder's I420 planes go to the codecs that encode 4:2:0 as they are (the picture the
// right way up, top half white, bottom half black); motion JPEG's full-range pictures keep
// the bitmap road.
TEST(VidVCMEnc, CodecsOf420TakeADecodersPlanesAsTheyAre)
{
    struct Case {
        const char* fourcc;
        AVCodecID decoder;
        bool takes;
    } const cases[] = {
        {"MJPG", AV_CODEC_ID_MJPEG, false},
        {"XVID", AV_CODEC_ID_MPEG4, true},
        {"DIV3", AV_CODEC_ID_MSMPEG4V3, true},
        {"WMV1", AV_CODEC_ID_WMV1, true},
        {"H264", AV_CODEC_ID_H264, true},
    };
    const BmiBytes in = CBitmapInfo::Create(Fcc("I420"), kVcmW, kVcmH, 12);
    // I420 at 64 x 48 is 3,072 luma bytes and then 1,536 chroma bytes, 4,608 together. The fill
    // with 128 leaves the chroma neutral grey.
    vefx::Bytes pic(size_t(kVcmW * kVcmH * 3 / 2), 128);
    // The first 1,536 bytes are the upper 24 luma rows, in video-range white (235). The next 1,536
    // are video-range black (16).
    std::fill(pic.begin(), pic.begin() + kVcmW * kVcmH / 2, 235);
    std::fill(pic.begin() + kVcmW * kVcmH / 2, pic.begin() + kVcmW * kVcmH, 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fourcc);
        const uint32_t handler = FccText(c.fourcc);
        if (!CVidVCMEnc::IsSupported(handler))
            continue; // the library was built without that encoder
        // Asked before the skip below, so the codec that must say no is tested as well.
        EXPECT_EQ(CVidVCMEnc::TakesI420(handler), c.takes);
        if (!c.takes)
            continue;
        CMessError err;
        CVidVCMEnc enc(&err, 5);
        BmiBytes out;
        ASSERT_TRUE(enc.OpenEncoder(handler));
        ASSERT_TRUE(enc.GetOutFormat(in, out)) << err.GetInfoText();
        ASSERT_TRUE(enc.StartEncode(in, out, 1, 75)) << err.GetInfoText();
        const uint8_t* data = nullptr;
        uint32_t len = 0;
        bool key = false;
        // The refused picture must not spoil the encoder: the next call passes the full one at the
        // same time and has to succeed.
        EXPECT_FALSE(enc.EncodeFrame(pic.data(), pic.size() - 1, 0, &data, &len, &key)) << "a picture cut short";
        ASSERT_TRUE(enc.EncodeFrame(pic.data(), pic.size(), 0, &data, &len, &key)) << err.GetInfoText();
        ASSERT_GT(len, 0u);
        const vefx::Bytes luma = DecodedLuma(c.decoder, handler, data, len);
        ASSERT_EQ(luma.size(), size_t(kVcmW * kVcmH));
        // Row 4 must be bright and row 44 dark. A picture turned upside down would fail both
        // checks, and the wide limits leave room for coding loss.
        EXPECT_GT(luma[size_t(kVcmW * 4 + 8)], 200);
        EXPECT_LT(luma[size_t(kVcmW * (kVcmH - 4) + 8)], 40);
    }
}

TEST(VidVCMEnc, AnUnknownCodecFailsAsNotInstalled)
{
    for (const char* fourcc : {"ABCD", "cvid", "IV50"}) {
        CMessError err;
        CVidVCMEnc enc(&err, 3);
        EXPECT_FALSE(enc.OpenEncoder(FccText(fourcc))) << fourcc;
        EXPECT_EQ(err.GetCode(), 15u);
        // OpenEncoder sets the code. The message that names the codec is written by this separate
        // static call.
        CVidVCMEnc::SetNotInstalledText(&err, FccText(fourcc));
        EXPECT_NE(err.GetText().find("video codec is not installed or it is disabled"), std::string::npos);
        EXPECT_NE(err.GetText().find(fourcc), std::string::npos);
    }
}

TEST(VidVCMEnc, RefusesAShortFrame)
{
    CMessError err;
    CVidVCMEnc enc(&err, 4);
    const BmiBytes in = Rgb24Format(kVcmW, kVcmH);
    BmiBytes out;
    ASSERT_TRUE(enc.OpenEncoder(Fcc("MJPG")));
    ASSERT_TRUE(enc.GetOutFormat(in, out));
    ASSERT_TRUE(enc.StartEncode(in, out, 1, 50));
    const auto pic = vefx::Rgb24Picture(kVcmW, kVcmH, 0);
    // One byte less than 192 x 48 = 9,216. The outputs may be null here because no data is
    // expected.
    EXPECT_FALSE(enc.EncodeFrame(pic.data(), pic.size() - 1, 0, nullptr, nullptr, nullptr));
    EXPECT_TRUE(err.IsError());
}

} // namespace

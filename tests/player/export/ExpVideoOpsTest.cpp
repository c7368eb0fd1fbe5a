/*
 * Checks three helpers of the video export on hand-made input: the comparison of a stored sequence
 * head with a frame's parameter sets, the reading of a frame's extension record by recording
 * version, and the per-frame encode and resample steps. The step tests hand one synthetic bitmap
 * to a step object, which works through encoders, a converter or a resampler that the test sets up
 * and keeps alive. Results come back through pointers and sizes, failures through the shared error
 * object.
 */
#include "ExpCadrExt.h"
#include "ExpSeqHead.h"
#include "ExpVideoFrameSteps.h"

#include "MessError.h"
#include "PixConv.h"
#include "VidMTEncH264.h"
#include "VidVCMEnc.h"
#include "VideoResampler.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ExpSeqHead, ComparesTheFramesParameterSets)
{
    // The stored head holds the two units back to back without start codes, while the frames carry
    // them in both the 4-byte and the 3-byte form.
    Exp::_SeqHead head;
    head.data = {0x67, 1, 2, 3, 0x68, 9};
    const Bytes sps = {0, 0, 0, 1, 0x67, 1, 2, 3}, pps = {0, 0, 1, 0x68, 9}, aud = {0, 0, 1, 0x09, 0xF0},
                sei = {0, 0, 1, 0x06, 5}, idr = {0, 0, 1, 0x65, 7, 7};
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    struct Case {
        const char* what;
        Bytes frame;
        bool equal;
    } const cases[] = {
        {"sps, pps, slice", cat({sps, pps, idr}), true},
        {"other units between them", cat({sps, sei, pps, idr}), true},
        {"a delimiter before the sps", cat({aud, sps, pps, idr}), false},
        {"another pps", cat({sps, {0, 0, 1, 0x68, 8}, idr}), false},
        {"another sps", cat({{0, 0, 1, 0x67, 1, 2, 4}, pps, idr}), false},
        {"no pps", cat({sps, idr}), false},
        {"a slice only", idr, false},
        {"no unit", {1, 2, 3}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(head.IsEqual(c.frame.data(), uint32_t(c.frame.size())), c.equal) << c.what;
    // The flag outranks the bytes: this is the same frame that matched in the first case.
    head.neverEqual = true;
    const Bytes good = cat({sps, pps, idr});
    EXPECT_FALSE(head.IsEqual(good.data(), uint32_t(good.size())));

    Exp::_SeqHeadList list;
    list.Init(3);
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_TRUE(list.heads[2].data.empty());
}

TEST(ExpCadrExt, FieldsFollowTheRecordingVersion)
{
    // Each newer version reads further into the same bytes: flag2 from byte 1, the stream from
    // byte 2, then the correction as little-endian 0xFFFE, which is -2 signed.
    const uint8_t record[] = {1, 2, 3, 0xFE, 0xFF}; // time correction -2 ms
    struct Case {
        int version;
        uint8_t flag2, stream;
        int16_t corr;
    } const cases[] = {{400, 0, 0, 0}, {500, 2, 0, 0}, {1000, 2, 3, 0}, {1700, 2, 3, -2}};
    for (const Case& c : cases) {
        Exp::_CadrExt ext;
        // A leftover value shows that versions without a stream field set it to 0 instead of
        // leaving it alone.
        ext.stream = 99;
        GetCadrExt(ext, record, c.version);
        EXPECT_EQ(ext.key, 1) << c.version;
        EXPECT_EQ(ext.flag2, c.flag2) << c.version;
        EXPECT_EQ(ext.stream, c.stream) << c.version;
        EXPECT_EQ(ext.timeCorrMs, c.corr) << c.version;
    }
    Exp::_CadrExt untouched;
    untouched.stream = 7;
    GetCadrExt(untouched, nullptr, 1700);
    EXPECT_EQ(untouched.stream, 7);
}

Bytes Rgb(int w, int h)
{
    // Rows are padded to a multiple of 4 bytes, as bitmaps need. At 64 pixels a row is 192 bytes
    // already, so 48 rows make 9216.
    Bytes p(((size_t(w) * 3 + 3) & ~size_t(3)) * size_t(h));
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = uint8_t(i * 5);
    return p;
}

TEST(ExpVideoFrameSteps, EncodesThroughEitherEncoderOrPassesThrough)
{
    CMessError err;
    CExpVideoFrameSteps steps(&err);
    const Bytes frame = Rgb(64, 48);
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    bool key = false;
    // With no encoder set, the output points into the caller's own buffer, so that buffer must
    // outlive it.
    ASSERT_TRUE(steps.EncodeVideoFrame(frame.data(), uint32_t(frame.size()), true, 0, &data, &size, &key));
    EXPECT_EQ(data, frame.data());
    EXPECT_EQ(size, frame.size());
    EXPECT_TRUE(key);

    const BmiBytes in = CBitmapInfo::Create(0, 64, 48, 24);
    CVidVCMEnc vcm(&err);
    BmiBytes out;
    ASSERT_TRUE(vcm.OpenEncoder(0x47504A4D)); // "MJPG"
    ASSERT_TRUE(vcm.GetOutFormat(in, out));
    ASSERT_TRUE(vcm.StartEncode(in, out, 1, 80));
    steps.SetEncoders(&vcm, nullptr, nullptr);
    ASSERT_TRUE(steps.EncodeVideoFrame(frame.data(), uint32_t(frame.size()), false, 0.5, &data, &size, &key));
    EXPECT_GT(size, 0u);
    EXPECT_TRUE(key);
    EXPECT_EQ(data[0], 0xFF); // a JPEG picture
    EXPECT_EQ(data[1], 0xD8);

    if (!X264Session::Available())
        return;
    // RGB24 frames reach the H.264 encoder as YUY2 through the converter.
    CPixConv conv;
    BmiBytes yuy2;
    const CBitmapInfo::Header ih = CBitmapInfo::Read(in);
    // The converter fills in the YUY2 header the encoder is then opened with; the step itself is
    // still given the RGB24 frame.
    ASSERT_TRUE(conv.InitToYuy2(&ih, &yuy2));
    CVidMTEncH264 h264(&err);
    const CBitmapInfo::Header yh = CBitmapInfo::Read(yuy2);
    ASSERT_TRUE(h264.OpenMTLib());
    ASSERT_TRUE(h264.InitMTEncH264(&yh, nullptr, 25, false, nullptr));
    ASSERT_TRUE(h264.StartEncode());
    steps.SetEncoders(nullptr, &h264, &conv);
    ASSERT_TRUE(steps.EncodeVideoFrame(frame.data(), uint32_t(frame.size()), false, 0, &data, &size, &key));
    EXPECT_GT(size, 0u);
    EXPECT_TRUE(key);

    // A failing frame carries the step's site code.
    steps.SetEncoders(&vcm, nullptr, nullptr);
    // Three bytes stand in for a 9216-byte frame, so the encoder that worked above must now
    // refuse.
    EXPECT_FALSE(steps.EncodeVideoFrame(frame.data(), 3, false, 1, &data, &size, &key));
    EXPECT_NE(err.GetPoint().find("XTN4X8JMN1HPTGR"), std::string::npos) << err.GetPoint();
}

TEST(ExpVideoFrameSteps, ResamplesInPlaceOfTheFrame)
{
    CMessError err;
    CExpVideoFrameSteps steps(&err);
    const Bytes frame = Rgb(640, 360);
    const uint8_t* p = frame.data();
    uint32_t size = uint32_t(frame.size());
    CMediaSampleData* sample = nullptr;
    // Without a resampler the frame pointer stays as it was.
    ASSERT_TRUE(steps.ResampleVideoFrame(nullptr, p, size, &sample));
    EXPECT_EQ(p, frame.data());

    VideoResampler r;
    ErPr_ERR_DESCR d;
    ASSERT_TRUE(r.InitVideoResampler(nullptr, CBitmapInfo::Create(0, 640, 360, 24), 320, 240, 0, false, &d));
    ASSERT_TRUE(steps.ResampleVideoFrame(&r, p, size, &sample));
    ASSERT_NE(sample, nullptr);
    // The call replaced both pointer and size: 320 pixels of 3 bytes are 960 per row, with no
    // padding, and 240 rows make 230400.
    EXPECT_EQ(size, 320u * 3 * 240);
    EXPECT_EQ(p, sample->bytes);
    // The caller owns the sample, and p points into it, so p must not be used after this; the next
    // call starts from fresh variables.
    sample->Release();

    const uint8_t* shortFrame = frame.data();
    uint32_t shortSize = 10;
    EXPECT_FALSE(steps.ResampleVideoFrame(&r, shortFrame, shortSize, &sample));
    EXPECT_EQ(err.GetCode(), 87u);
    EXPECT_NE(err.GetPoint().find("9YLKMQR6I0467AA"), std::string::npos);
}

} // namespace

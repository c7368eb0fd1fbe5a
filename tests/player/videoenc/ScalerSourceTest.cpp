// The encoders hand the pictures they are given to the scaler, which reads past the end of the
// last row it reads: a picture whose last byte lies against a page the process may not read is
// encoded all the same, by the libx264 session and by each codec of the export's encoder, from
// bottom-up BGR24 and from YUY2 at the sizes where the scaler overran a frame.
#include "GuardedBuffer.h"
#include "ScalerSource.h"
#include "VidVCMEnc.h"
#include "X264Session.h"

#include "ErrDescr.h"
#include "MessError.h"

#include <gtest/gtest.h>

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

constexpr uint32_t kScalerYuy2 = 0x32595559;

struct ScalerCase {
    const char* name;
    int width, height;
    bool yuy2;
};

const ScalerCase kScalerCases[] = {
    {"BGR24 640x480", 640, 480, false},
    {"BGR24 1280x720", 1280, 720, false},
    {"BGR24 1920x1080", 1920, 1080, false},
    {"YUY2 854x480", 854, 480, true},
    {"YUY2 1366x768", 1366, 768, true},
};

BmiBytes ScalerInFormat(const ScalerCase& c)
{
    return c.yuy2 ? CBitmapInfo::Create(kScalerYuy2, c.width, c.height, 16)
                  : CBitmapInfo::Create(hvk::platform::BI_RGB, c.width, c.height, 24);
}

TEST(ScalerSource, APictureIsHandedOnWithZeroedPaddingBehindIt)
{
    CScalerSource src;
    const uint8_t big[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    (void)src.Padded(big, sizeof big); // what an earlier picture left behind
    const uint8_t pic[3] = {1, 2, 3};
    const uint8_t* p = src.Padded(pic, sizeof pic);
    EXPECT_EQ(std::memcmp(p, pic, sizeof pic), 0);
    for (size_t i = sizeof pic; i < sizeof pic + AV_INPUT_BUFFER_PADDING_SIZE; ++i)
        EXPECT_EQ(p[i], 0) << i;
}

TEST(ScalerSource, TheLibx264SessionEncodesAPictureAgainstAProtectedPage)
{
    if (!X264Session::Available())
        GTEST_SKIP() << "no libx264";
    for (const ScalerCase& c : kScalerCases) {
        SCOPED_TRACE(c.name);
        X264Session::Params p;
        p.width = c.width;
        p.height = c.height;
        p.fps = 25;
        p.bitRate = 500'000;
        p.keyInterval = 25;
        p.lowLatency = true;
        p.input = c.yuy2 ? X264Session::Input::Yuy2 : X264Session::Input::Rgb24BottomUp;
        X264Session s;
        ErPr_ERR_DESCR d;
        ASSERT_TRUE(s.Open(p, &d)) << d.function << " " << d.argument;
        const size_t n = X264Session::PictureSize(p.input, c.width, c.height);
        GuardedBuffer buf(n);
        std::vector<X264Session::Packet> out;
        ASSERT_TRUE(s.Encode(buf.Data(), n, 0, true, out, &d)) << d.function;
        ASSERT_TRUE(s.Drain(out, &d)) << d.function;
        EXPECT_EQ(out.size(), 1u);
    }
}

TEST(ScalerSource, TheExportEncoderEncodesAPictureAgainstAProtectedPage)
{
    const uint32_t mjpg = 0x47504A4D, xvid = 0x44495658;
    for (const uint32_t handler : {mjpg, xvid}) {
        if (!CVidVCMEnc::IsSupported(handler))
            continue;
        for (const ScalerCase& c : kScalerCases) {
            SCOPED_TRACE(c.name);
            CMessError err;
            CVidVCMEnc enc(&err, 1);
            const BmiBytes in = ScalerInFormat(c);
            BmiBytes out;
            ASSERT_TRUE(enc.OpenEncoder(handler));
            ASSERT_TRUE(enc.GetOutFormat(in, out)) << err.GetInfoText();
            ASSERT_TRUE(enc.StartEncode(in, out, 1, 75)) << err.GetInfoText();
            const CBitmapInfo::Header h = CBitmapInfo::Read(in);
            const size_t n = size_t(CBitmapInfo::GetImageSize(&h));
            GuardedBuffer buf(n);
            const uint8_t* data = nullptr;
            uint32_t len = 0;
            bool key = false;
            ASSERT_TRUE(enc.EncodeFrame(buf.Data(), n, 0, &data, &len, &key)) << err.GetInfoText();
            EXPECT_GT(len, 0u);
        }
    }
}

} // namespace

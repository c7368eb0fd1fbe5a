/*
 * Checks a stream's video output from Init through decoding, pausing and showing, with surfaces
 * that need no window and decoders whose success or failure the test picks. Raw streams hand their
 * blocks straight to the sink, while compressed ones open through the decoder selector, which
 * tries the codec-manager decoder and falls back to the filter-graph one. Errors from the output
 * and its decoders meet in the fixture's one error object, so several tests look at what an open
 * leaves there. The surface factory is registered globally and has to be in place before an
 * output's Init.
 */
#include "Tarnlib/Include/UiToolkit/CommandIds.h"
#include "player/video/NullSurface.h"
#include "GraphPlay.h"
#include "MessError.h"
#include "VideoTestApp.h"
#include "WorkVPlay.h"
#include "ReleaseModeDebug.h"

#include <gtest/gtest.h>

#include <atomic>
#include <tuple>
#include <vector>

namespace {

using videotest::NullFactory;

// Writes the colour count into bytes 32 to 35 of the 40-byte bitmap header, lowest byte first. Up
// to 256 colours the table is really appended, 4 bytes for each; above that the header just claims
// it, so a test can announce a huge table without building one.
CVideoFPrm RawStream(int w, int h, uint16_t bits, uint32_t colours = 0)
{
    CVideoFPrm p;
    BmiBytes bmi = CBitmapInfo::Create(0, w, h, bits);
    bmi[32] = uint8_t(colours), bmi[33] = uint8_t(colours >> 8), bmi[34] = uint8_t(colours >> 16);
    bmi[35] = uint8_t(colours >> 24);
    if (colours <= 256)
        bmi.resize(40 + 4 * size_t(colours), 0);
    p.SetBitmapInfo(bmi);
    return p;
}

// A codec-manager decoder that cannot open and a filter-graph one that opens with 24-bit
// pictures, so the selector falls back once.
class FailingVcm : public CVidVCMDec {
public:
    FailingVcm(CMessError* e, int id, const CVidFormat* f) : CVidVCMDec(e, id, f, "") { }
    // The comma expression records the error and then yields false, so a failed open leaves code
    // 15 behind for the selector to deal with.
    bool InitDecoder(CVidFormat*) override { return m_err->SetError("FAKEVCMFAILED01", 15), false; }
};

class OpeningDs : public CVidDSDec {
public:
    OpeningDs(CMessError* e, const CVidFormat* f, int id) : CVidDSDec(e, f, id), m_f(*f) { }
    // Reports the stream's own width and height at 24 bits; the graph's picture size is later
    // expected to match these.
    bool InitDecoder(int, CVidFormat* decoded, const char*) override
    {
        *decoded = CVidFormat::Picture(m_f.hdr.biWidth, m_f.hdr.biHeight, 24, 0);
        return true;
    }
    // A copy, so InitDecoder does not depend on how long the caller's format lives.
    CVidFormat m_f;
};

class FailingDs : public CVidDSDec {
public:
    FailingDs(CMessError* e, const CVidFormat* f, int id) : CVidDSDec(e, f, id) { }
    bool InitDecoder(int, CVidFormat*, const char*) override { return m_err->SetError("FAKEDSFAILED001", 15), false; }
};

// Each member can be replaced on the returned value, which is how tests make the second decoder
// fail too or watch what the first is given. The mft entry builds the real wrapper, not a fake.
CVidDecSel::Factory FallbackDecoders()
{
    CVidDecSel::Factory f;
    f.vcm = [](CMessError* e, int id, const CVidFormat* fmt, const std::string&, const CVidVCMDec::StreamPrm*) {
        return std::make_unique<FailingVcm>(e, id, fmt);
    };
    f.ds = [](CMessError* e, const CVidFormat* fmt, int id) { return std::make_unique<OpeningDs>(e, fmt, id); };
    f.mft = [](CMessError* e, int id) { return std::make_unique<CVidDecMFTWrap>(e, id, &g_ReleaseModeDebProt); };
    return f;
}

// Needs a context that points to an int. Tests that pass null must not let a block reach the sink.
// The returned count is nonzero after a block, which DecodeFrame passes on as success.
int CountFrames(const structVidFrame*, void* ctx, CMessError*)
{
    return ++*static_cast<int*>(ctx);
}

class WorkVPlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VideoTestApp();
        SetVideoSurfaceFactory(&factory);
    }
    // The registered pointer refers to a member of this fixture and must not outlive it.
    void TearDown() override { SetVideoSurfaceFactory(nullptr); }

    NullFactory factory;
    GraphEventPrm prm;
    CMessError err;
};

} // namespace

TEST_F(WorkVPlayTest, ZoomSizes)
{
    CWorkVPlay out(&err, 0);
    ASSERT_TRUE(out.Init(prm, RawStream(350, 288, 24))) << err.GetInfoText();
    // The zoom commands stand for 1/2, 3/4, 1, 3/2 and 2 times the picture. Halves round up: 350 *
    // 3/4 = 262.5 gives 263. A command outside the range, such as 1, gives the full size.
    const std::tuple<int, int, int> cases[]
        = {{Cmd::kVideoZoomFirst, 175, 144}, {Cmd::kVideoZoomFirst + 1, 263, 216}, {Cmd::kVideoZoomFirst + 2, 350, 288},
            {Cmd::kVideoZoomFirst + 3, 525, 432}, {Cmd::kVideoZoomLast, 700, 576}, {1, 350, 288}};
    for (const auto& [cmd, cx, cy] : cases)
        EXPECT_EQ(out.GetZoomSize(cmd), (VideoSize {cx, cy})) << cmd;
}

TEST_F(WorkVPlayTest, RawFormatOverOneMiBIsRefused)
{
    CWorkVPlay out(&err, 1);
    // 0x40000 colours of 4 bytes are 1,048,576 bytes, so the 40-byte header alone carries the
    // format over the limit.
    EXPECT_FALSE(out.Init(prm, RawStream(64, 48, 8, 0x40000))); // 40 + 1 MiB of colour table
    EXPECT_EQ(err.GetCode(), 87u);
    EXPECT_FALSE(out.HasGraph());
    EXPECT_TRUE(out.HasInitError());
    out.ResetVideoWnd(); // nothing to detach
}

TEST_F(WorkVPlayTest, RawBlocksGoToTheSinkWhileDecoding)
{
    CWorkVPlay out(&err, 2);
    ASSERT_TRUE(out.Init(prm, RawStream(32, 16, 24)));
    structVidFrame f;
    EXPECT_FALSE(out.DecodeFrame(f)) << "no sink before decoding starts";
    int n = 0;
    ASSERT_TRUE(out.StartDecode({}, &CountFrames, &n));
    EXPECT_TRUE(out.StartDecode({}, &CountFrames, &n)) << "already started";
    EXPECT_TRUE(out.DecodeFrame(f));
    // One block counted once also shows that the second StartDecode did not attach the sink twice.
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(out.StopDecode());
    EXPECT_TRUE(out.StopDecode()) << "not started";
    EXPECT_FALSE(out.DecodeFrame(f));
}

TEST_F(WorkVPlayTest, GraphPausesOnlyAfterTheDecoders)
{
    CWorkVPlay out(&err, 3);
    ASSERT_TRUE(out.Init(prm, RawStream(32, 16, 24)));
    ASSERT_TRUE(out.StartDecode({}, &CountFrames, nullptr));
    // State 2 is running and 1 is paused.
    ASSERT_EQ(out.GetGraph()->GetState(), 2);
    out.SetPauseGraph(1);
    EXPECT_EQ(out.GetGraph()->GetState(), 2) << "decoders not paused yet";
    // The order matters: a graph pause asked for before the decoders are paused has no effect and
    // has to be asked for again afterwards. Resuming also goes decoders first.
    out.SetPauseDec(1);
    out.SetPauseGraph(1);
    EXPECT_EQ(out.GetGraph()->GetState(), 1);
    EXPECT_TRUE(out.AreDecodersPaused());
    out.SetPauseDec(0);
    out.SetPauseGraph(0);
    EXPECT_EQ(out.GetGraph()->GetState(), 2);
    out.StopDecode();
}

// A decoder that opens after another failed leaves no stale error behind, and an error that
// was there before the open stays (the error object may be the application's); the graph
// takes the decoded picture's size, and the decoder reports to the output's error object.
TEST_F(WorkVPlayTest, CompressedStreamOpensThroughTheSelector)
{
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "an earlier error" : "no error before");
        err.Clear();
        // Code 5 differs from the 15 that the failing decoder sets, so the checks below can tell a
        // kept error from a stale one.
        if (earlier)
            err.SetError("EARLIERERROR001", 5, "Kept.");
        // The codec-manager decoder fails first and writes code 15 into err; the filter-graph one
        // then opens. Init has to put back what err held before, code 5 with its text or nothing
        // at all.
        CWorkVPlay out(&err, 4, nullptr, {}, FallbackDecoders());
        CVideoFPrm stream;
        stream.SetBitmapInfo(CBitmapInfo::Create(MakeFourCC('M', 'J', 'P', 'G'), 176, 144, 24));
        ASSERT_TRUE(out.Init(prm, stream)) << err.GetInfoText();
        ASSERT_NE(out.DecoderSet(), nullptr);
        ASSERT_NE(out.DecoderSet()->Ds(), nullptr);
        EXPECT_EQ(out.DecoderSet()->Ds()->ErrObj(), &err);
        EXPECT_EQ(err.GetCode(), earlier ? 5u : 0u) << err.GetInfoText();
        EXPECT_EQ(err.GetText(), earlier ? "Kept." : "");
        EXPECT_EQ(out.GetPictureSize(), (VideoSize {176, 144}));
        EXPECT_TRUE(out.HasGraph());
    }
}

// When no decoder opens, the failure of the open is what the output's error object holds.
TEST_F(WorkVPlayTest, AFailedOpenPassesOnItsFailure)
{
    CVidDecSel::Factory f = FallbackDecoders();
    f.ds = [](CMessError* e, const CVidFormat* fmt, int id) { return std::make_unique<FailingDs>(e, fmt, id); };
    CWorkVPlay out(&err, 4, nullptr, {}, f);
    CVideoFPrm stream;
    stream.SetBitmapInfo(CBitmapInfo::Create(MakeFourCC('M', 'J', 'P', 'G'), 176, 144, 24));
    EXPECT_FALSE(out.Init(prm, stream));
    EXPECT_TRUE(err.IsError());
    // The expected point is neither of the two that the fake decoders set, so it has to come from
    // the code that ran the open. It is searched for as a part, since the point may hold more
    // text.
    EXPECT_NE(err.GetPoint().find("OFGHB29MO1U6DFH"), std::string::npos) << err.GetInfoText();
}

TEST_F(WorkVPlayTest, TheDecodersGetTheStreamParametersOnlyForFormatVersion300)
{
    // The neighbours 299 and 301 pin the condition to equality: a test for "300 or later" would
    // fail at 301 and 1900.
    for (const auto& [version, handed] :
        {std::pair {300, true}, {299, false}, {301, false}, {1900, false}, {0, false}}) {
        bool got = false;
        std::string codec;
        CVidDecSel::Factory f = FallbackDecoders();
        // The codec-manager decoder is asked first, so its factory sees the parameters even though
        // the decoder it returns fails and the open goes on to the next. The captured variables
        // are declared before the output and so outlive it.
        f.vcm = [&](CMessError* e, int id, const CVidFormat* fmt, const std::string&, const CVidVCMDec::StreamPrm* p) {
            got = p != nullptr;
            codec = p ? p->codecName : std::string();
            return std::make_unique<FailingVcm>(e, id, fmt);
        };
        CWorkVPlay out(&err, 0, nullptr, {}, f);
        CVideoFPrm stream;
        stream.SetBitmapInfo(CBitmapInfo::Create(MakeFourCC('M', 'J', 'P', 'G'), 176, 144, 24));
        stream.m_dwCompression = MakeFourCC('M', 'J', 'P', 'G');
        stream.m_strCodecName = "Motion JPEG";
        stream.m_nFormatVersion = version;
        ASSERT_TRUE(out.Init(prm, stream)) << version << ": " << err.GetInfoText();
        EXPECT_EQ(got, handed) << version;
        EXPECT_EQ(codec, handed ? "Motion JPEG" : "") << version;
    }
}

namespace {

// A surface that keeps the grey of the last picture it was given.
class GreySurface : public videotest::NullSurface {
public:
    using NullSurface::NullSurface;
    // Samples the centre pixel. A null image gives -1, which keeps "no picture" apart from black,
    // whose grey is 0.
    bool SetFrame(const QImage& img) override
    {
        last = img.isNull() ? -1 : qGray(img.pixel(img.width() / 2, img.height() / 2));
        return true;
    }
    // Atomic because the test polls it while the presenter may deliver pictures from another
    // thread.
    std::atomic<int> last {-1};
};

class GreySurfaces : public IVideoSurfaceFactory {
public:
    std::unique_ptr<CVideoWndCtrl> CreateSurface(int, bool, int index, CMessError*) override
    {
        auto s = std::make_unique<GreySurface>(index);
        made = s.get();
        return s;
    }
    // Not owned: it points to the surface created last and is valid as long as the output keeps
    // that surface.
    GreySurface* made = nullptr;
};

} // namespace

// A paused output whose play moved without a still frame: its window shows black in place of
// the picture of the old position, and the presenter is paused again afterwards.
TEST_F(WorkVPlayTest, ABlackRefreshReplacesThePausedPicture)
{
    // Takes the place of the fixture's factory and is declared before the output, so it is still
    // there when the output is destroyed.
    GreySurfaces surfaces;
    SetVideoSurfaceFactory(&surfaces);
    CWorkVPlay out(&err, 4);
    ASSERT_TRUE(out.Init(prm, RawStream(32, 16, 24))) << err.GetInfoText();
    ASSERT_NE(surfaces.made, nullptr);
    ASSERT_TRUE(out.StartDecode({}, &CountFrames, nullptr));
    // Rows of 32 * 3 = 96 bytes are already a multiple of 4, so the 24-bit picture needs no row
    // padding.
    const std::vector<uint8_t> white(32 * 16 * 3, 0xFF);
    out.ShowFrame(white.data(), uint32_t(white.size()), true);
    // White has to arrive before the pause; otherwise the black seen later would not prove that a
    // picture was replaced.
    ASSERT_TRUE(WaitUntil([&] { return surfaces.made->last == 255; }));
    out.SetPauseDec(1);
    out.SetPauseGraph(1);
    ASSERT_EQ(out.GetGraph()->GetState(), 1);
    // The refresh stays open while the black picture travels to the surface, and EndBlackRefresh
    // comes after it has arrived. Until then the graph's state is not checked.
    ASSERT_TRUE(out.BeginBlackRefresh()) << err.GetInfoText();
    EXPECT_TRUE(WaitUntil([&] { return surfaces.made->last == 0; })) << "the old picture stays";
    out.EndBlackRefresh();
    EXPECT_EQ(out.GetGraph()->GetState(), 1) << "paused again";
    out.StopDecode();
    // This output is never given to Init, so it has nothing that could show black and must refuse.
    CWorkVPlay none(&err, 5);
    EXPECT_FALSE(none.BeginBlackRefresh()) << "no presenter";
}

// The screen side of the sound image offscreen: a control shows exactly the picture it was
// given, the real label strip puts text only inside the label rows and never the key colour,
// and both strips of the sample recording's levels grab to the composed pictures.
#include "MainOpt.h"
#include "MemBitmap.h"
#include "MessError.h"
#include "SndImageStatic.h"
#include "SndImgData.h"
#include "SndImgFixedHost.h"
#include "SndImgStillView.h"
#include "SndImgWnd.h"
#include "WorkFile.h"
#include "WorkSndImg.h"

#include <QApplication>
#include <QImage>

#include "OffscreenApp.h"

#include "WFmtUtil.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Qt widgets need a QApplication before the first one is constructed, so each test calls this
// before it builds a control or a view.
QApplication& App()
{
    return hvktest::OffscreenApp("SoundImageUiTests");
}

// The widget as the screen would show it.
QImage Grab(QWidget& w)
{
    // Delivers the pending show, resize and paint events first, so that the grab sees the control
    // in its settled state.
    QApplication::processEvents();
    // One fixed pixel format lets grabs be compared with composed pictures whatever format the
    // platform's pixmaps use.
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Compares colour only: the mask drops the top byte. The sizes come first because the loops read
// both images at the same coordinates. An ASSERT here leaves this helper, not the calling test, so
// the first differing pixel ends this comparison and the test goes on.
void ExpectSameImage(const QImage& got, const QImage& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            ASSERT_EQ(got.pixel(x, y) & 0xFFFFFF, want.pixel(x, y) & 0xFFFFFF) << x << "," << y;
}

std::vector<SndImgData::MSS_DESCR> Cells(size_t n)
{
    std::vector<SndImgData::MSS_DESCR> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i].state = 1;
        // The cast comes before the minus sign because i is unsigned and negating it directly
        // would wrap. Cell 8 gets -1/7 here and 3/5 below; the pair of levels repeats every 35
        // cells.
        v[i].levels[0] = -float(i % 7) / 7;
        v[i].levels[1] = float(i % 5) / 5;
    }
    return v;
}

WAVEFORMATEX Mono()
{
    return WFmtPcm(1, 8000, 16);
}

} // namespace

TEST(SndImageStaticUi, AShownControlGrabsToExactlyItsPicture)
{
    App();
    SndImageStatic ctl;
    ctl.resize(37, 11);
    ctl.show();
    CBitmapFromPoints pic;
    pic.FitToWindow(true, 37, 11, 0xFFFFFF);
    // Draws one pixel per column on a diagonal that wraps every 11 rows. The factor gives each
    // column its own colour without a carry between bytes: column 36 is 0x24486C.
    for (int x = 0; x < 37; ++x)
        pic.SetPixel(x, x % 11, uint32_t(x * 0x010203));
    std::string err;
    ASSERT_TRUE(ctl.Present(pic, err));
    const QImage img = Grab(ctl);
    // Column 12 was set in row 1, so it must appear at y = 9 in the grab, which counts from the
    // top.
    for (int x = 0; x < 37; ++x)
        EXPECT_EQ(img.pixel(x, 10 - x % 11) & 0xFFFFFF, uint32_t(x * 0x010203)) << "rows flipped: row 0 at the bottom";
    ExpectSameImage(img, SndImageStatic::ToImage(pic));
    int w = 0, h = 0;
    EXPECT_TRUE(ctl.GetSize(w, h));
    EXPECT_EQ(w, 37);
    EXPECT_TRUE(ctl.IsShown());
}

TEST(MemBitmapUi, LabelsOnlyInsideTheLabelRowsAndNeverTheKeyColour)
{
    App();
    // Composes the same overview with or without labels. The picture is copied out because the
    // host, surface and window end with the call; the first two are declared before the window,
    // which was given their addresses, so they outlive it.
    auto compose = [](bool labels) {
        CSndImgFixedHost host;
        // This is the one input that differs between the two runs, so a changed pixel can be put
        // down to the labels.
        host.hasFrame = labels;
        host.labelStrips = [] { return std::make_unique<MemBitmap>(); };
        CSndImgBufferSurface surface(400, 60);
        SndImgWnd wnd;
        wnd.Init(&surface, SndImgWnd::Overview, &host);
        const WAVEFORMATEX fmt = Mono();
        wnd.Draw(true, Cells(4000), &fmt, 400, -1, 0, 1, 1);
        CBitmapFromPoints out;
        out.CopyFrom(wnd.Picture());
        return out;
    };
    const CBitmapFromPoints with = compose(true), without = compose(false);
    int changed = 0;
    for (int r = 0; r < 60; ++r)
        for (int x = 0; x < 400; ++x) {
            EXPECT_NE(with.Pixel(x, r), 0x0000FFu) << "key colour at " << x << "," << r;
            if (with.Pixel(x, r) != without.Pixel(x, r)) {
                ++changed;
                // At height 60 this allows rows 41 to 52, twelve in all.
                EXPECT_TRUE(r >= 60 - 19 && r <= 60 - 8) << "label pixel outside the strip at " << x << "," << r;
            }
        }
    // Without this, two identical pictures would pass the loop above. The bound is loose because
    // the exact number of pixels depends on the font's shapes.
    EXPECT_GT(changed, 50) << "the labels were drawn";
    EXPECT_EQ(MemBitmap::LabelFont().pixelSize(), 10);
}

// The demonstration recording the build writes (tools/mksample).
TEST(SndImgStillViewUi, TheSampleRecordingsStripsGrabToTheComposedPictures)
{
    App();
    const std::string path = std::string(HVK_TEST_BINARY_DIR) + "/sample/court-sample.hvk";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no sample recording built";
    CMainOpt opts;
    CWorkFile wf(nullptr);
    wf.SetOptions(&opts);
    ASSERT_TRUE(wf.OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
    SndImgData data;
    data.SetOptions(&opts);
    CWorkSndImg worker;
    ASSERT_TRUE(worker.Open(&wf, &data)) << g_MessErr.GetText();
    // The outcome and the duration are read only after the worker has finished; the view's scale
    // and position below are computed from that duration.
    worker.WaitFinished();
    ASSERT_FALSE(worker.Failed());
    // Keeps the selection from 1 to 4 seconds inside the recording.
    ASSERT_GT(data.Duration(), 5);

    CSndImgStillView::Settings s;
    s.width = 480;
    s.overviewHeight = 60;
    s.detailHeight = 120;
    // For a recording of 96 s this is 0.1 s per pixel, so 480 columns cover 48 s, and the position
    // at 32 s falls within them.
    s.secPerPixel = data.Duration() / 480 / 2; // the first half of the recording
    s.position = data.Duration() / 3;
    s.selection = {true, 1.0, 4.0};
    CSndImgStillView view(s);
    view.show();
    view.Draw(data);
    worker.Close();

    const SndImgWnd& over = view.OverviewStrip();
    const SndImgWnd& det = view.DetailStrip();
    EXPECT_FALSE(over.TimeTicks().empty());
    EXPECT_FALSE(det.TimeTicks().empty());
    EXPECT_FALSE(det.LevelLabels().empty());
    // A tick may have an empty text, so one labelled tick is enough.
    bool labelled = false;
    for (const auto& t : over.TimeTicks())
        labelled = labelled || !t.text.empty();
    EXPECT_TRUE(labelled);
    // Bookmark dashes (colour 6, no blend) in the detail picture, the selection band on both.
    const auto count
        = [](const CBitmapFromPoints& p, uint32_t c) { return std::count(p.Pixels().begin(), p.Pixels().end(), c); };
    EXPECT_GT(count(det.Picture(), 0x0000FF), 0) << "the sample has bookmarks";
    EXPECT_GT(count(over.Presented(), 0xBFBFDF) + count(det.Presented(), 0xBFBFDF), 0) << "selection over white";
    // The grabs are compared with Presented(), where the selection band was counted, not with
    // Picture().
    ExpectSameImage(Grab(view.OverviewControl()), SndImageStatic::ToImage(over.Presented()));
    ExpectSameImage(Grab(view.DetailControl()), SndImageStatic::ToImage(det.Presented()));
    // The whole image is the two strips' heights together, 60 + 120.
    EXPECT_EQ(view.Image().height(), 180);
}

// A stream's presenter showing its pictures in a video view through the real surfaces.
#include "GraphPlay.h"
#include "MessError.h"
#include "OptProf.h"
#include "VideoMsg.h"
#include "VideoSurface.h"
#include "VideoSurfaceFactory.h"
#include "VideoUiTestApp.h"
#include "VideoView.h"

#include <QMouseEvent>
#include <QPointer>
#include <gtest/gtest.h>

#include <map>

namespace {

// Option source backed by a map, so a test can change a value before it builds its graph. A name
// that is not in the map reads as 0.
class Opts : public COptProf {
public:
    int32_t GetOptInt(const char* name) override
    {
        auto it = values.find(name);
        return it == values.end() ? 0 : it->second;
    }
    std::map<std::string, int> values {{"VideoRenderer", 3}, {"VidRendererMode", 0}, {"VideoPlayTextSize", 2}};
};

std::vector<uint8_t> Solid(int w, int h, uint8_t b, uint8_t g, uint8_t r)
{
    // Rows are padded to a multiple of 4 bytes, as in a Windows bitmap: 5 pixels take 15 bytes and
    // become 16, while 64 pixels take 192 and need no padding.
    std::vector<uint8_t> v(size_t(w * 3 + 3) / 4 * 4 * size_t(h), 0);
    const size_t stride = v.size() / size_t(h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = v.data() + size_t(y) * stride + size_t(x) * 3;
            // The byte order is blue, green, red, so Solid(w, h, 0, 0, 255) is red.
            p[0] = b, p[1] = g, p[2] = r;
        }
    return v;
}

QRgb Centre(CVideoView& v)
{
    const QImage img = v.grab().toImage();
    // Masks off the alpha byte: opaque red 0xFFFF0000 is returned as 0xFF0000, which the tests can
    // compare directly.
    return img.pixel(img.width() / 2, img.height() / 2) & 0xFFFFFF;
}

} // namespace

class PresenterViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come first, as Qt needs a QApplication before any widget is created.
        VideoUiTestApp();
        SetVideoSurfaceFactory(&factory);
        viewPtr = std::make_unique<CVideoView>();
        prm.target = viewPtr.get();
        prm.nErrorMsg = WMUSER_VideoEvent;
        // 320x240 and the 64x48 source are both 4:3, so the picture can fill the view without
        // bands.
        viewPtr->resize(320, 240);
        viewPtr->SetSource(64, 48);
        viewPtr->show();
    }
    // The registered factory is a member of this fixture, so the global pointer is cleared before
    // the member is destroyed.
    void TearDown() override { SetVideoSurfaceFactory(nullptr); }

    // OpenGL is refused, as on a system without it: the raster surface takes over.
    VideoSurfaceFactory factory {[] { return false; }};
    Opts opts;
    // Held by pointer because members are constructed before SetUp has made the QApplication, and
    // so that a test can destroy the view while its graph runs.
    std::unique_ptr<CVideoView> viewPtr;
    GraphEventPrm prm;
    CMessError err;
};

TEST_F(PresenterViewTest, PictureShowsPausesRepaintsAndRebuilds)
{
    CVideoView& view = *viewPtr;
    CGraphPlay g(&err, 0, &opts);
    const BmiBytes fmt = CBitmapInfo::Create(0, 64, 48, 24);
    ASSERT_TRUE(g.BuildPlay(&prm, &fmt)) << err.GetInfoText();
    EXPECT_EQ(g.GetRendererKind(), 1); // 3 and 2 failed
    EXPECT_EQ(Centre(view), 0u);       // nothing attached: all black
    g.SetOwnerWnd(view.GetHostWnd());
    ASSERT_TRUE(g.Run(&err));
    ASSERT_TRUE(view.IsVideoAttached());
    EXPECT_EQ(view.GetHostWnd()->geometry(), QRect(0, 0, 320, 240));

    const auto red = Solid(64, 48, 0, 0, 255);
    g.ShowFrame(red.data(), uint32_t(red.size()), 0, 0, true);
    // The picture arrives asynchronously, so the test polls the view instead of checking once.
    ASSERT_TRUE(WaitUntil([&] { return Centre(view) == 0xFF0000u; }));

    ASSERT_TRUE(g.Pause());
    const auto green = Solid(64, 48, 0, 255, 0);
    g.ShowFrame(green.data(), uint32_t(green.size()), 0, 0, true);
    // QPointer turns null when the widget is deleted, which is how the test later sees that the
    // old surface went away.
    QPointer<QWidget> oldWidget = static_cast<VideoSurface*>(g.GetVideoWnd())->GetWidget();
    ASSERT_TRUE(oldWidget);
    // The green picture must have left the queue and pending paints must be done first. Otherwise
    // the red centre would prove nothing about the pause.
    ASSERT_TRUE(WaitUntil([&] { return g.GetSource()->GetQueueCount() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Centre(view), 0xFF0000u); // the paused picture stays

    ASSERT_TRUE(g.Run(&err));
    ASSERT_TRUE(g.RebuildRenderer());
    EXPECT_TRUE(oldWidget.isNull()); // the old surface is gone
    EXPECT_EQ(g.GetState(), 2);
    // Green is sent again after the rebuild, so its arrival shows that the new surface is
    // connected to the running graph.
    g.ShowFrame(green.data(), uint32_t(green.size()), 0, 0, true);
    ASSERT_TRUE(WaitUntil([&] { return Centre(view) == 0x00FF00u; }));

    ASSERT_TRUE(g.Stop());
    // Stopping detaches the surface from the view, and the host shrinks back to nothing.
    EXPECT_FALSE(view.IsVideoAttached());
    EXPECT_EQ(view.GetHostWnd()->size(), QSize(0, 0));
}

TEST_F(PresenterViewTest, LetterBoxOfWindowlessSurfaceAndStretch)
{
    CVideoView& view = *viewPtr;
    opts.values["VideoRenderer"] = 1;
    opts.values["VidRendererMode"] = 1;
    CGraphPlay g(&err, 1, &opts);
    const BmiBytes fmt = CBitmapInfo::Create(0, 64, 16, 24);
    view.SetViewMode(true); // the host covers the view; the surface letter-boxes
    ASSERT_TRUE(g.BuildPlay(&prm, &fmt));
    EXPECT_TRUE(g.IsWindowless());
    g.SetOwnerWnd(view.GetHostWnd());
    ASSERT_TRUE(g.Run(&err));
    const auto red = Solid(64, 16, 0, 0, 255);
    g.ShowFrame(red.data(), uint32_t(red.size()), 0, 0, true);
    ASSERT_TRUE(WaitUntil([&] { return Centre(view) == 0xFF0000u; }));
    // 64x16 scaled by 5 gives 320x80, centred in 240 rows with a band of 80 above and below. Row 5
    // lies in the upper band, the centre in the picture.
    auto top = [&] { return view.grab().toImage().pixel(160, 5) & 0xFFFFFF; };
    EXPECT_EQ(top(), 0u); // black band above the picture
    g.SetStretch(true);
    // No further picture is sent, so the surface has to repaint the one it already has in the new
    // shape.
    ASSERT_TRUE(WaitUntil([&] { return top() == 0xFF0000u; }));
    g.Stop();
}

// The frame of a stream closes while its graph runs: the surface is released with the host
// and later pictures go nowhere.
TEST_F(PresenterViewTest, HostDestroyedWhileRunning)
{
    CGraphPlay g(&err, 2, &opts);
    const BmiBytes fmt = CBitmapInfo::Create(0, 64, 48, 24);
    ASSERT_TRUE(g.BuildPlay(&prm, &fmt));
    g.SetOwnerWnd(viewPtr->GetHostWnd());
    ASSERT_TRUE(g.Run(&err));
    const auto red = Solid(64, 48, 0, 0, 255);
    g.ShowFrame(red.data(), uint32_t(red.size()), 0, 0, true);
    ASSERT_TRUE(WaitUntil([&] { return Centre(*viewPtr) == 0xFF0000u; }));
    // Deletes the host along with the view while the graph still runs.
    viewPtr.reset();
    // The surface has to report null here, not keep a pointer to the deleted widget.
    EXPECT_EQ(static_cast<VideoSurface*>(g.GetVideoWnd())->GetWidget(), nullptr);
    g.ShowFrame(red.data(), uint32_t(red.size()), 0, 0, true);
    // Pictures are still taken from the queue without a widget, so the stream does not pile up or
    // block.
    ASSERT_TRUE(WaitUntil([&] { return g.GetSource()->GetQueueCount() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(g.Stop());
}

TEST_F(PresenterViewTest, SecondHostTakesThePictureAndClicksReachItsView)
{
    CVideoView other;
    other.resize(200, 100);
    other.show();
    int clicks = 0;
    other.SetRClickCallback([&](Qt::KeyboardModifiers, QPoint, void*) { ++clicks; }, nullptr);
    // A surface used without a graph, so that Attach alone moves it between the hosts.
    VideoSurface s(0, 1, false);
    s.Attach(viewPtr->GetHostWnd());
    ASSERT_EQ(s.GetWidget()->parentWidget(), viewPtr->GetHostWnd());
    s.Attach(other.GetHostWnd()); // the first host is let go first
    ASSERT_EQ(s.GetWidget()->parentWidget(), other.GetHostWnd());
    EXPECT_TRUE(other.IsVideoAttached());
    const QSize size = other.GetHostWnd()->size();
    EXPECT_FALSE(size.isEmpty());
    EXPECT_EQ(s.GetWidget()->size(), size);
    // Resizing the first view would change the size checked below if the surface still followed
    // its old host.
    viewPtr->resize(500, 500); // the first host's changes no longer move the picture
    QCoreApplication::processEvents();
    EXPECT_EQ(s.GetWidget()->size(), size);
    QMouseEvent up(
        QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    // The event goes to the surface's widget, not to the view, so the count proves that it was
    // passed on.
    QCoreApplication::sendEvent(s.GetWidget(), &up);
    EXPECT_EQ(clicks, 1); // the picture passes the click up to the view
    s.Attach(nullptr);
    EXPECT_FALSE(other.IsVideoAttached());
}

// The system's own answer on OpenGL decides the kind; the picture shows either way.
TEST(PresenterViewSystem, DefaultFactoryShowsThePicture)
{
    VideoUiTestApp();
    VideoSurfaceFactory factory;
    // Without the fixture this test registers its own factory. It is a local object, so the
    // pointer is cleared again at the end.
    SetVideoSurfaceFactory(&factory);
    CVideoView view;
    view.resize(160, 120);
    view.show();
    GraphEventPrm prm;
    prm.target = &view;
    CMessError err;
    CGraphPlay g(&err, 0, nullptr); // the option defaults: an OpenGL kind first
    const BmiBytes fmt = CBitmapInfo::Create(0, 32, 24, 24);
    ASSERT_TRUE(g.BuildPlay(&prm, &fmt));
    // The expected kind follows the machine: 2 where an OpenGL context can be made, otherwise 1.
    EXPECT_EQ(g.GetRendererKind(), VideoSurfaceFactory::CanMakeGlContext() ? 2 : 1);
    ::testing::Test::RecordProperty("rendererKind", g.GetRendererKind());
    g.SetOwnerWnd(view.GetHostWnd());
    ASSERT_TRUE(g.Run(&err));
    const auto blue = Solid(32, 24, 255, 0, 0);
    g.ShowFrame(blue.data(), uint32_t(blue.size()), 0, 0, true);
    // Not fatal, so that the graph is stopped and the factory cleared even when no picture
    // appears.
    EXPECT_TRUE(WaitUntil([&] { return Centre(view) == 0x0000FFu; }));
    g.Stop();
    SetVideoSurfaceFactory(nullptr);
}

/*
 * Runs a CGraphPlay from build to stop with fakes at its edges. Pictures enter through ShowFrame
 * and come out at FakeSurface::SetFrame, while event codes from the surface travel back through
 * the graph and reach Target as posted messages. Delivery isn't finished when ShowFrame returns,
 * so the tests poll the surface's counter before they look at a picture. The fixture installs its
 * factory before a test builds a graph, and a graph goes through BuildPlay before Run.
 */
#include "GraphPlay.h"
#include "MessError.h"
#include "OptProf.h"
#include "VideoMsg.h"
#include "VideoTestApp.h"
#include "WorkMsg.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Stands in for the window and remembers the last picture and how many came. The lock covers last
// and frames, because the test polls them while pictures may still arrive on another thread; host
// and released are outside it.
class FakeSurface : public CVideoWndCtrl {
public:
    explicit FakeSurface(int index) : CVideoWndCtrl(index) { }
    void Repaint() override { }
    void Detach(bool) override { released = true; }
    void OnOwnerMessage(QObject*, uint32_t, intptr_t, intptr_t) override { }
    void Prot(const std::string&, bool) override { }
    void Attach(QObject* h) override { host = h; }
    bool SetFrame(const QImage& img) override
    {
        std::lock_guard<std::mutex> g(lock);
        last = img;
        ++frames;
        // A refused picture has already been counted, so Frames() gives the deliveries tried, not
        // those accepted. The test of the ninth failure relies on this.
        return !failing;
    }
    int Frames()
    {
        std::lock_guard<std::mutex> g(lock);
        return frames;
    }
    QImage Last()
    {
        std::lock_guard<std::mutex> g(lock);
        return last;
    }
    void Fail(int32_t code, intptr_t p2) { NotifyEvent(code, 0, p2); }
    // Asks for the picture again through the base class, as a window would after being uncovered.
    void Expose() { RequestRepaint(); }

    std::mutex lock;
    QImage last;
    int frames = 0;
    QObject* host = nullptr;
    bool released = false;
    std::atomic<bool> failing {false};
};

class FakeFactory : public IVideoSurfaceFactory {
public:
    // Notes the attempt before deciding whether to refuse it, so attempts also holds the failed
    // kinds in the order they were tried. Kind 3 has its own error text, which lets a test tell
    // the first failure from a later one.
    std::unique_ptr<CVideoWndCtrl> CreateSurface(int kind, bool windowless, int index, CMessError* err) override
    {
        attempts.push_back({kind, windowless});
        if (failing.count(kind)) {
            err->SetError(kind == 3 ? "GLFAIL3AAAAAAAA" : "GLFAIL2AAAAAAAA", 0x80004005u,
                kind == 3 ? "no OpenGL 3" : "no OpenGL 2");
            return nullptr;
        }
        auto s = std::make_unique<FakeSurface>(index);
        // Only borrowed: ownership leaves with the return value. The pointer names the newest
        // surface and must be fetched again after a rebuild.
        made = s.get();
        return s;
    }
    std::set<int> failing;
    std::vector<std::pair<int, bool>> attempts;
    FakeSurface* made = nullptr;
};

class FakeOpts : public COptProf {
public:
    int32_t GetOptInt(const char* name) override
    {
        auto it = values.find(name);
        // An option missing from the map reads as 0.
        return it == values.end() ? 0 : it->second;
    }
    std::map<std::string, int> values {{"VideoRenderer", 2}, {"VidRendererMode", 0}, {"VideoPlayTextSize", 2}};
};

// Collects what the pipeline writes into the debug log.
class FakeLog : public IDebugLogTarget {
public:
    bool IsLogSetUp() const override { return true; }
    uint32_t WriteLog(const std::string& text, bool, bool) override
    {
        std::lock_guard<std::mutex> g(lock);
        // Appended without separators, so a test searches the whole text for substrings and
        // doesn't depend on how the writer splits its calls.
        all += text;
        return 0;
    }
    std::string Text()
    {
        std::lock_guard<std::mutex> g(lock);
        return all;
    }
    std::mutex lock;
    std::string all;
};

// Receives the messages the graph posts to the view.
class Target : public QObject {
public:
    bool event(QEvent* e) override
    {
        AcceptCrossThread();
        if (e->type() != WorkMsgEvent::EventType())
            return QObject::event(e);
        auto* m = static_cast<WorkMsgEvent*>(e);
        msgs.push_back({m->nMsg, m->wParam, m->lParam});
        return true;
    }
    struct Msg {
        uint32_t msg;
        intptr_t w, l;
    };
    std::vector<Msg> msgs;
};

// Makes a picture of one colour with the bytes of each pixel in the order blue, green, red. As all
// rows are alike, the row order doesn't matter until a test changes one.
std::vector<uint8_t> Rgb24(int w, int h, uint8_t b, uint8_t g, uint8_t r)
{
    // Rows are padded to a multiple of 4 bytes: a width of 2 needs 6 bytes and takes 8, a width of
    // 64 takes exactly 192.
    const size_t stride = size_t((w * 3 + 3) / 4 * 4);
    std::vector<uint8_t> v(stride * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            v[size_t(y) * stride + size_t(x) * 3] = b;
            v[size_t(y) * stride + size_t(x) * 3 + 1] = g;
            v[size_t(y) * stride + size_t(x) * 3 + 2] = r;
        }
    return v;
}

class GraphPlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VideoTestApp();
        SetVideoSurfaceFactory(&factory);
        prm.target = &target;
        prm.nErrorMsg = WMUSER_VideoEvent;
        prm.name = "Video 1";
    }
    // The factory is a member of the fixture, so the global pointer to it has to be cleared before
    // the fixture goes away.
    void TearDown() override { SetVideoSurfaceFactory(nullptr); }

    // Waits for at least n deliveries. A test that must exclude extra ones compares Frames()
    // exactly afterwards.
    bool FrameCount(FakeSurface* s, int n)
    {
        return WaitUntil([&] { return s->Frames() >= n; });
    }

    FakeFactory factory;
    FakeOpts opts;
    Target target;
    GraphEventPrm prm;
    CMessError err;
};

} // namespace

TEST_F(GraphPlayTest, StatesAndPicturesOnlyWhileRunning)
{
    CGraphPlay g(&err, 2, &opts);
    const BmiBytes fmt = CBitmapInfo::Create(0, 64, 48, 24);
    ASSERT_TRUE(g.BuildPlay(&prm, &fmt)) << err.GetInfoText();
    // The id is the index plus 100: 2 gives 102 here, and the same id arrives as the message's w
    // in later tests.
    EXPECT_EQ(g.GetId(), 102);
    EXPECT_EQ(g.GetState(), 0);
    FakeSurface* s = factory.made;
    const auto red = Rgb24(64, 48, 0, 0, 255);
    g.ShowFrame(red.data(), uint32_t(red.size()), 0, 0, true); // before Run: nothing
    EXPECT_TRUE(g.Pause());                                    // not running: only the flag
    EXPECT_EQ(g.GetState(), 0);
    EXPECT_TRUE(g.IsPauseRequested());

    QObject host;
    // Set before Run, since the host is expected on the surface as soon as Run returns.
    g.SetOwnerWnd(&host);
    ASSERT_TRUE(g.Run(&err));
    EXPECT_EQ(g.GetState(), 2);
    EXPECT_FALSE(g.IsPauseRequested());
    EXPECT_EQ(s->host, &host); // attached on this (the GUI) thread
    g.ShowFrame(red.data(), uint32_t(red.size()), 0, 0, true);
    ASSERT_TRUE(FrameCount(s, 1));
    EXPECT_EQ(s->Last().pixel(10, 10), qRgb(255, 0, 0));
    // Exactly one: the picture offered before Run was dropped, not saved up for the start.
    EXPECT_EQ(s->Frames(), 1);

    ASSERT_TRUE(g.Pause());
    EXPECT_EQ(g.GetState(), 1);
    ASSERT_TRUE(g.Stop());
    EXPECT_EQ(g.GetState(), 0);
    // FakeSurface changes host only in Attach, so Stop has to attach a null host; Detach alone
    // would leave the old one here.
    EXPECT_EQ(s->host, nullptr);
    g.ShowFrame(red.data(), uint32_t(red.size()), 0, 0, true); // after Stop: nothing
    EXPECT_EQ(g.GetSource()->GetQueueCount(), 0);
}

TEST_F(GraphPlayTest, BlackPictureForNoData)
{
    // Code 0 is plain RGB with 24 bits, the other YUY2 with 16. Zero bytes are black only in RGB;
    // in YUY2 they would show green, so the filler has to follow the format.
    for (uint32_t compr : {0u, kFourCcYuy2Code}) {
        CGraphPlay g(&err, 0, &opts);
        const BmiBytes fmt = CBitmapInfo::Create(compr, 32, 16, compr ? 16 : 24);
        ASSERT_TRUE(g.BuildPlay(&prm, &fmt));
        ASSERT_TRUE(g.Run(&err));
        g.ShowFrame(nullptr, 0, 0, 0, true);
        ASSERT_TRUE(FrameCount(factory.made, 1));
        const QImage img = factory.made->Last();
        EXPECT_EQ(img.size(), QSize(32, 16));
        EXPECT_EQ(img.pixel(3, 3) & 0xFFFFFF, 0u) << compr; // Y 16, U and V 128 show black
        g.Stop();
    }
}

TEST_F(GraphPlayTest, PausedPictureShowsForLaterArrivalsAndUprightRows)
{
    CGraphPlay g(&err, 0, &opts);
    const BmiBytes fmt = CBitmapInfo::Create(0, 8, 2, 24);
    ASSERT_TRUE(g.BuildPlay(&prm, &fmt));
    ASSERT_TRUE(g.Run(&err));
    FakeSurface* s = factory.made;
    auto pic = Rgb24(8, 2, 0, 0, 255);
    // A row is 8 * 3 = 24 bytes and needs no padding, so this clears exactly one row.
    std::fill(pic.begin(), pic.begin() + 24, uint8_t(0)); // bottom row (first in memory) black
    g.ShowFrame(pic.data(), uint32_t(pic.size()), 0, 0, true);
    ASSERT_TRUE(FrameCount(s, 1));
    EXPECT_EQ(s->Last().pixel(0, 0), qRgb(255, 0, 0)); // the top row is red
    EXPECT_EQ(s->Last().pixel(0, 1), qRgb(0, 0, 0));

    ASSERT_TRUE(g.Pause()); // the kept picture is shown again
    ASSERT_TRUE(FrameCount(s, 2));
    const auto blue = Rgb24(8, 2, 255, 0, 0);
    // The blue picture is still delivered and counted as the third, but with the contents of the
    // kept red one.
    g.ShowFrame(blue.data(), uint32_t(blue.size()), 0, 0, true);
    ASSERT_TRUE(FrameCount(s, 3));
    EXPECT_EQ(s->Last().pixel(0, 0), qRgb(255, 0, 0)); // still the paused picture

    ASSERT_TRUE(g.Run(&err));
    s->Expose(); // an exposed surface gets the kept picture again
    ASSERT_TRUE(FrameCount(s, 4));
    EXPECT_EQ(s->Last().pixel(0, 0), qRgb(255, 0, 0));
    ASSERT_TRUE(g.Pause());
    ASSERT_TRUE(FrameCount(s, 5));
    g.Stop();
    s->Expose(); // stopped: nothing to show again
    // Gives a repaint that was wrongly queued the chance to run before the count is checked.
    QCoreApplication::processEvents();
    // The five are the first picture, the pause, the blue arrival, the expose and the second
    // pause. Neither resuming with Run nor the expose after Stop added one.
    EXPECT_EQ(s->Frames(), 5);
}

TEST_F(GraphPlayTest, RendererFallsBackAndReportsTheFirstError)
{
    opts.values["VideoRenderer"] = 3;
    opts.values["VidRendererMode"] = 1;
    // Kinds 3 and 2 are refused, so the search goes 3, 2, 1 and ends at the third attempt.
    factory.failing = {3, 2};
    CGraphPlay g(&err, 0, &opts);
    const BmiBytes fmt = CBitmapInfo::Create(0, 16, 16, 24);
    ASSERT_TRUE(g.BuildPlay(&prm, &fmt));
    EXPECT_EQ(g.GetRendererKind(), 1);
    EXPECT_TRUE(g.IsWindowless()); // the mode of "VidRendererMode"
    ASSERT_EQ(factory.attempts.size(), 3u);
    EXPECT_TRUE(factory.attempts[0].second); // the first kind is always windowless

    opts.values["VidRendererMode"] = 0;
    factory.failing = {3};
    CGraphPlay vmr9(&err, 2, &opts);
    ASSERT_TRUE(vmr9.BuildPlay(&prm, &fmt));
    EXPECT_EQ(vmr9.GetRendererKind(), 2);
    EXPECT_FALSE(vmr9.IsWindowless());

    // With every kind refused BuildPlay fails. The fake reports "no OpenGL 2" for kinds 2, 1 and
    // 0, so finding the text of kind 3 shows that later failures don't replace the first.
    factory.failing = {3, 2, 1, 0};
    CMessError err2;
    CGraphPlay bad(&err2, 1, &opts);
    EXPECT_FALSE(bad.BuildPlay(&prm, &fmt));
    EXPECT_EQ(err2.GetText(), "no OpenGL 3");
    EXPECT_FALSE(bad.IsBuilt());
}

TEST_F(GraphPlayTest, RebuildsAreLimitedPerPlayStart)
{
    CGraphPlay g(&err, 4, &opts);
    const BmiBytes fmt = CBitmapInfo::Create(0, 16, 16, 24);
    ASSERT_TRUE(g.BuildPlay(&prm, &fmt));
    EXPECT_TRUE(g.RebuildRenderer()); // a stopped graph stays stopped
    EXPECT_EQ(g.GetState(), 0);
    ASSERT_TRUE(g.Run(&err));
    // The rebuild made before Run doesn't use up the allowance: all kMaxRebuilds still succeed,
    // and each leaves the graph running.
    for (int i = 0; i < CGraphPlay::kMaxRebuilds; ++i) {
        ASSERT_TRUE(g.RebuildRenderer()) << i;
        EXPECT_EQ(g.GetState(), 2);
    }
    // Fetched only now, because each rebuild may replace the surface.
    FakeSurface* s = factory.made;
    const auto pic = Rgb24(16, 16, 1, 2, 3);
    g.ShowFrame(pic.data(), uint32_t(pic.size()), 0, 0, true);
    EXPECT_TRUE(FrameCount(s, 1));     // the new surface shows pictures
    // Going over the limit does more than return false: the graph ends up stopped with an error
    // set.
    EXPECT_FALSE(g.RebuildRenderer()); // the fourth of this play start
    EXPECT_EQ(g.GetState(), 0);
    EXPECT_TRUE(err.IsError());
    ASSERT_TRUE(g.Run(&err)); // a new start may rebuild again
    EXPECT_TRUE(g.RebuildRenderer());
    g.Stop();
}

TEST_F(GraphPlayTest, SurfaceFailureReachesTheViewAsVideoEvent)
{
    CGraphPlay g(&err, 7, &opts);
    const BmiBytes fmt = CBitmapInfo::Create(0, 16, 16, 24);
    ASSERT_TRUE(g.BuildPlay(&prm, &fmt));
    ASSERT_TRUE(g.Run(&err));
    factory.made->Fail(EC_DEVICE_LOST, 0);
    factory.made->Fail(EC_USERABORT, 0); // ignored
    ASSERT_TRUE(WaitUntil([&] { return !target.msgs.empty(); }));
    // The wait ends at the first message; this lets a second one arrive, so that the size check
    // can prove the abort was ignored.
    QCoreApplication::processEvents();
    ASSERT_EQ(target.msgs.size(), 1u);
    EXPECT_EQ(target.msgs[0].msg, WMUSER_VideoEvent);
    EXPECT_EQ(target.msgs[0].w, 107);
    EXPECT_EQ(target.msgs[0].l, EC_DEVICE_LOST);
    // The text names the device by prm.name and lands in the error object given to the
    // constructor.
    EXPECT_EQ(err.GetText(), "The \"Video 1\" device was removed.");
    g.Stop();
}

TEST_F(GraphPlayTest, PipelineDumpGoesToTheLog)
{
    FakeLog log;
    IDebugLogTarget* old = CMessError::GetProtLog();
    CReleaseModeDebug* channel = CMessError::GetDefaultChannel();
    // The log is a local of this test, so the old target has to be put back before it goes out of
    // scope.
    err.SetProt(&log, channel);
    {
        // The inner scope destroys the graph while the fake log is still installed, so nothing it
        // writes at its end goes to the old target.
        CGraphPlay g(&err, 0, &opts);
        const BmiBytes fmt = CBitmapInfo::Create(kFourCcYuy2Code, 16, 16, 16);
        ASSERT_TRUE(g.BuildPlay(&prm, &fmt));
    }
    err.SetProt(old, channel);
    const std::string text = log.Text();
    EXPECT_NE(text.find("DumpGraph ["), std::string::npos);
    EXPECT_NE(text.find(" Filter ["), std::string::npos);
    EXPECT_NE(text.find("'pRePaintFltr'"), std::string::npos);
    EXPECT_NE(text.find("MEDIASUBTYPE_YUY2"), std::string::npos);
    EXPECT_NE(text.find("MdTp=(T=MT_Video ST=MST_YUY2 "), std::string::npos) << text;
    EXPECT_NE(text.find("Renderer (windowed mode), kind 2"), std::string::npos);
}

// A surface that keeps refusing pictures: after a failure the presenter drops pictures for a
// second, and the ninth failure ends the stream with an error the view hears of.
TEST_F(GraphPlayTest, NinthFailedDeliveryStopsTheStream)
{
    // The clock the graph reads through the lambda. It moves only when the test moves it, so the
    // one-second pauses cost no real time; it is atomic as the reader may be on another thread.
    std::atomic<uint32_t> now {10000};
    CGraphPlay g(&err, 3, &opts, [&] { return now.load(); });
    const BmiBytes fmt = CBitmapInfo::Create(0, 16, 16, 24);
    ASSERT_TRUE(g.BuildPlay(&prm, &fmt));
    ASSERT_TRUE(g.Run(&err));
    FakeSurface* s = factory.made;
    s->failing = true;
    const auto pic = Rgb24(16, 16, 1, 2, 3);
    // An empty queue means the picture was taken, not that it was already delivered, hence the
    // separate FrameCount after a push.
    auto push = [&] {
        g.ShowFrame(pic.data(), uint32_t(pic.size()), 0, 0, true);
        return WaitUntil([&] { return g.GetSource()->GetQueueCount() == 0; });
    };
    ASSERT_TRUE(push());
    ASSERT_TRUE(FrameCount(s, 1));
    ASSERT_TRUE(push()); // within the second after the failure: dropped, not delivered
    QCoreApplication::processEvents();
    EXPECT_EQ(s->Frames(), 1);
    // The first failure was at 10000. Failures 2 to 9 follow at 11000 to 18000, each exactly 1000
    // ms after the last, which is just late enough to be delivered again.
    for (int i = 2; i <= 9; ++i) {
        now += 1000;
        ASSERT_TRUE(push());
        ASSERT_TRUE(FrameCount(s, i)) << i;
    }
    ASSERT_TRUE(WaitUntil([&] { return !target.msgs.empty(); }));
    EXPECT_EQ(target.msgs[0].msg, WMUSER_VideoEvent);
    EXPECT_EQ(target.msgs[0].w, 103);
    EXPECT_EQ(target.msgs[0].l, EC_ERRORABORT);
    EXPECT_NE(err.GetText().find("An operation was aborted because of an error."), std::string::npos);
    g.Stop();
}

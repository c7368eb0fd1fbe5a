// The sound image window offscreen on the sample recording: its strips fill while the worker
// computes the levels, a double click on the overview jumps, a drag on the detail selects, and
// the zoom bar changes the step.
#include "MainOpt.h"
#include "MessError.h"
#include "SndImgData.h"
#include "SndImgFrame.h"
#include "SndImgHost.h"
#include "SndImgView.h"
#include "StringTable.h"
#include "TempConfigRoot.h"
#include "WaitUntil.h"
#include "WorkFile.h"
#include "WorkSndImg.h"
#include "player/workfile/WorkTestRecording.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QToolBar>

#include "OffscreenApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

QApplication& FrameTestApp()
{
    return hvktest::OffscreenApp("SoundImageUiTests");
}

// The player as far as the sound image asks: the sample recording, its level data and worker.
struct SampleHost : ISndImgHost {
    CMainOpt opts;
    CWorkFile wf {nullptr};
    SndImgData data;
    CWorkSndImg worker;
    double pos = 0;
    std::vector<double> jumps;
    std::vector<std::pair<double, double>> sels;

    CMainOpt& Options() override { return opts; }
    SndImgData& Data() override { return data; }
    bool HasRecording() const override { return true; }
    double LengthSec() const override { return wf.GetEndSec(true); }
    double PlaySec() const override { return pos; }
    bool IsPlayingNotPaused() const override { return false; }
    void GoToPoint(double sec) override { jumps.push_back(pos = sec); }
    void SetSel(double a, double b) override { sels.emplace_back(a, b); }
    void ClearSel() override { }
    bool GetPosFileTime(double, uint64_t*) override { return false; }
    void StartWorker() override { }
    void StopWorker() override { }
    void RestartWorkerAtPos() override { }
    void MainCommand(int) override { }
    void BookCommand(int) override { }
};

int SignalColumns(const CBitmapFromPoints& pic)
{
    int n = 0;
    for (int x = 0; x < pic.Width(); ++x)
        for (int y = 0; y < pic.Height(); ++y)
            if (pic.Pixel(x, y) == 0x008000) {
                ++n;
                break;
            }
    return n;
}

void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(SndImgFrameUi, TitleFollowsTheProgramsLanguage)
{
    FrameTestApp();
    TempConfigRoot root;
    SampleHost host;
    const StrLanguage before = GetStrLanguage();
    for (StrLanguage lang : {StrLanguage::French, StrLanguage::English}) {
        SetStrLanguage(lang);
        const CSndImgFrame frame(host, nullptr, nullptr, QStringLiteral("Player"));
        EXPECT_EQ(frame.windowTitle(), lang == StrLanguage::French ? "Image sonore - Player" : "Sound Image - Player");
    }
    SetStrLanguage(before);
}

TEST(SndImgFrameUi, StripsFillAndTheMouseJumpsSelectsAndZooms)
{
    FrameTestApp();
    const std::string path = std::string(HVK_TEST_BINARY_DIR) + "/sample/court-sample.hvk";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no sample recording built";
    TempConfigRoot root;
    SampleHost host;
    host.wf.SetOptions(&host.opts);
    ASSERT_TRUE(host.wf.OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
    host.data.SetOptions(&host.opts);
    // A step of the user's, so the zoom bar steps from the default (a recording this short
    // would otherwise open filling the detail).
    host.opts.SetOptDouble("SoundImScale", 0.2);

    CSndImgFrame frame(host, nullptr, nullptr, QString());
    frame.resize(900, 300);
    frame.show();
    frame.InitialUpdate();
    CSndImgView* view = frame.View();
    ASSERT_TRUE(host.worker.Open(&host.wf, &host.data)) << g_MessErr.GetText();
    const SndImgWnd& detail = view->Manager().Strip(1);
    // The worker's notices redraw the strips while it runs.
    ASSERT_TRUE(WaitUntil([&] { return SignalColumns(detail.Presented()) > 20; }));
    host.worker.WaitFinished();
    EXPECT_NEAR(view->Length(), host.wf.GetEndSec(true), 1e-6);

    // A double click on the overview jumps to its time.
    SndImageStatic& over = view->OverviewControl();
    const int w = over.width();
    const QPoint mid(w / 2, over.height() / 2);
    SendMouse(&over, QEvent::MouseButtonPress, mid, Qt::LeftButton);
    SendMouse(&over, QEvent::MouseButtonRelease, mid, Qt::NoButton);
    SendMouse(&over, QEvent::MouseButtonDblClick, mid, Qt::LeftButton);
    SendMouse(&over, QEvent::MouseButtonRelease, mid, Qt::NoButton);
    ASSERT_EQ(host.jumps.size(), 1u);
    EXPECT_NEAR(host.jumps[0], host.data.Duration() * (w / 2) / (w - 1), 0.05);

    // A drag on the detail selects what it covers.
    SndImageStatic& det = view->DetailControl();
    const double spp = view->SecPerPixel();
    const int x0 = detail.SecToX(2.0), x1 = detail.SecToX(5.0);
    SendMouse(&det, QEvent::MouseButtonPress, QPoint(x0, 20), Qt::LeftButton);
    for (int x = x0; x <= x1; x += 5)
        SendMouse(&det, QEvent::MouseMove, QPoint(x, 20), Qt::LeftButton);
    SendMouse(&det, QEvent::MouseMove, QPoint(x1, 20), Qt::LeftButton);
    SendMouse(&det, QEvent::MouseButtonRelease, QPoint(x1, 20), Qt::NoButton);
    ASSERT_EQ(host.sels.size(), 1u);
    EXPECT_NEAR(host.sels[0].first, 2.0, spp);
    EXPECT_NEAR(host.sels[0].second, 5.0, spp);

    // The zoom bar: In halves the step down to 0.1 s, then is disabled.
    QAction* in = nullptr;
    for (QAction* a : view->ToolBar()->actions())
        if (a->property("ctrlId").toInt() == SndImgZoom::kTimeIn)
            in = a;
    ASSERT_NE(in, nullptr);
    const double before = view->SecPerPixel();
    in->trigger();
    EXPECT_NEAR(view->SecPerPixel(), std::max(0.1, before / 2), 1e-9);
    EXPECT_NEAR(host.opts.GetOptDouble("SoundImScale"), view->SecPerPixel(), 1e-9);
    host.worker.Close();
}

// A 22 s recording in a detail of about a thousand columns: it opens filling the detail with
// a margin on either side, not as a sliver at 0.2 s a column; a step the user chose stays.
// The window opened from the menu takes its first update before it shows (its detail still at
// its least width); one open at the start shows first.
TEST(SndImgFrameUi, AShortRecordingOpensFillingTheDetailUnlessTheUserChoseAStep)
{
    FrameTestApp();
    TempConfigRoot root;
    const std::string path = (std::filesystem::temp_directory_path() / "sndimg-fill.hvk").string();
    structHvkTabl t;
    t.nAudioLen = 22 * 16000, t.nPosStep = 1, t.items = {{0, 0}};
    const std::vector<uint8_t> pcm(size_t(t.nAudioLen), 0);
    COneErrInfo err;
    ASSERT_TRUE(hvktest::WriteRecording(path, hvktest::PcmMeta(1), t, pcm.data(), pcm.size(), nullptr, &err));
    const struct {
        double chosen;
        bool showFirst;
    } cases[] = {{0.0, true}, {0.0, false}, {0.2, true}, {0.2, false}};
    for (const auto& c : cases) {
        const double chosen = c.chosen;
        SCOPED_TRACE(testing::Message() << "step " << chosen << (c.showFirst ? ", shown first" : ", updated first"));
        SampleHost host;
        host.wf.SetOptions(&host.opts);
        ASSERT_TRUE(host.wf.OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
        if (chosen > 0)
            host.opts.SetOptDouble("SoundImScale", chosen);
        CSndImgFrame frame(host, nullptr, nullptr, QString());
        if (c.showFirst)
            frame.show();
        frame.InitialUpdate();
        frame.show();
        // The window's size comes after it first showed, as a window manager gives it.
        frame.resize(1100, 300);
        QCoreApplication::processEvents();
        const CSndImgView* view = frame.View();
        const int w = view->DetailWidth();
        ASSERT_GT(w, 1000);
        const double s = view->SecPerPixel(), first = -view->DetailStart() / s, last = (22 - view->DetailStart()) / s;
        if (chosen > 0) {
            EXPECT_DOUBLE_EQ(s, chosen);
            continue;
        }
        EXPECT_LT(s, 0.1);
        EXPECT_GT(first, 2) << "at neither edge";
        EXPECT_LT(last, w - 2);
        EXPECT_GT(last - first, 0.95 * w) << "filling the detail";
        EXPECT_EQ(host.opts.GetOptDouble("SoundImScale"), 0) << "no step of the user's is stored";
    }
    std::remove(path.c_str());
}

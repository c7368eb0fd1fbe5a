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
    void RecomputeImage() override { }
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
    host.worker.SetReadPause(false);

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

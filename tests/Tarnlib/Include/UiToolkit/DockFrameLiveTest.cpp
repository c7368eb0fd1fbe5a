// The docking frames on a real X server: the test starts this program again under xvfb-run
// on Qt's xcb platform and runs the DockFrameLive tests there. Without a window manager the
// positions a client sets hold, and every move the test makes stands for a drag that ended.
#include "DockFrame.h"
#include "DockTestApp.h"
#include "TempConfigRoot.h"
#include "XvfbRerun.h"

#include <QSignalSpy>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>

namespace {

constexpr const char* kDockLiveStarted = "DOCK-LIVE-X-STARTED";

bool IsDockLiveRun()
{
    return IsXvfbLiveRun("HVK_DOCK_LIVE");
}

TEST(DockFrameXvfb, DockedGroupFollowsAndFramesSnapOnAnXServer)
{
    if (IsDockLiveRun())
        GTEST_SKIP() << "this is the live run itself";
    DockTestApp();
    const XvfbRun run
        = RerunUnderXvfb("HVK_DOCK_LIVE", "DockFrameLive.*", kDockLiveStarted, {"-screen", "0", "1280x1024x24"});
    if (!run.skipReason.empty())
        GTEST_SKIP() << run.skipReason;
    const QString& out = run.output;
    // Judged by the tests' own report: a leak checker may fail the exit code for leaks of the
    // system's libraries.
    EXPECT_EQ(run.status, QProcess::NormalExit) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 2 tests.")) << out.toStdString();
    EXPECT_FALSE(out.contains("FAILED")) << out.toStdString();
    EXPECT_FALSE(out.contains("SKIPPED")) << out.toStdString();
}

class DockFrameLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!IsDockLiveRun())
            GTEST_SKIP() << "runs on an X server started by DockFrameXvfb";
        DockTestApp();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        static bool announced = false;
        if (!announced)
            std::cout << kDockLiveStarted << std::endl;
        announced = true;
        config = std::make_unique<TempConfigRoot>();
    }

    static void ShowAt(CDockFrame& f, const QRect& want)
    {
        f.show();
        ASSERT_TRUE(WaitUntil([&] { return f.isVisible() && f.geometry() == want; })) << f.SlotId();
    }

    std::unique_ptr<TempConfigRoot> config;
};

TEST_F(DockFrameLive, MovingTheMainFrameMovesItsDockedFramesBySameOffset)
{
    CDockFrame main(0), notes(2), book(1), apart(5);
    main.defaultRect = {100, 100, 500, 400};
    notes.defaultRect = {500, 100, 700, 400}; // at its right edge, top and bottom aligned
    book.defaultRect = {520, 400, 700, 600};  // under the notes
    apart.defaultRect = {900, 700, 1000, 800};
    ShowAt(main, {100, 100, 400, 300});
    ShowAt(notes, {500, 100, 200, 300});
    ShowAt(book, {520, 400, 180, 200});
    ShowAt(apart, {900, 700, 100, 100});
    QSignalSpy ended(&main, &CDockFrame::DragEnded);
    main.move(160, 140);
    EXPECT_TRUE(WaitUntil([&] { return notes.geometry() == QRect(560, 140, 200, 300); }));
    EXPECT_TRUE(WaitUntil([&] { return book.geometry() == QRect(580, 440, 180, 200); }));
    ASSERT_TRUE(ended.count() > 0 || ended.wait(5000));
    EXPECT_EQ(notes.geometry(), QRect(560, 140, 200, 300));
    EXPECT_EQ(apart.geometry(), QRect(900, 700, 100, 100));
}

TEST_F(DockFrameLive, AFrameEndingTwelvePixelsFromAnotherSnapsToItNotAtTwenty)
{
    CDockFrame main(0), video(3);
    main.defaultRect = {100, 100, 500, 400};
    video.defaultRect = {800, 600, 1000, 750};
    ShowAt(main, {100, 100, 400, 300});
    ShowAt(video, {800, 600, 200, 150});
    for (int gap : {12, 20}) {
        QSignalSpy ended(&video, &CDockFrame::DragEnded);
        video.move(500 + gap, 160);
        ASSERT_TRUE(ended.wait(5000)) << gap;
        const int want = gap <= 15 ? 500 : 500 + gap;
        EXPECT_TRUE(WaitUntil([&] { return video.geometry().topLeft() == QPoint(want, 160); }))
            << gap << ": at " << video.geometry().x();
        // Back to the far place for the next try.
        QSignalSpy back(&video, &CDockFrame::DragEnded);
        video.move(800, 600);
        ASSERT_TRUE(back.wait(5000));
    }
}

} // namespace

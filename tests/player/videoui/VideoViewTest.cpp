/*
 * Checks where CVideoView puts its host window and how it passes on right clicks. SendAttach plays
 * the part of a video surface and tells the view that one has come or gone. The host has no size
 * until then; once attached it takes the rectangle that fits the source's aspect ratio, or the
 * whole view in the other view mode.
 */
#include "VideoMsg.h"
#include "VideoUiTestApp.h"
#include "VideoView.h"
#include "WorkMsg.h"

#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

void SendAttach(CVideoView& v, bool on)
{
    // sendEvent delivers before it returns, so the event can live on the stack and the geometry
    // can be checked right away.
    WorkMsgEvent e(WMUSER_VideoWndAttach, on ? 1 : 0, 0);
    QCoreApplication::sendEvent(&v, &e);
}

} // namespace

class VideoViewTest : public ::testing::Test {
protected:
    void SetUp() override { VideoUiTestApp(); }
};

TEST_F(VideoViewTest, VideoRectangleKeepsTheAspectRatio)
{
    // 400 * 640 / 480 = 533 wide, and (1000 - 533) / 2 = 233 from the left.
    EXPECT_EQ(CVideoView::VideoRectIn(QSize(1000, 400), QSize(640, 480), false), QRect(233, 0, 533, 400));
    EXPECT_EQ(CVideoView::VideoRectIn(QSize(1000, 400), QSize(0, 0), false), QRect(0, 0, 1000, 400));
    EXPECT_EQ(CVideoView::VideoRectIn(QSize(1000, 400), QSize(640, 480), true), QRect(0, 0, 1000, 400));
}

TEST_F(VideoViewTest, HostFollowsAttachAndStaysEmptyAfterDetach)
{
    CVideoView v;
    v.resize(1000, 400);
    v.SetSource(640, 480);
    // Starts non-empty, so the check proves that the call wrote to it.
    QRect r(1, 2, 3, 4);
    v.GetHostRect(&r);
    EXPECT_TRUE(r.isEmpty());
    EXPECT_EQ(v.GetHostWnd()->size(), QSize(0, 0)); // only black until a surface attaches
    SendAttach(v, true);
    EXPECT_EQ(v.GetHostWnd()->geometry(), QRect(233, 0, 533, 400));
    v.SetViewMode(true);
    EXPECT_EQ(v.GetHostWnd()->geometry(), QRect(0, 0, 1000, 400));
    SendAttach(v, false);
    v.resize(800, 600);
    EXPECT_EQ(v.GetHostWnd()->size(), QSize(0, 0));
    v.GetVideoRect(nullptr); // a null rectangle is left alone
}

TEST_F(VideoViewTest, RightClickReachesTheCallback)
{
    CVideoView v;
    v.resize(200, 100);
    int calls = 0;
    void* seen = nullptr;
    int ctx = 0;
    v.SetRClickCallback(
        [&](Qt::KeyboardModifiers, QPoint p, void* c) {
            ++calls;
            seen = c;
            EXPECT_EQ(p, QPoint(10, 20));
        },
        &ctx);
    QMouseEvent up(
        QEvent::MouseButtonRelease, QPointF(10, 20), QPointF(10, 20), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&v, &up);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, &ctx);
}

#include "VideoFrameGeom.h"

#include <gtest/gtest.h>

TEST(VideoFrameGeom, WithoutViewThePictureGetsFrameMenuCaptionAndStatus)
{
    const CVideoFrameGeom::Metrics m {20, 3, 4, 18, 22};
    const QRect r = CVideoFrameGeom::CalcFrameRect(QRect(10, 20, 1, 1), QSize(320, 240), nullptr, m, true);
    EXPECT_EQ(r, QRect(10, 20, 320 + 6 + 4, 240 + 8 + 18 + 20 + 4 + 22));
    const QRect noBar = CVideoFrameGeom::CalcFrameRect(QRect(10, 20, 1, 1), QSize(320, 240), nullptr, m, false);
    EXPECT_EQ(noBar.height(), r.height() - 22);
}

TEST(VideoFrameGeom, WithViewTheWindowGrowsByWhatThePictureLacks)
{
    const QSize client(300, 200);
    const QRect r = CVideoFrameGeom::CalcFrameRect(QRect(50, 60, 320, 260), QSize(263, 216), &client, {}, true);
    EXPECT_EQ(r, QRect(50, 60, 320 - 37, 260 + 16));
}

// The first frame opens beside the main window (not over it), the next ones a step lower
// and further right each.
TEST(VideoFrameGeom, CascadePerStream)
{
    EXPECT_EQ(CVideoFrameGeom::CascadeStart(QRect(100, 100, 400, 300), 20, 0).topLeft(), QPoint(500, 100));
    EXPECT_EQ(CVideoFrameGeom::CascadeStart(QRect(100, 100, 400, 300), 20, 2).topLeft(), QPoint(540, 140));
}

TEST(VideoFrameGeom, FitToWorkArea)
{
    const QRect work(0, 0, 1920, 1040);
    struct Case {
        QRect in, out;
    } cases[] = {
        {{100, 100, 400, 300}, {100, 100, 400, 300}},   // inside: unchanged
        {{1800, 100, 400, 300}, {1520, 100, 400, 300}}, // past the right edge
        {{100, 900, 400, 300}, {100, 740, 400, 300}},   // past the bottom edge
        {{1800, 900, 2000, 1200}, {0, 0, 2000, 1200}},  // larger than the area: never negative
        {{-50, 100, 400, 300}, {0, 100, 400, 300}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CVideoFrameGeom::FitRectToWorkArea(c.in, work), c.out) << c.in.x() << "," << c.in.y();
    // A second screen to the right keeps the frame on it.
    EXPECT_EQ(CVideoFrameGeom::FitRectToWorkArea(QRect(3800, 10, 400, 300), QRect(1920, 0, 1920, 1080)),
        QRect(3440, 10, 400, 300));
}

// A window manager's border and caption lie outside the frame's inside: the inside fits into
// what they leave of the work area, so that the manager keeps the picture whole at 200 %.
TEST(VideoFrameGeom, TheWindowManagersBorderFitsTooAndNoPixelIsCut)
{
    const QRect work(0, 0, 1280, 800);
    const QRect inside(640, 120, 640, 520), frame(639, 100, 642, 541);
    const QRect area = CVideoFrameGeom::InsideWorkArea(work, frame, inside);
    EXPECT_EQ(area, QRect(1, 20, 1278, 779));
    const QRect fitted = CVideoFrameGeom::FitRectToWorkArea(inside, area);
    EXPECT_EQ(fitted, QRect(639, 120, 640, 520)) << "moved by the border, not made smaller";
    // Without a window manager (or before it framed the window) the whole area is the inside's.
    EXPECT_EQ(CVideoFrameGeom::InsideWorkArea(work, inside, inside), work);
    EXPECT_EQ(CVideoFrameGeom::InsideWorkArea(work, QRect(), inside), work);
}

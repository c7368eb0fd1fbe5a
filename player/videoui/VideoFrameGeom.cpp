/*
 * Turns rectangles and sizes into new rectangles, keeping no state, so the order of calls is free.
 * The cascade start can serve as the start of the size calculation, and the reduced work area can
 * serve as the limit when the result is moved back on screen. Right and bottom edges need care
 * here, since QRect::right() is left + width - 1.
 */
#include "VideoFrameGeom.h"

#include <algorithm>

QRect CVideoFrameGeom::CascadeStart(QRect mainWnd, int caption, int index)
{
    const int d = caption * index;
    return QRect(QPoint(mainWnd.right() + 1 + d, mainWnd.top() + d), mainWnd.size());
}

QRect CVideoFrameGeom::CalcFrameRect(
    QRect start, QSize video, const QSize* viewClient, const Metrics& m, bool statusShown)
{
    // Only the right and bottom edges move: a 640 x 480 picture in a 600 x 400 view makes the
    // window 40 wider and 80 higher.
    if (viewClient) {
        const int right = start.left() + start.width() + (video.width() - viewClient->width());
        const int bottom = start.top() + start.height() + (video.height() - viewClient->height());
        return QRect(start.left(), start.top(), right - start.left(), bottom - start.top());
    }
    const int w = video.width() + 2 * m.frameX + m.edge;
    const int h = video.height() + 2 * m.frameY + m.menu + m.caption + m.edge + (statusShown ? m.status : 0);
    return QRect(start.left(), start.top(), w, h);
}

QRect CVideoFrameGeom::InsideWorkArea(QRect workArea, QRect frame, QRect inside)
{
    // Without a valid frame around the inside no border can be derived, so the area stays whole.
    if (frame.isEmpty() || !frame.contains(inside))
        return workArea;
    return workArea.adjusted(inside.left() - frame.left(), inside.top() - frame.top(), inside.right() - frame.right(),
        inside.bottom() - frame.bottom());
}

QRect CVideoFrameGeom::FitRectToWorkArea(QRect r, QRect workArea)
{
    if (workArea.isEmpty() || workArea.contains(r))
        return r;
    const int w = r.width(), h = r.height();
    const int workRight = workArea.left() + workArea.width(), workBottom = workArea.top() + workArea.height();
    int left = r.left(), top = r.top();
    if (left + w > workRight)
        left = workRight - w;
    // Comes after the right-edge step, so a window wider than the work area keeps its left edge
    // visible.
    left = std::max(left, workArea.left());
    if (top + h > workBottom)
        top = workBottom - h;
    top = std::max(top, workArea.top());
    return QRect(left, top, w, h);
}

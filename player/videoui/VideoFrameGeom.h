// The geometry of a video frame window: the window rectangle for a picture size, and moving a
// rectangle back onto the work area of its screen. Pure, so that it is tested without screens.
#pragma once
#include <QRect>
#include <QSize>

class CVideoFrameGeom {
public:
    static constexpr int kMinWidth = 140, kMinHeight = 120;

    // What the window adds around its view when there is no view to measure yet.
    struct Metrics {
        int caption = 0, frameX = 0, frameY = 0, menu = 0, status = 0;
        int edge = 4; // the view's own edge, both sides together
    };

    // start: the cascade position (initial) or the frame's own window rectangle. With a view
    // the window grows by what the picture lacks of the view's client size; without one it
    // is the picture plus frame, menu, caption and the status bar when shown.
    static QRect CalcFrameRect(QRect start, QSize video, const QSize* viewClient, const Metrics& m, bool statusShown);
    // The start rectangle of stream index's frame beside the main window, on its right (a
    // cascade down and right by step per stream).
    static QRect CascadeStart(QRect mainWnd, int caption, int index);
    // r left alone when it lies inside the work area; else moved left and up so that it ends
    // at the work area's right and bottom edges, but never past its left and top edges.
    static QRect FitRectToWorkArea(QRect r, QRect workArea);
    // The part of the work area a frame's inside may take: the window manager's border and
    // caption (frame outside, inside) must fit too, or it would cut the picture to keep them.
    static QRect InsideWorkArea(QRect workArea, QRect frame, QRect inside);
};

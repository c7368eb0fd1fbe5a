// The picture widget of the raster surfaces: QPainter::drawImage into a plain widget.
#pragma once
#include <QWidget>

class VideoSurface;

class RasterVideoWidget : public QWidget {
public:
    explicit RasterVideoWidget(VideoSurface* surface);

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    VideoSurface* m_surface;
};

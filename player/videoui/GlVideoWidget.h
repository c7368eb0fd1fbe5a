// The picture widget of the OpenGL surfaces.
#pragma once
#include <QOpenGLWidget>

class VideoSurface;

class GlVideoWidget : public QOpenGLWidget {
public:
    explicit GlVideoWidget(VideoSurface* surface);

protected:
    void paintGL() override;
    void showEvent(QShowEvent* e) override;

private:
    VideoSurface* m_surface;
};

/*
 * Forwards each repaint and show event of an OpenGL widget to the surface given at construction.
 */
#include "GlVideoWidget.h"

#include "VideoSurface.h"

#include <QPainter>

GlVideoWidget::GlVideoWidget(VideoSurface* surface) : m_surface(surface) { }

void GlVideoWidget::paintGL()
{
    QPainter p(this);
    m_surface->Paint(p, rect());
}

void GlVideoWidget::showEvent(QShowEvent* e)
{
    QOpenGLWidget::showEvent(e);
    m_surface->OnWidgetShown();
}

/*
 * Forwards each repaint and show event of a plain widget to its surface.
 */
#include "RasterVideoWidget.h"

#include "VideoSurface.h"

#include <QPainter>

RasterVideoWidget::RasterVideoWidget(VideoSurface* surface) : m_surface(surface)
{
    // Qt no longer erases the background, so Paint must cover the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void RasterVideoWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    m_surface->Paint(p, rect());
}

void RasterVideoWidget::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    m_surface->OnWidgetShown();
}

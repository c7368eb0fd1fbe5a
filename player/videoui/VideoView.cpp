/*
 * Lays out a host widget inside a black client area so that the picture keeps its ratio or fills
 * the view. Source size, stretch mode and the attached flag decide the host's rectangle, and a
 * change of any of them, or of the view's size, leads to UpdateLayout. The flag follows the notice
 * that VideoSurface sends to the host's parent. Source and mode may be set before that, as they
 * are stored and take effect on attaching.
 */
#include "VideoView.h"

#include "VideoMsg.h"
#include "WorkMsg.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

CVideoView::CVideoView(QWidget* parent) : QWidget(parent), m_host(new QWidget(this))
{
    // Qt then no longer erases the background, so paintEvent has to fill every pixel outside the
    // host.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette pal = m_host->palette();
    pal.setColor(QPalette::Window, Qt::black);
    m_host->setPalette(pal);
    m_host->setAutoFillBackground(true);
    m_host->setGeometry(0, 0, 0, 0);
    m_host->show();
}

void CVideoView::PostRectChange()
{
    PostWorkMsg(parentWidget(), WMUSER_VideoRectChange, 0, 0);
}

void CVideoView::SetSource(int width, int height)
{
    m_source = QSize(width, height);
    UpdateLayout();
    // Posted after the layout, so the parent finds the new rectangle when it handles the message.
    PostRectChange();
}

void CVideoView::SetViewMode(bool stretch)
{
    m_stretch = stretch;
    UpdateLayout();
    PostRectChange();
}

void CVideoView::SetRClickCallback(RClickCallback cb, void* context)
{
    m_rclick = std::move(cb);
    m_context = context;
}

QRect CVideoView::VideoRectIn(QSize client, QSize source, bool stretch)
{
    const int cw = client.width(), ch = client.height();
    // A source without a size would divide by zero below; it gets the whole client area instead.
    if (stretch || source.width() == 0 || source.height() == 0)
        return QRect(0, 0, cw, ch);
    // The smaller factor makes both sides fit: a 400 x 200 source in an 800 x 600 client gives
    // min(2, 3) = 2, so 800 x 400 with top at 100.
    const double s = std::min(double(cw) / source.width(), double(ch) / source.height());
    const int w = int(source.width() * s), h = int(source.height() * s);
    const int left = (cw - w) / 2, top = (ch - h) / 2;
    return QRect(left, top, w, h);
}

void CVideoView::GetVideoRect(QRect* r) const
{
    if (r)
        *r = VideoRectIn(size(), m_source, m_stretch);
}

void CVideoView::GetHostRect(QRect* r) const
{
    if (!r)
        return;
    if (!m_attached) {
        *r = QRect();
        return;
    }
    QRect v;
    GetVideoRect(&v);
    const int left = std::max(v.left(), 0);
    // Computed as left + width, the edge just past the picture, so that right - left is the width
    // without a correction by one.
    const int right = std::min(v.left() + v.width(), width());
    const int bottom = std::min(v.top() + v.height(), height());
    *r = QRect(left, v.top(), std::max(right - left, 0), std::max(bottom - v.top(), 0));
}

void CVideoView::UpdateLayout()
{
    // Keeps the host at size 0 while nothing is attached, even when the view is resized.
    if (!m_attached)
        return;
    QRect r;
    GetHostRect(&r);
    m_host->setGeometry(r);
    m_host->update();
}

bool CVideoView::event(QEvent* e)
{
    AcceptCrossThread();
    if (e->type() == WorkMsgEvent::EventType()) {
        auto* m = static_cast<WorkMsgEvent*>(e);
        if (m->nMsg == WMUSER_VideoWndAttach) {
            // Set before UpdateLayout, which does nothing while the flag is false.
            m_attached = m->wParam != 0;
            if (m_attached)
                UpdateLayout();
            else
                m_host->setGeometry(0, 0, 0, 0);
            update();
            return true;
        }
    }
    return QWidget::event(e);
}

void CVideoView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Leaves out the host, which fills its own background black.
    p.setClipRegion(QRegion(rect()).subtracted(QRegion(m_host->geometry())));
    p.fillRect(rect(), Qt::black);
}

void CVideoView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    UpdateLayout();
}

void CVideoView::mouseReleaseEvent(QMouseEvent* e)
{
    // The callback is tested first because calling an empty std::function throws.
    if (e->button() == Qt::RightButton && m_rclick)
        m_rclick(e->modifiers(), e->position().toPoint(), m_context);
    QWidget::mouseReleaseEvent(e);
}

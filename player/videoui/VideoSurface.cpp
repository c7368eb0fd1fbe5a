/*
 * Carries pictures from the presenter thread to a widget on the GUI thread. SetFrame stores a
 * picture and posts a request, event() turns that into a widget update, and Paint draws whatever
 * picture is the latest by then, so pictures may be skipped. Attach moves the widget between hosts
 * and tells the host's parent, while an event filter keeps the widget as large as its host. Once
 * the surface is released, by Detach or because the host was destroyed, SetFrame refuses further
 * pictures.
 */
#include "VideoSurface.h"

#include "GlVideoWidget.h"
#include "RasterVideoWidget.h"
#include "STLHelper.h"
#include "VideoLog.h"
#include "VideoMsg.h"
#include "WorkMsg.h"

#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>

VideoSurface::VideoSurface(int index, int kind, bool windowless)
    : CVideoWndCtrl(index), m_nKind(kind), m_bWindowless(windowless)
{
    if (kind >= 2)
        m_widget = new GlVideoWidget(this);
    else
        m_widget = new RasterVideoWidget(this);
    // The widget has no parent until Attach, so showing it now would open a window of its own.
    m_widget->hide();
    connect(qApp, &QGuiApplication::screenRemoved, this, [this](QScreen* s) { OnScreenRemoved(s); });
}

VideoSurface::~VideoSurface()
{
    Detach(true);
}

void VideoSurface::Prot(const std::string& text, bool deferred)
{
    VideoLog(FormatStr(m_bWindowless ? "VWndless[%d]: %s" : "VWnd[%d]: %s", m_nIndex, text.c_str()), deferred);
}

void VideoSurface::SendAttachNotice(QObject* host, bool attached)
{
    // CVideoView is the receiver when the host is its own child. sendEvent returns only after the
    // event was handled, which Attach relies on for the host's size.
    if (host && host->parent()) {
        WorkMsgEvent e(WMUSER_VideoWndAttach, attached ? 1 : 0, 0);
        QCoreApplication::sendEvent(host->parent(), &e);
    }
}

void VideoSurface::Attach(QObject* host)
{
    // The old host gets a detach notice only when no new one is passed; a move straight to another
    // host sends just the attach notice.
    if (m_host) {
        m_host->removeEventFilter(this);
        if (!host)
            SendAttachNotice(m_host, false);
    }
    QWidget* newHost = qobject_cast<QWidget*>(host);
    if (!newHost || !m_widget) {
        if (m_widget) {
            m_widget->hide();
            m_widget->setParent(nullptr);
        }
        m_host = nullptr;
        return;
    }
    m_host = newHost;
    // Must precede setGeometry: the view keeps its host at size 0 until this notice arrives, and
    // the size is read right after it.
    SendAttachNotice(newHost, true);
    m_widget->setParent(newHost);
    m_widget->setGeometry(0, 0, newHost->width(), newHost->height());
    newHost->installEventFilter(this);
    // A host that goes away takes the picture widget with it; the surface is then released.
    disconnect(m_hostGone);
    // The old connection is dropped first, so that the end of an earlier host does not mark a
    // surface released that has since moved on.
    m_hostGone = connect(newHost, &QObject::destroyed, this, [this] { m_released = true; });
    m_widget->show();
}

void VideoSurface::Detach(bool release)
{
    // The widget leaves its host before it is deleted. The flag makes a repeated release, such as
    // the destructor after an explicit Detach, skip this part. With release false only the host
    // pointer is cleared and the widget stays where it is.
    if (release && !m_released) {
        Attach(nullptr);
        delete m_widget.data();
        m_released = true;
    }
    m_host = nullptr;
}

void VideoSurface::OnOwnerMessage(QObject* wnd, uint32_t msg, intptr_t wParam, intptr_t lParam)
{
    (void)wnd, (void)msg, (void)wParam, (void)lParam; // a widget needs no forwarded messages
}

void VideoSurface::SetStretch(bool stretch)
{
    CVideoWndCtrl::SetStretch(stretch);
    Repaint();
}

void VideoSurface::Repaint()
{
    if (m_widget)
        m_widget->update();
}

namespace {

// Asks the surface, on its own thread, to repaint its widget.
class SurfaceUpdateEvent : public QEvent {
public:
    static QEvent::Type EventType()
    {
        static const int t = QEvent::registerEventType();
        return QEvent::Type(t);
    }
    SurfaceUpdateEvent() : QEvent(EventType()) { }
};

} // namespace

// The presenter thread touches no widget: it stores the picture and posts one update request
// at a time to the surface object, which lives on the GUI thread.
bool VideoSurface::SetFrame(const QImage& picture)
{
    if (m_released)
        return false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_latest = picture;
    }
    // exchange returns the old value, so only the first picture since the last handled request
    // posts an event; a fast stream cannot fill the event queue.
    if (!m_updatePending.exchange(true))
        PostCrossThread(this, new SurfaceUpdateEvent);
    return true;
}

bool VideoSurface::event(QEvent* e)
{
    AcceptCrossThread(); // before the event is looked at: it may come from another thread
    if (e->type() == SurfaceUpdateEvent::EventType()) {
        // Cleared before the repaint, so a picture stored from here on posts a request of its own.
        m_updatePending = false;
        Repaint();
        return true;
    }
    return QObject::event(e);
}

QImage VideoSurface::GetLatest()
{
    // QImage shares its pixels by reference count, so the lock covers only a cheap copy and
    // drawing runs without it.
    std::lock_guard<std::mutex> g(m_lock);
    return m_latest;
}

void VideoSurface::Paint(QPainter& p, const QRect& area)
{
    p.fillRect(area, Qt::black);
    const QImage img = GetLatest();
    if (img.isNull() || area.isEmpty())
        return;
    QRect target = area;
    // A 640 x 480 picture in an 800 x 480 area keeps its size and starts 80 to the right, leaving
    // black bars on both sides.
    if (m_bWindowless && !m_bStretch) {
        const QSize fit = img.size().scaled(area.size(), Qt::KeepAspectRatio);
        target = QRect(area.left() + (area.width() - fit.width()) / 2, area.top() + (area.height() - fit.height()) / 2,
            fit.width(), fit.height());
    }
    p.drawImage(target, img);
}

void VideoSurface::OnWidgetShown()
{
    RequestRepaint();
}

bool VideoSurface::eventFilter(QObject* watched, QEvent* e)
{
    // The host's resize event is only observed; the base class result lets it go on to the host.
    if (watched == m_host && e->type() == QEvent::Resize && m_widget)
        m_widget->setGeometry(QRect(QPoint(0, 0), static_cast<QResizeEvent*>(e)->size()));
    return QObject::eventFilter(watched, e);
}

void VideoSurface::OnScreenRemoved(QScreen* screen)
{
    // Qt emits the signal before it moves windows to another screen, so the widget still reports
    // the one being removed.
    if (m_widget && m_widget->screen() == screen)
        NotifyEvent(EC_DEVICE_LOST, 0, 0);
}

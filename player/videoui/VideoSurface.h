// Shows the pictures of one stream in the host widget of its video view. The presenter thread
// only stores the latest picture (under a lock) and schedules a repaint; putting the picture
// widget into a host, sizing and releasing it happen on the GUI thread.
#pragma once
#include "VideoWndCtrl.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <atomic>
#include <mutex>

class QPainter;

class VideoSurface : public QObject, public CVideoWndCtrl {
public:
    // widget: the picture widget of this surface's kind (owned; it paints with Paint).
    VideoSurface(int index, int kind, bool windowless);
    ~VideoSurface() override;

    void Repaint() override;
    void Detach(bool release) override;
    void OnOwnerMessage(QObject* wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) override;
    void Prot(const std::string& text, bool deferred) override;
    void Attach(QObject* host) override;
    void SetStretch(bool stretch) override;
    bool SetFrame(const QImage& picture) override;

    // Draws the latest picture into the widget's rectangle: over all of it, or letter-boxed
    // for a windowless surface that does not stretch.
    void Paint(QPainter& p, const QRect& area);
    // The widget was shown or resized and needs its picture again.
    void OnWidgetShown();

    QWidget* GetWidget() const { return m_widget.data(); }
    QObject* GetHost() const { return m_host.data(); }
    int GetKind() const { return m_nKind; }
    QImage GetLatest();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool event(QEvent* e) override;

private:
    void SendAttachNotice(QObject* host, bool attached);
    void OnScreenRemoved(class QScreen* screen);

    int m_nKind;
    bool m_bWindowless;
    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_host;
    std::mutex m_lock; // the latest picture, against the presenter thread
    QImage m_latest;
    std::atomic<bool> m_released {false};
    std::atomic<bool> m_updatePending {false};
    QMetaObject::Connection m_hostGone;
};

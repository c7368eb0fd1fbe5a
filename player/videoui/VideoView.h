// The client of a video frame: black, with one host widget on the video rectangle, in which
// the stream's surface shows the pictures. The host has size 0 while no surface is attached.
#pragma once
#include <QRect>
#include <QWidget>

#include <functional>

class CVideoView : public QWidget {
public:
    using RClickCallback = std::function<void(Qt::KeyboardModifiers flags, QPoint pt, void* context)>;

    explicit CVideoView(QWidget* parent = nullptr);

    void SetSource(int width, int height);
    void SetViewMode(bool stretch);
    void SetRClickCallback(RClickCallback cb, void* context);
    // In client coordinates; untouched for a null rectangle.
    void GetVideoRect(QRect* r) const;
    void GetHostRect(QRect* r) const;
    void UpdateLayout();
    QWidget* GetHostWnd() const { return m_host; }
    bool IsVideoAttached() const { return m_attached; }

    // The rectangle of a picture of the source size in a client area, keeping the aspect ratio
    // unless stretching.
    static QRect VideoRectIn(QSize client, QSize source, bool stretch);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void PostRectChange();

    QWidget* m_host;
    RClickCallback m_rclick;
    void* m_context = nullptr;
    bool m_stretch = false;
    QSize m_source;
    bool m_attached = false;
};

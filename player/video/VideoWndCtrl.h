// What the presenter of a stream talks to: the surface that shows its pictures in the host
// widget of the stream's video view. The presenter hands pictures over from its own thread
// (SetFrame, which must only store and schedule); everything else comes on the GUI thread.
#pragma once
#include <QImage>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CVideoWndCtrl {
public:
    // A run-time failure of the surface: an event code of the graph and its two parameters.
    using EventSink = std::function<void(int32_t code, intptr_t p1, intptr_t p2)>;
    using RepaintCallback = std::function<void()>;

    explicit CVideoWndCtrl(int index) : m_nIndex(index) { }
    virtual ~CVideoWndCtrl() = default;

    virtual void Repaint() = 0;
    virtual void Detach(bool release) = 0;
    virtual void OnOwnerMessage(QObject* wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) = 0;
    virtual void Prot(const std::string& text, bool deferred) = 0;
    // Puts the pictures into the host (null: takes them away).
    virtual void Attach(QObject* host) { (void)host; }
    virtual void SetStretch(bool stretch) { m_bStretch = stretch; }
    // The latest picture; false when the surface can no longer show pictures.
    virtual bool SetFrame(const QImage& picture) = 0;

    void SetEventSink(EventSink sink) { m_eventSink = std::move(sink); }
    // Called when the surface needs its picture again (shown, resized).
    void SetRepaintCallback(RepaintCallback cb) { m_repaint = std::move(cb); }
    bool GetStretch() const { return m_bStretch; }
    int GetIndex() const { return m_nIndex; }

protected:
    void NotifyEvent(int32_t code, intptr_t p1, intptr_t p2)
    {
        if (m_eventSink)
            m_eventSink(code, p1, p2);
    }
    void RequestRepaint()
    {
        if (m_repaint)
            m_repaint();
    }

    int m_nIndex;
    bool m_bStretch = false;

private:
    EventSink m_eventSink;
    RepaintCallback m_repaint;
};

// Makes surfaces; the Qt application installs one at start-up, tests install fakes.
class IVideoSurfaceFactory {
public:
    virtual ~IVideoSurfaceFactory() = default;
    // kind: 3 and 2 an OpenGL surface, 1 and 0 a raster one. Null with the error recorded
    // when this kind cannot be made here.
    virtual std::unique_ptr<CVideoWndCtrl> CreateSurface(int kind, bool windowless, int index, class CMessError* err)
        = 0;
};

void SetVideoSurfaceFactory(IVideoSurfaceFactory* factory);
IVideoSurfaceFactory* GetVideoSurfaceFactory();

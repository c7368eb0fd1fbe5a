// The video output of one shown stream: the playback graph that presents its pictures in the
// stream's video window, the zoomed sizes of its picture, and the stop of a running graph
// while the session is locked. The playing variant adds the decoders.
//
// No lock of its own: the graph guards its state; building and the window run on the GUI
// thread, showing and the state changes on the play threads.
#pragma once
#include "BmpInfo.h"
#include "GraphWndEvent.h"

#include <cstdint>
#include <memory>
#include <string>

class CGraphPlay;
class CMessError;
class COptProf;
class QObject;
struct structVidFrame;

struct VideoSize {
    int cx = 0, cy = 0;
    bool operator==(const VideoSize&) const = default;
};

class CWorkVideo {
public:
    static constexpr int kMaxStreams = 32;

    // err null: the application-wide error object. opts: the presenter's options (null:
    // their defaults).
    CWorkVideo(CMessError* err, int index, COptProf* opts = nullptr);
    virtual ~CWorkVideo();
    CWorkVideo(const CWorkVideo&) = delete;
    CWorkVideo& operator=(const CWorkVideo&) = delete;

    virtual void Prot(const std::string& text, bool deferred = false) const;
    void PcSessionChange(int lock);
    void ResetVideoWnd() { SetVideoWnd(nullptr); }
    virtual void SetPauseDec(int) { }
    virtual void SetPauseGraph(int) { }
    virtual bool DecodeFrame(const structVidFrame&) { return true; }
    virtual void ShowFrame(const uint8_t*, uint32_t, double, double, bool) { }
    virtual void BreakDecode() { }

    bool OpenGraph(const GraphEventPrm& prm, const BmiBytes& format);
    void CloseGraph();
    void DeleteGraph();
    void SetVideoWnd(QObject* wnd);

    static double VideoZoomFactor(int cmd);
    VideoSize GetZoomSize(int cmd) const { return GetScaledSize(VideoZoomFactor(cmd)); }
    VideoSize GetScaledSize(double factor) const;
    VideoSize GetPictureSize() const { return {m_nWidth, m_nHeight}; }

    int GetIndex() const { return m_nIndex; }
    CGraphPlay* GetGraph() const { return m_pGraph.get(); }
    bool HasBuiltGraph() const;
    CMessError* GetErr() const { return m_pErr; }

protected:
    CMessError* m_pErr;
    const int m_nIndex;
    COptProf* m_pOpts;
    std::unique_ptr<CGraphPlay> m_pGraph;
    int m_nWidth = 0, m_nHeight = 0;
    int m_nSessionLock = 0;
    bool m_bStoppedByLock = false;
};

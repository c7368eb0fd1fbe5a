// The presenter of one shown video stream: pictures pushed by ShowFrame go through the source
// queue to the presenter thread, which runs them through the layer stage (text), the repaint
// stage (keep-last, pause picture, rate) and the conversion to the surface's format, and hands
// them to the stream's surface. The play threads change the state; building, rebuilding,
// attaching and repainting the surface run on the GUI thread.
#pragma once
#include "BmpInfo.h"
#include "FrameToImage.h"
#include "Graph.h"
#include "GraphUtil.h"
#include "SampleQueue.h"
#include "VRePaintFltr.h"
#include "VidLayerPlayFltr.h"
#include "VideoWndCtrl.h"

#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class COptProf;

class CGraphPlay : public CGraph {
public:
    static constexpr int kMaxRebuilds = 3; // per play start

    // opts: the option set ("VideoRenderer", "VidRendererMode", "VideoPlayTextSize"), or null
    // for their defaults; tick: the repaint stage's clock (steady clock when empty).
    CGraphPlay(CMessError* err, int index, COptProf* opts = nullptr, CVRePaintFltr::TickFn tick = {});
    ~CGraphPlay() override;

    bool BuildPlay(const GraphEventPrm* prm, const BmiBytes* format);
    void FreePlay();
    bool Run(CMessError* err);
    bool Pause();
    bool Stop();
    void ShowFrame(const uint8_t* data, uint32_t size, double start, double end, bool sync);
    void RePaint();
    void SetOwnerWnd(QObject* wnd);
    void OnOwnerMessage(uint32_t msg, intptr_t wParam, intptr_t lParam);
    void SetStretch(bool stretch);
    void SetLayerText(const std::string& text);
    bool RebuildRenderer();

    void Prot(const std::string& text, bool deferred = false) override;

    bool IsPauseRequested() const { return (m_flags.load() & kPauseRequested) != 0; }
    bool IsRunningFlag() const { return (m_flags.load() & kRunning) != 0; }
    int GetRendererKind() const { return m_nRendererKind; }
    bool IsWindowless() const { return m_bWindowless; }
    int GetRate() const { return m_pRePaint ? m_pRePaint->GetRate() : 0; }
    CVideoWndCtrl* GetVideoWnd() const { return m_pWnd.get(); }
    SampleQueue* GetSource() const { return m_pSource.get(); }
    int GetIndex() const { return m_nIndex; }
    // The stages as the log dump shows them.
    std::vector<PipelineStage> GetStages() const;

protected:
    bool OnRun(CMessError& err) override;
    bool OnPause(CMessError& err) override;
    bool OnStop(CMessError& err) override;

private:
    static constexpr int kRunning = 1;
    static constexpr int kPauseRequested = 2;

    bool BuildRenderer();
    bool AddRenderer();
    bool TryRenderer(int kind, bool windowless, CMessError& err);
    void FreeRenderer();
    bool RunGraph(CMessError* err);
    void AttachOnGui(bool attach);
    void DumpToLog();
    void PresenterLoop();
    bool Deliver(const VideoSample& s);
    int OptInt(const char* name, int def) const;

    int m_nIndex;
    COptProf* m_pOpts;
    CVRePaintFltr::TickFn m_tick;
    int m_nTextSize;
    BmiBytes m_format;
    std::unique_ptr<SampleQueue> m_pSource;
    std::unique_ptr<CVidLayerPlayFltr> m_pLayer;
    std::unique_ptr<CVRePaintFltr> m_pRePaint;
    CFrameToImage m_conv; // the presenter thread's
    std::mutex m_wndLock; // the surface pointer against the presenter thread
    std::unique_ptr<CVideoWndCtrl> m_pWnd;
    int m_nRendererKind = 0;
    bool m_bWindowless = false;
    bool m_bSrcYuy2 = false;
    QPointer<QObject> m_owner;
    std::atomic<int> m_flags {0};
    std::atomic<int> m_nRebuilds {0}; // reset by a play start on a play thread
    std::thread m_thread;
    std::atomic<bool> m_bStopThread {false};
    std::mutex m_repaintLock;
    std::shared_ptr<VideoSample> m_pendingRepaint;
};

/*
 * Builds, runs and tears down the pipeline that shows one video stream. BuildPlay creates the
 * stages and the surface and sets m_bBuilt last; Run then starts the presenter thread, which takes
 * pictures from the queue, converts them and gives them to the surface. Teardown goes the other
 * way: the thread is joined before the surface and the stages it uses are destroyed. The surface
 * pointer is replaced under m_wndLock, and a picture to be shown again reaches the thread through
 * m_pendingRepaint under m_repaintLock. RebuildRenderer replaces the surface alone and keeps the
 * stages.
 */
#include "GraphPlay.h"

#include "BlackFrame.h"
#include "DeliveryRetry.h"
#include "VideoMsg.h"
#include "MessError.h"
#include "OptProf.h"
#include "STLHelper.h"
#include "VideoLog.h"

#include <chrono>
#include <cstdlib>

namespace {

// The 32-bit value wraps after about 49.7 days, so times must be compared by their signed
// difference, as PresenterLoop does.
uint32_t SteadyMs()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

constexpr uint32_t kEFail = 0x80004005u;

} // namespace

CGraphPlay::CGraphPlay(CMessError* err, int index, COptProf* opts, CVRePaintFltr::TickFn tick)
    : CGraph(err, index + 100), m_nIndex(index), m_pOpts(opts), m_tick(tick ? std::move(tick) : SteadyMs)
{
    m_nTextSize = OptInt("VideoPlayTextSize", 2);
}

// The thread has to be joined here, while the members it uses still exist; destroying a joinable
// std::thread would also end the process.
CGraphPlay::~CGraphPlay()
{
    FreePlay();
}

int CGraphPlay::OptInt(const char* name, int def) const
{
    // def counts only without an option set; with one, the answer of GetOptInt is taken as it is.
    return m_pOpts ? m_pOpts->GetOptInt(name) : def;
}

void CGraphPlay::Prot(const std::string& text, bool deferred)
{
    VideoLog(FormatStr("GPLAY[%d]: %s", m_nIndex, text.c_str()), deferred);
}

// The pointer is moved out under the lock but detached after it is released, so a surface that
// calls back into a method taking m_wndLock cannot deadlock. From then on Deliver finds no surface
// and returns false.
void CGraphPlay::FreeRenderer()
{
    std::unique_ptr<CVideoWndCtrl> wnd;
    {
        std::lock_guard<std::mutex> g(m_wndLock);
        wnd = std::move(m_pWnd);
    }
    if (wnd)
        wnd->Detach(true);
    m_nRendererKind = 0;
    m_bWindowless = false;
}

void CGraphPlay::FreePlay()
{
    // StopGraph refuses a graph that is not built, so OnStop is called directly in that case to be
    // sure that no thread still uses the stages.
    if (IsBuilt())
        Stop();
    else
        OnStop(*m_pErr);
    // The surface goes before ReleaseGraph because its event sink uses m_pEventWnd.
    FreeRenderer();
    m_pSource.reset();
    m_pLayer.reset();
    m_pRePaint.reset();
    ReleaseGraph(true);
}

bool CGraphPlay::BuildPlay(const GraphEventPrm* prm, const BmiBytes* format)
{
    // The old pipeline is dropped before the arguments are checked, so a refused call also leaves
    // nothing built.
    FreePlay();
    if (!prm || !format || format->size() < 40)
        return false;
    bool ok = false;
    try {
        if (!InitGraph(*prm, false, nullptr)) {
            m_pErr->AddPoint("XX6EW390BY5HYII");
        } else {
            m_format = *format;
            m_pSource = std::make_unique<SampleQueue>(0);
            m_pSource->SetSource(m_format, 0);
            m_pLayer = std::make_unique<CVidLayerPlayFltr>(m_nTextSize);
            const CBitmapInfo::Header h = CBitmapInfo::Read(m_format);
            m_bSrcYuy2 = !CBitmapInfo::IsNotYuy2(&h);
            m_pRePaint = std::make_unique<CVRePaintFltr>([this] { return IsPauseRequested(); }, m_nIndex, m_tick);
            if (!BuildRenderer()) {
                m_pErr->AddPoint("OYHM3C7KGHSAS7I");
            } else {
                // Set once all the stages and the surface exist, since this flag is what lets
                // StartGraph proceed.
                m_bBuilt = true;
                DumpToLog();
                ok = true;
            }
        }
    } catch (...) {
        if (!m_pErr->SetFromException("54HA7Y8SS6T6WQX"))
            m_pErr->SetError("MIYICCIFEI9A35H", kEFail, "Unexpected exception.");
    }
    if (!ok)
        FreePlay();
    return ok;
}

bool CGraphPlay::BuildRenderer()
{
    if (!m_pRePaint)
        return false;
    if (!AddRenderer()) {
        m_pErr->AddPoint("RGXJT1XPKK0DTVT");
        return false;
    }
    std::lock_guard<std::mutex> g(m_wndLock);
    m_pWnd->SetRepaintCallback([this] { RePaint(); });
    m_pWnd->SetEventSink([this](int32_t code, intptr_t p1, intptr_t p2) {
        if (m_pEventWnd)
            m_pEventWnd->Notify(GraphEvent {code, p1, p2});
    });
    return true;
}

// "VideoRenderer" 3 and 2 ask for an OpenGL surface, 1 and 0 for a raster one; a kind that
// cannot be made falls back to the next lower one, reporting the first attempt's error when
// none can.
bool CGraphPlay::AddRenderer()
{
    const int choice = OptInt("VideoRenderer", 2);
    const bool modeWindowless = OptInt("VidRendererMode", 0) == 1;
    int kind = choice >= 0 && choice <= 3 ? choice : 0;
    CMessError first, later;
    for (int attempt = 0; kind >= 0; --kind, ++attempt) {
        // With "VideoRenderer" 3 and "VidRendererMode" 1, kinds 3, 2 and 1 are tried windowless
        // and kind 0 windowed. With mode 0 only kind 3 is windowless.
        const bool windowless = kind == 3 || ((kind == 2 || kind == 1) && modeWindowless);
        m_nRendererKind = kind;
        m_bWindowless = windowless;
        if (TryRenderer(kind, windowless, attempt == 0 ? first : later))
            return true;
    }
    m_pErr->SetFrom(first);
    return false;
}

bool CGraphPlay::TryRenderer(int kind, bool windowless, CMessError& err)
{
    Prot(FormatStr("Renderer (%s mode), kind %d", windowless ? "windowless" : "windowed", kind));
    IVideoSurfaceFactory* factory = GetVideoSurfaceFactory();
    if (!factory) {
        err.SetError("BKN4LZDGAVVK49Q", kEFail, "No video surface can be made.");
        return false;
    }
    std::unique_ptr<CVideoWndCtrl> wnd = factory->CreateSurface(kind, windowless, m_nIndex, &err);
    if (!wnd) {
        err.AddPoint("BKN4LZDGAVVK49Q");
        return false;
    }
    // This depends on the stream's format and not on the kind, so falling back to a lower kind
    // cannot cure it. The new surface is not in m_pWnd yet and must be detached here.
    if (!CFrameToImage::CanConvert(CBitmapInfo::Read(m_format))) {
        err.SetError("NNBTL10C6SJ7AF2", 0x80040207u, "The stream's picture format cannot be shown.");
        wnd->Detach(true);
        return false;
    }
    std::lock_guard<std::mutex> g(m_wndLock);
    m_pWnd = std::move(wnd);
    return true;
}

// The surface is put into its host and taken out on the GUI thread, whatever thread changes
// the state.
void CGraphPlay::AttachOnGui(bool attach)
{
    if (!m_pEventWnd)
        return;
    // The lambda takes m_wndLock itself, so callers must not hold it.
    m_pEventWnd->RunOnGui([this, attach] {
        std::lock_guard<std::mutex> g(m_wndLock);
        if (m_pWnd)
            m_pWnd->Attach(attach ? m_owner.data() : nullptr);
    });
}

bool CGraphPlay::Run(CMessError* err)
{
    // Resuming from pause keeps the rebuild count; a start from state 0 sets it back.
    if (GetState() == 0)
        m_nRebuilds = 0; // a new play start
    return RunGraph(err);
}

// Kept apart from Run for RebuildRenderer: after its Stop the state is 0, so Run would reset
// m_nRebuilds and the limit would never be reached.
bool CGraphPlay::RunGraph(CMessError* err)
{
    // A plain store also drops a pause request: on resuming, the flags go from 3 to 1.
    m_flags.store(kRunning);
    AttachOnGui(true);
    return StartGraph(err);
}

bool CGraphPlay::Pause()
{
    // Raised before RePaint, so that the repaint stage, which was given IsPauseRequested as a
    // callback, can already see the pause when it is asked for its picture. The running bit stays
    // set, so ShowFrame still queues pictures while paused.
    m_flags.fetch_or(kPauseRequested);
    RePaint();
    if (!PauseGraph()) {
        m_flags.fetch_and(~kPauseRequested);
        return false;
    }
    return true;
}

bool CGraphPlay::Stop()
{
    // Clearing the flags first makes ShowFrame drop new pictures while the graph is being stopped.
    m_flags.store(0);
    AttachOnGui(false);
    return StopGraph();
}

void CGraphPlay::ShowFrame(const uint8_t* data, uint32_t size, double start, double end, bool sync)
{
    if (!IsRunningFlag() || !m_pSource)
        return;
    // Null or empty data stands for a black picture of the stream's format. For 320 x 240 in RGB24
    // that is 960 * 240 = 230400 bytes.
    if (data && size) {
        m_pSource->AddSample(data, size, start, end, sync);
        return;
    }
    const CBitmapInfo::Header h = CBitmapInfo::Read(m_format);
    const uint64_t n = CBitmapInfo::GetImageSize(&h);
    std::vector<uint8_t> black(static_cast<size_t>(n));
    hvk::platform::FillBlackFrame(&h, black.data(), uint32_t(n));
    m_pSource->AddSample(black.data(), uint32_t(n), start, end, sync);
}

// Only leaves the kept picture for the presenter thread and wakes it, because m_conv belongs to
// that thread. A second request made before the first is picked up replaces it.
void CGraphPlay::RePaint()
{
    if (!m_pRePaint || !m_pSource)
        return;
    std::shared_ptr<VideoSample> kept = m_pRePaint->GetRepaintSample();
    if (!kept)
        return;
    {
        std::lock_guard<std::mutex> g(m_repaintLock);
        m_pendingRepaint = std::move(kept);
    }
    m_pSource->Wake();
}

// While the graph is stopped the owner is just remembered, and RunGraph attaches the surface to it
// later. m_owner is a QPointer and turns null when the object is destroyed.
void CGraphPlay::SetOwnerWnd(QObject* wnd)
{
    m_owner = wnd;
    const int state = GetState();
    if (state == 1 || state == 2)
        AttachOnGui(true);
}

void CGraphPlay::OnOwnerMessage(uint32_t msg, intptr_t wParam, intptr_t lParam)
{
    std::lock_guard<std::mutex> g(m_wndLock);
    if (m_pWnd)
        m_pWnd->OnOwnerMessage(m_owner.data(), msg, wParam, lParam);
}

void CGraphPlay::SetStretch(bool stretch)
{
    std::lock_guard<std::mutex> g(m_wndLock);
    if (m_pWnd)
        m_pWnd->SetStretch(stretch);
}

void CGraphPlay::SetLayerText(const std::string& text)
{
    if (m_pLayer)
        m_pLayer->SetLayerText(text);
}

// A renderer that keeps failing is rebuilt at most three times per play start; then the play
// stops with the error, instead of rebuilding without end.
bool CGraphPlay::RebuildRenderer()
{
    if (!m_bHaveGraph || !m_pRePaint)
        return false;
    m_pErr->Clear();
    // Must be read before Stop, which sets the state to 0.
    const bool wasRunning = GetState() == 2;
    Prot(FormatStr("RebuildRenderer>> (IsGraphRun=%d)", int(wasRunning)));
    bool ok = false;
    try {
        // The count is raised before the test: calls 1, 2 and 3 rebuild, and the fourth (4 > 3)
        // stops the play.
        if (++m_nRebuilds > kMaxRebuilds) {
            m_pErr->SetError("R4QZ8LMXK2TB6VN", kEFail,
                FormatStr("The video of stream %d failed again after %d new renderers.", m_nIndex + 1, kMaxRebuilds));
            Stop();
        } else {
            // Stop has to come before m_bBuilt is cleared, since StopGraph does nothing on an
            // unbuilt graph. It joins the presenter thread, so the surface can then be exchanged.
            // If BuildRenderer fails, m_bBuilt stays false and the graph cannot be started.
            Stop();
            m_bBuilt = false;
            FreeRenderer();
            if (!BuildRenderer()) {
                m_pErr->AddPoint("Q7KLK4E4T2CCKFS");
            } else {
                m_bBuilt = true;
                DumpToLog();
                SetOwnerWnd(m_owner.data());
                // A graph that was not running counts as rebuilt without a start and is left
                // stopped.
                ok = !wasRunning || RunGraph(m_pErr);
                if (!ok)
                    m_pErr->AddPoint("YGKBDYTT7FDC571");
            }
        }
    } catch (...) {
        if (!m_pErr->SetFromException("6ZEGC1GOPXCMKGA"))
            m_pErr->SetError("QX34ZIZSYGXYHI3", kEFail, "Unexpected exception.");
        ok = false;
    }
    Prot(FormatStr("RebuildRenderer<< (res=%s)", ok ? "OK" : "ERROR"));
    return ok;
}

bool CGraphPlay::OnRun(CMessError& err)
{
    if (!m_pSource || !m_pLayer || !m_pRePaint)
        return false;
    m_pLayer->Run(m_format);
    m_pRePaint->Run();
    // The thread lives on through a pause, so resuming just runs the stages again. Assigning a new
    // thread to a joinable m_thread would end the process.
    if (m_thread.joinable())
        return true;
    // Done before the thread exists, so m_conv needs no lock.
    if (!m_conv.Init(CBitmapInfo::Read(m_format))) {
        err.SetError("5S9KYZ3TXU5NMJY", kEFail, "The stream's pictures cannot be converted.");
        return false;
    }
    m_pSource->StartStreaming();
    // Still true from an earlier OnStop; unless it is cleared before the thread starts, the loop
    // would end at once.
    m_bStopThread = false;
    try {
        m_thread = std::thread([this] { PresenterLoop(); });
    } catch (const std::system_error& e) {
        m_pSource->StopStreaming();
        err.SetError("M6QS35E9R6LRK7I", kEFail, e.what());
        return false;
    }
    return true;
}

bool CGraphPlay::OnPause(CMessError& err)
{
    (void)err;
    if (m_pRePaint)
        m_pRePaint->Pause();
    return true;
}

bool CGraphPlay::OnStop(CMessError& err)
{
    (void)err;
    // Set before StopStreaming, so that a presenter coming out of Take finds it. The repaint stage
    // is stopped and the pending picture dropped after the join, when the thread can no longer
    // touch them. This must not run on the presenter thread, which cannot join itself.
    m_bStopThread = true;
    if (m_pSource)
        m_pSource->StopStreaming();
    if (m_thread.joinable())
        m_thread.join();
    if (m_pRePaint)
        m_pRePaint->Stop();
    std::lock_guard<std::mutex> g(m_repaintLock);
    m_pendingRepaint.reset();
    return true;
}

bool CGraphPlay::Deliver(const VideoSample& s)
{
    // The conversion runs outside m_wndLock, which is held just for the handover, so other users
    // of the surface do not wait for it. The sample must already have kPadding bytes behind its
    // frame, or Convert returns a null image.
    const QImage img = m_conv.Convert(s.data.data(), s.data.size());
    if (img.isNull())
        return false;
    std::lock_guard<std::mutex> g(m_wndLock);
    return m_pWnd && m_pWnd->SetFrame(img);
}

// Shows pictures as they arrive (they carry no times; the play process times them), re-delivers
// the kept picture on request and counts the rate once a second.
void CGraphPlay::PresenterLoop()
{
    Prot("OnThreadStartPlay", true);
    DeliveryRetry retry(m_pSource->Kind().retry);
    // The picture's own size (stride x rows), never a stored image size that may be damaged.
    const uint64_t frame = m_conv.GetFrameSize();
    uint32_t nextTick = m_tick() + 1000;
    try {
        while (!m_bStopThread) {
            // The signed difference survives the clock's wrap: with now at 4294967096 and nextTick
            // at 200 it gives 400 ms. A deadline already past comes out negative and becomes a
            // wait of 0.
            const int32_t untilTick = int32_t(nextTick - m_tick());
            auto s = m_pSource->Take(std::chrono::milliseconds(std::max(untilTick, 0)));
            const uint32_t now = m_tick();
            if (int32_t(now - nextTick) >= 0) {
                m_pRePaint->OnFpsTimer();
                // Counted from now and not from the old deadline, so a long delay leads to one
                // timer call instead of a burst.
                nextTick = now + 1000;
            }
            std::shared_ptr<VideoSample> again;
            {
                std::lock_guard<std::mutex> g(m_repaintLock);
                again = std::move(m_pendingRepaint);
            }
            // A failed repaint is logged but not given to retry, so it does not count towards
            // ending the thread.
            if (again && !Deliver(*again))
                Prot("Repaint ERROR=0x80004005", true);
            // Take can return without a picture, for instance when RePaint has woken it. A picture
            // that comes while retry holds deliveries back is dropped before it reaches the
            // stages.
            if (!s || !retry.ShouldDeliver(now))
                continue;
            // A delivery buffer has the frame's size and the scaler's padding behind it: a short
            // picture is filled up, a long one cut.
            s->data.resize(size_t(frame) + CFrameToImage::kPadding, 0);
            auto sample = std::make_shared<VideoSample>(std::move(*s));
            // The text is drawn before the repaint stage receives the sample, so a picture it
            // keeps already carries the text.
            m_pLayer->Transform(*sample);
            m_pRePaint->Receive(sample);
            const bool ok = Deliver(*sample);
            if (!ok)
                Prot("Deliver ERROR=0x80004005", true);
            // Once retry gives up, the owner is told through the event window and the loop ends.
            // The thread stays joinable until OnStop joins it.
            if (!retry.OnResult(ok, now)) {
                Prot("stopped", true);
                if (m_pEventWnd)
                    m_pEventWnd->Notify(GraphEvent {EC_ERRORABORT, intptr_t(kEFail), 0});
                break;
            }
        }
    } catch (...) {
        // An exception leaving a thread's function would end the whole process, so it is turned
        // into the same abort event.
        Prot("presenter ended by an exception", true);
        if (m_pEventWnd)
            m_pEventWnd->Notify(GraphEvent {EC_ERRORABORT, intptr_t(kEFail), 0});
    }
    Prot("OnThreadStopPlay", true);
}

// The entries hold plain pointers to members, null for stages that do not exist, so the list must
// not outlive a rebuild or FreePlay.
std::vector<PipelineStage> CGraphPlay::GetStages() const
{
    std::vector<PipelineStage> v;
    const CMediaType type = m_pSource ? m_pSource->GetMediaType() : CMediaType {};
    v.push_back({m_pSource.get(), "pPlayFltr", false, true, type});
    v.push_back({m_pLayer.get(), "pLayerFltr", true, true, type});
    v.push_back({m_pRePaint.get(), "pRePaintFltr", true, true, type});
    CMediaType surface;
    surface.major = MediaMajor::Video;
    surface.subtype = MediaSubtype::RGB32;
    surface.formatType = MediaFormat::VideoInfo;
    const CBitmapInfo::Header h = CBitmapInfo::Read(m_format);
    // The negative height marks the rows as top-down, as m_conv writes them. A 320 x 240 stream
    // gives 320 * 4 * 240 = 307200 bytes a picture.
    BmiBytes rgb = CBitmapInfo::Create(0, h.biWidth, -std::abs(h.biHeight), 32);
    surface.format.assign(kVideoInfoBmiOffset, 0);
    surface.format.insert(surface.format.end(), rgb.begin(), rgb.end());
    surface.bFixedSizeSamples = true;
    const CBitmapInfo::Header rh = CBitmapInfo::Read(rgb);
    surface.lSampleSize = uint32_t(CBitmapInfo::GetImageSize(&rh));
    v.push_back({&m_conv, "SwsConverter", true, true, surface});
    v.push_back({m_pWnd.get(),
        FormatStr("Renderer (%s mode), kind %d", m_bWindowless ? "windowless" : "windowed", m_nRendererKind), true,
        false, {}});
    return v;
}

void CGraphPlay::DumpToLog()
{
    // Tested first so that the stage list is not built when nothing is logged.
    if (!IsVideoLogActive())
        return;
    const std::vector<PipelineStage> stages = GetStages();
    VideoLog(DumpGraph(this, &stages) + "\r\n");
}

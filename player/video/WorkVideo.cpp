/*
 * Owns the graph that presents one stream's pictures, and the picture size taken from the format
 * it was built with. OpenGraph replaces an earlier graph; CloseGraph frees its playback and zeroes
 * the size, and DeleteGraph then drops the object.
 */
#include "WorkVideo.h"

#include "GraphPlay.h"
#include "MessError.h"
#include "Tarnlib/Include/UiToolkit/CommandIds.h"
#include "STLHelper.h"
#include "VideoLog.h"

#include <cstdlib>

CWorkVideo::CWorkVideo(CMessError* err, int index, COptProf* opts)
    : m_pErr(err ? err : &g_MessErr), m_nIndex(index), m_pOpts(opts)
{ }

CWorkVideo::~CWorkVideo()
{
    CloseGraph();
    DeleteGraph();
}

void CWorkVideo::Prot(const std::string& text, bool deferred) const
{
    VideoLog(FormatStr("VIDEO[%d]: %s", m_nIndex, text.c_str()), deferred);
}

bool CWorkVideo::HasBuiltGraph() const
{
    return m_pGraph && m_pGraph->IsBuilt();
}

bool CWorkVideo::OpenGraph(const GraphEventPrm& prm, const BmiBytes& format)
{
    CloseGraph();
    DeleteGraph();
    m_pGraph = std::make_unique<CGraphPlay>(m_pErr, m_nIndex, m_pOpts);
    // After a failed build no graph object remains, so the null tests elsewhere hold.
    if (!m_pGraph->BuildPlay(&prm, &format)) {
        m_pErr->AddPoint("GSRTVNUBOUUQWY7");
        CloseGraph();
        DeleteGraph();
        return false;
    }
    const CBitmapInfo::Header h = CBitmapInfo::Read(format);
    m_nWidth = h.biWidth;
    // A negative height marks a bitmap stored from the top down; only its size matters here.
    m_nHeight = std::abs(h.biHeight);
    return true;
}

void CWorkVideo::CloseGraph()
{
    if (m_pGraph)
        m_pGraph->FreePlay();
    m_nWidth = m_nHeight = 0;
}

void CWorkVideo::DeleteGraph()
{
    m_pGraph.reset();
}

void CWorkVideo::SetVideoWnd(QObject* wnd)
{
    if (m_pGraph)
        m_pGraph->SetOwnerWnd(wnd);
}

double CWorkVideo::VideoZoomFactor(int cmd)
{
    switch (cmd) {
    case Cmd::kVideoZoomFirst: return 0.5;
    case Cmd::kVideoZoomFirst + 1: return 0.75;
    case Cmd::kVideoZoomFirst + 3: return 1.5;
    case Cmd::kVideoZoomLast: return 2.0;
    default: return 1.0;
    }
}

VideoSize CWorkVideo::GetScaledSize(double factor) const
{
    // Adding 0.5 rounds to the nearest pixel: a width of 321 at factor 0.5 gives 161.
    return {int(m_nWidth * factor + 0.5), int(m_nHeight * factor + 0.5)};
}

void CWorkVideo::PcSessionChange(int lock)
{
    Prot(FormatStr("PcSessionChange>> %s", lock ? "lock" : "unlock"));
    m_nSessionLock = lock;
    if (m_pGraph) {
        // Only a graph stopped here is marked, so unlocking does not start one that was not
        // running when the session was locked.
        if (lock && m_pGraph->GetState() == 2) {
            m_bStoppedByLock = true;
            m_pGraph->Stop();
        } else if (!lock && m_bStoppedByLock) {
            m_bStoppedByLock = false;
            CMessError local;
            if (!m_pGraph->Run(&local))
                local.AddPoint("JQP8F8GD00DFKQ1");
        }
    }
    Prot("PcSessionChange<<");
}

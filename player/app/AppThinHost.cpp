/*
 * Gives the compact player its state and carries out its requests by finding the main view or main
 * frame anew in each call that needs one. State is read directly from the view and its work file,
 * with false, 0 or an empty list when there is none. Commands and closing are queued to the main
 * frame instead of being run inside the call.
 */
#include "AppThinHost.h"

#include "MainApp.h"
#include "MainFrame.h"
#include "MainOpt.h"
#include "MainView.h"
#include "MainViewSetup.h"
#include "WorkFile.h"

#include <QMetaObject>

CMainView* CAppThinHost::View() const
{
    return m_app.ViewSetup() ? m_app.ViewSetup()->View() : nullptr;
}

CMainOpt& CAppThinHost::Options()
{
    return *m_app.m_pMainOpt;
}

bool CAppThinHost::IsCommandEnabled(int id) const
{
    CMainView* v = View();
    return v && v->IsCommandEnabled(id);
}

void CAppThinHost::PostCommand(int id)
{
    CMainFrame* f = m_app.m_pMainWnd;
    // The queued call runs from the event loop after the caller has returned. The frame is also
    // the context object, so Qt drops the call if the frame is destroyed first.
    if (f)
        QMetaObject::invokeMethod(
            f, [f, id] { f->OnCommand(id); }, Qt::QueuedConnection);
}

void CAppThinHost::CloseMain()
{
    CMainFrame* f = m_app.m_pMainWnd;
    if (f)
        QMetaObject::invokeMethod(
            f, [f] { f->close(); }, Qt::QueuedConnection);
}

bool CAppThinHost::HasRecording() const
{
    CMainView* v = View();
    return v && v->WorkFile();
}

bool CAppThinHost::IsPlaying() const
{
    CMainView* v = View();
    return v && v->IsPlaying();
}

bool CAppThinHost::IsPaused() const
{
    // HasRecording has checked both the view and the work file, so the chain needs no further null
    // tests.
    return HasRecording() && View()->WorkFile()->play->bPaused;
}

double CAppThinHost::LengthSec() const
{
    return HasRecording() ? View()->WorkFile()->GetEndSec(true) : 0.0;
}

double CAppThinHost::PlaySec() const
{
    return HasRecording() ? View()->ShownSec() : 0.0;
}

double CAppThinHost::SpeedStep(int cmd) const
{
    return HasRecording() ? View()->GetSpeedStep(cmd) : 0.0;
}

std::vector<IThinHost::Channel> CAppThinHost::Channels() const
{
    std::vector<Channel> out;
    CMainView* v = View();
    if (!v || !v->WorkFile())
        return out;
    std::vector<CWorkFile::DescChnlBlk> list;
    v->GetChnlList(list);
    for (const CWorkFile::DescChnlBlk& c : list)
        out.push_back({c.strName, uint32_t(c.nBit)});
    return out;
}

void CAppThinHost::SetPlayChnls(int mask)
{
    (void)mask; // already in the option, which the view applies
    if (CMainView* v = View())
        v->ApplyPlayChnls();
}

bool CAppThinHost::ClockTimeAtPos(uint64_t* fileTime)
{
    CMainView* v = View();
    // Any result other than 1 counts as no clock time.
    return v && v->GetBookItemAtPos(fileTime) == 1;
}

void CAppThinHost::OpenDrop(const QMimeData* mime)
{
    if (CMainView* v = View(); v && mime)
        v->OnDrop(mime);
}

QRect CAppThinHost::MainRect() const
{
    CMainFrame* f = m_app.m_pMainWnd;
    // normalGeometry is the rectangle outside the maximised or full-screen state; the current
    // geometry stands in while that is not valid, and a fixed 640 by 120 when there is no frame.
    return f ? f->normalGeometry().isValid() ? f->normalGeometry() : f->geometry() : QRect(0, 0, 640, 120);
}

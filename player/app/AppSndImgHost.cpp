/*
 * Answers the sound image window by looking up the current main view through the application at
 * the time of the call, and through it the work file. No view pointer is kept, so a view that was
 * made or closed in the meantime is noticed at the next call. With no view, the state queries give
 * false or 0 and the view actions do nothing. Commands take another way, straight to the main
 * frame.
 */
#include "AppSndImgHost.h"

#include "MainApp.h"
#include "MainFrame.h"
#include "MainOpt.h"
#include "MainView.h"
#include "MainViewSetup.h"
#include "WorkFile.h"

CMainView* CAppSndImgHost::View() const
{
    return m_app.ViewSetup() ? m_app.ViewSetup()->View() : nullptr;
}

CMainOpt& CAppSndImgHost::Options()
{
    return *m_app.m_pMainOpt;
}

SndImgData& CAppSndImgHost::Data()
{
    // Before the view exists and after it is gone: empty level data.
    CMainView* v = View();
    // m_noData lives as long as this host, so the fallback reference stays valid, but a caller
    // that holds on to it would not see the data of a view made later.
    return v ? v->SoundImageData() : m_noData;
}

bool CAppSndImgHost::HasRecording() const
{
    CMainView* v = View();
    // A work file without a name is not a recording here, so LengthSec and PlaySec report 0 for it
    // as well.
    return v && v->WorkFile() && !v->WorkFile()->GetWFileName().empty();
}

double CAppSndImgHost::LengthSec() const
{
    return HasRecording() ? View()->WorkFile()->GetEndSec(true) : 0.0;
}

double CAppSndImgHost::PlaySec() const
{
    return HasRecording() ? View()->WorkFile()->play->dCurSec.load() : 0.0;
}

bool CAppSndImgHost::IsPlayingNotPaused() const
{
    CMainView* v = View();
    return v && v->IsPlaying() && v->WorkFile() && !v->WorkFile()->play->bPaused;
}

void CAppSndImgHost::GoToPoint(double sec)
{
    if (CMainView* v = View())
        v->GoToPoint(0, sec);
}

void CAppSndImgHost::SetSel(double startSec, double endSec)
{
    if (CMainView* v = View())
        v->SetSelection(startSec, endSec);
}

void CAppSndImgHost::ClearSel()
{
    if (CMainView* v = View())
        v->ClearSelection();
}

bool CAppSndImgHost::GetPosFileTime(double sec, uint64_t* fileTime)
{
    CMainView* v = View();
    if (!v || !v->WorkFile())
        return false;
    BookTime t = 0;
    // The local t keeps the caller's value untouched when the position has no clock time.
    if (!v->WorkFile()->book.PosToClockTime(sec, &t, -1, 0))
        return false;
    *fileTime = t;
    return true;
}

void CAppSndImgHost::StartWorker()
{
    if (CMainView* v = View())
        v->StartSoundImageWorker();
}

void CAppSndImgHost::StopWorker()
{
    if (CMainView* v = View())
        v->StopSoundImageWorker();
}

void CAppSndImgHost::RestartWorkerAtPos()
{
    if (CMainView* v = View())
        v->RestartSoundImage();
}

void CAppSndImgHost::MainCommand(int id)
{
    if (m_app.m_pMainWnd)
        m_app.m_pMainWnd->OnCommand(id);
}

void CAppSndImgHost::BookCommand(int id)
{
    if (m_app.m_pMainWnd && m_app.m_pMainOpt->GetOptBool("ViewShowBook"))
        m_app.m_pMainWnd->OnBookCommand(id);
}

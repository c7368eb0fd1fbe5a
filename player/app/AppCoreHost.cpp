/*
 * Carries out the automation object's calls on the running player, going through the main frame,
 * its view and the open recording. The pointers are looked up per call, and a missing one yields
 * false, 0, null or an empty string instead of an error. File and playback calls run at once,
 * while closing the window and quitting are queued for the event loop. The error report joins
 * installation data, the error and, when tracing is on, the current trace.
 */
#include "AppCoreHost.h"

#include "DebugProt.h"
#include "HvPlayerCoreMod.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "MainView.h"
#include "MainViewSetup.h"
#include "MessError.h"
#include "WorkFile.h"

#include <QApplication>

namespace {
const std::string kRule = std::string(40, '-') + "\r\n";
} // namespace

CMainView* CAppCoreHost::View() const
{
    return m_app.ViewSetup() ? m_app.ViewSetup()->View() : nullptr;
}

bool CAppCoreHost::IsUsable() const
{
    // A disabled main window or an open modal dialog makes the player unusable for a client, even
    // with a view present.
    return m_app.m_pMainWnd && View() && m_app.m_pMainWnd->isEnabled() && !QApplication::activeModalWidget();
}

bool CAppCoreHost::HasRecording() const
{
    return View() && View()->WorkFile();
}

int CAppCoreHost::OpenLocalFile(const std::string& path)
{
    return View() ? View()->OpenLocalFile(path, false) : 0;
}

std::string CAppCoreHost::GetWFileName() const
{
    // A recording implies a view, so the chain needs no further test.
    return HasRecording() ? View()->WorkFile()->GetWFileName() : "";
}

bool CAppCoreHost::IsCommandEnabled(int id)
{
    return View() && View()->IsCommandEnabled(id);
}

void CAppCoreHost::CloseFile()
{
    if (View())
        View()->CloseFile(0, 1, 1);
}

void CAppCoreHost::PostCloseMainWindow()
{
    // Queued so that the client's call returns before the window starts to close.
    if (m_app.m_pMainWnd)
        QMetaObject::invokeMethod(m_app.m_pMainWnd, "close", Qt::QueuedConnection);
}

bool CAppCoreHost::GoToPoint(double seconds)
{
    if (!View())
        return false;
    // True only says that a view took the request; the position actually reached is not checked.
    View()->GoToPoint(0, seconds);
    return true;
}

int CAppCoreHost::StartPlay()
{
    if (!View())
        return 0;
    return View()->StartPlay(0, 0, 0);
}

bool CAppCoreHost::IsPlaying() const
{
    return View() && View()->IsPlaying();
}

void CAppCoreHost::StopPlay()
{
    if (View())
        View()->StopPlay();
}

bool CAppCoreHost::GetCurrentClockTime(uint64_t* fileTime)
{
    CWorkFile* wf = HasRecording() ? View()->WorkFile() : nullptr;
    // The play position is read atomically, and the book converts it to clock time; the result is
    // false when that conversion fails.
    return wf && wf->book.PosToClockTime(wf->play->dCurSec.load(), fileTime, -1, 0);
}

CWorkBook* CAppCoreHost::GetBook()
{
    // The pointer belongs to the open recording and ends with it, so callers must not keep it past
    // a close.
    return HasRecording() ? &View()->WorkFile()->book : nullptr;
}

std::string CAppCoreHost::ErrorReport(CMessError& err)
{
    std::string report = m_app.GetInstallInfo() + kRule + err.FormatInfo(true, true) + "\r\n" + kRule;
    // Both conditions count: tracing can be switched on in the options while no trace object
    // exists.
    if (m_app.IsProtUsed() && m_app.m_pDebugProt) {
        std::string trace;
        m_app.m_pDebugProt->GetCurrentTrace(0xFFFF, &trace, true);
        report += trace;
    }
    return report;
}

bool CAppCoreHost::HasUserControl() const
{
    // Without a core module nobody can have asked for closing, so the user keeps control.
    return !(m_app.m_pCoreMod && m_app.m_pCoreMod->IsCloseRequested());
}

bool CAppCoreHost::HasMainWindow() const
{
    return m_app.m_pMainWnd != nullptr;
}

void CAppCoreHost::PostQuit()
{
    // Works on the application object and so needs no main window, unlike PostCloseMainWindow.
    QMetaObject::invokeMethod(qApp, "quit", Qt::QueuedConnection);
}

/*
 * Answers the options dialog by passing its calls on to the application, its main frame and its
 * view. The main window and the view may not exist yet, so answers that depend on them are worked
 * out anew on each call and have a fallback.
 */
#include "AppOptHost.h"

#include "AppAssoc.h"
#include "AppFootCtrl.h"
#include "MainViewSetup.h"
#include "GenAdvDlg.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "OptNota.h"
#include "ToneSync.h"

CMainOpt& CAppOptHost::AppOptions()
{
    return *m_app.m_pMainOpt;
}
bool CAppOptHost::CanWriteOpt()
{
    return m_app.CanWriteOpt();
}
bool CAppOptHost::IsMultiInstance()
{
    return m_app.IsMultiInstance();
}
bool CAppOptHost::SaveOpt(bool force)
{
    return m_app.SaveOpt(force);
}
void CAppOptHost::MessErrBox()
{
    m_app.MessErrBox();
}
int CAppOptHost::MessageBox(const std::string& text, uint32_t type)
{
    return m_app.ShowMessage(text, type);
}

void CAppOptHost::ShowHelp(unsigned context)
{
    if (m_app.m_pMainWnd)
        m_app.m_pMainWnd->WinHelp(context);
}

CHotKeys* CAppOptHost::HotKeys()
{
    return m_app.m_pMainWnd ? &m_app.m_pMainWnd->HotKeys() : nullptr;
}
QWidget* CAppOptHost::HotKeyWindow()
{
    return m_app.m_pMainWnd;
}
const CWaveDevs* CAppOptHost::WaveDevs()
{
    return &m_app.m_WaveOutDevs;
}
const CMixerDevs* CAppOptHost::MixerDevs()
{
    return &m_app.m_MixerDevs;
}
IFootMap* CAppOptHost::FootMap()
{
    return m_app.FootCtrl();
}
// Without a view the reference is to this host's own number, so the dialog can still read and
// write one. Ask again after a view comes or goes, since the reference then belongs elsewhere.
int& CAppOptHost::ViewFCtrlId()
{
    CMainViewSetup* setup = m_app.ViewSetup();
    return setup && setup->View() ? setup->View()->FootCtrlIdRef() : m_fctrlId;
}
bool CAppOptHost::PedalRedirect()
{
    return m_app.m_pMainWnd && m_app.m_pMainWnd->IsPedalRedirect();
}

std::string CAppOptHost::ProductName()
{
    return m_app.m_AppInfo.GetProductName();
}
bool CAppOptHost::PlayTone(const CSineTone& tone)
{
    return PlayToneSync(tone);
}

// The caller's values change only when the dialog is accepted. The association callback runs when
// the dialog calls it, so its effect does not wait for that.
bool CAppOptHost::RunGenAdv(QWidget* parent, GenAdvValues& values)
{
    CGenAdv dlg(parent, *this, values, [this] { return CAppAssoc(m_app.m_AppInfo).SetAssociation(); });
    if (dlg.exec() != QDialog::Accepted)
        return false;
    values = dlg.Values();
    return true;
}

COptExt* CAppOptHost::CreateNotaPage(COpt* owner)
{
    return new COptNota(owner);
}

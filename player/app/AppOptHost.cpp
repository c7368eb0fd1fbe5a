#include "AppOptHost.h"

#include "AppAssoc.h"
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
std::string CAppOptHost::ProductName()
{
    return m_app.m_AppInfo.GetProductName();
}
bool CAppOptHost::PlayTone(const CSineTone& tone)
{
    return PlayToneSync(tone);
}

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

#include "AppBookDialogs.h"

#include "BookWndHost.h"
#include "CopyTxtDlg.h"
#include "DockHistOpt.h"
#include "DocketDlg.h"
#include "ExpTxtDlg.h"
#include "MainApp.h"
#include "MainOpt.h"
#include "MainView.h"
#include "MainViewSetup.h"
#include "NoteFont.h"
#include "SymbolDlg.h"

CAppBookDialogs::~CAppBookDialogs()
{
    delete m_symbol;
}

bool CAppBookDialogs::RunDocket(QWidget* parent, DocketDlgRequest& req)
{
    CDockHistOpt history(*m_app.m_pMainOpt);
    CDocketDlg dlg(m_host, req.values, req.def, false, parent);
    dlg.SetHistoryStore(&history);
    if (req.serverItem)
        dlg.SetServerItem(!req.fullEdit, &*req.serverItem);
    return dlg.DoModal() == QDialog::Accepted;
}

CopyTxtSource CAppBookDialogs::TextSource()
{
    auto view = [this]() -> CMainView* { return m_app.ViewSetup() ? m_app.ViewSetup()->View() : nullptr; };
    CopyTxtSource src;
    src.presence = [view](bool selectedOnly) {
        BookTextPresence p;
        CMainView* v = view();
        if (v && v->WorkFile())
            v->WorkFile()->GetTextPresence(&p, selectedOnly);
        return p;
    };
    src.selectedCount = [view] {
        CMainView* v = view();
        return v ? int(v->GetSelectedBookIds().size()) : 0;
    };
    return src;
}

bool CAppBookDialogs::RunCopyTxt(QWidget* parent)
{
    CCopyTxtDlg dlg(m_host, TextSource(), parent);
    return dlg.exec() == QDialog::Accepted;
}

std::string CAppBookDialogs::RunExpTxt(QWidget* parent, const std::string& recordingName)
{
    CExpTxtDlg dlg(m_host, TextSource(), recordingName, parent);
    dlg.SetPrivRegPath("ExpTxt");
    return dlg.exec() == QDialog::Accepted ? dlg.Path() : std::string();
}

void CAppBookDialogs::CloseSymbolDialog()
{
    if (m_symbol)
        m_symbol->close();
}

void CAppBookDialogs::ShowSymbolDialog(QWidget* owner)
{
    if (m_symbol) {
        m_symbol->raise();
        m_symbol->activateWindow();
        return;
    }
    QFont font;
    if (!GetNoteQFont(m_host.Options(), &font))
        return;
    m_symbol = new CSymbolDlg(m_host, font, NoteCharset(m_host.Options()), &m_symbol, owner);
    m_symbol->show();
}

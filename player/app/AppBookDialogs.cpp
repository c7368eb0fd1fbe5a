#include "AppBookDialogs.h"

#include "BookWndHost.h"
#include "DockHistOpt.h"
#include "DocketDlg.h"
#include "MainApp.h"
#include "MainOpt.h"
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

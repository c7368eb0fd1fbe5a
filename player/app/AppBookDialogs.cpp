/*
 * Opens the bookmark-related dialogs over the running player and hands their answers back to the
 * caller. The docket, copy, export and print dialogs live on the stack for one modal run, while
 * the symbol window stays open beside the others through m_symbol. Text and print dialogs get
 * source objects made of callbacks, which look up the current view and recording at each call.
 * Closing or reopening a recording between two calls therefore leads to an empty answer or the new
 * data, not to a stale pointer.
 */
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
#include "PrintTxtDlg.h"
#include "SymbolDlg.h"
#include "WorkFile.h"

#include <QPrinter>

CAppBookDialogs::CAppBookDialogs(CMainApp& app, IBookWndHost& host) : m_app(app), m_host(host) { }

CAppBookDialogs::~CAppBookDialogs()
{
    // Deleting null is harmless, so this also covers a run in which the symbol window was not
    // opened or has already closed.
    delete m_symbol;
}

bool CAppBookDialogs::RunDocket(QWidget* parent, DocketDlgRequest& req)
{
    // Declared before the dialog so that it is destroyed after it: the dialog holds a pointer to
    // this store while it runs.
    CDockHistOpt history(*m_app.m_pMainOpt);
    CDocketDlg dlg(m_host, req.values, req.def, false, parent);
    dlg.SetHistoryStore(&history);
    // The first argument is the negated fullEdit, and the item is passed by address, so req must
    // outlive the dialog.
    if (req.serverItem)
        dlg.SetServerItem(!req.fullEdit, &*req.serverItem);
    return dlg.DoModal() == QDialog::Accepted;
}

CopyTxtSource CAppBookDialogs::TextSource()
{
    auto view = [this]() -> CMainView* { return m_app.ViewSetup() ? m_app.ViewSetup()->View() : nullptr; };
    CopyTxtSource src;
    src.presence = [view](bool selectedOnly) {
        // Without a view or recording the default-constructed presence is returned.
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

PrintTxtSource CAppBookDialogs::PrintSource()
{
    auto wf = [this]() -> CWorkFile* {
        CMainView* v = m_app.ViewSetup() ? m_app.ViewSetup()->View() : nullptr;
        return v ? v->WorkFile() : nullptr;
    };
    PrintTxtSource src;
    src.text = TextSource();
    src.book = [wf]() -> CWorkBook* { return wf() ? &wf()->book : nullptr; };
    src.fileNotes = [wf] { return wf() ? wf()->info.GetCopyText() : std::string(); };
    src.selectedIds = [this] {
        CMainView* v = m_app.ViewSetup() ? m_app.ViewSetup()->View() : nullptr;
        return v ? v->GetSelectedBookIds() : std::vector<uint32_t>();
    };
    return src;
}

void CAppBookDialogs::RunPrintTxt(QWidget* parent, const std::string& recordingName)
{
    // Created at the first print and kept, because the dialog works on this object by reference.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    CPrintTxtDlg dlg(m_host, PrintSource(), *m_printer, recordingName, parent);
    dlg.exec();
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
    // An open window is only brought to the front; its font and charset stay those it was created
    // with.
    if (m_symbol) {
        m_symbol->raise();
        m_symbol->activateWindow();
        return;
    }
    QFont font;
    if (!GetNoteQFont(m_host.Options(), &font))
        return;
    // The dialog receives the address of m_symbol to clear it, so this object must not move while
    // the window is open.
    m_symbol = new CSymbolDlg(m_host, font, NoteCharset(m_host.Options()), &m_symbol, owner);
    m_symbol->show();
}

// The bookmark windows' dialogs that the player view's commands open: the docket dialog over
// the recording's definition, with the field histories of the option set, and the one Insert
// Symbol window, and the choices of the lists' text copy and text export.
#pragma once
#include "BookDialogs.h"

#include <memory>

class CMainApp;
class CSymbolDlg;
struct CopyTxtSource;
class IBookWndHost;
class QPrinter;
struct PrintTxtSource;

class CAppBookDialogs : public IBookDialogs {
public:
    CAppBookDialogs(CMainApp& app, IBookWndHost& host);
    ~CAppBookDialogs() override;

    bool RunCopyTxt(QWidget* parent) override;
    std::string RunExpTxt(QWidget* parent, const std::string& recordingName) override;
    void RunPrintTxt(QWidget* parent, const std::string& recordingName) override;
    bool RunDocket(QWidget* parent, DocketDlgRequest& req) override;
    void CloseSymbolDialog() override;
    // Only with a note font set: the symbols are that font's.
    void ShowSymbolDialog(QWidget* owner) override;

    CSymbolDlg* SymbolDialog() const { return m_symbol; }

private:
    CopyTxtSource TextSource();
    PrintTxtSource PrintSource();

    CMainApp& m_app;
    IBookWndHost& m_host;
    CSymbolDlg* m_symbol = nullptr; // cleared by the dialog when it closes
    // The program's printer: the page set-up and the printer chosen last stay for the run.
    std::unique_ptr<QPrinter> m_printer;
};

// The bookmark windows' dialogs that the player view's commands open: the docket dialog over
// the recording's definition, with the field histories of the option set, and the one Insert
// Symbol window. Copying and exporting the lists as text have no dialogs yet.
#pragma once
#include "BookDialogs.h"

class CMainApp;
class CSymbolDlg;
class IBookWndHost;

class CAppBookDialogs : public IBookDialogs {
public:
    CAppBookDialogs(CMainApp& app, IBookWndHost& host) : m_app(app), m_host(host) { }
    ~CAppBookDialogs() override;

    bool RunCopyTxt(QWidget*) override { return false; }
    std::string RunExpTxt(QWidget*, const std::string&) override { return {}; }
    bool RunDocket(QWidget* parent, DocketDlgRequest& req) override;
    void CloseSymbolDialog() override;
    // Only with a note font set: the symbols are that font's.
    void ShowSymbolDialog(QWidget* owner) override;

    CSymbolDlg* SymbolDialog() const { return m_symbol; }

private:
    CMainApp& m_app;
    IBookWndHost& m_host;
    CSymbolDlg* m_symbol = nullptr; // cleared by the dialog when it closes
};

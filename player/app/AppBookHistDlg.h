// The bookmark history command's dialog in the running program: its failures go to the
// application's error box.
#pragma once
#include "BookHistDlg.h"

class CMainApp;

class CAppBookHistDlg : public IBookHistDlg {
public:
    explicit CAppBookHistDlg(CMainApp& app) : m_app(app) { }
    void RunBookHistory(QWidget* parent, CWorkFile& wf) override;

private:
    CMainApp& m_app;
};

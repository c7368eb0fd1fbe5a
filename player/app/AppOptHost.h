// The running program as the options dialog sees it: the application's option set and its
// write rules, the application's boxes and help, the main frame's hot keys and the device
// lists of start-up.
#pragma once
#include "OptHost.h"

class CMainApp;

class CAppOptHost : public IOptHost {
public:
    explicit CAppOptHost(CMainApp& app) : m_app(app) { }

    CMainOpt& AppOptions() override;
    bool CanWriteOpt() override;
    bool IsMultiInstance() override;
    bool SaveOpt(bool force) override;
    void MessErrBox() override;
    int MessageBox(const std::string& text, uint32_t type) override;
    void ShowHelp(unsigned context) override;
    CHotKeys* HotKeys() override;
    QWidget* HotKeyWindow() override;
    const CWaveDevs* WaveDevs() override;
    const CMixerDevs* MixerDevs() override;
    IFootMap* FootMap() override;
    int& ViewFCtrlId() override;
    bool PedalRedirect() override;
    std::string ProductName() override;
    bool PlayTone(const CSineTone& tone) override;
    bool RunGenAdv(QWidget* parent, GenAdvValues& values) override;
    COptExt* CreateNotaPage(COpt* owner) override;

private:
    CMainApp& m_app;
    int m_fctrlId = 0;
};

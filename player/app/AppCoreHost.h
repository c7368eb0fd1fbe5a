// The running player as the automation object sees it: the main frame, its view and the open
// recording, reached through the view's own commands.
#pragma once
#include "PlayerCoreHost.h"

class CMainApp;
class CMainView;

class CAppCoreHost : public IPlayerCoreHost {
public:
    explicit CAppCoreHost(CMainApp& app) : m_app(app) { }

    bool IsUsable() const override;
    bool HasRecording() const override;
    int OpenLocalFile(const std::string& path) override;
    std::string GetWFileName() const override;
    bool IsCommandEnabled(int id) override;
    void CloseFile() override;
    void PostCloseMainWindow() override;
    bool GoToPoint(double seconds) override;
    int StartPlay() override;
    bool IsPlaying() const override;
    void StopPlay() override;
    bool GetCurrentClockTime(uint64_t* fileTime) override;
    CWorkBook* GetBook() override;
    // The report without the options: a client gets no settings of this computer.
    std::string ErrorReport(CMessError& err) override;
    // The user started the program; it keeps running after the clients unless one of them
    // asked it to close.
    bool HasUserControl() const override;
    bool HasMainWindow() const override;
    void PostQuit() override;

private:
    CMainView* View() const;

    CMainApp& m_app;
};

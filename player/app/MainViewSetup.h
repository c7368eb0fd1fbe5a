// The player view as the running program builds it: the view with the program's services and
// playback, over the application's option set. The main frame takes View() as its central
// widget (then owns it) and hands its Msg::OpenFile on to it; the setup itself, which holds
// the services the view calls, lives as long as the frame.
#pragma once
#include "FrameView.h"
#include "MainView.h"
#include "ViewCommands.h"
#include "ViewHostQt.h"
#include "ViewPlayerEngine.h"

#include <QPointer>

#include <optional>

class CMainApp;

class CMainViewSetup : public IFrameView {
public:
    // longOp: the application's long operation (the one its frame and the work file watch).
    CMainViewSetup(CMainApp& app, CWorkFile::LongOp& longOp, QWidget* parent = nullptr);
    // Deletes the view unless its parent did so already.
    ~CMainViewSetup() override;
    CMainViewSetup(const CMainViewSetup&) = delete;
    CMainViewSetup& operator=(const CMainViewSetup&) = delete;

    CMainView* View() const { return m_view; }
    CViewHostQt& Host() { return m_host; }
    CViewCommands& Commands() { return *m_commands; }

    // What the frame asks of its view.
    bool IsCommandEnabled(int id) const override;
    void HoldCmdState(bool hold) override;
    void OnFrameDestroy() override
    {
        if (m_view)
            m_view->OnDestroy();
    }
    void DoCommand(int id, bool byMouse) override;
    void StopPlay() override;
    int CancelLongOp() override { return m_view ? m_view->CancelLongOp() : 1; }
    bool CheckSaveFile(int ask) override { return !m_view || m_view->CheckSaveFile(ask); }
    int SealBeforeClose(int kind) override { return m_view ? m_view->SealBeforeClose(kind) : 0; }
    void CloseFile(int step, int manual, int videoWnd) override;
    void OnOpenFileMsg(const std::string& path) override;
    int OpenDropFile(const std::string& path) override { return m_view ? m_view->OpenDropFile(path) : 0; }
    void ConnectFootCtrl(bool on) override
    {
        if (m_view)
            m_view->ConnectFootCtrl(on);
    }
    // The status of the view's control (0 without one).
    int FootCtrlStatus() const override;
    void UpdateView() override;
    PlayState GetPlayState() const override;
    std::string GetTitleText() const override { return m_view ? m_view->GetTitleText() : std::string(); }
    void SetModalOpen(bool on) override;
    bool GetSelection(double* startSec, double* endSec) const override;
    uint32_t GetVideoMask() const override { return m_view ? m_view->GetViewState().videoMask : 0; }
    bool HasVideoWindow() const override;
    bool IsVideoWndOpen(int index) const override { return m_view && m_view->IsVideoWndOpen(index); }
    CWorkFile* GetWorkFile() const override { return m_view ? m_view->WorkFile() : nullptr; }
    bool HasEditAddress() const override { return m_view && m_view->GetViewState().editAddress; }
    std::vector<std::string> GetChnlNames() const override;
    void SetKeyTables(const CAccelTable* accel, const CHotKeys* hotKeys) override
    {
        if (m_view)
            m_view->SetKeyTables(accel, hotKeys);
    }

private:
    CViewHostQt m_host;
    CViewPlayerEngine m_player;
    QPointer<CMainView> m_view;
    std::unique_ptr<CViewCommands> m_commands;
    std::optional<ViewState> m_held;
};

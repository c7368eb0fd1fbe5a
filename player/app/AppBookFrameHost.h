// The running program as the bookmark window sees it: the player view's recording, playback
// and sound image, the main frame's command rules, commands and toolbar manager.
#pragma once
#include "BookFrameHost.h"

#include <memory>

class CDockHistOpt;
class CMainApp;
class CMainFrame;
class CMainView;

class CAppBookFrameHost : public IBookFrameHost {
public:
    explicit CAppBookFrameHost(CMainApp& app);
    ~CAppBookFrameHost() override;

    CWorkFile* WorkFile() override;
    bool IsPlaying() override;
    double PlaySec() override;
    void GoToSec(double sec) override;
    bool IsCmdEnabled(int cmd) override;
    int GetCmdCheck(int cmd) override;
    void RunMainCommand(int cmd) override;
    CToolBarMgr* ToolBars() override;
    IBookSoundImage* SoundImage() override;
    void SetModalOpen(bool on) override;
    void RecordingTextsChanged() override;
    void PaneFocused(int field) override;
    IHvkDockHistStore* DocketHistory() override;
    void SelectionChanged(const std::vector<uint32_t>& ids) override;
    void ShowItemProperties(uint32_t id) override;
    void Prot(const std::string& text) override;

private:
    CMainView* View() const;
    CMainFrame* Frame() const;

    CMainApp& m_app;
    std::unique_ptr<CDockHistOpt> m_history;
};

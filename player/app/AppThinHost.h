// The compact player's view of the player: the main view's command state, play state,
// channels and clock time, and the main frame that carries out its commands.
#pragma once
#include "ThinHost.h"

class CMainApp;
class CMainView;

class CAppThinHost : public IThinHost {
public:
    explicit CAppThinHost(CMainApp& app) : m_app(app) { }

    CMainOpt& Options() override;
    bool IsCommandEnabled(int id) const override;
    void PostCommand(int id) override;
    void CloseMain() override;
    bool HasRecording() const override;
    bool IsPlaying() const override;
    bool IsPaused() const override;
    double LengthSec() const override;
    double PlaySec() const override;
    double SpeedStep(int cmd) const override;
    std::vector<Channel> Channels() const override;
    void SetPlayChnls(int mask) override;
    bool HasTimeRecords() const override { return HasRecording(); }
    bool ClockTimeAtPos(uint64_t* fileTime) override;
    void OpenDrop(const QMimeData* mime) override;
    QRect MainRect() const override;

private:
    CMainView* View() const;

    CMainApp& m_app;
};

// The sound image's view of the player: the main view's recording, level data, worker, play
// state and selection, and the main frame for the commands the sound image window passes on.
#pragma once
#include "SndImgData.h"
#include "SndImgHost.h"

class CMainApp;
class CMainView;

class CAppSndImgHost : public ISndImgHost {
public:
    explicit CAppSndImgHost(CMainApp& app) : m_app(app) { }

    CMainOpt& Options() override;
    SndImgData& Data() override;
    bool HasRecording() const override;
    double LengthSec() const override;
    double PlaySec() const override;
    bool IsPlayingNotPaused() const override;
    void GoToPoint(double sec) override;
    void SetSel(double startSec, double endSec) override;
    void ClearSel() override;
    bool GetPosFileTime(double sec, uint64_t* fileTime) override;
    void StartWorker() override;
    void StopWorker() override;
    void RestartWorkerAtPos() override;
    void MainCommand(int id) override;
    void BookCommand(int id) override;

private:
    CMainView* View() const;

    CMainApp& m_app;
    SndImgData m_noData;
};

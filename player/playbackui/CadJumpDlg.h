// "Jumping to the next activity in channel ..." while a jump search runs on a worker thread;
// Interrupt (or Escape) cancels it. The worker only searches; when it has ended, the dialog
// moves the play position to what it found (on this thread) and closes with OK. Modal.
#pragma once
#include "DlgExt.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

class CWorkFile;
class QLabel;
class QPushButton;

class CCadJumpDlg : public CDlgExt {
    Q_OBJECT
public:
    static constexpr uint32_t kMsgEnded = 1025;

    CCadJumpDlg(QWidget* parent, CWorkFile& wf, int chnl, const std::string& chnlName);
    ~CCadJumpDlg() override;

    // Where the play position went, -1 when nothing was found (or on failure).
    double GetJumpPos() const { return m_jumpPos; }
    bool WasInterrupted() const { return m_interrupted; }
    bool HasFailed() const { return m_error; }
    bool IsRunning() const { return m_worker.joinable(); }
    QLabel* TextLabel() const { return m_text; }

    // Moves the play position (kind 0, seconds, no activity jump); the play engine's by default.
    using Seek = std::function<bool(double)>;
    void SetSeek(Seek seek) { m_seek = std::move(seek); }

    void reject() override;

protected:
    bool event(QEvent* e) override;
    void OnInitDialog() override;
    virtual void ShowError();

private:
    void Start();
    void WorkerRun();
    void OnEnded();
    void Stop();

    CWorkFile& m_wf;
    int m_chnl;
    std::string m_name;
    std::thread m_worker;
    std::atomic<bool> m_interrupted {false}, m_error {false};
    std::atomic<double> m_jumpPos {-1.0};
    QLabel* m_text = nullptr;
    QPushButton* m_interrupt = nullptr;
    Seek m_seek;
};

// "Waiting for the file to open": modal while the open thread works; Finish (the thread's end,
// posted) closes it with 2, "Interrupt" with 1.
#pragma once
#include "DlgExt.h"

#include <functional>
#include <string>

class QLabel;
class QPushButton;

class CIFileWaitDlg : public CDlgExt {
    Q_OBJECT
public:
    static constexpr int kInterrupt = 1, kFinished = 2;

    CIFileWaitDlg(QWidget* parent, std::function<void(const std::string&)> log);
    ~CIFileWaitDlg() override;
    // The open thread's end (delivered on the UI thread).
    void Finish();
    // Polled while the dialog is up: true adds the notice that the server is slow.
    void WatchSlow(std::function<bool()> slow);
    bool IsSlowShown() const;
    QPushButton* InterruptButton() const { return m_interrupt; }

protected:
    void OnInitDialog() override;
    void reject() override;

private:
    QLabel* m_icon = nullptr;
    QLabel* m_slow = nullptr;
    QPushButton* m_interrupt = nullptr;
    std::function<void(const std::string&)> m_log;
    bool m_finished = false;
};

// The busy window of the system trace: no buttons and no close box, the product's name as
// caption and one line saying that this takes a while. The report runs on a thread of its own
// while the window stays modal and the program keeps drawing; the window closes itself when
// the report is done.
#pragma once
#include <QDialog>

#include <atomic>
#include <functional>
#include <thread>

class QTimer;

class CDebugSysDlg : public QDialog {
    Q_OBJECT
public:
    // job writes the report; true when it was written.
    CDebugSysDlg(QWidget* parent, const QString& caption, std::function<bool()> job);
    ~CDebugSysDlg() override;

    // Runs the report behind the modal window; the job's result.
    bool Run();

public slots:
    // Nobody closes it while the report runs.
    void reject() override { }

private:
    void Poll();

    std::function<bool()> m_job;
    std::thread m_worker;
    std::atomic<bool> m_done {false};
    std::atomic<bool> m_result {false};
    QTimer* m_poll;
};

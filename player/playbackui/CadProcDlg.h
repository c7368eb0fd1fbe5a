// "Channel Activity Detector": sensitivity and hold time of the detection, a full detection
// over the open recording on a worker thread (its results become channel-activity bookmarks
// of the bookmark list), and deleting those bookmarks. Modeless, one at a time.
//
// The worker only runs the search and posts its end (1025) and progress (1026) here; it
// never waits for this thread. While the user is asked whether to interrupt, the pause
// request holds the search. The dialog joins the worker before it goes.
#pragma once
#include "DlgExt.h"

#include <QPixmap>

#include <atomic>
#include <cstdint>
#include <thread>

class CWorkFile;
class IBookViewList;
class CButtonStyle;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;

class CCadProcDlg : public CDlgExt {
    Q_OBJECT
public:
    static constexpr uint32_t kMsgEnded = 1025;
    static constexpr uint32_t kMsgProgress = 1026;

    // list: the bookmark list view, or none; *owner is cleared when the dialog goes.
    template<class D>
    CCadProcDlg(D** owner, QWidget* parent, CWorkFile& wf, IBookViewList* list)
        : CDlgExt(owner, parent), m_wf(wf), m_list(list)
    {
        Init();
    }
    ~CCadProcDlg() override;

    // Cancels a running search and waits for its worker (the view, before it closes the file).
    void StopWorker();
    // The list view hands itself over again, or none when it goes.
    void SetBookList(IBookViewList* list) { m_list = list; }
    bool IsRunning() const { return m_running; }

    // "CadDelay" milliseconds as the whole seconds shown (1500 ms: 1 s, 1501 ms: 2 s).
    static int HoldSecFromMs(int ms);
    int Sensitivity() const { return m_sens; }
    int HoldSec() const { return m_hold; }
    bool DiffersFromOptions() const;
    bool DiffersFromDefaults() const;
    QString StatusText() const;

    QSlider* SensSlider() const { return m_slider; }
    QSpinBox* HoldBox() const { return m_holdBox; }
    QPushButton* StartButton() const { return m_start; }
    QPushButton* DeleteButton() const { return m_delete; }
    CButtonStyle* RestoreButton() const { return m_restore; }
    QLabel* StatusLabel() const { return m_status; }
    QProgressBar* ProgressBar() const { return m_progress; }
    QLabel* PercentLabel() const { return m_percent; }

    void OnStartInterrupt();
    void OnDeleteBookmarks();
    void OnRestoreDefaults();
    void reject() override;

signals:
    // The bookmark note pane is to show the speakers ("BookShowSpeak" on).
    void ShowSpeakers(int on);

protected:
    bool event(QEvent* e) override;
    void OnInitDialog() override;
    // Questions and notices to the user; tests answer them.
    virtual bool AskYesNo(const QString& text);
    virtual void Warn(const QString& text);
    virtual void ShowError();
    // The long operation is marked and the worker about to start (tests hold it here).
    virtual void OnWorkerStarting() { }

private:
    void Init();
    void Build();
    void WorkerRun();
    void OnEnded();
    void SetStatus(int percent, const QString& text);
    void UpdateControls();
    void SaveOptionsIfChanged();
    void Log(const char* text) const;

    CWorkFile& m_wf;
    IBookViewList* m_list;
    QProgressBar* m_progress = nullptr;
    CButtonStyle* m_restore = nullptr;
    QPixmap m_iconDiffers, m_iconDefaults;
    QSlider* m_slider = nullptr;
    QSpinBox* m_holdBox = nullptr;
    QLabel *m_statusCaption = nullptr, *m_status = nullptr, *m_percent = nullptr;
    QPushButton *m_delete = nullptr, *m_start = nullptr, *m_close = nullptr;
    int m_sens = 0, m_hold = 1;
    std::thread m_worker;
    bool m_running = false; // from the start until the end was handled (UI thread)
    std::atomic<bool> m_interrupted {false}, m_error {false};
    bool m_closeWhenDone = false;
    int m_step1 = -1, m_step2 = 0;
};

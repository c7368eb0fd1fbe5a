// The program's main window: a fixed-size frame with the main menu and the main toolbar that
// holds the player view. Closing runs the close protocol: at most one close at a time, and a
// close that meets a running long operation is repeated every 200 ms until it can go ahead.
#pragma once
#include <QMainWindow>
#include <QTimer>

#include <string>

class CMainApp;
class QToolBar;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // Why a close did not happen.
    enum CloseReason { kClosed = 0, kPostponed = 1, kNotSaved = 2, kSealPending = 3 };

    explicit CMainFrame(CMainApp& app);
    ~CMainFrame() override;

    // Raised while a close runs and for good once the frame is going away.
    static int CloseCounter();
    int LastCloseReason() const { return m_nLastCloseReason; }
    bool IsCloseRetryPending() const { return m_closeRetry.isActive(); }

    static constexpr int kWidth = 600;
    static constexpr int kHeight = 260;

    // The file the last Msg::OpenFile asked for (the player view opens it once it exists).
    const std::string& RequestedFile() const { return m_strRequestedFile; }

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildMenu();
    int CloseSteps();

    CMainApp& m_app;
    QToolBar* m_mainBar = nullptr;
    QTimer m_closeRetry;
    int m_nLastCloseReason = -1;
    std::string m_strRequestedFile;
};

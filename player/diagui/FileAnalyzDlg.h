// "Analyze HVK File": the recording to analyse, an optional log file for the report and an
// optional footer file for copies of the header, the footer and the footer stream; Start/Stop
// runs the analyser's worker with its progress shown, and a box sums up the three verdicts.
// Modal. The decisions are the controller's; this class shows them.
#pragma once
#include "FileAnalyzCtl.h"

#include <QDialog>
#include <QPixmap>

#include <functional>
#include <string>

class CButtonStyle;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// What the dialog takes from the program.
struct AnalyzDlgEnv {
    std::string strProduct;  // first line of the report files
    std::string strOpenFile; // the recording open in the player, or empty
    uint32_t nFpsPart = 30;  // option "FAnalyzFpsPart"
    // A box of the application's kinds (MsgBox types); returns the button's result.
    std::function<int(const std::string& text, uint32_t type)> box;
    // The application's error box of the error recorded in g_MessErr.
    std::function<void()> errorBox;
    std::function<void(const std::string& text)> prot;
    // Asks for a file: save (true) or open, with the current name and the filter; empty when
    // cancelled. None: Qt's file dialogs.
    std::function<std::string(bool save, const std::string& current, const std::string& filter)> chooseFile;
};

class CFileAnalyzDlg : public QDialog, private IAnalyzDlgHost {
    Q_OBJECT
public:
    CFileAnalyzDlg(QWidget* parent, AnalyzDlgEnv env);
    ~CFileAnalyzDlg() override;

    CFileAnalyzCtl& Controller() { return m_ctl; }
    QLineEdit* SourceEdit() const { return m_srcEdit; }
    QLineEdit* LogEdit() const { return m_logEdit; }
    QLineEdit* FooterEdit() const { return m_footEdit; }
    QCheckBox* UseLogBox() const { return m_useLog; }
    QCheckBox* UseFooterBox() const { return m_useFoot; }
    QPushButton* StartStopButton() const { return m_startStop; }
    CButtonStyle* BrowseButton(int which) const { return m_browse[which]; }
    QProgressBar* ProgressBar() const { return m_progress; }
    QLabel* StatusLabel() const { return m_status; }
    // The browse buttons' images.
    static QPixmap BrowseIcon(bool enabled);

    void reject() override;

protected:
    bool event(QEvent* e) override;

private:
    void BuildControls();
    void Place(QWidget* w, int x, int y, int cx, int cy);
    void SetRunState();
    void ShowFields();
    void TakeFields();
    void Browse(int which);
    void OnStartStop();

    // IAnalyzDlgHost
    void Warn(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    void ErrorBox() override;
    void Summary(const std::string& text, bool errorIcon) override;
    void PostFromWorker(uint32_t msg, intptr_t wParam, intptr_t lParam, uint32_t runId) override;
    void Prot(const std::string& text) override;
    void RunEnded() override { SetRunState(); }

    AnalyzDlgEnv m_env;
    QLineEdit* m_srcEdit = nullptr;
    QLineEdit* m_logEdit = nullptr;
    QLineEdit* m_footEdit = nullptr;
    QCheckBox* m_useLog = nullptr;
    QCheckBox* m_useFoot = nullptr;
    CButtonStyle* m_browse[3] = {nullptr, nullptr, nullptr};
    QPushButton* m_startStop = nullptr;
    QPushButton* m_close = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QPixmap m_iconOn, m_iconOff;
    // Last: stopped and joined before the widgets go.
    CFileAnalyzCtl m_ctl;
};

// "Debug": the system trace file with "Create file with SYSTEM information", the general trace
// file with its switch, View, Open Folder, Clear, Restore Defaults, OK, Cancel and Apply. The
// rules are the controller's; this class shows them. Modal.
#pragma once
#include "DebugMainCtl.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class COptProf;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What the dialog takes from the program.
struct DebugDlgEnv {
    COptProf* options = nullptr;
    DebugLogHooks log;
    std::string appDataFolder; // the product's, with its trailing separator
    QString caption;           // of the busy window: the product's name
    std::function<void()> errorBox;
    // The report's job for a file (run on a thread of its own).
    std::function<std::function<bool()>(const std::string& file)> sysTrace;
    // Opens a file or folder with the desktop; none: QDesktopServices.
    std::function<bool(const std::string& path)> open;
    // A Yes/No question; none: a message box.
    std::function<bool(const std::string& text)> ask;
};

class CDebugMainDlg : public QDialog, private IDebugMainHost {
    Q_OBJECT
public:
    CDebugMainDlg(QWidget* parent, DebugDlgEnv env);
    ~CDebugMainDlg() override;

    CDebugMainCtl& Ctl() { return *m_ctl; }
    QLineEdit* SysEdit() const { return m_sysEdit; }
    QLineEdit* GenEdit() const { return m_genEdit; }
    QCheckBox* UseBox() const { return m_use; }
    QPushButton* CreateButton() const { return m_create; }
    QPushButton* ApplyButton() const { return m_applyBtn; }
    QPushButton* ClearButton() const { return m_clear; }
    QPushButton* RestoreButton() const { return m_restore; }
    QLabel* SysSize() const { return m_sysSize; }
    QLabel* ErrorLink() const { return m_link; }

public slots:
    void accept() override;

protected:
    void changeEvent(QEvent* e) override;

private:
    void ErrorBox() override;
    void MessageBox(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    void FocusEdit(int control) override;
    bool OpenWithDesktop(const std::string& path) override;
    void RunSysTrace(const std::string& file) override;

    void Build();
    void ReadEdits();
    void ShowFields();
    void UpdateControls();
    void Changed();
    void Browse(QLineEdit* edit);

    DebugDlgEnv m_env;
    std::unique_ptr<CDebugMainCtl> m_ctl;
    bool m_showing = false;
    QLineEdit* m_sysEdit = nullptr;
    QLineEdit* m_genEdit = nullptr;
    QCheckBox* m_use = nullptr;
    QPushButton *m_create = nullptr, *m_sysBrowse = nullptr, *m_genBrowse = nullptr;
    QPushButton *m_sysOpen = nullptr, *m_sysView = nullptr, *m_genOpen = nullptr, *m_genView = nullptr;
    QPushButton *m_clear = nullptr, *m_restore = nullptr, *m_applyBtn = nullptr;
    QLabel *m_sysSize = nullptr, *m_genSize = nullptr, *m_link = nullptr;
};

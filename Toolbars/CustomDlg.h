// The "Customize Toolbars" dialog: pick a toolbar, move its buttons between the current and
// available lists with the buttons or by dragging, show, lock and give it its menu button.
// The editing itself is CCustomModel's; the dialog shows the model after each change.
#pragma once
#include "CustomModel.h"
#include "DlgExt.h"

class CListBoxEx2;
class CToolBarMgr;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CCustomDlg : public CDlgExt {
    Q_OBJECT
public:
    CCustomDlg(CToolBarMgr* mgr, QWidget* parent);
    // Set before the dialog is shown; empty = the toolbar customised last.
    std::string requestedProfile;

    CCustomModel& Model() { return m_model; }
    CListBoxEx2* CurrentList() const { return m_current; }
    CListBoxEx2* AvailableList() const { return m_available; }
    QComboBox* BarCombo() const { return m_combo; }

public slots:
    // Enter does not close the dialog; Close and Escape do.
    void accept() override { }
    void reject() override;

protected:
    void OnInitDialog() override;
    // The restore question; true = go on.
    virtual bool ConfirmRestore(const QString& barName);

private:
    void BuildControls();
    void Connect();
    void ShowModel();
    void FillList(CListBoxEx2* list, const std::vector<int>& cmds, int sel);
    void UpdateButtons();
    void UpdateChecks();
    void ReadSelections();
    void OnRestore();

    CCustomModel m_model;
    QComboBox* m_combo = nullptr;
    QCheckBox* m_visible = nullptr;
    QCheckBox* m_lock = nullptr;
    QCheckBox* m_menuButton = nullptr;
    CListBoxEx2* m_current = nullptr;
    CListBoxEx2* m_available = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_close = nullptr;
    QLineEdit* m_description = nullptr;
    bool m_showing = false;
};

// "Column Settings": which columns of a list are shown, and in which order. Works on the
// caller's working copy of its column table, rewritten only on OK.
#pragma once
#include <QDialog>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

struct OrderColumn {
    int defaultOrder;
    int order; // -1: hidden
    std::string name;
};

class COrderColDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr unsigned IDS_ONE_COLUMN = 60576; // "At least one column must be displayed."

    COrderColDlg(QWidget* parent, const std::vector<OrderColumn>& columns, std::vector<OrderColumn>& result);

    QListWidget* List() const { return m_list; }
    QPushButton* MoveUpButton() const { return m_up; }
    QPushButton* MoveDownButton() const { return m_down; }
    QPushButton* ShowButton() const { return m_show; }
    QPushButton* HideButton() const { return m_hide; }
    QPushButton* RestoreButton() const { return m_restore; }

    void OnShow() { SetChecked(true); }
    void OnHide() { SetChecked(false); }
    void OnMove(int delta);
    void OnRestoreDefaults();
    void accept() override;

protected:
    // The warning when no column is checked; a box over the dialog.
    virtual void Warn(const QString& text);

private:
    void Fill(bool defaults);
    void SetChecked(bool on);
    void UpdateButtons();

    const std::vector<OrderColumn>& m_columns;
    std::vector<OrderColumn>& m_result;
    QListWidget* m_list;
    QPushButton *m_up, *m_down, *m_show, *m_hide, *m_restore;
};

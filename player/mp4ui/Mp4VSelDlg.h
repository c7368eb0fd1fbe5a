// "Select Video Streams": which video streams an MP4 export carries and which is the main
// stream. The dialog works on its own copy of the selection; the caller copies it back after
// OK. A reversible export keeps every stream.
#pragma once
#include "DlgExt.h"
#include "VStrmSelPrm.h"

#include <string>
#include <vector>

class QComboBox;
class QListWidget;
class QListWidgetItem;

class CMp4VSelDlg : public CDlgExt {
    Q_OBJECT
public:
    static constexpr int kDialogId = 949;

    CMp4VSelDlg(const CVStrmSelPrm& sel, const std::vector<std::string>& names, QWidget* parent = nullptr);

    const CVStrmSelPrm& GetSelection() const { return m_sel; }
    uint32_t GetMainBit() const { return m_mainBit; }
    QListWidget* List() const { return m_list; }
    QComboBox* Combo() const { return m_combo; }

    void accept() override;

private:
    void UpdateChecks();
    void MarkMain(uint32_t bit, bool on);
    void FillCombo();
    void OnItemChanged(QListWidgetItem* item);
    void OnComboChanged(int index);

    CVStrmSelPrm m_sel;
    std::vector<std::string> m_names;
    uint32_t m_allBits = 0;
    uint32_t m_mainBit = 0;
    bool m_updating = false;
    QListWidget* m_list = nullptr;
    QComboBox* m_combo = nullptr;
};

// "Select Video Stream" (dialog 965): for every video stream of an MP4 export whether it is
// exported, unchanged or as a picture-in-picture inset inside another exported stream, and
// where and how large the insets are. The rules are CVidPipModel's; the caller takes the
// selection after OK.
#pragma once
#include "DlgExt.h"
#include "VidPipModel.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QTreeWidget;

class CVidPipDlg : public CDlgExt {
    Q_OBJECT
public:
    static constexpr int kDialogId = 965;

    CVidPipDlg(const CVStrmSelPrm& sel, const std::vector<std::string>& names, QWidget* parent = nullptr);

    const CVStrmSelPrm& GetSelection() const { return m_result; }
    void accept() override;

    // The controls, for tests.
    QTreeWidget* List() const { return m_list; }
    QCheckBox* Include() const { return m_include; }
    QComboBox* ExportAs() const { return m_exportAs; }
    QComboBox* Position() const { return m_pos; }
    QComboBox* Size() const { return m_size; }
    const CVidPipModel& Model() const { return m_model; }

private:
    int Current() const;
    void UpdateRow(int i);
    void Refresh();
    void OnInclude(bool on);
    void OnExportAs(int index);

    CVidPipModel m_model;
    CVStrmSelPrm m_result;
    bool m_updating = false;
    QTreeWidget* m_list = nullptr;
    QGroupBox* m_group = nullptr;
    QCheckBox* m_include = nullptr;
    QComboBox* m_exportAs = nullptr;
    QComboBox* m_pos = nullptr;
    QComboBox* m_size = nullptr;
};

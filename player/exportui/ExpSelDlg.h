// "Change Selection": the whole recording, offsets from its start, or clock times of its
// recording days. The rules are CExpSelModel's; the dialog shows and forwards.
#pragma once
#include "DlgExt.h"
#include "ExpSelModel.h"

#include <array>

class CDateTimeCtrlExt;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CExpSelDlg : public CDlgExt {
    Q_OBJECT
public:
    CExpSelDlg(QWidget* parent, IExpSource& src, const structExpSel& sel);

    // After OK: the chosen range.
    void GetSelection(structExpSel* out) const { *out = m_model.GetSelection(); }
    // Shows the dialog over *sel; true when the user accepted it, *sel then holding the choice.
    static bool Choose(QWidget* parent, IExpSource& src, structExpSel* sel);

    CExpSelModel& Model() { return m_model; }
    QLineEdit* Field(int i) const { return m_fields[size_t(i)]; }
    QRadioButton* ModeButton(int mode) const { return m_modes[size_t(mode)]; }
    QLabel* OffsetLength() const { return m_offsetLen; }
    QComboBox* StartDays() const { return m_startDays; }
    QLabel* StartDayBox() const { return m_startDayBox; }

    void accept() override;

private:
    void OnFieldEdited(int i);
    void UpdateControls();
    void ReadAbsolute();

    CExpSelModel m_model;
    std::array<QRadioButton*, 3> m_modes {};
    std::array<QLineEdit*, CExpSelModel::kFieldCount> m_fields {};
    QLabel* m_entireLen = nullptr;
    QLabel* m_offsetLen = nullptr;
    QComboBox* m_startDays = nullptr;
    QComboBox* m_stopDays = nullptr;
    QLabel* m_startDayBox = nullptr;
    QLabel* m_stopDayBox = nullptr;
    CDateTimeCtrlExt* m_startTime = nullptr;
    CDateTimeCtrlExt* m_stopTime = nullptr;
};

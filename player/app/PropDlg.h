// The base of the read-only property dialogs: a form of labelled values, each value a label
// named after its control id ("c3307"), and a Close button below it.
#pragma once
#include "DlgExt.h"

class QDialogButtonBox;
class QFormLayout;
class QLabel;

class CPropDlg : public CDlgExt {
    Q_OBJECT
public:
    explicit CPropDlg(QWidget* parent = nullptr);

    // The value shown by a control id; empty when the dialog has no such row.
    QString ValueOf(int ctrlId) const;
    bool HasRow(int ctrlId) const;

protected:
    QLabel* AddRow(const QString& label, int ctrlId);
    QLabel* NamedLabel(int ctrlId);

    QFormLayout* m_form = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};

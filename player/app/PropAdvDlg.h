// "Advanced Properties": the recording's whole description text, read-only, with a copy to the
// clipboard.
#pragma once
#include "DlgExt.h"

class QPlainTextEdit;

class CPropAdvDlg : public CDlgExt {
    Q_OBJECT
public:
    explicit CPropAdvDlg(const QString& text, QWidget* parent = nullptr);
    QString Text() const;
    void CopyToClipboard();

private:
    QPlainTextEdit* m_text = nullptr;
};

// "Copy to Clipboard": which bookmarks and which data the copy of the lists holds. OK keeps
// the choice in the "CopyTxt..." options; the view then copies.
#pragma once
#include "CopyTxtBase.h"

#include <QDialog>

class QDialogButtonBox;

class CCopyTxtDlg : public QDialog, public CCopyTxtBase {
    Q_OBJECT
public:
    CCopyTxtDlg(IBookWndHost& host, CopyTxtSource source, QWidget* parent = nullptr);

    QDialogButtonBox* Buttons() const { return m_buttons; }
    void accept() override;

private:
    QDialogButtonBox* m_buttons = nullptr;
};

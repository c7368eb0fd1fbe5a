/*
 * Lays the shared choice controls out in a grid above OK and Cancel, and stores the choice when OK
 * finds it usable. The controls exist only after MakeControls, so the constructor calls it before
 * asking for any of them.
 */
#include "CopyTxtDlg.h"

#include "BookWndStrings.h"
#include "CheckListBoxHighDPI.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>

CCopyTxtDlg::CCopyTxtDlg(IBookWndHost& host, CopyTxtSource source, QWidget* parent)
    : QDialog(parent), CCopyTxtBase(host, std::move(source), "CopyTxt")
{
    setWindowTitle(BookUiText(BookUiStr::kCopyTitle));
    MakeControls(this, BookUiText(BookUiStr::kCopyLead));
    auto* grid = new QGridLayout(this);
    grid->addWidget(ModeLabel(), 0, 0);
    grid->addWidget(ModeButtons(), 0, 1);
    grid->addWidget(ListLabel(), 1, 0, Qt::AlignTop);
    grid->addWidget(CheckList(), 1, 1);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetButtonBoxTexts(m_buttons);
    grid->addWidget(m_buttons, 2, 0, 1, 2);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &CCopyTxtDlg::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &CCopyTxtDlg::reject);
}

void CCopyTxtDlg::accept()
{
    // A refused choice leaves the dialog open and the options untouched, so the user can correct
    // the checks and press OK again.
    if (!AcceptChoice())
        return;
    SaveChoice();
    QDialog::accept();
}

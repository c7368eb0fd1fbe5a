/*
 * Adds a title and a centred OK and Cancel pair to the prompt that CDiscPromptDlg builds from the
 * message, and reports the user's choice as the dialog's accepted or rejected result.
 */
#include "InsDiskDlg.h"

#include "ImDiscStrings.h"
#include "UiStrings.h"

#include <QBoxLayout>
#include <QPushButton>

CInsDiskDlg::CInsDiskDlg(QWidget* parent, const std::string& message) : CDiscPromptDlg(parent, message, "InsDiskDlg")
{
    setWindowTitle(DiscUiText(DiscUiStr::kInsertDisk));
    auto* ok = new QPushButton(UiText(UiStr::kOk), this);
    auto* cancel = new QPushButton(UiText(UiStr::kCancel), this);
    // Lets the Enter key confirm once the disc is in.
    ok->setDefault(true);
    Buttons()->addStretch(1);
    Buttons()->addWidget(ok);
    Buttons()->addWidget(cancel);
    Buttons()->addStretch(1);
    connect(ok, &QPushButton::clicked, this, &CInsDiskDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CInsDiskDlg::reject);
}

#include "InsDiskDlg.h"

#include "STLHelper.h"

#include <QBoxLayout>
#include <QPushButton>

CInsDiskDlg::CInsDiskDlg(QWidget* parent, const std::string& message) : CDiscPromptDlg(parent, message, "InsDiskDlg")
{
    setWindowTitle(QString::fromStdString(LoadStr(60841)));
    auto* ok = new QPushButton(tr("OK"), this);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    ok->setDefault(true);
    Buttons()->addStretch(1);
    Buttons()->addWidget(ok);
    Buttons()->addWidget(cancel);
    Buttons()->addStretch(1);
    connect(ok, &QPushButton::clicked, this, &CInsDiskDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CInsDiskDlg::reject);
}

#include "InsDiskDlg.h"

#include "DiscPromptLayout.h"
#include "ImDiscStrings.h"
#include "STLHelper.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

CInsDiskDlg::CInsDiskDlg(QWidget* parent, const std::string& message) : QDialog(parent)
{
    DiscStringsReady();
    setWindowTitle(QString::fromStdString(LoadStr(60841)));
    QBoxLayout* buttons = BuildDiscPrompt(*this, message, &m_icon, &m_text);
    auto* ok = new QPushButton(tr("OK"), this);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    connect(ok, &QPushButton::clicked, this, &CInsDiskDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CInsDiskDlg::reject);
}

CInsDiskDlg::~CInsDiskDlg()
{
    if (m_bShown)
        DiscPromptLog("InsDiskDlg hide");
}

void CInsDiskDlg::showEvent(QShowEvent* e)
{
    if (!m_bShown)
        DiscPromptLog("InsDiskDlg show");
    m_bShown = true;
    QDialog::showEvent(e);
}

int CInsDiskDlg::exec()
{
    const int r = QDialog::exec();
    return r == 1 ? 1 : 2;
}

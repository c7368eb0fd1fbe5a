#include "BurnEjectDlg.h"

#include "DiscPromptLayout.h"
#include "ExpUiBox.h"
#include "ImDiscStrings.h"
#include "MessError.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

CBurnEjectDlg::CBurnEjectDlg(QWidget* parent, const std::string& message, const std::string& drives, COptProf& opts)
    : QDialog(parent), m_drives(drives), m_opts(opts)
{
    DiscStringsReady();
    setWindowTitle(tr("Insert Disc"));
    QBoxLayout* buttons = BuildDiscPrompt(*this, message, &m_icon, &m_text);
    m_eject = new QPushButton(tr("Eject Completed Disc"), this);
    m_eject->setAutoDefault(false);
    auto* resume = new QPushButton(tr("Resume Burning"), this);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setAutoDefault(false);
    resume->setDefault(true);
    buttons->addWidget(m_eject);
    buttons->addWidget(resume);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    m_eject->setVisible(!m_drives.empty());
    connect(m_eject, &QPushButton::clicked, this, &CBurnEjectDlg::OnEject);
    connect(resume, &QPushButton::clicked, this, &CBurnEjectDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CBurnEjectDlg::reject);
}

CBurnEjectDlg::~CBurnEjectDlg()
{
    if (m_bShown)
        DiscPromptLog("CBurnEjectDlg hide");
}

void CBurnEjectDlg::SetEjectControl(CEjectCD::MakeControl make, CEjectCD::Wait wait)
{
    m_make = std::move(make);
    m_wait = std::move(wait);
}

void CBurnEjectDlg::showEvent(QShowEvent* e)
{
    if (!m_bShown)
        DiscPromptLog("CBurnEjectDlg show");
    m_bShown = true;
    QDialog::showEvent(e);
}

void CBurnEjectDlg::OnEject()
{
    CEjectCD eject(m_drives, &g_MessErr, m_opts);
    if (m_make)
        eject.SetControl(m_make);
    if (m_wait)
        eject.SetWait(m_wait);
    if (eject.Run())
        return;
    g_MessErr.AddPoint("5N7B1EEF4IBO6S0");
    ExpBox(this, ExpBoxKind::Error, g_MessErr.GetText(), &g_MessErr);
}

int CBurnEjectDlg::exec()
{
    const int r = QDialog::exec();
    return r == 1 ? 1 : 2;
}

/*
 * Lets the user eject the finished disc any number of times before the burn goes on. The
 * constructor adds three buttons to the row supplied by the base dialog; two of them close the
 * prompt through accept and reject, while ejecting leaves it open. OnEject hands the drive list to
 * a CEjectCD.
 */
#include "BurnEjectDlg.h"

#include "ExpUiBox.h"
#include "ImDiscStrings.h"
#include "UiStrings.h"
#include "MessError.h"

#include <QBoxLayout>
#include <QPushButton>

CBurnEjectDlg::CBurnEjectDlg(QWidget* parent, const std::string& message, const std::string& drives, COptProf& opts)
    : CDiscPromptDlg(parent, message, "CBurnEjectDlg"), m_drives(drives), m_opts(opts)
{
    setWindowTitle(DiscUiText(DiscUiStr::kInsertDisk));
    QBoxLayout* buttons = Buttons();
    m_eject = new QPushButton(DiscUiText(DiscUiStr::kEjectDisc), this);
    // Without this, Enter would press the button when it has the focus; now Enter goes to the
    // default button, which resumes the burn.
    m_eject->setAutoDefault(false);
    auto* resume = new QPushButton(DiscUiText(DiscUiStr::kResumeBurning), this);
    auto* cancel = new QPushButton(UiText(UiStr::kCancel), this);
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

void CBurnEjectDlg::SetEjectControl(CEjectCD::MakeControl make, CEjectCD::Wait wait)
{
    m_make = std::move(make);
    m_wait = std::move(wait);
}

void CBurnEjectDlg::OnEject()
{
    // A new object for each click, so an attempt carries nothing over from the one before.
    // Functions that were not set leave its built-in device control and wait in place.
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

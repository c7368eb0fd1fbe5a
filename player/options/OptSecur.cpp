/*
 * Edits the security switch and the recording password on private copies and hands them to the
 * options only in SaveOpt. ReadOpt loads the copies, a click on the box or a confirmed password
 * dialog changes them, and UpdateCtrls shows the result. Each change marks the page modified,
 * without which SaveOpt writes nothing. The copies are wiped before they are replaced or dropped.
 */
#include "OptSecur.h"

#include "MainOpt.h"
#include "SecurPassDlg.h"
#include "STLHelper.h"
#include "StringTable.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <string.h>

namespace {
// Ids of the "off" and "on" texts of the state label, found in the options string table.
constexpr unsigned IDS_OFF = 60277;
constexpr unsigned IDS_ON = 60278;
} // namespace

// The size must be read before clear() sets it to 0. explicit_bzero is used because a compiler may
// drop a plain memset of memory that is not read again. An empty string is a no-op.
void WipeSecret(std::string& text)
{
    explicit_bzero(text.data(), text.size());
    text.clear();
}

COptSecur::COptSecur(COpt* owner) : COptExt(owner, kTemplate) { }

COptSecur::~COptSecur()
{
    WipePasswords();
}

void COptSecur::WipePasswords()
{
    WipeSecret(m_readPass);
    WipeSecret(m_newPass);
}

void COptSecur::InitPage()
{
    m_enable = new QCheckBox("Enable security", this);
    Body()->addWidget(m_enable);
    auto* group = new QGroupBox("Password", this);
    auto* row = new QHBoxLayout(group);
    row->addWidget(new QLabel("Recording password:", group));
    m_state = new QLabel(group);
    row->addWidget(m_state, 1);
    m_change = new QPushButton("Change Password...", group);
    row->addWidget(m_change);
    Body()->addWidget(group);
    Body()->addStretch(1);
    connect(m_enable, &QCheckBox::clicked, this, &COptSecur::OnEnable);
    connect(m_change, &QPushButton::clicked, this, &COptSecur::ChangePassword);
}

// The old copies are wiped before the assignments, since assigning a longer text can free the old
// buffer with its contents still in it. The box is set only if InitPage has already built it.
void COptSecur::ReadOpt()
{
    m_securEnab = Opt().GetOptBool("SecurEnab");
    WipePasswords();
    m_readPass = Opt().GetSecurPass();
    m_newPass = m_readPass;
    if (m_enable)
        m_enable->setChecked(m_securEnab);
}

bool COptSecur::ReadControls()
{
    if (m_enable)
        m_securEnab = m_enable->isChecked();
    return true;
}

void COptSecur::WriteControls()
{
    if (m_enable)
        m_enable->setChecked(m_securEnab);
}

// Switching security off discards the password at once, so switching it on again starts with none
// and the label stays "off" until a new one is confirmed.
void COptSecur::OnEnable()
{
    m_securEnab = m_enable->isChecked();
    if (!m_securEnab)
        WipePasswords();
    MarkModified();
    UpdateCtrls();
}

void COptSecur::ChangePassword()
{
    CSecurPassDlg dlg(this, Host());
    if (dlg.exec() != QDialog::Accepted)
        return;
    SetNewPassword(dlg.Password());
}

void COptSecur::SetNewPassword(const std::string& password)
{
    WipeSecret(m_newPass);
    m_newPass = password;
    MarkModified();
    UpdateCtrls();
}

// The label follows the password, not the switch: with security on and no password it still reads
// "off". InitPage creates m_change after m_state, so testing m_change covers both.
void COptSecur::UpdateCtrls()
{
    if (!m_change)
        return;
    m_change->setEnabled(m_securEnab);
    m_state->setText(QString::fromStdString(LoadStr(m_newPass.empty() ? IDS_OFF : IDS_ON)));
}

// ReadControls returns true in every case, so this page does not hold the user back.
bool COptSecur::LeavePage(int)
{
    return ReadControls();
}

bool COptSecur::IsDefault()
{
    return bool(m_securEnab) == Opt().DefOptBool("SecurEnab") && m_newPass.empty();
}

void COptSecur::RestoreDefaults()
{
    // WriteControls sets the box from code, which emits no clicked signal, so OnEnable does not
    // run and the wipe has to happen here.
    if (m_securEnab) {
        m_securEnab = 0;
        WipePasswords();
    }
    m_securEnab = Opt().DefOptBool("SecurEnab");
    WriteControls();
    COptExt::RestoreDefaults();
}

bool COptSecur::SaveOpt()
{
    if (!IsModified())
        return true;
    Opt().SetSecurPass(m_securEnab, m_newPass);
    // Reloads both copies from the options so that they match what was stored. ReadOpt refreshes
    // the box but not the label or the button, hence the UpdateCtrls call after it.
    ReadOpt();
    UpdateCtrls();
    ClearModified();
    return true;
}

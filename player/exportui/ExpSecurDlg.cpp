/*
 * Shows the sealed-segment choices as radio buttons and leaves the rules to CExpSecurModel. A
 * click stores its mode in the model and UpdateControls adjusts the widgets. OK lets the model
 * check the password, saves it in m_result and closes; closing empties the fields, so GetResult
 * reads the saved copy.
 */
#include "ExpSecurDlg.h"

#include "ExpUiBox.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

bool CExpSecurDlg::Choose(int* mode, std::string* password, bool containerCopy, bool unlocked, QWidget* parent)
{
    CExpSecurDlg dlg(*mode, containerCopy, unlocked, parent);
    // Cancel returns before GetResult, so the caller's mode and password stay as they were.
    if (dlg.DoModal() != QDialog::Accepted)
        return false;
    dlg.GetResult(mode, password);
    return true;
}

CExpSecurDlg::CExpSecurDlg(int mode, bool containerCopy, bool unlocked, QWidget* parent)
    : CDlgExt(parent), m_model(mode, containerCopy, unlocked)
{
    setWindowTitle("Change Security");
    auto* top = new QVBoxLayout(this);
    const auto add = [&](int m) {
        auto* b = new QRadioButton(QString::fromStdString(ExpSecurText(m)));
        b->setChecked(m == m_model.mode);
        // The handler outlives this call, so it holds m by value; a reference would dangle.
        connect(b, &QRadioButton::clicked, this, [this, m] {
            m_model.mode = m;
            UpdateControls();
        });
        m_choices[m] = b;
        top->addWidget(b);
    };
    // For other exports m_pass and m_confirm stay null, hence the null tests in the later methods.
    if (containerCopy) {
        add(ExpSecurKeep);
        add(ExpSecurNewPass);
        m_pass = new QLineEdit, m_confirm = new QLineEdit;
        auto* form = new QFormLayout;
        for (QLineEdit* e : {m_pass, m_confirm})
            e->setEchoMode(QLineEdit::Password);
        form->addRow("New Password:", m_pass);
        form->addRow("Confirm New Password:", m_confirm);
        top->addLayout(form);
    }
    add(ExpSecurDelete);
    add(ExpSecurUnseal);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CExpSecurDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CExpSecurDlg::reject);
    top->addWidget(buttons);
    UpdateControls();
}

QRadioButton* CExpSecurDlg::Choice(int mode) const
{
    const auto it = m_choices.find(mode);
    return it == m_choices.end() ? nullptr : it->second;
}

void CExpSecurDlg::UpdateControls()
{
    for (const auto& [m, b] : m_choices)
        b->setEnabled(m_model.IsEnabled(m));
    if (!m_pass)
        return;
    const bool on = m_model.PassEnabled();
    // Each refresh in new-password mode blanks both fields, so clicking that button again also
    // starts the entry afresh.
    for (QLineEdit* e : {m_pass, m_confirm}) {
        e->setEnabled(on);
        if (on)
            e->clear();
    }
}

void CExpSecurDlg::accept()
{
    // toStdString yields UTF-8, the encoding in which the model counts characters.
    const std::string pass = m_pass ? m_pass->text().toStdString() : std::string();
    const std::string confirm = m_confirm ? m_confirm->text().toStdString() : std::string();
    std::string error;
    if (!m_model.Check(pass, confirm, &error)) {
        ExpBox(this, ExpBoxKind::Error, error);
        m_pass->setFocus();
        return;
    }
    // The password must be copied before the base accept, which closes through done and clears the
    // fields.
    m_result = pass;
    CDlgExt::accept();
}

void CExpSecurDlg::done(int result)
{
    // This runs for Cancel as well as OK, so typed passwords do not stay in the widgets either
    // way.
    for (QLineEdit* e : {m_pass, m_confirm})
        if (e)
            e->clear();
    CDlgExt::done(result);
}

void CExpSecurDlg::GetResult(int* mode, std::string* password) const
{
    *mode = m_model.mode;
    if (password)
        *password = m_result;
}

/*
 * Collects a login in a modal form and keeps it in plain members, which the caller reads once the
 * dialog has ended. The constructor fills the name box from the saved list, then connects the
 * three inputs to Update, which copies them to the members and switches the OK button. On OK,
 * accept checks them once more and moves the name to the front of the saved list; the password is
 * not stored here.
 */
#include "IFileLogonDlg.h"
#include "NetUiStrings.h"

#include "ComboBoxExt.h"
#include "IFileOpenDlg.h"
#include "MainOpt.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CIFileLogonDlg::CIFileLogonDlg(const std::string& server, CMainOpt& opts, QWidget* parent)
    : CDlgExt(parent), m_opts(opts)
{
    setWindowTitle(NetUiText(NetUiStr::kConnect));
    auto* lay = new QVBoxLayout(this);
    auto* label = new QLabel(NetUiText(NetUiStr::kConnectingTo).arg(QString::fromStdString(server)), this);
    label->setObjectName("ctrl1640");
    lay->addWidget(label);
    auto* form = new QFormLayout;
    m_userBox = new CComboBoxExt(this);
    m_userBox->setObjectName("ctrl1641");
    m_userBox->setEditable(true);
    m_pass = new QLineEdit(this);
    m_pass->setObjectName("ctrl1642");
    m_pass->setEchoMode(QLineEdit::Password);
    form->addRow(UiText(UiStr::kUserName), m_userBox);
    form->addRow(UiText(UiStr::kPassword), m_pass);
    lay->addLayout(form);
    m_rememberBox = new QCheckBox(NetUiText(NetUiStr::kRememberPassword), this);
    m_rememberBox->setObjectName("ctrl1643");
    lay->addWidget(m_rememberBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &CIFileLogonDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CIFileLogonDlg::reject);
    lay->addWidget(buttons);

    // An empty first entry is let in by the loop and taken out after it, so "", "ann", "", "bob"
    // leaves "ann" and "bob" with "ann" chosen. An empty list gives index -1.
    const std::vector<std::string> names = opts.GetOptStrList("IFileLogonUser");
    for (size_t i = 0; i < names.size(); ++i)
        if (i == 0 || !names[i].empty())
            m_userBox->addItem(QString::fromStdString(names[i]));
    if (m_userBox->count() > 0 && m_userBox->itemText(0).isEmpty())
        m_userBox->removeItem(0);
    m_userBox->setCurrentIndex(m_userBox->count() > 0 ? 0 : -1);
    connect(m_userBox, &QComboBox::currentTextChanged, this, [this] { Update(); });
    connect(m_pass, &QLineEdit::textChanged, this, [this] { Update(); });
    connect(m_rememberBox, &QCheckBox::toggled, this, [this] { Update(); });
    // The signals are connected after the filling, so this call sets the first state: OK is off
    // while the password is empty.
    Update();
}

void CIFileLogonDlg::Update()
{
    m_user = m_userBox->currentText().toStdString();
    m_password = m_pass->text().toStdString();
    m_remember = m_rememberBox->isChecked();
    m_ok->setEnabled(!m_user.empty() && !m_password.empty());
}

void CIFileLogonDlg::accept()
{
    // accept can also be called without the button, so the test is repeated on the current text.
    Update();
    if (m_user.empty() || m_password.empty())
        return;
    CIFileOpenDlg::AddToHistory(m_opts, "IFileLogonUser", m_user);
    CDlgExt::accept();
}

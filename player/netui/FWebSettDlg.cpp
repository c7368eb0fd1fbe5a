/*
 * Shows the saved connection settings for editing and tries what was entered in the live session
 * before storing it. The constructor fills the controls from the options; OK gathers them into one
 * parameter set, starts a session with it and saves it once that session opens. A failed try
 * leaves the session on the entered values, so Cancel compares it with the saved ones and restarts
 * it where they differ. Both paths can therefore replace the caller's session.
 */
#include "FWebSettDlg.h"
#include "NetUiStrings.h"

#include "FWebSession.h"
#include "OptProf.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CFWebSettDlg::CFWebSettDlg(CFWebSession* sess, COptProf& opts, QWidget* parent)
    : QDialog(parent), m_sess(sess), m_opts(opts)
{
    setObjectName("FWebSettDlg");
    setWindowTitle(UiText(UiStr::kSettings));
    m_page = new QLineEdit(this);
    m_page->setObjectName("ctrl1803");
    auto* group = new QGroupBox(NetUiText(NetUiStr::kAccountFor), this);
    m_win = new QRadioButton(NetUiText(NetUiStr::kKerberosTicket), group);
    m_win->setObjectName("ctrl1795");
    m_own = new QRadioButton(NetUiText(NetUiStr::kThisAccount), group);
    m_own->setObjectName("ctrl1797");
    m_name = new QLineEdit(group);
    m_name->setObjectName("ctrl1805");
    m_pass = new QLineEdit(group);
    m_pass->setObjectName("ctrl1806");
    m_pass->setEchoMode(QLineEdit::Password);
    auto* account = new QFormLayout;
    account->addRow(UiText(UiStr::kUserName), m_name);
    account->addRow(UiText(UiStr::kPassword), m_pass);
    auto* g = new QVBoxLayout(group);
    g->addWidget(m_win);
    g->addWidget(m_own);
    g->addLayout(account);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(NetUiText(NetUiStr::kSearchPage), this));
    lay->addWidget(m_page);
    lay->addWidget(group);
    lay->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CFWebSettDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFWebSettDlg::reject);
    // One connection serves both choices: the two radio buttons share the group as parent, so
    // checking either one switches the other and m_win toggles each time.
    connect(m_win, &QRadioButton::toggled, this, &CFWebSettDlg::EnableAccountFields);

    WebSessPrm saved;
    CWebSess::ReadWebSessPrm(m_opts, saved);
    m_page->setText(QString::fromStdString(saved.strSearchPage));
    (saved.bUseWinAccount ? m_win : m_own)->setChecked(true);
    m_name->setText(QString::fromStdString(saved.strAccountName));
    m_pass->setText(QString::fromStdString(saved.strPassword));
    // Needed when the saved choice is the named account: m_win then stays unchecked, sends no
    // toggled signal, and the fields would not get their state.
    EnableAccountFields();
    errorBox = [this](const std::string& text) {
        QMessageBox::warning(this, UiText(UiStr::kError), QString::fromStdString(text));
    };
}

// The name and password stay as typed while the user's own logon is chosen: the next
// successful OK saves them.
void CFWebSettDlg::EnableAccountFields()
{
    const bool own = m_own->isChecked();
    m_name->setEnabled(own);
    m_pass->setEnabled(own);
}

// Starts from the defaults of InitWebSessPrm. The page address is trimmed, the name and password
// are taken exactly as typed, and the file hosts come from the options because the dialog has no
// control for them.
WebSessPrm CFWebSettDlg::Entered() const
{
    WebSessPrm prm;
    CWebSess::InitWebSessPrm(prm);
    prm.strSearchPage = m_page->text().trimmed().toStdString();
    prm.bUseWinAccount = m_win->isChecked() ? 1 : 0;
    prm.strAccountName = m_name->text().toStdString();
    prm.strPassword = m_pass->text().toStdString();
    prm.arrFileHosts = m_opts.GetOptStrList("FWebFileHosts");
    return prm;
}

void CFWebSettDlg::accept()
{
    const WebSessPrm prm = Entered();
    // An open session that already matches needs no restart, so the dialog closes at once and
    // writes nothing to the options.
    if (m_sess && m_sess->IsSessionOpen() && m_sess->IsSameAccount(&prm)) {
        QDialog::accept();
        return;
    }
    if (m_sess) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // NewSession runs inside the click, hence the wait cursor; it is restored before any error
        // box opens. A failed try falls through to the box and leaves the dialog open for another
        // attempt.
        const bool ok = m_sess->NewSession(prm);
        QGuiApplication::restoreOverrideCursor();
        if (ok) {
            CFWebSession::SaveAccountSettings(m_opts, prm);
            QDialog::accept();
            return;
        }
    }
    const std::string text = m_sess ? m_sess->GetErrorText() : std::string();
    if (!text.empty() && errorBox)
        errorBox(text);
}

void CFWebSettDlg::reject()
{
    if (m_sess) {
        WebSessPrm saved;
        CWebSess::ReadWebSessPrm(m_opts, saved);
        // Covers an OK that failed earlier: the session may be closed or on the rejected values.
        // If it is open on the saved account, it is left running. The result of the restart is not
        // checked, and the dialog closes either way.
        if (!m_sess->IsSessionOpen() || !m_sess->IsSameAccount(&saved)) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            m_sess->NewSession(saved);
            QGuiApplication::restoreOverrideCursor();
        }
    }
    QDialog::reject();
}

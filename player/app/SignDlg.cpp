/*
 * Shows the certificate proposed for signing, lets the user swap or view it, and closes with
 * success only after it has passed the checks. m_chosen is the state all steps share: the
 * selection dialog replaces it through SetChosen, Renew redraws the text and the View button from
 * it, and accept checks the same object that the caller later reads with Chosen. Signing itself is
 * left to the caller. The members ask and candidates have to be set before the dialog runs, if
 * their defaults do not fit.
 */
#include "SignDlg.h"

#include "AppBoxUi.h"
#include "ErrTexts.h"
#include "MainApp.h"
#include "MessError.h"
#include "OptProf.h"
#include "SelCertDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CSignDlg::CSignDlg(const CCertCtx& proposed, COptProf& options, QWidget* parent)
    : CDlgExt(parent), m_options(options), m_chosen(proposed)
{
    setWindowTitle("Sign File");
    resize(440, 200);
    auto* top = new QVBoxLayout(this);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    top->addWidget(m_text);
    auto* row = new QHBoxLayout;
    auto* select = new QPushButton("Select...", this);
    m_view = new QPushButton("View...", this);
    row->addStretch(1);
    row->addWidget(select);
    row->addWidget(m_view);
    top->addLayout(row);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("Sign", QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSignDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(select, &QPushButton::clicked, this, &CSignDlg::SelectCertificate);
    connect(m_view, &QPushButton::clicked, this, &CSignDlg::ViewCertificate);
    top->addWidget(buttons);
    Renew();
}

void CSignDlg::SetChosen(const CCertCtx& cert)
{
    m_chosen = cert;
    Renew();
}

void CSignDlg::Renew()
{
    m_view->setEnabled(!m_chosen.IsEmpty());
    m_text->setPlainText(CertSummaryText(m_chosen));
}

QString CSignDlg::Description() const
{
    return m_text->toPlainText();
}

void CSignDlg::SelectCertificate()
{
    CSelCertDlg dlg(m_chosen, m_options, this, candidates);
    // The inner dialog gets the same question function, so a replaced ask answers for both
    // dialogs.
    dlg.ask = ask;
    if (dlg.DoModal() == QDialog::Accepted)
        SetChosen(dlg.Chosen());
}

void CSignDlg::ViewCertificate()
{
    // Nothing is reported when the certificate was shown; only a failed ShowDialog adds an error
    // point and opens the error box.
    if (m_chosen.IsEmpty() || m_chosen.ShowDialog(this))
        return;
    g_MessErr.AddPoint("FIX8JJUHJVS2YJ2");
    if (CMainApp* app = CMainApp::Instance())
        app->MessErrBox(nullptr, this);
}

void CSignDlg::accept()
{
    if (m_chosen.IsEmpty()) {
        ask("You have not selected a certificate to use for signing.", MsgBox::kOk | MsgBox::kIconWarning);
        return;
    }
    // The chain must hold (and end in a trusted root when trust is asked for); an expired
    // certificate is asked about below rather than refused here.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    uint32_t status = 0;
    const bool trust = m_options.GetOptBool("SignVerifyTrust");
    const bool intact = m_chosen.VerifyChain(trust, false, m_options.GetOptInt("SignTimeOutside"), &status);
    QApplication::restoreOverrideCursor();
    // A status other than 0 refuses the certificate only when trust is asked for. With trust off,
    // an intact chain and a non-zero status, the code goes on to the expiry question.
    if (!intact || (trust && status != 0)) {
        std::string text = "The certificate is not valid.";
        if (status)
            text += "\r\n\r\n" + SysErrText(status);
        g_MessErr.SetError("Z757XCNGAVJHYDE", status, text);
        if (CMainApp* app = CMainApp::Instance())
            app->MessErrBox(nullptr, this);
        return;
    }
    // The question comes up only for a certificate outside its validity time. An answer other than
    // Yes leaves the dialog open with the choice unchanged.
    if (m_chosen.IsTimeInvalid()
        && ask("The certificate has expired. The recording file can be signed but the certificate will not be "
               "trusted. Do you want to sign this file?",
               MsgBox::kYesNo | MsgBox::kIconQuestion)
            != MsgBox::kIdYes)
        return;
    CDlgExt::accept();
}

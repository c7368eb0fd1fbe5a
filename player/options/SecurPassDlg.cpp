/*
 * Asks for a password twice and keeps it only when both entries agree. OK runs accept, which
 * compares the two texts and wipes its own std::string copies on either path. Until they match,
 * m_password stays empty and the dialog stays open.
 */
#include "SecurPassDlg.h"

#include "OptHost.h"
#include "OptSecur.h"
#include "STLHelper.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

CSecurPassDlg::CSecurPassDlg(QWidget* parent, IOptHost& host) : QDialog(parent), m_host(host)
{
    setWindowTitle("Specify Password");
    auto* form = new QFormLayout(this);
    m_new = new QLineEdit(this);
    m_confirm = new QLineEdit(this);
    for (QLineEdit* e : {m_new, m_confirm})
        e->setEchoMode(QLineEdit::Password);
    form->addRow("New Recording password:", m_new);
    form->addRow("Confirm new Recording password:", m_confirm);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(box);
    connect(box, &QDialogButtonBox::accepted, this, &CSecurPassDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &CSecurPassDlg::reject);
}

CSecurPassDlg::~CSecurPassDlg()
{
    WipeSecret(m_password);
    m_new->clear();
    m_confirm->clear();
}

void CSecurPassDlg::accept()
{
    std::string first = m_new->text().toStdString();
    std::string second = m_confirm->text().toStdString();
    const bool same = first == second;
    WipeSecret(second);
    // Two empty fields count as equal, so an empty password passes. After a mismatch both fields
    // keep their text.
    if (!same) {
        WipeSecret(first);
        m_host.MessageBox(LoadStr(IDS_NOT_CONFIRMED), kMbOk | kMbIconError);
        m_new->setFocus();
        return;
    }
    // A password kept by an earlier accept is wiped before the assignment replaces it.
    WipeSecret(m_password);
    m_password = first;
    WipeSecret(first);
    QDialog::accept();
}

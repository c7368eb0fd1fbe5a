#include "EnterPassDlg.h"

#include "WorkFile.h"
#include "WorkKey.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include <cstring>

CEnterPassDlg::CEnterPassDlg(CWorkFile& wf, const std::string& caption, QWidget* parent, BoxFn box)
    : CDlgExt(parent), m_wf(wf), m_box(std::move(box))
{
    setWindowTitle(QString::fromStdString(caption));
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel("Password:", this));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("ctrl1590");
    m_edit->setEchoMode(QLineEdit::Password);
    lay->addWidget(m_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CEnterPassDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CEnterPassDlg::reject);
    lay->addWidget(buttons);
}

void CEnterPassDlg::accept()
{
    std::string text = m_edit->text().toStdString();
    m_nResult = m_wf.CheckWPassword(text);
    explicit_bzero(text.data(), text.size());
    m_edit->clear();
    if (m_nResult >= WKEY_RIGHT) {
        CDlgExt::accept();
        return;
    }
    const std::string msg = "The password is invalid.";
    if (m_box)
        m_box(msg);
    else
        QMessageBox::critical(this, windowTitle(), QString::fromStdString(msg));
    m_edit->setFocus();
}

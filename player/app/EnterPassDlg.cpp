/*
 * Asks for a recording's password and lets the work file judge it. The constructor builds the
 * prompt, the hidden entry and the buttons, with OK wired to accept. Each accept checks the entry,
 * keeps the outcome for GetResult and closes the dialog only when it is at least WKEY_RIGHT.
 */
#include "EnterPassDlg.h"

#include "StringTable.h"
#include "UiStrings.h"
#include "WorkFile.h"
#include "WorkKey.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include <cstring>
#include <iterator>

namespace {
constexpr unsigned kPasswordFor = 62930, kInvalid = 62931;
const StrTableEntry kPassStrings[] = {
    {kPasswordFor, "Password of the recording \"%1\":", "Mot de passe de l'enregistrement Â« %1 Â» :"},
    {kInvalid, "The password is invalid.", "Le mot de passe n'est pas valide."},
};
// Runs at static initialization, so that UiText finds both texts by number once a dialog is built.
const bool kPassRegistered = RegisterStringTable(kPassStrings, std::size(kPassStrings));
} // namespace

CEnterPassDlg::CEnterPassDlg(CWorkFile& wf, const std::string& caption, QWidget* parent, BoxFn box)
    : CDlgExt(parent), m_wf(wf), m_box(std::move(box))
{
    (void)kPassRegistered;
    setWindowTitle(QString::fromStdString(caption));
    auto* lay = new QVBoxLayout(this);
    // The prompt names the recording: another may be open, or this one opened by a link.
    const QString name = QFileInfo(QString::fromStdString(wf.strFileName)).fileName();
    m_label = new QLabel(UiText(kPasswordFor).arg(name), this);
    lay->addWidget(m_label);
    m_edit = new QLineEdit(this);
    m_label->setBuddy(m_edit);
    m_edit->setObjectName("ctrl1590");
    m_edit->setEchoMode(QLineEdit::Password);
    lay->addWidget(m_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetButtonBoxTexts(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CEnterPassDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CEnterPassDlg::reject);
    lay->addWidget(buttons);
}

void CEnterPassDlg::accept()
{
    std::string text = m_edit->text().toStdString();
    m_nResult = m_wf.CheckWPassword(text);
    // explicit_bzero is not optimized away, unlike a plain memset on a buffer about to die. It
    // stands before the result is looked at, so right and wrong entries are both wiped.
    explicit_bzero(text.data(), text.size());
    m_edit->clear();
    if (m_nResult >= WKEY_RIGHT) {
        CDlgExt::accept();
        return;
    }
    const std::string msg = UiText(kInvalid).toStdString();
    // A box function given to the constructor replaces the modal message box.
    if (m_box)
        m_box(msg);
    else
        QMessageBox::critical(this, windowTitle(), QString::fromStdString(msg));
    m_edit->setFocus();
}

/*
 * Lets the user pick an existing file to attach, with notes and a seal choice in extra rows below.
 * The constructor fills the controls, and done checks the file and takes over the input on
 * acceptance.
 */
#include "AttachDlg.h"

#include "BookWndHost.h"
#include "BookWndStrings.h"
#include "CopyTxtRules.h"
#include "MainOpt.h"
#include "OptHost.h"
#include "PathUtil.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>

CAttachDlg::CAttachDlg(IBookWndHost& host, bool sealAllowed, bool seal, QWidget* parent)
    : CFileDlgExt(true, QString(), QString(), FilterOf(BookWndText(BookWndStr::kAllFilter)), parent),
      m_host(host),
      m_seal(seal)
{
    setWindowTitle(QString::fromStdString(BookWndText(BookWndStr::kAttachFile)));
    setFileMode(QFileDialog::ExistingFile);
    setDirectory(QString::fromStdString(host.Options().GetOptStr("FoldLastAttach")));
    m_notesBox = new QPlainTextEdit(this);
    m_notesBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_notesBox->setFixedHeight(m_notesBox->fontMetrics().lineSpacing() * 4);
    AddRow(new QLabel(BookUiText(UiStr::kNotesLabel), this), m_notesBox);
    m_sealBox = new QCheckBox(BookUiText(BookUiStr::kSealAttachBox), this);
    m_sealBox->setEnabled(sealAllowed);
    // The box shows the given choice even when it is disabled, and done reads it back either way.
    m_sealBox->setChecked(seal);
    AddRow(nullptr, m_sealBox);
}

void CAttachDlg::done(int result)
{
    if (result == QDialog::Accepted) {
        const std::string path = GetFilePath();
        // Returning without calling the base class keeps the dialog open, so the user can choose
        // another file.
        if (path.empty())
            return;
        if (const std::string refusal = AttachRefusal(path); !refusal.empty()) {
            m_host.MessageBox(refusal, kMbOk | kMbIconWarning);
            return;
        }
        // Stored only after all checks pass, so cancelling leaves the seal choice as it was passed
        // in.
        m_notes = m_notesBox->toPlainText().toStdString();
        m_seal = m_sealBox->isChecked();
        m_host.Options().SetOptStr("FoldLastAttach", SplitPath(path).FolderBs);
    }
    CFileDlgExt::done(result);
}

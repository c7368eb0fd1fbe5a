/*
 * Runs the Save dialog for a text export, with the choice controls of CCopyTxtBase added as rows.
 * On OK the typed name is turned into the text path and checked against the disk, and the user may
 * have to confirm. Options and m_path are written only after these steps, so a refused name leaves
 * the dialog open with the folder option unchanged.
 */
#include "ExpTxtDlg.h"

#include "BookWndHost.h"
#include "BookWndStrings.h"
#include "CheckListBoxHighDPI.h"
#include "MainOpt.h"
#include "OptHost.h"
#include "PathUtil.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

CExpTxtDlg::CExpTxtDlg(IBookWndHost& host, CopyTxtSource source, const std::string& recordingName, QWidget* parent)
    : CFileDlgExt(false, QString(), QString(), FilterOf(BookWndText(BookWndStr::kTxtFilter)), parent),
      CCopyTxtBase(host, std::move(source), "CopyTxt")
{
    setWindowTitle(QString::fromStdString(BookWndText(BookWndStr::kExportBooks)));
    // accept asks about replacing by itself, for the final text path; Qt's own question would come
    // on top of that.
    setOption(QFileDialog::DontConfirmOverwrite, true);
    setDirectory(QString::fromStdString(host.Options().GetOptStr("FoldLastBook")));
    selectFile(QString::fromStdString(ProposedTxtName(recordingName)));
    MakeControls(this, BookUiText(BookUiStr::kExportLead));
    AddRow(ModeLabel(), ModeButtons());
    AddRow(ListLabel(), CheckList());
}

void CExpTxtDlg::accept()
{
    const std::string typed = GetTypedPath();
    // A folder typed into the name box is opened, as the dialog always does.
    if (!typed.empty() && QFileInfo(QString::fromStdString(typed)).isDir()) {
        CFileDlgExt::accept();
        return;
    }
    if (typed.empty() || !AcceptChoice())
        return;
    // The file that will be written is the one to test, so existence and the read-only state are
    // read from txt and not from the typed name.
    const std::string txt = TxtPathOf(typed);
    if (txt != typed && NameBox())
        NameBox()->setText(QFileInfo(QString::fromStdString(txt)).fileName());
    const TxtPathCheck check = AcceptTxtPath(typed, {FileExists(txt), IsFileReadOnly(txt)});
    if (check.outcome == TxtPathCheck::kRefuse) {
        Host().MessageBox(check.message, kMbOk | kMbIconWarning);
        return;
    }
    // No is the default button, and any answer but Yes returns to the dialog.
    if (check.outcome == TxtPathCheck::kAskReplace
        && Host().MessageBox(check.message, kMbYesNo | kMbIconWarning | kMbDefButton2) != kIdYes)
        return;
    SaveChoice();
    Host().Options().SetOptStr("FoldLastBook", SplitPath(check.path).FolderBs);
    m_path = check.path;
    selectFile(QString::fromStdString(m_path));
    // The checks are finished, so the dialog is closed directly with done.
    CFileDlgExt::done(QDialog::Accepted);
}

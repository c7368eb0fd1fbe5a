/*
 * Answers the settings transfer's request for a path with a file dialog set up from the spec;
 * empty optional fields are not applied, and a cancelled dialog gives an empty path.
 */
#include "ExpOptDialogs.h"

#include "FileDlgExt.h"

#include <QWidget>

std::string CExpOptDialogs::AskPath(const ExpOptDialogSpec& req, void* parent)
{
    CFileDlgExt dlg(!req.save, QString::fromStdString(req.defaultExt), QString::fromStdString(req.fileName),
        QString::fromStdString(req.filter), static_cast<QWidget*>(parent));
    if (!req.privatePath.empty())
        dlg.SetPrivRegPath(req.privatePath);
    if (!req.title.empty())
        dlg.setWindowTitle(QString::fromStdString(req.title));
    if (!req.initialFolder.empty())
        dlg.setDirectory(QString::fromStdString(req.initialFolder));
    return dlg.exec() == QDialog::Accepted ? dlg.GetFilePath() : std::string();
}

void CExpOptDialogs::Install()
{
    // CExpOpt is handed a pointer, so the object is static and outlives this call.
    static CExpOptDialogs dialogs;
    CExpOpt::SetDialogs(&dialogs);
}

/*
 * Unpacks the user's choices into the work file's own copy and save calls and returns their result
 * and error unchanged. The clipboard class puts finished text on the desktop.
 */
#include "AppTextExport.h"

#include "WorkFile.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

bool CAppTextExport::CopyTxt(CWorkFile& wf, const TextExportChoice& choice, CMessError* err)
{
    return wf.CopyTxtToClipboard(choice.fileNotes, uint32_t(choice.bookmarks), choice.selectionMark, err);
}

bool CAppTextExport::ExpTxt(CWorkFile& wf, const std::string& path, const TextExportChoice& choice, CMessError* err)
{
    return wf.SaveTxtToFile(path, choice.fileNotes, uint32_t(choice.bookmarks), choice.selectionMark, err);
}

bool CAppClipboard::SetText(const std::string& text, std::string* why)
{
    QClipboard* clip = QGuiApplication::clipboard();
    if (!clip) {
        if (why)
            *why = "The clipboard cannot be used.";
        return false;
    }
    // Empty text empties the clipboard instead of leaving the former content there, and counts as
    // success.
    if (text.empty())
        clip->clear();
    else
        clip->setText(QString::fromStdString(text));
    return true;
}

/*
 * Runs a modal folder dialog and returns the chosen path. A browse callback sets up the dialog's
 * start before it opens; without one, OpenAtFolder uses the caller's folder.
 */
#include "BrowseFolder.h"

#include <QFileDialog>
#include <QString>

namespace {
constexpr size_t kMaxFolderChars = 520;

int OpenAtFolder(QFileDialog* dialog, unsigned msg, void* data)
{
    if (msg == BFFM_INITIALIZED)
        dialog->setDirectory(QString::fromUtf8(static_cast<const std::string*>(data)->c_str()));
    return 0;
}
} // namespace

bool BrowseFolder(QWidget* owner, const std::string& title, std::string& folder, bool newFolderButton,
    BrowseFolderCallback callback, void* callbackData, unsigned flags)
{
    if (folder.empty())
        return false;
    // Cut to 520 bytes; the copy serves as data for the default callback only, and folder itself
    // changes only on acceptance.
    std::string start = folder.substr(0, kMaxFolderChars);
    if (!newFolderButton)
        flags |= BIF_NONEWFOLDERBUTTON;

    QFileDialog dialog(owner, QString::fromUtf8(title.c_str()));
    dialog.setFileMode(QFileDialog::Directory);
    QFileDialog::Options options = QFileDialog::ShowDirsOnly;
    // Qt's own dialog, so the new-folder button can be hidden and tests can drive it.
    options |= QFileDialog::DontUseNativeDialog;
    // In Qt's own dialog ReadOnly switches off creating folders, and renaming and deleting too.
    if (flags & BIF_NONEWFOLDERBUTTON)
        options |= QFileDialog::ReadOnly;
    dialog.setOptions(options);

    if (!callback) {
        callback = OpenAtFolder;
        // start lives until the function returns, so the pointer stays valid for the callback.
        callbackData = &start;
    }
    callback(&dialog, BFFM_INITIALIZED, callbackData);

    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    folder = chosen.front().toStdString();
    return true;
}

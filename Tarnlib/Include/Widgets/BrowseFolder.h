// The folder-selection dialog of the file functions.
#pragma once
#include <string>

class QFileDialog;
class QWidget;

// Flags the callers pass (return only file-system folders, new dialog style) and the flag
// that hides the new-folder button.
constexpr unsigned BIF_RETURNONLYFSDIRS = 0x1;
constexpr unsigned BIF_NEWDIALOGSTYLE = 0x40;
constexpr unsigned BIF_NONEWFOLDERBUTTON = 0x200;

// Message a browse callback receives once the dialog is set up.
constexpr unsigned BFFM_INITIALIZED = 1;

// A caller's callback: gets the dialog, the message and its own data; returns 0.
using BrowseFolderCallback = int (*)(QFileDialog* dialog, unsigned msg, void* data);

// Shows the modal folder dialog. Without a folder text the result is false and no dialog
// appears. Without a callback the dialog opens at the given folder. When the user chooses a
// folder, folder receives its path and the result is true; cancelled, folder is unchanged.
bool BrowseFolder(QWidget* owner, const std::string& title, std::string& folder, bool newFolderButton,
    BrowseFolderCallback callback = nullptr, void* callbackData = nullptr,
    unsigned flags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE);

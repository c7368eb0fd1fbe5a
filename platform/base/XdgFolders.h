// The folders that the shell's special folders stand for on Linux, each named in one place:
// the XDG base and user directories. Every result is an absolute path without a trailing '/',
// or empty when the folder is not known.
#pragma once
#include <string>

namespace hvk::platform {

enum class SpecialFolder {
    Documents,     // XDG_DOCUMENTS_DIR (user-dirs.dirs), else $HOME/Documents
    AppData,       // $XDG_DATA_HOME, else $HOME/.local/share
    CommonAppData, // first entry of $XDG_DATA_DIRS, else /usr/local/share (read-only for users)
    Config,        // $XDG_CONFIG_HOME, else $HOME/.config
    State,         // $XDG_STATE_HOME, else $HOME/.local/state
    Temp,          // $TMPDIR, else /tmp
    NetworkPlaces, // none on Linux: always empty
};

std::string GetSpecialFolderPath(SpecialFolder which);

// The user's home folder: $HOME, else the password database; empty when neither knows it.
std::string HomeFolder();

} // namespace hvk::platform

// Opens a file with the program the desktop has for it (xdg-open) and waits for the opener's
// answer without blocking: the start of the opener is no success yet, its exit status is.
#pragma once
#include <QString>

#include <functional>

namespace DesktopOpener {

// failed runs on the UI thread when the opener cannot start or ends with an error, with a
// short reason (the opener outlives the window that asked: a caller that may go guards its
// callback). opener: the program run with the path (for tests; empty: xdg-open).
void Open(const QString& path, std::function<void(const QString& why)> failed, const QString& opener = {});

} // namespace DesktopOpener

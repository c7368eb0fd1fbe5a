// Opening an attachment written out of the recording: the copy is handed to the desktop's
// opener (xdg-open) as one argument, never through a shell; programs, scripts and desktop
// launchers are refused, whatever their name says, since opening one would run it.
#pragma once
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class CAttachOpener {
public:
    // Starts a program with arguments, detached; false when it could not be started.
    using Launcher = std::function<bool(const QString& program, const QStringList& args)>;

    // The default launcher starts the program with QProcess, no shell.
    CAttachOpener();
    explicit CAttachOpener(Launcher launch) : m_launch(std::move(launch)) { }

    enum class Result { kOpened, kRefused, kFailed };
    // path: the absolute path of the written copy.
    Result Open(const std::string& path) const;

    // True when the file would run as a program: an ELF or PE image, a script ("#!"), a
    // desktop launcher, or a MIME type (by content or name) that is executable.
    static bool IsRunnable(const std::string& path);

private:
    Launcher m_launch;
};

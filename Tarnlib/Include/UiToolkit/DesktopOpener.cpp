/*
 * Runs the opener as a child process of the application object and reports failures from two
 * signal handlers, each of which deletes the process object when the run is over.
 */
#include "DesktopOpener.h"

#include <QCoreApplication>
#include <QProcess>

namespace DesktopOpener {

void Open(const QString& path, std::function<void(const QString& why)> failed, const QString& opener)
{
    auto* proc = new QProcess(qApp);
    proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(proc, &QProcess::errorOccurred, proc, [proc, failed](QProcess::ProcessError e) {
        // Other errors, such as a crash, are followed by finished, which reports them and deletes
        // the process.
        if (e != QProcess::FailedToStart)
            return;
        failed(proc->program() + ": " + proc->errorString());
        proc->deleteLater();
    });
    QObject::connect(proc, &QProcess::finished, proc, [proc, failed](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            failed(QString("%1 ended with status %2").arg(proc->program()).arg(code));
        proc->deleteLater();
    });
    proc->start(opener.isEmpty() ? QStringLiteral("xdg-open") : opener, {path});
}

} // namespace DesktopOpener

// Runs tests of this program on a real X server: the program starts itself again under
// xvfb-run on Qt's xcb platform with a filter for the live tests and a variable that tells
// them they are the live run. The live tests print a mark once the server is up, so that a
// server that cannot start skips instead of failing.
#pragma once
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>
#include <string>

struct XvfbRun {
    std::string skipReason; // non-empty: no run on an X server was possible
    QString output;
    QProcess::ExitStatus status = QProcess::NormalExit;
};

inline bool IsXvfbLiveRun(const char* liveVar)
{
    return std::getenv(liveVar) != nullptr;
}

// wrapper: a command the program runs under on the server (e.g. {"dbus-run-session", "--"}).
inline XvfbRun RerunUnderXvfb(const char* liveVar, const char* filter, const char* startedMark,
    QStringList xvfbArgs = {}, const QStringList& wrapper = {})
{
    XvfbRun run;
    const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
    if (xvfbRun.isEmpty()) {
        run.skipReason = "xvfb-run not found (scripts/install-deps installs xvfb)";
        return run;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(liveVar, "1");
    env.insert("QT_QPA_PLATFORM", "xcb");
    // The X server of the run is the session: a desktop's Wayland must not leak in.
    env.remove("WAYLAND_DISPLAY");
    env.remove("XDG_SESSION_TYPE");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args = {"-a"};
    if (!xvfbArgs.isEmpty())
        args << "-s" << xvfbArgs.join(' ');
    args << wrapper << QCoreApplication::applicationFilePath() << QString("--gtest_filter=%1").arg(filter);
    child.start(xvfbRun, args);
    if (!child.waitForStarted(10000)) {
        run.skipReason = "xvfb-run could not be started";
        return run;
    }
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished(5000);
        run.output = "the live run did not end";
        run.status = QProcess::CrashExit;
        return run;
    }
    run.output = QString::fromLocal8Bit(child.readAll());
    run.status = child.exitStatus();
    if (!run.output.contains(startedMark))
        run.skipReason = "no X server could be started: " + run.output.toStdString();
    return run;
}

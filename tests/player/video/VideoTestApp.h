// One QGuiApplication for the video tests (offscreen), and a wait on a condition.
#pragma once
#include <QElapsedTimer>
#include <QGuiApplication>
#include <cstdlib>

inline QGuiApplication& VideoTestApp()
{
    static int argc = 1;
    static char name[] = "VideoTests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return *app;
}

template<class F> bool WaitUntil(F&& cond, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

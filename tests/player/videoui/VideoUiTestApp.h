// One QApplication for the video widget tests (offscreen), and a wait on a condition.
#pragma once
#include <QApplication>
#include <QElapsedTimer>
#include <cstdlib>

inline QApplication& VideoUiTestApp()
{
    static int argc = 1;
    static char name[] = "VideoUiTests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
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

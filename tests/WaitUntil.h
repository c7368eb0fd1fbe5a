// Runs the Qt event loop until a condition holds or the time is up (no fixed sleeps in tests).
#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>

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

// The one QApplication of the toolkit's widget tests (offscreen unless the environment names
// a platform). Reuses an application another test made first.
#pragma once
#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <functional>

inline QApplication& DockTestApp()
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *app;
    static int argc = 1;
    static char name[] = "UiToolkitTests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: at exit Qt's own globals may already be gone, and an application
    // torn down after them crashes in its input devices.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

inline bool WaitUntil(const std::function<bool()>& done, int ms = 5000)
{
    return QTest::qWaitFor(done, ms);
}

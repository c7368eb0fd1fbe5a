// The one application object of the find-in-files window tests, offscreen unless the
// environment names a platform.
#pragma once
#include <QApplication>

#include <cstdlib>

inline QApplication& SearchUiTestApp()
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *app;
    static int argc = 1;
    static char name[] = "SearchUiTests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

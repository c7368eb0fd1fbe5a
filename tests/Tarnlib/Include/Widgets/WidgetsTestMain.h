// One QApplication for the widget tests (they run on the offscreen platform).
#pragma once
#include <QApplication>
#include <cstdlib>

inline QApplication& TestApp()
{
    static int argc = 1;
    static char name[] = "TarnWidgetsTests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    return app;
}

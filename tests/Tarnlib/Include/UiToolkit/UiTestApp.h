// One QApplication for the toolkit's tests (offscreen). It is never destroyed: QTest's input
// devices are static objects of their own, and destroying the application after them at exit
// would free them twice.
#pragma once
#include <QApplication>
#include <cstdlib>

inline QApplication& TestApp()
{
    static int argc = 1;
    static char name[] = "UiToolkitTests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A fixture's first base, so that the application exists before the fixture's own members.
struct WithApp {
    WithApp() { TestApp(); }
};

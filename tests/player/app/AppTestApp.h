// One QApplication for the application tests (offscreen unless a live run set the platform).
#pragma once
#include "ProgramGlobals.h"
#include "WaitUntil.h"

#include <QApplication>
#include <cstdlib>

inline QApplication& AppTestApp()
{
    InitProgramGlobals();
    static int argc = 1;
    static char name[] = "AppTests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Kept to the end of the process: destroying it among the exit handlers, after a window
    // closed through the close protocol, crashes in Qt's input-device teardown.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

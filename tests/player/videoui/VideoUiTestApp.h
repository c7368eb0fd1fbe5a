// One QApplication for the video widget tests (offscreen unless a live run set the platform).
#pragma once
#include "WaitUntil.h"

#include <QApplication>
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

// One QGuiApplication for the video tests (offscreen unless a live run set the platform).
#pragma once
#include "WaitUntil.h"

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

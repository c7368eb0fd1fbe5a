// One QApplication for the toolbar tests (offscreen), never destroyed (see the toolkit tests).
#pragma once
#include <QApplication>
#include <cstdlib>

inline QApplication& ToolBarsTestApp()
{
    static int argc = 1;
    static char name[] = "ToolbarsTests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

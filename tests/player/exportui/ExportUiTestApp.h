// The one Qt application of the export dialogs' tests, offscreen unless told otherwise.
#pragma once
#include <QApplication>

#include <cstdlib>

inline QApplication& TestApp()
{
    static int argc = 1;
    static char name[] = "ExportUiTests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

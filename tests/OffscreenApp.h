// The one QApplication of a widget test program, on the offscreen platform unless the
// environment names another (an X server for the tests that need one).
#pragma once
#include <QApplication>

#include <cstdlib>
#include <string>

namespace hvktest {

inline QApplication& OffscreenApp(const char* programName)
{
    static int argc = 1;
    static std::string name = programName;
    static char* argv[] = {name.data(), nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace hvktest

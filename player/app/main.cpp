// The player program: the program-wide globals first, then the application object, its start-up,
// the event loop and its shut-down.
#include "MainApp.h"
#include "ProgramGlobals.h"
#include "QtTranslations.h"

#include <QApplication>

int main(int argc, char** argv)
{
    InitProgramGlobals();
    QApplication qapp(argc, argv);
    InstallQtTranslations();
    CMainApp app(argc, argv);
    if (!app.InitInstance()) {
        const int code = app.ExitInstance();
        return app.StartFailed() ? 1 : code;
    }
    const int rc = QApplication::exec();
    app.SetExitCode(rc);
    return app.ExitInstance();
}

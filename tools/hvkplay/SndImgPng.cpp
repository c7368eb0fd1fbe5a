/*
 * Turns already computed sound image data into a PNG with no visible window. The application must
 * exist before the still view is built, and the view is drawn once and its image saved.
 */
#include "SndImgPng.h"

#include "SndImgData.h"
#include "SndImgStillView.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

std::unique_ptr<QCoreApplication> MakeOffscreenApp(int& argc, char** argv)
{
    // A platform already named in the environment wins. The variable has to be set before
    // QApplication is constructed, which reads it then.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return std::make_unique<QApplication>(argc, argv);
}

bool ParseImageOption(const std::string& w, std::string& png, int& drawType)
{
    // The prefix is 8 characters, so an empty path is not accepted.
    if (w.rfind("--image=", 0) == 0 && w.size() > 8) {
        png = w.substr(8);
        return true;
    }
    const char* types[] = {"--draw=level", "--draw=wave", "--draw=dots"};
    for (int i = 0; i < 3; ++i)
        if (w == types[i]) {
            drawType = i;
            return true;
        }
    return false;
}

int WriteSoundImagePng(SndImgData& data, const std::string& png, int drawType)
{
    CSndImgStillView::Settings s;
    s.drawType = drawType;
    s.position = data.Duration() / 3;
    s.selection = {true, data.Duration() / 10, data.Duration() / 5};
    CSndImgStillView view(s);
    view.show();
    view.Draw(data);
    if (!view.Image().save(QString::fromStdString(png), "PNG")) {
        std::fprintf(stderr, "hvkplay: cannot write %s\n", png.c_str());
        return 1;
    }
    return 0;
}

// The wizard's tests: one QApplication (offscreen), the map over fake devices, and a view of
// the event page that records what the controller shows.
#pragma once
#include "FCWizController.h"
#include "FCWizMapAdapter.h"
#include "Tarnlib/Include/FootCtrl/FootCtrlFakes.h"

#include <QApplication>

#include <cstdlib>
#include <string>
#include <vector>

// Gives the wizard's tests their shared QApplication, created on the first call and kept until the
// program ends, and a view that stores each call of the controller instead of drawing it. Prompts,
// messages and posts pile up in order, while colors, start text and buttons keep only the last
// value.
inline QApplication& WizTestApp()
{
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // static.
    static int argc = 1;
    static char name[] = "FootCtrlUiTests";
    static char* argv[] = {name, nullptr};
    // A platform chosen in the environment is left as it is.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class RecordingWizView : public IFCWizView {
public:
    std::vector<std::string> prompts;
    std::array<uint32_t, 3> colors {};
    std::string startText;
    int buttons = 0;
    std::vector<std::pair<unsigned, bool>> messages;
    int errBoxes = 0;
    std::vector<std::pair<int, int>> selfPosts;

    void SetPrompt(const std::string& text) override { prompts.push_back(text); }
    void SetLabelColor(int label, uint32_t rgb) override { colors[size_t(label)] = rgb; }
    void SetStartText(const std::string& text) override { startText = text; }
    void SetWizButtons(int flags) override { buttons = flags; }
    void ShowMessage(unsigned strId, bool error) override { messages.emplace_back(strId, error); }
    void ShowErrBox() override { ++errBoxes; }
    void PostToSelf(int w, int l) override { selfPosts.emplace_back(w, l); }
};

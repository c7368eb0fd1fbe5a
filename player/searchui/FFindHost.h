// What the find-in-files window needs of the program around it: the option set, the player
// view's docket definition, the road that opens a hit in the player, the program's message
// and error boxes, its installation information and its debug log. The program fills it in;
// tests put fakes in.
#pragma once
#include "OpenRequest.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CHvkDockDef;
class CMainOpt;
class CMessError;
class QWidget;

// Box types (buttons and icon) and the button answers, as the program's boxes take them.
namespace FFindBox {
constexpr uint32_t kOk = 0x0;
constexpr uint32_t kYesNo = 0x4;
constexpr uint32_t kIconError = 0x10;
constexpr uint32_t kIconQuestion = 0x20;
constexpr uint32_t kIconWarning = 0x30;
constexpr int kIdYes = 6;
} // namespace FFindBox

struct FFindHost {
    CMainOpt* opts = nullptr;
    // The player view's docket definition (null: no docket rows).
    std::function<const CHvkDockDef*()> docketDef;
    // Hands the recording and its hit to the player: 1 takes the request over, 0 leaves it.
    std::function<int(std::unique_ptr<COpenRequest>& req)> openFile;
    // A message box (text, type, title, owner): returns the button pressed.
    std::function<int(const std::string& text, uint32_t type, const std::string& title, QWidget* owner)> messageBox;
    // The error box for the last error of the object, once.
    std::function<void(CMessError* err, QWidget* owner)> errorBox;
    // The last text field with its selection, which Insert Symbol writes into; start -1 drops
    // the edit again when it is the one registered.
    std::function<void(QWidget* edit, int start, int end)> lastEdit;
    std::function<std::string()> installInfo;
    std::function<void(const std::string& text)> prot;
    // The program's name, shown after the frame's title.
    std::string appName;
    // The search index asked (empty: the user's own).
    std::string indexPath;

    int Box(const std::string& text, uint32_t type, QWidget* owner) const
    {
        return messageBox ? messageBox(text, type, "Find in Files", owner) : 0;
    }
    void Log(const std::string& text) const
    {
        if (prot)
            prot(text);
    }
};

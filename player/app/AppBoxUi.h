// What the application's boxes show on the screen: a message box of the classic button and icon
// kinds, and the error box. The application decides title, owner and icon and logs; this
// interface only shows. Tests put a recorder in its place.
#pragma once
#include <cstdint>
#include <string>

class CMessError;
class QWidget;

// Box types: the low four bits the buttons, bits 0xF0 the icon, 0x1000 system modal.
namespace MsgBox {
constexpr uint32_t kOk = 0x0;
constexpr uint32_t kOkCancel = 0x1;
constexpr uint32_t kAbortRetryIgnore = 0x2;
constexpr uint32_t kYesNoCancel = 0x3;
constexpr uint32_t kYesNo = 0x4;
constexpr uint32_t kRetryCancel = 0x5;
constexpr uint32_t kIconError = 0x10;
constexpr uint32_t kIconQuestion = 0x20;
constexpr uint32_t kIconWarning = 0x30;
constexpr uint32_t kIconInfo = 0x40;
constexpr uint32_t kIconMask = 0xF0;
constexpr uint32_t kButtonMask = 0x0F;
constexpr uint32_t kDefButton2 = 0x100;
constexpr uint32_t kDefButton3 = 0x200;
constexpr uint32_t kSystemModal = 0x1000;
// Results.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdAbort = 3;
constexpr int kIdRetry = 4;
constexpr int kIdIgnore = 5;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;
// "IDOK", "IDCANCEL", "IDNO", "IDYES", else "?".
const char* ResultName(int result);
// The answer of a box nobody may be asked (a client's call runs): Cancel where the box offers
// it, else its default button, so that nothing is done that the user did not choose.
int UnattendedAnswer(uint32_t type);
} // namespace MsgBox

class IAppBoxUi {
public:
    virtual ~IAppBoxUi() = default;
    // Modal; the pressed button's result, 0 when no box could be shown.
    virtual int ShowMessageBox(QWidget* owner, const std::string& text, const std::string& title, uint32_t type) = 0;
    virtual void ShowErrorBox(QWidget* owner, const std::string& title, CMessError* err, const std::string& details)
        = 0;
};

// The boxes over QMessageBox and the error box window.
IAppBoxUi& QtAppBoxUi();

/*
 * Translates the application's numeric box types into Qt message boxes and their buttons back into
 * numeric results. ButtonsOf is the one table of buttons, their results and their order; showing a
 * box, picking its default and answering unattended all rest on it. QtAppBoxUi gives out a single
 * shared object that keeps no state between boxes. UnattendedAnswer chooses a result from the same
 * table without showing anything.
 */
#include "AppBoxUi.h"

#include "MessErrBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <utility>
#include <vector>

// The address the error box's mail button writes to.
#ifndef HVK_SUPPORT_ADDRESS
#define HVK_SUPPORT_ADDRESS "support@varnel.example"
#endif

const char* MsgBox::ResultName(int result)
{
    switch (result) {
    case kIdOk: return "IDOK";
    case kIdCancel: return "IDCANCEL";
    case kIdNo: return "IDNO";
    case kIdYes: return "IDYES";
    default: return "?";
    }
}

namespace {
QMessageBox::Icon IconOf(uint32_t type)
{
    // The icon bits are compared as one value, not as flags: 0x30 is the warning icon, not error
    // and question together.
    switch (type & MsgBox::kIconMask) {
    case MsgBox::kIconError: return QMessageBox::Critical;
    case MsgBox::kIconQuestion: return QMessageBox::Question;
    case MsgBox::kIconWarning: return QMessageBox::Warning;
    case MsgBox::kIconInfo: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// The buttons of a box kind with their results, in the order shown.
std::vector<std::pair<QMessageBox::StandardButton, int>> ButtonsOf(uint32_t type)
{
    using B = QMessageBox;
    // An unknown button kind falls back to a single OK button, so the table is never empty.
    switch (type & MsgBox::kButtonMask) {
    case MsgBox::kOkCancel: return {{B::Ok, MsgBox::kIdOk}, {B::Cancel, MsgBox::kIdCancel}};
    case MsgBox::kAbortRetryIgnore:
        return {{B::Abort, MsgBox::kIdAbort}, {B::Retry, MsgBox::kIdRetry}, {B::Ignore, MsgBox::kIdIgnore}};
    case MsgBox::kYesNoCancel:
        return {{B::Yes, MsgBox::kIdYes}, {B::No, MsgBox::kIdNo}, {B::Cancel, MsgBox::kIdCancel}};
    case MsgBox::kYesNo: return {{B::Yes, MsgBox::kIdYes}, {B::No, MsgBox::kIdNo}};
    case MsgBox::kRetryCancel: return {{B::Retry, MsgBox::kIdRetry}, {B::Cancel, MsgBox::kIdCancel}};
    default: return {{B::Ok, MsgBox::kIdOk}};
    }
}

// The results of a box kind's buttons, in the order shown.
std::vector<int> ResultsOf(uint32_t type)
{
    // Derived from ButtonsOf so that the unattended answer can't drift from the buttons shown.
    std::vector<int> ids;
    for (const auto& [b, id] : ButtonsOf(type))
        ids.push_back(id);
    return ids;
}

size_t DefaultIndex(uint32_t type)
{
    // The third button wins if both flags are set. Type 0x103 is Yes/No/Cancel with the second
    // button as default, which gives index 1, No.
    return (type & MsgBox::kDefButton3) ? 2 : (type & MsgBox::kDefButton2) ? 1 : 0;
}

class CQtAppBoxUi : public IAppBoxUi {
public:
    int ShowMessageBox(QWidget* owner, const std::string& text, const std::string& title, uint32_t type) override
    {
        // Qt can't show widgets without an application object; 0 is none of the results, so
        // callers can tell this case apart.
        if (!qApp)
            return 0;
        QMessageBox box(
            IconOf(type), QString::fromStdString(title), QString::fromStdString(text), QMessageBox::NoButton, owner);
        if (type & MsgBox::kSystemModal)
            box.setWindowModality(Qt::ApplicationModal);
        const auto buttons = ButtonsOf(type);
        // Qt may arrange the buttons by platform style; the table order still decides which one is
        // the default.
        for (const auto& [b, id] : buttons)
            box.addButton(b);
        const size_t def = DefaultIndex(type);
        // A default index beyond the buttons, such as 2 in a Yes/No box, leaves the choice of
        // default to Qt.
        if (def < buttons.size())
            box.setDefaultButton(buttons[def].first);
        box.exec();
        const auto pressed = box.standardButton(box.clickedButton());
        for (const auto& [b, id] : buttons)
            if (b == pressed)
                return id;
        // Closed by Escape or the window's close button.
        return (type & MsgBox::kButtonMask) == MsgBox::kOk ? MsgBox::kIdOk : MsgBox::kIdCancel;
    }
    void ShowErrorBox(QWidget* owner, const std::string& title, CMessError* err, const std::string& details) override
    {
        if (qApp)
            ShowMessErrBox(owner, title, err, details, HVK_SUPPORT_ADDRESS);
    }
};
} // namespace

IAppBoxUi& QtAppBoxUi()
{
    // Built on first use and kept until the program ends, so the reference stays valid for
    // callers.
    static CQtAppBoxUi ui;
    return ui;
}

int MsgBox::UnattendedAnswer(uint32_t type)
{
    const std::vector<int> ids = ResultsOf(type);
    // Cancel is preferred even over an explicit default: 0x103 gives Cancel, whereas 0x104, Yes/No
    // with the second button as default, gives No.
    for (int id : ids)
        if (id == kIdCancel)
            return id;
    const size_t def = DefaultIndex(type);
    // An index past the end falls back to the first button; front() is valid because the table
    // holds at least one entry.
    return def < ids.size() ? ids[def] : ids.front();
}

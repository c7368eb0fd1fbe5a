// The boxes the export dialogs show, and the small widget helpers their rows share. Warnings,
// information, questions and error boxes go through one installable function, so the program
// routes them through its own box funnel and the tests answer them.
#pragma once
#include <QStringList>

#include <functional>
#include <string>

class CMessError;
class QLineEdit;
class QWidget;

enum class ExpBoxKind { Warning, Info, Question, Error };

// A refusal or question of an export dialog's rules: a box of the kind with its text; kErrorBox
// shows the error object's error.
struct ExpMsg {
    enum Kind { kNone, kWarning, kInfo, kErrorBox, kQuestion } kind = kNone;
    std::string text;
};
// Answers a question (true: yes).
using ExpAskFn = std::function<bool(const ExpMsg&)>;

// Returns true for Yes (questions) and OK.
using ExpBoxFn = std::function<bool(QWidget* owner, ExpBoxKind kind, const std::string& text, CMessError* err)>;

void SetExpBoxFn(ExpBoxFn fn);
bool ExpBox(QWidget* owner, ExpBoxKind kind, const std::string& text, CMessError* err = nullptr);
// Shows the message through ExpBox; kNone shows nothing. True for Yes and OK.
bool ExpShowMsg(QWidget* owner, const ExpMsg& msg, CMessError* err);

// The checks of an export's target file: a read-only one is refused, an existing one is
// replaced only when ask says yes (a no leaves box at kNone). True to go on.
bool ExpCheckTarget(const std::string& path, const ExpAskFn& ask, ExpMsg* box);

// The file dialog's type list of a "text|pattern|..." filter.
QStringList ExpFilterEntries(const std::string& filter);
// A read-only text box of a dialog row.
QLineEdit* ExpReadOnlyBox();

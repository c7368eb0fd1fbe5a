// The boxes the export dialogs show: warnings, information, questions and error boxes go
// through one installable function, so the program routes them through its own box funnel
// and the tests answer them.
#pragma once
#include <functional>
#include <string>

class CMessError;
class QWidget;

enum class ExpBoxKind { Warning, Info, Question, Error };

// Returns true for Yes (questions) and OK.
using ExpBoxFn = std::function<bool(QWidget* owner, ExpBoxKind kind, const std::string& text, CMessError* err)>;

void SetExpBoxFn(ExpBoxFn fn);
bool ExpBox(QWidget* owner, ExpBoxKind kind, const std::string& text, CMessError* err = nullptr);

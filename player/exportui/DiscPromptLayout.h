// What the two disc prompts share: their icon, the message beside it, and the log lines of
// their showing and hiding.
#pragma once
#include <string>

class QBoxLayout;
class QDialog;
class QLabel;

// Builds icon and message into dlg, with the buttons' row below; returns that row.
QBoxLayout* BuildDiscPrompt(QDialog& dlg, const std::string& message, QLabel** icon, QLabel** text);
void DiscPromptLog(const char* line);

// The foot control's lines in the application's debug log (nothing when no log is attached).
#pragma once
#include <string>

void FCtrlProt(const std::string& text);

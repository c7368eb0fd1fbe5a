// Small text and font helpers of the player's frames and views.
#pragma once
#include <QFont>
#include <string>

// " (text)" for titles; a text of 40 characters or more is cut to its first 40 characters
// (whole code points) and gets "..." inside the parenthesis. Empty for an empty text.
std::string FormatParenText(const std::string& utf8);

// At DPI levels 0 and 1 a font one point larger than the font's rounded point size on a
// screen of verticalDpi; false (out untouched) at the higher levels.
bool EnlargeFontForLowDpi(const QFont& font, QFont& out, int dpiLevel, double verticalDpi);

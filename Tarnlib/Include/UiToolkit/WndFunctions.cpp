/*
 * Builds the parenthesised part of titles and enlarges fonts for screens of low DPI.
 */
#include "WndFunctions.h"

#include <cmath>

std::string FormatParenText(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    constexpr size_t kMax = 40;
    size_t chars = 0, cut = utf8.size();
    for (size_t i = 0; i < utf8.size(); ++i) {
        if ((uint8_t(utf8[i]) & 0xC0) == 0x80)
            continue; // continuation byte
        if (chars == kMax) {
            cut = i;
            break;
        }
        ++chars;
    }
    // A text of exactly 40 characters never sets cut, so it stays whole and still gets the dots.
    if (chars < kMax)
        return " (" + utf8 + ")";
    return " (" + utf8.substr(0, cut) + "...)";
}

bool EnlargeFontForLowDpi(const QFont& font, QFont& out, int dpiLevel, double verticalDpi)
{
    if (dpiLevel > 1 || verticalDpi <= 0)
        return false;
    double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * verticalDpi / 72;
    double points = std::round(pixels * 72 / verticalDpi);
    out = font;
    // At 96 DPI a 12 pixel font is 9 points; 10 points give 13.33, so 13 pixels.
    out.setPixelSize(int(std::lround((points + 1) * verticalDpi / 72)));
    return true;
}

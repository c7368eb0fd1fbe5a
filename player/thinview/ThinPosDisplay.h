// The compact player's position display: the time as a row of glyphs of the indicator strip
// (digits, "A", "P", "M", colon, dash) placed from the right edge over a progress bar of the
// recording. The glyph sequence, its layout and the composed image are pure functions; the
// strip itself is drawn by us in the cell sizes of the screen's DPI level.
#pragma once
#include <QImage>

#include <vector>

namespace ThinPos {

constexpr int kA = 10, kP = 11, kM = 12, kColon = 99, kDash = 98;
// The display's modes (option "TVTypePos").
enum Mode { kElapsed = 0, kRemaining = 1, kClock = 2 };

// A row of glyphs: with a dash in front of the time (remaining time) or the two glyphs of
// "AM"/"PM" at its end (the 12-hour clock).
struct Glyphs {
    std::vector<int> seq;
    bool leadingDash = false;
    bool ampm = false;
};
// Hours, minutes and seconds of a value, leading zeros and colons left out up to the minutes'
// units digit; remaining time with a dash in front.
Glyphs TimeGlyphs(int seconds, bool remaining);
// The clock time: a leading zero of the hours left out, "AM"/"PM" on the 12-hour clock; with
// no time every digit and letter is a dash.
Glyphs ClockGlyphs(bool known, int hour, int minute, int second, bool h24);
// Columns left of the play position.
int ProgressColumns(int width, double posSec, double lengthSec);

struct Metrics {
    int cell = 5, height = 9, colon = 1, dash = 3, gap = 2, margin = 1;
    int WidthOf(int glyph) const { return glyph == kColon ? colon : glyph == kDash ? dash : cell; }
};
// The left column of each glyph.
std::vector<int> GlyphXs(const Glyphs& glyphs, const Metrics& m, int width);
// The strip: cells 0..12, then the colon and the dash; glyph pixels differ from pixel (0, 0).
QImage GlyphStrip(const Metrics& m);
QImage Compose(const Glyphs& glyphs, int progress, int width, int height, const QImage& strip, const Metrics& m);

} // namespace ThinPos

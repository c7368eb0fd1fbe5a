/*
 * Turns a time into a small picture in three steps. TimeGlyphs or ClockGlyphs chooses the glyph
 * codes, GlyphXs places them from the right edge, and Compose paints them over the progress bar.
 * GlyphStrip and Compose both find a glyph's cell through CellOf, so a strip has to be used with
 * the Metrics it was drawn with.
 */
#include "ThinPosDisplay.h"

#include <QFont>
#include <QPainter>

#include <algorithm>

namespace ThinPos {

// Lays out all eight positions, then skips leading zeros and colons. 65 seconds is 00:01:05 and
// starts at index 4, giving 1:05; 3725 starts at index 1, giving 1:02:05.
Glyphs TimeGlyphs(int seconds, bool remaining)
{
    // A position past the end makes the remaining time negative; it shows as 0:00. Hours stop at
    // 99 to fit two digits.
    seconds = std::max(0, seconds);
    const int h = std::min(seconds / 3600, 99), m = seconds / 60 % 60, s = seconds % 60;
    const int all[8] = {h / 10, h % 10, kColon, m / 10, m % 10, kColon, s / 10, s % 10};
    int first = 0;
    // The minutes' units digit (index 4) is drawn in every case.
    while (first < 4 && (all[first] == 0 || all[first] == kColon))
        ++first;
    Glyphs out;
    out.leadingDash = remaining;
    if (remaining)
        out.seq.push_back(kDash);
    out.seq.insert(out.seq.end(), all + first, all + 8);
    return out;
}

Glyphs ClockGlyphs(bool known, int hour, int minute, int second, bool h24)
{
    Glyphs out;
    out.ampm = !h24;
    if (!known) {
        out.seq.assign(8, kDash);
        out.seq[2] = out.seq[5] = kColon;
        if (!h24)
            out.seq.insert(out.seq.end(), {kDash, kDash});
        return out;
    }
    int h = hour;
    // Hour 0 becomes 12 AM, 12 stays 12 PM and 13 becomes 1 PM.
    if (!h24)
        h = hour % 12 == 0 ? 12 : hour % 12;
    if (h >= 10)
        out.seq.push_back(h / 10);
    out.seq.insert(out.seq.end(), {h % 10, kColon, minute / 10, minute % 10, kColon, second / 10, second % 10});
    if (!h24)
        out.seq.insert(out.seq.end(), {hour < 12 ? kA : kP, kM});
    return out;
}

int ProgressColumns(int width, double posSec, double lengthSec)
{
    // Adding 0.49 rounds to the nearest column, with an exact half going down: 22.5 gives 22. A
    // length of zero gives no bar and avoids the division.
    return lengthSec > 0 ? int(width * posSec / lengthSec + 0.49) : 0;
}

std::vector<int> GlyphXs(const Glyphs& glyphs, const Metrics& m, int width)
{
    const std::vector<int>& seq = glyphs.seq;
    std::vector<int> xs(seq.size());
    // With width 90 and the default metrics the last digit starts at 89 - 5 = 84 and the one
    // before it at 82 - 5 = 77.
    int right = width - m.margin; // the right edge of the next glyph
    for (size_t i = seq.size(); i-- > 0;) {
        if (i == 0 && glyphs.leadingDash && seq.size() > 1) {
            // In front of the first glyph, one cell (before a 1: one dash width) to its left.
            xs[0] = xs[1] - (seq[1] == 1 ? m.dash : m.cell);
            break;
        }
        xs[i] = right - m.WidthOf(seq[i]);
        right = xs[i] - m.gap;
        // Two gaps set the clock's "AM" or "PM" apart.
        if (glyphs.ampm && i + 2 == seq.size())
            right -= m.gap;
    }
    return xs;
}

namespace {

QRect CellOf(int glyph, const Metrics& m)
{
    if (glyph == kColon)
        return QRect(13 * m.cell, 0, m.colon, m.height);
    if (glyph == kDash)
        return QRect(13 * m.cell + m.colon, 0, m.dash, m.height);
    return QRect(glyph * m.cell, 0, m.cell, m.height);
}

} // namespace

QImage GlyphStrip(const Metrics& m)
{
    QImage strip(13 * m.cell + m.colon + m.dash, m.height, QImage::Format_RGB32);
    strip.fill(Qt::white);
    QPainter p(&strip);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setPixelSize(m.height + 1);
    // Smoothing stays off because Compose paints each pixel that differs from the background in
    // full colour, so grey edges would thicken the glyphs.
    f.setStyleStrategy(QFont::NoAntialias);
    p.setFont(f);
    p.setPen(Qt::black);
    // The order must match the glyph codes: 0 to 9, then kA, kP and kM.
    const char* texts = "0123456789APM";
    for (int g = 0; g < 13; ++g)
        p.drawText(CellOf(g, m), Qt::AlignCenter, QString(QChar(texts[g])));
    const QRect colon = CellOf(kColon, m);
    p.fillRect(colon.left(), m.height / 3, m.colon, m.colon, Qt::black);
    p.fillRect(colon.left(), m.height * 2 / 3, m.colon, m.colon, Qt::black);
    const QRect dash = CellOf(kDash, m);
    p.fillRect(dash.left(), m.height / 2, m.dash, std::max(1, m.height / 9), Qt::black);
    return strip;
}

QImage Compose(const Glyphs& glyphs, int progress, int width, int height, const QImage& strip, const Metrics& m)
{
    QImage img(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, x < progress ? 0xFFC0E0FF : 0xFFFFFFFF);
    if (strip.isNull())
        return img;
    const QRgb back = strip.pixel(0, 0);
    const std::vector<int> xs = GlyphXs(glyphs, m, width);
    const int top = (height - m.height) / 2;
    for (size_t i = 0; i < glyphs.seq.size(); ++i) {
        const QRect cell = CellOf(glyphs.seq[i], m);
        for (int y = 0; y < cell.height(); ++y)
            for (int x = 0; x < cell.width(); ++x) {
                const int px = xs[i] + x, py = top + y;
                // Glyphs wider than the display run off its left edge, so pixels outside the image
                // are skipped.
                if (px < 0 || py < 0 || px >= img.width() || py >= img.height())
                    continue;
                if (strip.pixel(cell.left() + x, y) != back)
                    img.setPixel(px, py, 0xFF000080);
            }
    }
    return img;
}

} // namespace ThinPos

/*
 * Paints channel levels as rows of bars and returns the picture. Init must succeed before Render:
 * it makes the pixel buffers and the marker, and Free drops them. Render starts from the
 * background buffer, puts separators, bars and markers into the work buffer, and copies that into
 * an image. Title and texts are then drawn on the image itself, so they lie over the bars.
 */
#include "ChnlLevMeter.h"

#include "DpiInfo.h"
#include "ErrTexts.h"
#include "MessError.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMarkerIcon = 398;
constexpr uint32_t kGreen = 0x00FF00, kYellow = 0xFFFF00, kRed = 0xFF0000;
// As fractions of full scale, green reaches about 0.5 and yellow about 0.875; red is the rest.
constexpr double kGreenEnd = 32768.0 / 65535.0, kYellowEnd = 57344.0 / 65535.0;

uint32_t Rgb(QPalette::ColorRole role)
{
    return QApplication::palette().color(role).rgb() & 0xFFFFFFu;
}

} // namespace

bool CChnlLevMeter::Init(int width, int height, int rows, const QString& title, bool largeMarker)
{
    if (width <= 0 || height <= 0 || rows == 0) {
        const int32_t values[3] = {width, height, rows};
        g_MessErr.SetError("BC94IN87Y88D32K", 87, {}, BinToHexText(values, sizeof values));
        return false;
    }
    Free();
    // Zero rows was refused above; other counts are brought into 1 to kChannels.
    m_width = width, m_height = height, m_rows = std::clamp(rows, 1, kChannels);
    m_work.assign(size_t(width) * size_t(height), 0);
    m_back.assign(m_work.size(), 0);
    FillBackground();
    const int edge = CDpiInfo().GetMarkSize(largeMarker);
    const QPixmap icon = FindIconResource(kMarkerIcon).pixmap(edge, edge);
    if (icon.isNull()) {
        g_MessErr.SetError("CMKNABHGENWEYNV", 1813); // the resource is missing
        Free();
        return false;
    }
    m_marker = QImage(edge, edge, QImage::Format_RGB32);
    // The marker is painted onto the background colour beforehand, because PutPixel overwrites
    // pixels and does not blend transparent ones.
    m_marker.fill(QColor::fromRgb(Rgb(QPalette::Dark)));
    QPainter(&m_marker).drawPixmap(QRect(0, 0, edge, edge), icon);
    m_title = title;
    if (!m_title.isEmpty()) {
        m_titleFont = QApplication::font();
        m_titleFont.setPointSize(12);
        m_titleFont.setBold(true);
    }
    m_textFont = QApplication::font();
    m_textFont.setPointSize(8);
    // Set last, so a failed Init leaves the meter not ready and Render refuses to paint.
    m_ready = true;
    return true;
}

void CChnlLevMeter::Free()
{
    m_ready = false;
    m_work.clear();
    m_back.clear();
    m_marker = QImage();
    m_title.clear();
}

void CChnlLevMeter::FillBackground()
{
    // The palette is read when the buffer is filled; later palette changes do not reach it by
    // themselves.
    std::fill(m_back.begin(), m_back.end(), Rgb(QPalette::Dark));
}

int CChnlLevMeter::GetRowPitch() const
{
    if (!m_ready)
        return 0;
    const int n = m_rows;
    // With height 100 and 4 rows this is 97 / 4 = 24, plus 1 = 25. A single row gets the full 100.
    // The marker's height is the lower limit, so the rows together may be taller than the picture.
    const int pitch = (m_height - n + 1) / n + (n > 1 ? 1 : 0);
    return std::max(pitch, m_marker.height());
}

void CChnlLevMeter::PutPixel(int x, int y, uint32_t rgb)
{
    // Pixels outside the picture are dropped, which also cuts off rows that do not fit.
    if (x >= 0 && x < m_width && y >= 0 && y < m_height)
        m_work[size_t(y) * size_t(m_width) + size_t(x)] = rgb;
}

QImage CChnlLevMeter::Render(
    int first, uint32_t barMask, const int* levels, uint32_t markerMask, bool drawTitle, const QString* texts)
{
    if (!m_ready) {
        g_MessErr.SetError("N2MD4UDVKBY44CC", 1);
        return {};
    }
    // Never past the 32 channels, whatever the first row is.
    first = std::clamp(first, 0, kChannels - 1);
    // Starting at channel 28 with 8 rows leaves 4 of the 32 channels to show.
    const int rows = std::min(m_rows, kChannels - first);
    int shown[kChannels] = {};
    // Levels and texts, when given, must hold kChannels items, indexed by channel and not by row.
    // The copy lets a channel with a text lose its bar without changing the caller's levels.
    if (levels)
        std::copy_n(levels, kChannels, shown);
    if (texts)
        for (int i = 0; i < kChannels; ++i)
            if (!texts[i].isEmpty())
                shown[i] = 0;
    std::memcpy(m_work.data(), m_back.data(), m_work.size() * sizeof(uint32_t));
    const int pitch = GetRowPitch();
    PaintSeparators(rows, pitch);
    if (levels)
        PaintBars(first, rows, pitch, barMask, shown);
    PaintMarkers(first, rows, pitch, markerMask);
    // The inner QImage merely borrows m_work; the deep copy keeps the returned picture intact when
    // the next Render overwrites the buffer.
    QImage picture
        = QImage(reinterpret_cast<const uchar*>(m_work.data()), m_width, m_height, m_width * 4, QImage::Format_RGB32)
              .copy();
    if (!m_title.isEmpty() && drawTitle) {
        QPainter p(&picture);
        p.setFont(m_titleFont);
        p.setPen(QColor::fromRgb(Rgb(QPalette::Button)));
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setBackground(QColor::fromRgb(Rgb(QPalette::Dark)));
        p.drawText(picture.rect(), Qt::AlignCenter | Qt::TextSingleLine, m_title);
    }
    if (texts)
        PaintTexts(picture, first, rows, pitch, texts);
    return picture;
}

void CChnlLevMeter::PaintSeparators(int rows, int pitch)
{
    const uint32_t face = Rgb(QPalette::Button);
    // Lines go between rows, not below the last one: with pitch 25 the first is at y = 24.
    for (int k = 0; k + 1 < rows; ++k)
        for (int x = 2; x <= m_width - 4; ++x)
            PutPixel(x, (k + 1) * pitch - 1, face);
}

void CChnlLevMeter::PaintBars(int first, int rows, int pitch, uint32_t barMask, const int* levels)
{
    // Keeps the bar clear of the marker at the right edge; a meter too narrow for both shows no
    // bars.
    const int length = m_width - m_marker.width() - 5;
    if (length <= 2)
        return;
    for (int k = 0; k < rows; ++k) {
        const int i = first + k;
        // The mask bit is the channel number, not the row number. The unsigned 1 keeps the shift
        // valid for channel 31.
        if (!(barMask & (1u << i)))
            continue;
        const double level = double(levels[i]) / kFullScale;
        // Every second column is lit, giving a striped bar. With length 102 and level 0.25,
        // columns 2 to 26 are lit, as column 28 stands for 0.26. The colour follows the column's
        // position, so a high bar runs through green and yellow to red.
        for (int x = 2; x < length; x += 2) {
            const double f = double(x - 2) / double(length - 2);
            if (f >= level)
                break;
            const uint32_t colour = f < kGreenEnd ? kGreen : f < kYellowEnd ? kYellow : kRed;
            for (int y = k * pitch + 2; y <= k * pitch + pitch - 4; ++y)
                PutPixel(x, y, colour);
        }
    }
}

void CChnlLevMeter::PaintMarkers(int first, int rows, int pitch, uint32_t markerMask)
{
    if (markerMask == 0)
        return;
    const int mw = m_marker.width(), mh = m_marker.height();
    for (int k = 0; k < rows; ++k) {
        if (!(markerMask & (1u << (first + k))))
            continue;
        // The marker sits 3 pixels from the right edge, centred in its row: pitch 25 and a marker
        // of 16 give an offset of 4.
        const int x0 = m_width - mw - 3, y0 = k * pitch + (pitch - mh) / 2;
        for (int y = 0; y < mh; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(m_marker.constScanLine(y));
            // Masking off the alpha byte gives the same pixel form that Rgb produces for the rest
            // of the buffer.
            for (int x = 0; x < mw; ++x)
                PutPixel(x0 + x, y0 + y, line[x] & 0xFFFFFFu);
        }
    }
}

void CChnlLevMeter::PaintTexts(QImage& picture, int first, int rows, int pitch, const QString* texts) const
{
    QPainter p(&picture);
    p.setFont(m_textFont);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(QColor::fromRgb(Rgb(QPalette::Dark)));
    const QColor face = QColor::fromRgb(Rgb(QPalette::Button));
    for (int k = 0; k < rows; ++k) {
        const QString& text = texts[first + k];
        // An empty text leaves the row as painted, with its bar; a text covers just its own area,
        // so the marker can stay visible.
        if (text.isEmpty())
            continue;
        QString shown = text;
        p.setPen(face);
        if (text.startsWith('*')) {
            // A warning: dark red on white; the white background stays for the texts after it.
            shown = " " + text.mid(1) + " ";
            p.setPen(QColor(192, 0, 0));
            p.setBackground(Qt::white);
        }
        p.drawText(QRect(2, k * pitch + 1, m_width - 2, pitch - 1),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
}

/*
 * Draws every state of a segmented level meter in advance and then picks one by value. Create
 * splits the colour ranges into segments, measures them along the bar and renders one pixmap per
 * lit count plus an unlit background. m_segments and m_bitmaps run in parallel, so the index of
 * the segment holding a value is also the index of its picture.
 */
#include "LevelBar.h"

#include <QApplication>
#include <QImage>
#include <QPalette>

const LevelRange CLevelBar::kOutputLevel[3] = {
    {0x00FF00, 8, 0, 40959},
    {0xFFFF00, 5, 40960, 61439},
    {0xFF0000, 2, 61440, 65535},
};

void CLevelBar::Clear()
{
    m_segments.clear();
    m_bitmaps.clear();
    m_background = QPixmap();
}

// Appends to m_segments as it goes, so a failure in a later range leaves earlier segments behind;
// Create clears them.
bool CLevelBar::BuildSegments(const LevelRange* ranges, int count)
{
    for (int r = 0; r < count; ++r) {
        const LevelRange& g = ranges[r];
        if (g.segments < 1 || g.upper < g.lower)
            return false;
        if (r > 0 && g.lower != ranges[r - 1].upper + 1)
            return false;
        // The division truncates and the last segment takes the remainder: 0 to 40959 in 8
        // segments has step 5119, so the first covers 0 to 5118 and the last 35833 to 40959.
        const uint32_t step = (g.upper - g.lower) / static_cast<uint32_t>(g.segments);
        for (int k = 0; k < g.segments; ++k) {
            const uint32_t lo = g.lower + step * k;
            const uint32_t hi = k == g.segments - 1 ? g.upper : g.lower + step * (k + 1) - 1;
            m_segments.push_back({g.rgb, lo, hi});
        }
    }
    return !m_segments.empty();
}

std::vector<int> CLevelBar::SegmentLengths(int length, int segments)
{
    if (segments < 1)
        return {};
    // Each segment needs its lines plus one separator, and one more separator opens the bar. For
    // 100 lines and 15 segments e is 84 / 15 = 5 and 9 lines are left over, so nine segments get 6
    // lines and six get 5.
    const int e = (length - segments - 1) / segments;
    if (e < 1)
        return {};
    const int longer = length - segments * (e + 1) - 1;
    std::vector<int> out(segments, e);
    for (int i = 0; i < longer; ++i)
        ++out[i];
    return out;
}

QImage CLevelBar::Picture(int lit, const std::vector<int>& lengths) const
{
    const QRgb face = QApplication::palette().color(QPalette::Button).rgb();
    QImage img(m_size, QImage::Format_RGB32);
    img.fill(face);
    const int thickness = m_vertical ? m_size.width() : m_size.height();
    // Line 0 is the bottom row of a vertical bar, the left column of a horizontal one.
    auto put = [&](int line, int across, QRgb c) {
        if (m_vertical)
            img.setPixel(across, m_size.height() - 1 - line, c);
        else
            img.setPixel(line, across, c);
    };
    int line = 1; // the first separator
    for (int i = 0; i < static_cast<int>(lengths.size()); ++i) {
        // lit is the index of the last lit segment, so -1 leaves them all in the face colour.
        const QRgb c = i <= lit ? (0xFF000000u | m_segments[i].rgb) : face;
        for (int n = 0; n < lengths[i]; ++n, ++line)
            for (int a = 1; a < thickness - 1; ++a)
                put(line, a, c);
        ++line; // the separator after it
    }
    return img;
}

int CLevelBar::Create(const QSize& size, bool vertical, const LevelRange* ranges, int count)
{
    Clear();
    m_size = size;
    m_vertical = vertical;
    if (!ranges || count < 1 || !BuildSegments(ranges, count)) {
        Clear();
        return 0;
    }
    const int length = vertical ? size.height() : size.width();
    const std::vector<int> lengths = SegmentLengths(length, static_cast<int>(m_segments.size()));
    if (lengths.empty() || (vertical ? size.width() : size.height()) < 1) {
        Clear();
        return 0;
    }
    m_background = QPixmap::fromImage(Picture(-1, lengths));
    for (int h = 0; h < static_cast<int>(m_segments.size()); ++h)
        m_bitmaps.push_back(QPixmap::fromImage(Picture(h, lengths)));
    return 1;
}

const QPixmap* CLevelBar::GetBitmap(uint32_t value) const
{
    if (m_bitmaps.empty())
        return nullptr;
    // Tested before the search because the first segment may itself start at 0, as in
    // kOutputLevel, where 1 already lights it.
    if (value == 0)
        return &m_background;
    if (value > m_segments.back().upper)
        return &m_bitmaps.back();
    for (size_t i = 0; i < m_segments.size(); ++i)
        if (value >= m_segments[i].lower && value <= m_segments[i].upper)
            return &m_bitmaps[i];
    return nullptr;
}

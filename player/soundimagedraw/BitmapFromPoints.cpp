/*
 * Keeps a picture in memory and draws pixels, blended rectangles and frames on it. FillRect and
 * FrameRect pass each pixel to BlendKeep, which spares the keep colour and hands the rest to
 * BlendPixel and Blend. The drawing methods check coordinates with Contains, whereas Pixel does
 * not, so its callers must.
 */
#include "BitmapFromPoints.h"

#include <algorithm>

// Channels are blended apart so that none carries into the next, and the division rounds down: 255
// over 0 with weights 1 and 2 gives 85. The weights must not add up to 0.
uint32_t CBitmapFromPoints::Blend(uint32_t c, uint32_t p, int a, int b)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t cc = (c >> shift) & 0xFF, pp = (p >> shift) & 0xFF;
        out |= ((uint32_t(a) * cc + uint32_t(b) * pp) / uint32_t(a + b)) << shift;
    }
    return out;
}

void CBitmapFromPoints::Resize(int w, int h)
{
    if (w == m_w && h == m_h)
        return;
    m_w = std::max(w, 0);
    m_h = std::max(h, 0);
    m_px.assign(size_t(m_w) * size_t(m_h), 0);
}

void CBitmapFromPoints::FitToWindow(bool sizeKnown, int w, int h, uint32_t colour)
{
    if (!sizeKnown)
        w = h = 1;
    Resize(w, h);
    Fill(colour);
}

void CBitmapFromPoints::Fill(uint32_t colour)
{
    std::fill(m_px.begin(), m_px.end(), colour);
}

void CBitmapFromPoints::CopyFrom(const CBitmapFromPoints& other)
{
    Resize(other.m_w, other.m_h);
    m_px = other.m_px;
}

void CBitmapFromPoints::SetPixel(int x, int row, uint32_t colour)
{
    if (Contains(x, row))
        m_px[size_t(row) * size_t(m_w) + size_t(x)] = colour;
}

void CBitmapFromPoints::BlendPixel(int x, int row, uint32_t colour, int a, int b)
{
    if (Contains(x, row))
        SetPixel(x, row, Blend(colour, Pixel(x, row), a, b));
}

void CBitmapFromPoints::BlendKeep(int x, int row, uint32_t colour, uint32_t keep, int weight)
{
    if (Contains(x, row) && Pixel(x, row) != keep)
        BlendPixel(x, row, colour, 1, weight);
}

void CBitmapFromPoints::FillRect(int x0, int x1, int y0, int y1, uint32_t colour, uint32_t keep, int weight)
{
    for (int row = std::max(y0, 0); row <= std::min(y1, m_h - 1); ++row)
        for (int x = std::max(x0, 0); x <= std::min(x1, m_w - 1); ++x)
            BlendKeep(x, row, colour, keep, weight);
}

void CBitmapFromPoints::FrameRect(int x0, int x1, int y0, int y1, uint32_t colour, uint32_t keep, int weight)
{
    if (m_w <= 0 || m_h <= 0)
        return;
    // Limiting the edges moves them: columns -5 to -2 both become 0, so a frame off the picture
    // still shows at its border, where FillRect would draw nothing. The clamps need a picture of
    // at least one pixel.
    x0 = std::clamp(x0, 0, m_w - 1);
    x1 = std::clamp(x1, 0, m_w - 1);
    y0 = std::clamp(y0, 0, m_h - 1);
    y1 = std::clamp(y1, 0, m_h - 1);
    for (int x = x0; x <= x1; ++x) {
        BlendKeep(x, y0, colour, keep, weight);
        BlendKeep(x, y1, colour, keep, weight);
    }
    for (int row = y0; row <= y1; ++row) {
        BlendKeep(x0, row, colour, keep, weight);
        BlendKeep(x1, row, colour, keep, weight);
    }
}

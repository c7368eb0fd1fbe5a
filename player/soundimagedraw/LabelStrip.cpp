/*
 * Prepares a strip filled with its key colour and stamps it onto another picture. CopyTo tells
 * key, background and text apart by exact colour, so the colours given to Create decide what
 * shows.
 */
#include "LabelStrip.h"

#include <algorithm>

bool CLabelStrip::Create(int w, int h, uint32_t key, uint32_t background, uint32_t text)
{
    m_key = key;
    m_back = background;
    m_text = text;
    m_px.FitToWindow(true, w, h, key);
    return true;
}

void CLabelStrip::DrawTextRight(int right, int top, const std::string& text)
{
    DrawText(right - Measure(text).w, top, text);
}

void CLabelStrip::CopyTo(CBitmapFromPoints& dst, int x, int y, int columns, int rows) const
{
    const int nc = columns > 0 ? std::min(columns, m_px.Width()) : m_px.Width();
    const int nr = rows > 0 ? std::min(rows, m_px.Height()) : m_px.Height();
    for (int r = 0; r < nr; ++r)
        for (int c = 0; c < nc; ++c) {
            const uint32_t p = m_px.Pixel(c, r);
            if (p == m_key || !dst.Contains(x + c, y + r))
                continue;
            // White background over a black pixel gives (3 * 255 + 0) / 4 = 191 per channel.
            if (p == m_back)
                dst.BlendPixel(x + c, y + r, p, 3, 1);
            else
                dst.SetPixel(x + c, y + r, p);
        }
}

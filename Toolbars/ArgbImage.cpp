/*
 * Builds a 32-bit picture by copying source pixels one at a time and settling the alpha on the
 * way: icons end fully opaque or fully clear, bitmaps get alpha 0. Recolor and MakeMask then
 * change that picture in place, so they need a From method or SetSize called first. Colour
 * comparisons ignore alpha.
 */
#include "ArgbImage.h"

#include <algorithm>

// Drops the top byte: 0x00FF8000 becomes 0x000080FF, and a second call turns it back.
uint32_t ColorRefToRgb(uint32_t c)
{
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

void CArgbImage::SetSize(int width, int height)
{
    m_image = QImage(width, height, QImage::Format_ARGB32);
    m_image.fill(QColor::fromRgba(0x00FFFFFF));
}

bool CArgbImage::FromIcon(const QIcon& icon, int edge)
{
    if (icon.isNull() || edge <= 0)
        return false;
    // The pixmap need not measure edge by edge, so the size is taken from the picture obtained.
    const QImage src = icon.pixmap(edge, edge).toImage().convertToFormat(QImage::Format_ARGB32);
    SetSize(src.width(), src.height());
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            const QRgb p = src.pixel(x, y);
            m_image.setPixel(x, y, (qAlpha(p) >= 128 ? 0xFF000000u : 0u) | (p & 0xFFFFFF));
        }
    return true;
}

bool CArgbImage::FromIconPair(const QIcon* overlay, const QIcon& icon, int edge)
{
    // Built apart, so a null icon leaves this picture as it was.
    CArgbImage right;
    if (!right.FromIcon(icon, edge))
        return false;
    SetSize(right.Width() * 2, right.Height());
    QImage left(right.Width(), right.Height(), QImage::Format_ARGB32);
    left.fill(Qt::transparent);
    if (overlay && !overlay->isNull()) {
        left = overlay->pixmap(edge, edge).toImage().convertToFormat(QImage::Format_ARGB32);
        if (left.height() != right.Height())
            return false; // keeps the first pixels
    }
    // A narrower overlay is padded with 0 on its right; a wider one is cut at the icon's width.
    for (int y = 0; y < right.Height(); ++y)
        for (int x = 0; x < right.Width(); ++x) {
            m_image.setPixel(x, y, x < left.width() ? left.pixel(x, y) : 0u);
            m_image.setPixel(right.Width() + x, y, right.Pixel(x, y));
        }
    return true;
}

bool CArgbImage::FromBitmap(const QImage& bitmap)
{
    if (bitmap.isNull())
        return false;
    const QImage src = bitmap.convertToFormat(QImage::Format_ARGB32);
    SetSize(src.width(), src.height());
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
            m_image.setPixel(x, y, src.pixel(x, y) & 0xFFFFFF);
    return true;
}

bool CArgbImage::Recolor(const QImage& templ, uint32_t colorRef)
{
    if (templ.isNull())
        return false;
    const QImage t = templ.convertToFormat(QImage::Format_ARGB32);
    const uint32_t rgb = ColorRefToRgb(colorRef);
    const int h = std::min(t.height(), Height()), w = std::min(t.width(), Width());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((t.pixel(x, y) & 0xFFFFFF) == 0)
                m_image.setPixel(x, y, rgb);
    return true;
}

// Overwrites the colours, so keep a copy of the picture if they are still needed. The top byte of
// rgb must be 0, or nothing matches.
bool CArgbImage::MakeMask(uint32_t rgb)
{
    for (int y = 0; y < Height(); ++y)
        for (int x = 0; x < Width(); ++x)
            m_image.setPixel(x, y, (m_image.pixel(x, y) & 0xFFFFFF) == rgb ? 0x00FFFFFFu : 0u);
    return true;
}

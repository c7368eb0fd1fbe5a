// A 32-bit picture with alpha (0xAARRGGBB), made from icons and bitmaps, recoloured through
// a template and turned into a mask, for the toolbar buttons whose picture changes at run
// time.
#pragma once
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <cstdint>

// Windows colour order (0x00BBGGRR) to pixel order (0x00RRGGBB).
uint32_t ColorRefToRgb(uint32_t colorRef);

class CArgbImage {
public:
    // A new picture of white, fully transparent pixels.
    void SetSize(int width, int height);
    // Colour of the icon at edge pixels, opaque where the icon is, transparent elsewhere
    // (the icon's partial alpha is not kept).
    bool FromIcon(const QIcon& icon, int edge);
    // Twice the icon's width: the overlay (pixels as they are; transparent black without one)
    // on the left, the icon as FromIcon on the right.
    bool FromIconPair(const QIcon* overlay, const QIcon& icon, int edge);
    // The bitmap's colours with alpha 0; false for a null bitmap.
    bool FromBitmap(const QImage& bitmap);
    // Every pixel under a black template pixel takes the colour (alpha 0), over the common
    // width and height.
    bool Recolor(const QImage& templ, uint32_t colorRef);
    // Pixels of the colour become 0x00FFFFFF, all others 0x00000000.
    bool MakeMask(uint32_t rgb);

    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    uint32_t Pixel(int x, int y) const { return m_image.pixel(x, y); }
    const QImage& Image() const { return m_image; }
    QPixmap ToPixmap() const { return QPixmap::fromImage(m_image); }

private:
    QImage m_image;
};

/*
 * Draws the colour button's picture from a frame and a template, and puts pictures on toolbar
 * actions. The frame is loaded twice: one copy is recoloured, the other becomes the mask that
 * decides which pixels are see-through.
 */
#include "ButtonImages.h"

#include "ArgbImage.h"
#include "DpiInfo.h"
#include "ImageSet.h"
#include "ToolBarEx2.h"

#include <QAction>
#include <QApplication>
#include <QPalette>

bool MakeColorButtonImage(uint32_t colorRef, int edge, QImage* out)
{
    const QImage frame = RenderImage(IDI_COLOR_FRAME, edge);
    const QImage templ = RenderImage(IDI_COLOR_TEMPLATE, edge);
    CArgbImage colour, mask;
    if (!colour.FromBitmap(frame) || !mask.FromBitmap(frame))
        return false;
    // Must come before Recolor, which would drop the top byte of 0xFFFFFFFF and paint white.
    if (colorRef == kNoColor) {
        // The swap of red and blue goes both ways.
        colorRef = ColorRefToRgb(QApplication::palette().color(QPalette::Base).rgb() & 0xFFFFFF);
    }
    // The mask comes from the untouched frame, so a chosen colour of 0xC0C0C0 stays opaque.
    if (!colour.Recolor(templ, colorRef) || !mask.MakeMask(0xC0C0C0))
        return false;
    // The silver parts of the frame are see-through, the rest opaque.
    QImage img = colour.Image();
    // Alpha is 0 everywhere up to here; this loop makes the visible pixels opaque.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, mask.Pixel(x, y) ? 0u : (0xFF000000u | img.pixel(x, y)));
    *out = img;
    return true;
}

bool SetButtonColorImage(CToolBarEx2* toolbar, int cmd, uint32_t colorRef)
{
    QAction* a = toolbar ? toolbar->ActionOf(cmd) : nullptr;
    QImage img;
    if (!a || !MakeColorButtonImage(colorRef, CDpiInfo().GetIconSize(false), &img))
        return false;
    a->setIcon(QIcon(QPixmap::fromImage(img)));
    return true;
}

bool SetButtonIcon(CToolBarEx2* toolbar, int cmd, int iconId)
{
    QAction* a = toolbar ? toolbar->ActionOf(cmd) : nullptr;
    const QIcon icon = ImageIcon(iconId, CDpiInfo().GetIconSize(false));
    if (!a || icon.isNull())
        return false;
    a->setIcon(icon);
    return true;
}

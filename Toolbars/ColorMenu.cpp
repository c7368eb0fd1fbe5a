/*
 * Builds a menu with a fixed set of items and later fills its swatches with colours. The
 * constructor stores each command id in the action's data, by which ItemOf and FillColorMenu tell
 * the items apart. FillColorMenu stores each colour as the "color" property, which ColorOf reads
 * back.
 */
#include "ColorMenu.h"

#include "ArgbImage.h"
#include "DpiInfo.h"
#include "StringTable.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <cmath>
#include <iterator>

namespace {
const StrTableEntry kStrings[] = {
    {ID_COLOR_NONE, "&None", "&Aucune"},
    {ID_COLOR_MORE, "&More Colors...", "&Autres couleurs..."},
};
const bool kRegistered = RegisterStringTable(kStrings, std::size(kStrings));

// The cast cuts towards zero, so adding just under a half sends exact halves down: 18 * 1.25 =
// 22.5 gives 22, while 3 * 1.25 = 3.75 gives 4.
int RoundHalfDown(double v)
{
    return static_cast<int>(v < 0 ? v - 0.499999 : v + 0.499999);
}

QIcon SwatchIcon(uint32_t colorRef, const ColorMenuMetrics& m)
{
    QPixmap pm(40, m.swatchHeight);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // At scale 1 the 40 x 18 pixmap leaves 34 x 12 inside the margins. drawRect paints one pixel
    // beyond the given width and height, hence the -1; the fill then covers the 32 x 10 within the
    // border.
    const QRect inner = pm.rect().adjusted(m.hMargin, m.vMargin, -m.hMargin, -m.vMargin);
    p.setPen(QApplication::palette().color(QPalette::Dark));
    p.drawRect(inner.adjusted(0, 0, -1, -1));
    p.fillRect(inner.adjusted(1, 1, -1, -1), QColor::fromRgb(ColorRefToRgb(colorRef)));
    return QIcon(pm);
}
} // namespace

ColorMenuMetrics ColorMenuMetricsOf(double scale)
{
    return {RoundHalfDown(18 * scale), RoundHalfDown(3 * scale), RoundHalfDown(3 * scale)};
}

CColorMenu::CColorMenu(QWidget* parent) : QMenu(parent)
{
    (void)kRegistered;
    auto add = [this](int id, const char* text) {
        QAction* a = addAction(text ? QString::fromUtf8(text) : QString());
        a->setData(id);
        a->setCheckable(true);
    };
    add(ID_COLOR_NONE, FindStr(ID_COLOR_NONE));
    for (int i = 0; i < kColorSwatches; ++i)
        add(ID_COLOR_FIRST + i, nullptr);
    add(ID_COLOR_MORE, FindStr(ID_COLOR_MORE));
    // This item is a command, not a choice, so a click must not leave a check mark on it.
    ItemOf(ID_COLOR_MORE)->setCheckable(false);
}

QAction* CColorMenu::ItemOf(int id) const
{
    for (QAction* a : actions())
        if (a->data().toInt() == id)
            return a;
    return nullptr;
}

// A swatch that was never filled has no such property and gives 0, which is black.
uint32_t CColorMenu::ColorOf(const QAction* swatch)
{
    return swatch->property("color").toUInt();
}

void FillColorMenu(CColorMenu* menu, uint32_t current, const std::vector<uint32_t>& customColors)
{
    if (!menu)
        return;
    const ColorMenuMetrics m = ColorMenuMetricsOf(CDpiInfo::ScreenScale());
    size_t next = 0;
    // Swatches take the colours in menu order. With fewer colours than swatches, the rest keep
    // their earlier icon and check mark; surplus colours are ignored.
    for (QAction* a : menu->actions()) {
        const int id = a->data().toInt();
        if (id == ID_COLOR_NONE) {
            a->setChecked(current == 0xFFFFFFFF);
            continue;
        }
        if (id == ID_COLOR_MORE || next >= customColors.size() || next >= 16)
            continue;
        const uint32_t c = customColors[next++];
        a->setProperty("color", c);
        a->setIcon(SwatchIcon(c, m));
        a->setIconVisibleInMenu(true);
        a->setChecked(c == current);
    }
}

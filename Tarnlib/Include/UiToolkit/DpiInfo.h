// The screen's scale and its coarse level (0 to 3), from which toolbars, menus, dialogs and
// lists take icon and spacing sizes. Scale = logical DPI / 96 x device pixel ratio, so a
// screen Qt scales for us counts as well as one with a large DPI. Sizes are in device
// pixels; images made at them carry their device pixel ratio, geometry stays logical.
#pragma once
#include <QPixmap>
#include <functional>

class CDpiInfo {
public:
    // From the primary screen (scale 1 without one).
    CDpiInfo();
    explicit CDpiInfo(float scale);

    static float ScreenScale();
    static int LevelOfScale(float scale);

    int GetLevel() const { return m_level; }
    float GetScale() const { return m_scale; }
    int GetIconSize(bool large) const;
    int GetGlyphSize(bool large) const;
    // Edge of the level meter's play marker: 20 at level 3, 20 or 15 at level 2, else 15 or 10.
    int GetMarkSize(bool large) const;
    QSize GetImageSize() const;
    int GetItemGap() const;
    float GetResidualScale() const;

protected:
    int m_level = 0;
    float m_scale = 1.0f;
};

// Where icon resources come from (the application's image set); by default there is none.
using IconResourceProvider = std::function<QIcon(int id)>;
void SetIconResourceProvider(IconResourceProvider provider);
QIcon FindIconResource(int id);

// The icon resource at an edge of device pixels, carrying the screen's pixel ratio (null when
// there is no such icon).
QPixmap IconAt(int id, int edge);
// Edge of LoadIconDpi's icons: 48 above scale 1.5, 32 above 1.2, else 24.
int IconDpiSize(float scale);
QPixmap LoadIconLarge(int id);
QPixmap LoadIconSmall(int id);
QPixmap LoadIconDpi(int id);
// The icon's size at the given edge (0, 0 for a null icon).
QSize GetIconDims(const QPixmap& icon);

/*
 * Turns the primary screen's scale into icon, glyph and spacing sizes, and loads icons at those
 * sizes. A CDpiInfo fixes its scale and level when it is built, and its size getters read only
 * that level. The icon loaders instead work out an edge on each call and pass it through IconAt to
 * the provider set with SetIconResourceProvider. Until a provider is set, they return null
 * pixmaps.
 */
#include "DpiInfo.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <QStyle>

namespace {

IconResourceProvider g_iconProvider;

int SystemIconMetric(QStyle::PixelMetric m, int fallback)
{
    return qApp && qApp->style() ? qApp->style()->pixelMetric(m) : fallback;
}

} // namespace

QPixmap IconAt(int id, int edge)
{
    const QIcon icon = FindIconResource(id);
    if (icon.isNull())
        return QPixmap();
    // The edge counts device pixels: the pixmap keeps the screen's ratio so it is drawn at
    // that size.
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    // QIcon takes a logical size and a ratio: an edge of 32 at ratio 2 asks for 16 logical pixels,
    // which is 32 device pixels.
    return icon.pixmap(QSize(edge, edge) / dpr, dpr);
}

float CDpiInfo::ScreenScale()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    if (!s)
        return 1.0f;
    // 144 DPI at a pixel ratio of 2 gives 1.5 * 2 = 3.
    return static_cast<float>(s->logicalDotsPerInch() / 96.0 * s->devicePixelRatio());
}

// Each threshold belongs to the level it opens: 1.25 is level 1, 1.49 still level 1, and 1.5 level
// 2. The result indexes the four-entry tables below, so it must stay within 0 to 3.
int CDpiInfo::LevelOfScale(float scale)
{
    if (scale >= 2.0f)
        return 3;
    if (scale >= 1.5f)
        return 2;
    if (scale >= 1.25f)
        return 1;
    return 0;
}

CDpiInfo::CDpiInfo() : CDpiInfo(ScreenScale()) { }

CDpiInfo::CDpiInfo(float scale) : m_level(LevelOfScale(scale)), m_scale(scale) { }

int CDpiInfo::GetIconSize(bool large) const
{
    if (m_level == 3)
        return 32;
    if (m_level == 2)
        return large ? 32 : 24;
    return large ? 24 : 16;
}

int CDpiInfo::GetMarkSize(bool large) const
{
    if (m_level == 3)
        return 20;
    if (m_level == 2)
        return large ? 20 : 15;
    return large ? 15 : 10;
}

int CDpiInfo::GetGlyphSize(bool large) const
{
    if (m_level == 3)
        return 20;
    if (m_level == 2)
        return large ? 20 : 15;
    return large ? 15 : 10;
}

QSize CDpiInfo::GetImageSize() const
{
    const int e = m_level == 3 ? 32 : m_level == 2 ? 24 : 16;
    return QSize(e, e);
}

int CDpiInfo::GetItemGap() const
{
    static const int kGap[4] = {4, 5, 6, 8};
    return kGap[m_level];
}

float CDpiInfo::GetResidualScale() const
{
    static const float kNominal[4] = {1.0f, 1.25f, 1.5f, 2.0f};
    // What the level leaves over: scale 1.75 is level 2, so 1.75 / 1.5 is about 1.17.
    return m_scale / kNominal[m_level];
}

void SetIconResourceProvider(IconResourceProvider provider)
{
    g_iconProvider = std::move(provider);
}

QIcon FindIconResource(int id)
{
    // Calling an empty std::function throws, so the provider is tested first; id 0 means no icon.
    return g_iconProvider && id != 0 ? g_iconProvider(id) : QIcon();
}

int IconDpiSize(float scale)
{
    // The bounds are exclusive here, unlike in LevelOfScale: exactly 1.5 gives 32.
    if (scale > 1.5f)
        return 48;
    if (scale > 1.2f)
        return 32;
    return 24;
}

QPixmap LoadIconLarge(int id)
{
    return IconAt(id, SystemIconMetric(QStyle::PM_LargeIconSize, 32));
}

QPixmap LoadIconSmall(int id)
{
    return IconAt(id, SystemIconMetric(QStyle::PM_SmallIconSize, 16));
}

QPixmap LoadIconDpi(int id)
{
    return IconAt(id, IconDpiSize(CDpiInfo::ScreenScale()));
}

QSize GetIconDims(const QPixmap& icon)
{
    return icon.isNull() ? QSize(0, 0) : icon.size();
}

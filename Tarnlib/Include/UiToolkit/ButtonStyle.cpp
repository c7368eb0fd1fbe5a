/*
 * Draws a button face with an image in place of the text, cropping an image that is larger than
 * the content area. Painting asks ImageRects for the source and target, which runs PlaceImage once
 * per axis. Positions are in widget units and are scaled to image pixels only when drawing.
 */
#include "ButtonStyle.h"

#include <QIcon>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

// With start 10 and W 20, a centred image of 10 lands at 15. A right-aligned one of 30 is drawn at
// 10 from source pixel 10, 20 wide, so its right end shows.
ImageSpan PlaceImage(int align, int w, int start, int W)
{
    ImageSpan s;
    if (align < 0) {
        s = {start, 0, std::min(w, W)};
    } else if (align > 0) {
        s = w <= W ? ImageSpan {start + W - w, 0, w} : ImageSpan {start, w - W, W};
    } else {
        s = w <= W ? ImageSpan {start + (W - w) / 2, 0, w} : ImageSpan {start, (w - W) / 2, W};
    }
    return s;
}

namespace {

int HorzAlign(Qt::Alignment a)
{
    const bool l = a & Qt::AlignLeft, r = a & Qt::AlignRight;
    // Both flags or neither count as centred.
    return l == r ? 0 : l ? -1 : 1;
}

int VertAlign(Qt::Alignment a)
{
    const bool t = a & Qt::AlignTop, b = a & Qt::AlignBottom;
    return t == b ? 0 : t ? -1 : 1;
}

} // namespace

CButtonStyle::CButtonStyle(QWidget* parent) : CButtonExt(QString(), parent) { }

void CButtonStyle::SetImage(const QPixmap& image, Qt::Alignment alignment)
{
    m_image = image;
    m_alignment = alignment;
    update();
}

void CButtonStyle::ImageRects(QRect* source, QRect* target) const
{
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QRect c = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
    // The size is divided by the pixel ratio to compare with the content area, which is in widget
    // units.
    const QSize img = m_image.deviceIndependentSize().toSize();
    const ImageSpan h = PlaceImage(HorzAlign(m_alignment), img.width(), c.left(), c.width());
    const ImageSpan v = PlaceImage(VertAlign(m_alignment), img.height(), c.top(), c.height());
    if (source)
        *source = QRect(h.src, v.src, h.width, v.width);
    if (target)
        *target = QRect(h.pos, v.pos, h.width, v.width);
}

void CButtonStyle::paintEvent(QPaintEvent* e)
{
    // Without an image, or with a text set, the button paints as an ordinary one.
    if (m_image.isNull() || !text().isEmpty()) {
        CButtonExt::paintEvent(e);
        return;
    }
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    p.drawControl(QStyle::CE_PushButtonBevel, opt);
    QRect src, dst;
    ImageRects(&src, &dst);
    const QPixmap shown = isEnabled() ? m_image : QIcon(m_image).pixmap(m_image.size(), QIcon::Disabled);
    const qreal dpr = m_image.devicePixelRatio();
    // The source is in real pixels: at a ratio of 2, an offset of 8 becomes 16.
    p.drawPixmap(dst, shown, QRectF(src.x() * dpr, src.y() * dpr, src.width() * dpr, src.height() * dpr).toRect());
    // The bevel does not include the focus frame, so it is drawn here, last, to lie over the
    // image.
    if (hasFocus()) {
        QStyleOptionFocusRect f;
        f.initFrom(this);
        f.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &opt, this);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, f);
    }
}

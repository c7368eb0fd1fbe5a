/*
 * Replaces the mouse handling and painting of QSlider for clicks in the groove and for a selection
 * band. A press outside the handle starts tracking, and SetPosFromPoint turns each point into a
 * value with SliderPosFromPoint, working from the groove and handle rectangles of the current
 * style. m_tracking and m_moved carry the state from press to release and decide which
 * notifications go out. The same rectangles place the band, so it lines up with the handle.
 */
#include "SliderCtrlEx.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cmath>

int SliderPosFromPoint(int coord, int spanStart, int spanEnd, int min, int max, int current, bool dragging)
{
    // An empty span would divide by zero, and std::clamp needs min not above max.
    if (spanEnd == spanStart || max < min)
        return current;
    // Point 5 on a span of 0 to 20 with range 0 to 10 gives 2.5, which becomes 2, as only a
    // fraction above one half moves on.
    const double p = static_cast<double>(coord - spanStart) / (spanEnd - spanStart) * (max - min) + min;
    const double t = std::trunc(p);
    int pos = static_cast<int>(t);
    if (p - t > 0.5)
        ++pos;
    else if (p - t < -0.5)
        --pos;
    // A click always has an effect, except at the ends of the range. With p 2.5 and current 2 the
    // rounded result is 2 again, so the position steps to 3.
    if (!dragging && pos == current)
        pos = p < current ? std::max(min, current - 1) : std::min(max, current + 1);
    return std::clamp(pos, min, max);
}

int MulDivRound(int a, int b, int c)
{
    if (c == 0)
        return 0;
    // The product is formed in double, where it cannot overflow an int. Halves round away from
    // zero, so 5 * 1 / 2 gives 3.
    return static_cast<int>(std::llround(static_cast<double>(a) * b / c));
}

SliderBand SliderSelectionBand(
    int grooveStart, int grooveLength, int thumbLength, int min, int max, int selStart, int selEnd)
{
    // The handle travels the groove less its own length, and the band ends are set by the handle's
    // middle. Groove 0 to 110, thumb 10, range 0 to 100 and selection 20 to 50 give a travel of
    // 100 and a band from 26 to 56.
    const int l = grooveLength - thumbLength;
    SliderBand b;
    b.start = grooveStart + MulDivRound(selStart - min, l, max - min) + thumbLength / 2 + 1;
    b.end = grooveStart + MulDivRound(selEnd - min, l, max - min) + thumbLength / 2 + 1;
    return b;
}

CSliderCtrlEx::CSliderCtrlEx(Qt::Orientation o, QWidget* parent) : QSlider(o, parent) { }

void CSliderCtrlEx::SetSelection(int start, int end)
{
    if (start == m_selStart && end == m_selEnd)
        return;
    m_selStart = start;
    m_selEnd = end;
    update();
}

QRect CSliderCtrlEx::GrooveRect() const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
}

QRect CSliderCtrlEx::HandleRect() const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
}

bool CSliderCtrlEx::UpsideDown() const
{
    // Qt draws a vertical slider with its minimum at the bottom unless inverted.
    return orientation() == Qt::Horizontal ? invertedAppearance() : !invertedAppearance();
}

bool CSliderCtrlEx::SetPosFromPoint(const QPoint& pt, bool dragging)
{
    const QRect groove = GrooveRect();
    const QRect handle = HandleRect();
    const bool vertical = orientation() == Qt::Vertical;
    const int t = vertical ? handle.height() : handle.width();
    const int first = vertical ? groove.top() : groove.left();
    const int length = vertical ? groove.height() : groove.width();
    // The span is the path of the handle's middle, half a handle in from each end of the groove.
    const int spanStart = first + t / 2, spanEnd = first + length - t / 2;
    int c = vertical ? pt.y() : pt.x();
    // Mirrors the point within the span, so a span of 5 to 105 turns 5 into 105 and the
    // calculation can assume a rising direction.
    if (UpsideDown())
        c = spanStart + spanEnd - c;
    const int pos = SliderPosFromPoint(c, spanStart, spanEnd, minimum(), maximum(), value(), dragging);
    if (pos == value())
        return false;
    setValue(pos);
    return true;
}

void CSliderCtrlEx::mousePressEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    // QSlider handles dragging by the handle itself. m_tracking stays off, so the moves and the
    // release that follow go to QSlider too.
    if (e->button() != Qt::LeftButton || HandleRect().contains(pt)) {
        QSlider::mousePressEvent(e);
        return;
    }
    m_tracking = true;
    m_moved = false;
    m_pressPoint = pt;
    setFocus(Qt::MouseFocusReason);
    if (SetPosFromPoint(pt, false)) {
        m_moved = true;
        NotifyParent(TB_THUMBTRACK);
    }
    e->accept();
}

void CSliderCtrlEx::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    // A move event at the press point must not be evaluated as a drag, since that would undo the
    // single step the click may just have made.
    if (!m_tracking || pt == m_pressPoint) {
        QSlider::mouseMoveEvent(e);
        return;
    }
    if (SetPosFromPoint(pt, true)) {
        m_moved = true;
        NotifyParent(TB_THUMBTRACK);
    }
    e->accept();
}

void CSliderCtrlEx::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_tracking) {
        QSlider::mouseReleaseEvent(e);
        return;
    }
    m_tracking = false;
    // A click that changed nothing ends without a notification. The flag is cleared before the
    // signal, so a slot finds the tracking state already reset.
    if (m_moved) {
        m_moved = false;
        NotifyParent(TB_ENDTRACK);
    }
    e->accept();
}

void CSliderCtrlEx::paintEvent(QPaintEvent* e)
{
    if (m_selStart == m_selEnd || maximum() == minimum()) {
        QSlider::paintEvent(e);
        return;
    }
    // The groove, the band over it, and the handle over the band.
    QPainter p(this);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    opt.subControls = QStyle::SC_SliderGroove;
    if (tickPosition() != NoTicks)
        opt.subControls |= QStyle::SC_SliderTickmarks;
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &p, this);
    PaintBand(p);
    opt.subControls = QStyle::SC_SliderHandle;
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &p, this);
}

void CSliderCtrlEx::PaintBand(QPainter& p) const
{
    const QRect groove = GrooveRect();
    const QRect handle = HandleRect();
    const bool vertical = orientation() == Qt::Vertical;
    const int t = vertical ? handle.height() : handle.width();
    SliderBand b = SliderSelectionBand(vertical ? groove.top() : groove.left(),
        vertical ? groove.height() : groove.width(), t, minimum(), maximum(), m_selStart, m_selEnd);
    // Mirroring swaps the two ends, which keeps start below end: in a groove of 0 to 110 the band
    // 26 to 56 becomes 54 to 84.
    if (UpsideDown()) {
        const int first = vertical ? groove.top() : groove.left();
        const int last = first + (vertical ? groove.height() : groove.width());
        b = {first + last - b.end, first + last - b.start};
    }
    const QColor band = palette().color(QPalette::Highlight);
    // The band is inset by a pixel on each side of the groove but stays at least one pixel thick.
    if (vertical)
        p.fillRect(QRect(groove.left() + 1, b.start, std::max(1, groove.width() - 2), b.end - b.start), band);
    else
        p.fillRect(QRect(b.start, groove.top() + 1, b.end - b.start, std::max(1, groove.height() - 2)), band);
}

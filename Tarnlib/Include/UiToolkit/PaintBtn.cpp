/*
 * Paints a push button entirely by itself, using the checked state of QPushButton as its on/off
 * state. paintEvent takes the fill from FaceColour and draws from the outside in: frame, face,
 * text, focus mark.
 */
#include "PaintBtn.h"

#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

CPaintBtn::CPaintBtn(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setCheckable(true); // a click toggles the state
}

void CPaintBtn::SetState(bool on)
{
    setChecked(on);
    update();
}

QColor CPaintBtn::FaceColour(const QPalette& pal, bool enabled, bool on)
{
    // Both colours come from the Active group, so the face does not change when the window loses
    // activation.
    QColor window = pal.color(QPalette::Active, QPalette::Base);
    QColor face = pal.color(QPalette::Active, QPalette::Button);
    if (!on)
        return face;
    if (enabled)
        return window;
    // Integer mean per channel: 255 and 200 give 227.
    return QColor(
        (window.red() + face.red()) / 2, (window.green() + face.green()) / 2, (window.blue() + face.blue()) / 2);
}

void CPaintBtn::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRect r = rect();
    // Each fill is one pixel smaller, leaving a black and then a white line around the face.
    p.fillRect(r, Qt::black);
    p.fillRect(r.adjusted(1, 1, -1, -1), Qt::white);
    p.fillRect(r.adjusted(2, 2, -2, -2), FaceColour(palette(), isEnabled(), isChecked()));
    const int flags = Qt::AlignCenter | Qt::TextSingleLine;
    if (isEnabled()) {
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(r, flags, text());
    } else {
        // The light copy goes first, two pixels down and right, so the dark text lies over it and
        // looks engraved.
        p.setPen(palette().color(QPalette::Light));
        p.drawText(r.translated(2, 2), flags, text());
        p.setPen(palette().color(QPalette::Dark));
        p.drawText(r, flags, text());
    }
    if (hasFocus()) {
        QStyleOptionFocusRect opt;
        opt.initFrom(this);
        opt.rect = r.adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, &p, this);
    }
}

/*
 * Paints a banner by mapping each pixel column to an entry of a 256-colour palette and drawing
 * frame, shadow and text on top. The palette is derived from two colours and has to be rebuilt
 * whenever they change. CreateTitle sets style, text, colours and font together. Default colours
 * follow the application palette until the caller supplies its own.
 */
#include "TitleStatic.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QPainter>
#include <algorithm>

CTitleStatic::CTitleStatic(QWidget* parent) : QWidget(parent)
{
    // Gives the banner valid colours to paint with before CreateTitle builds the real palette.
    m_palette.fill(QColor(Qt::black));
}

// The flags are tested in order, so the first ramp set wins. For x from 0 to width - 1 the full
// ramp falls from 255 to no less than 0, the part ramp to no less than 60.
int CTitleStatic::ColumnIndex(unsigned style, int x, int width)
{
    if (width <= 0)
        return 255;
    if (style & kRampFull)
        return 255 - 256 * x / width;
    if (style & kRampPart)
        return 255 - 196 * x / width;
    // v runs from 0 to at most 255. The hill gives 127 on both sides of the middle (v = 127 and
    // 128); the valley starts at 128, reaches 0 at v = 128 and ends at 127.
    int v = 256 * x / width;
    // The hill climbs to the middle and falls back from there, without a jump.
    if (style & kRampHill)
        return v < 128 ? v : 255 - v;
    if (style & kRampValley)
        return v < 128 ? 128 - v : v - 128;
    return 255;
}

QColor CTitleStatic::DefaultColour1(const QColor& btnShadow, unsigned style)
{
    int r = btnShadow.red(), g = btnShadow.green(), b = btnShadow.blue();
    double m = (r + g + b) / 3.0;
    if (m <= 128)
        return QColor(r, g, b);
    double f = 128 / m;
    if (!(style & kRampFlags))
        f += (1 - f) / 2;
    return QColor(int(r * f), int(g * f), int(b * f));
}

CTitleStatic::Palette CTitleStatic::BuildPalette(const QColor& colour1, const QColor& colour2)
{
    auto lift = [](int c) { return std::max(c, 64); };
    int c1[3] = {lift(colour1.red()), lift(colour1.green()), lift(colour1.blue())};
    int c2[3] = {lift(colour2.red()), lift(colour2.green()), lift(colour2.blue())};
    Palette p;
    for (int i = 0; i < 256; ++i) {
        int ch[3];
        // Index 0 is exactly colour 2, while index 255 stops one step of 256 short of colour 1:
        // from 192 to 64 it gives 192 - 127 = 65.
        for (int k = 0; k < 3; ++k)
            ch[k] = c2[k] - i * (c2[k] - c1[k]) / 256;
        p[size_t(i)] = QColor(ch[0], ch[1], ch[2]);
    }
    return p;
}

void CTitleStatic::DefaultColours()
{
    QPalette pal = QApplication::palette();
    m_colours.text = QColor(255, 255, 255);
    m_colours.shadow = QColor(0, 0, 0);
    m_colours.colour1 = DefaultColour1(pal.color(QPalette::Dark), m_style);
    m_colours.colour2 = pal.color(QPalette::Button);
}

void CTitleStatic::CreateTitle(
    const QRect& rect, QWidget* parent, unsigned style, const QString& text, const Colours* colours)
{
    setParent(parent);
    // Set before DefaultColours runs, because the default colour 1 depends on the ramp flags.
    m_style = style;
    m_text = text;
    m_defaultColours = !colours;
    if (colours)
        m_colours = *colours;
    else
        DefaultColours();
    m_palette = BuildPalette(m_colours.colour1, m_colours.colour2);
    m_font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    m_font.setWeight(QFont::Bold);
    m_font.setStyleStrategy(QFont::NoAntialias);
    setGeometry(rect);
    // Needed even for a visible banner, as setParent hides the widget.
    show();
}

// Pairs the lists by index up to the shorter one and skips a pair with a null on either side. The
// text is read as a Qt property, so any widget type will do; one without it gives an empty title.
void CTitleStatic::CreateTitleStatics(
    const std::vector<QWidget*>& placeholders, const std::vector<CTitleStatic*>& banners)
{
    for (size_t i = 0; i < placeholders.size() && i < banners.size(); ++i) {
        QWidget* ph = placeholders[i];
        if (!ph || !banners[i])
            continue;
        QVariant t = ph->property("text");
        ph->hide();
        banners[i]->CreateTitle(ph->geometry(), ph->parentWidget(), kInsetLeft, t.toString(), nullptr);
    }
}

void CTitleStatic::SetTitleText(const QString& text)
{
    m_text = text;
    repaint();
}

void CTitleStatic::SetBkColor(const QColor& colour)
{
    m_colours.colour1 = m_colours.colour2 = colour;
    // Without this the next palette change would replace the chosen colour with the defaults.
    m_defaultColours = false;
    m_palette = BuildPalette(colour, colour);
    repaint();
}

QRect CTitleStatic::TextRect() const
{
    QRect r = rect();
    if (m_style & kInsetLeft)
        r.setLeft(r.left() + 4);
    if ((m_style & kRight) && !(m_style & kCentred))
        r.setRight(r.right() - 4);
    // Multi-line centred text starts below the top edge and takes at most half the banner: at
    // height 100 with a frame, the top moves to 12 and the height drops from 88 to 50.
    if ((m_style & kMultiLine) && (m_style & kCentred)) {
        r.setTop(r.top() + ((m_style & kFrame) ? 12 : 10));
        r.setHeight(std::min(r.height(), height() / 2));
    }
    return r;
}

void CTitleStatic::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    int w = width();
    for (int x = 0; x < w; ++x)
        p.fillRect(x, 0, 1, height(), m_palette[size_t(ColumnIndex(m_style, x, w) & 0xFF)]);
    if (m_style & kFrame) {
        p.setPen(QPen(Qt::white, 2));
        // A pen 2 wide straddles its line, so the inset of 1 covers the outermost two pixels and
        // the black frame at 3 lies directly inside the white one.
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
        p.setPen(QPen(Qt::black, 2));
        p.drawRect(QRectF(rect()).adjusted(3, 3, -3, -3));
    }
    int flags = (m_style & kMultiLine) ? (Qt::TextWordWrap | Qt::AlignTop) : Qt::AlignVCenter;
    flags |= (m_style & kCentred) ? Qt::AlignHCenter : (m_style & kRight) ? Qt::AlignRight : Qt::AlignLeft;
    p.setFont(m_font);
    QRect tr = TextRect();
    // Drawn before the text, so that the text covers its own shadow.
    if (m_style & kShadow) {
        p.setPen(m_colours.shadow);
        p.drawText(tr.translated(2, 3), flags, m_text);
    }
    p.setPen(m_colours.text);
    p.drawText(tr, flags, m_text);
}

// Custom colours stay as they are here; only defaults are read again from the new palette.
void CTitleStatic::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ApplicationPaletteChange) {
        if (m_defaultColours)
            DefaultColours();
        m_palette = BuildPalette(m_colours.colour1, m_colours.colour2);
        update();
    }
    QWidget::changeEvent(e);
}

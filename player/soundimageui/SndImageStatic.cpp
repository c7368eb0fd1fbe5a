/*
 * Converts a strip's finished picture to a QImage and keeps it, so that a repaint just copies the
 * stored image. Present replaces the stored image after a successful conversion, and the drawing
 * itself waits for the paint event that update() asks for.
 */
#include "SndImageStatic.h"

#include <QPaintEvent>
#include <QPainter>

SndImageStatic::SndImageStatic(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool SndImageStatic::GetSize(int& w, int& h) const
{
    w = width();
    h = height();
    return true;
}

QImage SndImageStatic::ToImage(const CBitmapFromPoints& pic)
{
    QImage img(pic.Width(), pic.Height(), QImage::Format_RGB32);
    if (img.isNull())
        return img;
    for (int y = 0; y < pic.Height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        // Picture row 0 is the bottom one: with a height of 64, image row 0 takes picture row 63.
        // The OR fills the unused top byte with 0xFF, as Format_RGB32 expects.
        for (int x = 0; x < pic.Width(); ++x)
            line[x] = 0xFF000000u | pic.Pixel(x, pic.Height() - 1 - y);
    }
    return img;
}

bool SndImageStatic::Present(const CBitmapFromPoints& picture, std::string& error)
{
    QImage img = ToImage(picture);
    // A picture without width or height also gives a null image, but that is no error: it is
    // stored and paintEvent then draws nothing.
    if (img.isNull() && picture.Width() > 0 && picture.Height() > 0) {
        // The error description's form: kind-code, call(argument), source-line, system text.
        error = "Err. 1-14, QImage(" + std::to_string(picture.Width()) + "x" + std::to_string(picture.Height())
            + "), SndImageStatic-" + std::to_string(__LINE__) + ", not enough memory";
        return false; // the control keeps its previous picture
    }
    m_image = std::move(img);
    update();
    return true;
}

void SndImageStatic::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.drawImage(QPoint(0, 0), m_image);
}

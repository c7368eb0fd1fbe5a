/*
 * Draws label text with Qt into an image and copies the result into the strip's own pixels. Create
 * sizes both and has to come before drawing, while Measure depends only on the selected font. Each
 * DrawText paints one text cell and then reads the whole image back, so the strip's pixels are
 * current after every call.
 */
#include "MemBitmap.h"

#include "ReleaseModeDebug.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include <mutex>

QFont MemBitmap::LabelFont()
{
    QFont f;
    f.setFamilies({QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"),
        QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Sans")});
    f.setStretch(QFont::Condensed);
    f.setPixelSize(10);
    f.setWeight(QFont::Light);
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

MemBitmap::MemBitmap(CReleaseModeDebug* log)
{
    m_fonts[0] = m_fonts[1] = LabelFont();
    static std::once_flag logged;
    // Runs once per process, for the first strip made; if that one has no log, later strips do not
    // report the font either.
    std::call_once(logged, [&] {
        if (log)
            log->Print(0, "SoundImg label font: %s", QFontInfo(m_fonts[0]).family().toUtf8().constData());
    });
}

bool MemBitmap::Create(int w, int h, uint32_t key, uint32_t background, uint32_t text)
{
    CLabelStrip::Create(w, h, key, background, text);
    // A QImage without width or height is null and cannot be painted on, so each side is at least
    // 1.
    m_img = QImage(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    m_img.fill(QColor::fromRgb(key));
    return !m_img.isNull();
}

void MemBitmap::Clear()
{
    CLabelStrip::Clear();
    m_img.fill(QColor::fromRgb(m_key));
}

CLabelStrip::Extent MemBitmap::Measure(const std::string& text)
{
    const QFontMetrics fm(m_fonts[m_font]);
    return {fm.horizontalAdvance(QString::fromStdString(text)), fm.height()};
}

void MemBitmap::DrawText(int x, int top, const std::string& text)
{
    if (m_img.isNull())
        return;
    const QString s = QString::fromStdString(text);
    const Extent e = Measure(text);
    {
        // The inner block ends the painter before ReadBack reads the image.
        QPainter p(&m_img);
        // The text cell on the background, so that antialiasing blends with it, not the key.
        p.fillRect(x, top, e.w, e.h, QColor::fromRgb(m_back));
        p.setFont(m_fonts[m_font]);
        p.setPen(QColor::fromRgb(m_text));
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.drawText(QRect(x, top, e.w, e.h), Qt::AlignLeft | Qt::AlignTop, s);
    }
    ReadBack();
}

// The image is top row first; the strip's pixels bottom row first.
void MemBitmap::ReadBack()
{
    const int w = m_px.Width(), h = m_px.Height();
    // With 12 rows, image row 0 becomes strip row 11. The mask drops the alpha byte, leaving plain
    // RGB.
    for (int y = 0; y < h && y < m_img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(m_img.constScanLine(y));
        for (int x = 0; x < w && x < m_img.width(); ++x)
            m_px.SetPixel(x, h - 1 - y, line[x] & 0xFFFFFF);
    }
}
